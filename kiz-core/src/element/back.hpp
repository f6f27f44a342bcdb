// Owner-bound lifetimes: state that ends with a reactive owner.
//
// - `dispose_with_owner`: a node disposed when the current owner is cleaned.
// - `BackHandlerList` / `BackRegistration`: a shared list of back-press
//   handlers whose entries leave it when their registration is released.
// - `LayerStack`: a shared stack of widget layers per stack type; a layer
//   leaves it when its owner goes, and its readers learn whether it is the
//   topmost one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <kiz_core/element/borrow.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::element {

// dispose_with_owner: registers with the current owner a cleanup that
// disposes `handle` when it still names a live node (an absent handle gives
// a cleanup that does nothing).
void dispose_with_owner(std::optional<NodeHandle> handle);

class BackRegistration;

// BackHandlerList: the back-press handlers in registration order, each
// under a key; `emptied` is set when a removal leaves the list empty.
class BackHandlerList : public std::enable_shared_from_this<BackHandlerList> {
 public:
  using Handler = SharedFn<bool()>;
  struct Entry {
    const void* key;
    Handler handler;
  };

  static std::shared_ptr<BackHandlerList> make() { return std::make_shared<BackHandlerList>(); }

  // add: appends (key, handler); the entry stays until the answered
  // registration is released.
  [[nodiscard]] BackRegistration add(const void* key, Handler handler);

  std::vector<Entry> entries() const { return entries_; }
  bool emptied() const noexcept { return emptied_; }

 private:
  friend class BackRegistration;
  BorrowFlag flag_{"the back handler list"};
  std::vector<Entry> entries_;
  bool emptied_ = false;
};

// BackRegistration: the guard of one entry. Releasing it removes the first
// entry with its key, if the list still exists.
class BackRegistration {
 public:
  BackRegistration() noexcept = default;
  BackRegistration(std::weak_ptr<BackHandlerList> list, const void* key) noexcept
      : list_(std::move(list)), key_(key) {}
  BackRegistration(BackRegistration&& other) noexcept
      : list_(std::move(other.list_)), key_(std::exchange(other.key_, nullptr)) {}
  BackRegistration& operator=(BackRegistration&& other) noexcept {
    if (this != &other) {
      release();
      list_ = std::move(other.list_);
      key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
  }
  BackRegistration(const BackRegistration&) = delete;
  BackRegistration& operator=(const BackRegistration&) = delete;
  ~BackRegistration() { release(); }

 private:
  void release();

  std::weak_ptr<BackHandlerList> list_;
  const void* key_ = nullptr;
};

// LayerStackValue: the layers of one stack: layers of kind 1 in `second`,
// all others in `first`, each list in registration order.
struct LayerStackValue {
  std::vector<uint64_t> first;
  std::vector<uint64_t> second;

  friend bool operator==(const LayerStackValue&, const LayerStackValue&) = default;
};

namespace detail {
uint64_t next_layer_id() noexcept;
NodeHandle layer_stack_signal(base::TypeId stack);
}  // namespace detail

// LayerStack: the shared stack of layers of the stack type `Tag`.
template <class Tag>
struct LayerStack {
  // shared: the stack's signal, made (empty, owned by nobody) on first use.
  static NodeHandle shared() { return detail::layer_stack_signal(base::type_id<Tag>()); }

  // register_: enters a layer that is present while the reactive boolean
  // `value` is true and leaves when the current owner is cleaned. Answers a
  // memo of whether this layer is the topmost: a kind-1 layer only while
  // no layer of another kind is present and it is the last of its kind;
  // any other layer when it is the last of the others.
  static element::reactive::Memo<bool> register_(uint8_t kind, NodeHandle value);
};

namespace detail {
element::reactive::Memo<bool> register_layer(NodeHandle stack, uint8_t kind, NodeHandle value);
}

template <class Tag>
element::reactive::Memo<bool> LayerStack<Tag>::register_(uint8_t kind, NodeHandle value) {
  return detail::register_layer(shared(), kind, value);
}

}  // namespace kiz_core::element
