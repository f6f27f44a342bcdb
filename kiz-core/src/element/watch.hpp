// Watches of tree state that components do not own: the document order of a
// set of nodes, focus within a node and a scroll container's scroll
// information.
//
// Every `ComponentExecutor` holds one `WatchRegistry`. Components register
// through `watch_order`, `watch_focus` and `watch_scroll`, which remove the
// watch again when the current owner is disposed. The tree's settle pass
// evaluates the watches (core/watch.hpp) and calls their callbacks; it never
// keeps the registry borrowed while a watch's closures run, so callbacks may
// add and remove watches, their own included.
//
// Engine thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/element.hpp>

namespace kiz_core::element::watch {

// WatchId: a watch within its registry. One counter serves all three lists.
using WatchId = uint32_t;

inline constexpr std::string_view kAlreadyBorrowed = "already borrowed";
inline constexpr std::string_view kAlreadyMutablyBorrowed = "already mutably borrowed";

// ScrollInfo: what a scroll container reports ("offset", "contentSize",
// "size", "zoomScale").
struct ScrollInfo {
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  float content_width = 0.0f;
  float content_height = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float zoom_scale = 0.0f;

  friend bool operator==(const ScrollInfo&, const ScrollInfo&) = default;
};

// NodeGetter: the node a focus or scroll watch looks at, if any.
using NodeGetter = SharedFn<std::optional<uint32_t>()>;
// OrderItems: the watched items, each as the node id its reference is bound
// to (none while unbound).
using OrderItems = SharedFn<std::vector<std::optional<uint32_t>>()>;
// OrderCallback: receives the item indexes in document order.
using OrderCallback = SharedFn<void(std::vector<std::size_t>)>;
using FocusCallback = SharedFn<void(bool)>;
using ScrollCallback = SharedFn<void(const ScrollInfo&)>;

// DirtyFlag: whether an order watch must be evaluated again; shared by the
// registrant, the registered watch and the settle pass's copy of it.
using DirtyFlag = std::shared_ptr<bool>;
// AncestorCell: the nearest common ancestor (node id) found at the last
// evaluation of an order watch.
using AncestorCell = std::shared_ptr<std::optional<uint32_t>>;

enum class FocusState : uint8_t { NotFocused = 0, Focused = 1, Unevaluated = 2 };

struct ScrollWatch {
  std::optional<ScrollInfo> last;
  NodeGetter node;
  ScrollCallback callback;
  WatchId id = 0;
};

struct OrderWatch {
  OrderItems items;
  OrderCallback callback;
  DirtyFlag dirty;
  AncestorCell common_ancestor;
  WatchId id = 0;
};

struct FocusWatch {
  NodeGetter node;
  FocusCallback callback;
  WatchId id = 0;
  FocusState last = FocusState::Unevaluated;
};

// WatchLists: the registry's contents, each list in registration order.
struct WatchLists {
  std::vector<ScrollWatch> scroll;
  std::vector<OrderWatch> order;
  std::vector<FocusWatch> focus;
  WatchId next_id = 0;
};

// WatchRegistry: the watches of one executor, in a single-writer cell (any
// number of readers, or one writer). Taking a write borrow while any borrow
// is held, or a read borrow while the write borrow is held, stops the
// program with "already borrowed" or "already mutably borrowed".
class WatchRegistry {
 public:
  WatchRegistry() = default;
  WatchRegistry(const WatchRegistry&) = delete;
  WatchRegistry& operator=(const WatchRegistry&) = delete;

  // add_scroll / add_focus: append a watch that has not been evaluated yet.
  WatchId add_scroll(NodeGetter node, ScrollCallback callback);
  WatchId add_focus(NodeGetter node, FocusCallback callback);
  // add_order: appends a watch that starts dirty with no common ancestor;
  // answers its id and the registrant's handle to its dirty flag.
  std::pair<WatchId, DirtyFlag> add_order(OrderItems items, OrderCallback callback);

  // remove_*: takes out the first watch of that list with `id` (the others
  // keep their order); none when there is none. The caller drops the watch
  // after the borrow is released.
  std::optional<ScrollWatch> remove_scroll(WatchId id);
  std::optional<FocusWatch> remove_focus(WatchId id);
  std::optional<OrderWatch> remove_order(WatchId id);

  // any_order_dirty: some order watch is dirty.
  bool any_order_dirty() const;
  // any_focus_unevaluated: some focus watch has not been evaluated yet.
  bool any_focus_unevaluated() const;

  // read / write: runs `f` with the lists under a read or the write borrow.
  // `f` must not call the watches' closures.
  template <class F>
  decltype(auto) read(F&& f) const {
    const ReadBorrow borrow(*this);
    return std::forward<F>(f)(static_cast<const WatchLists&>(lists_));
  }
  template <class F>
  decltype(auto) write(F&& f) {
    const WriteBorrow borrow(*this);
    return std::forward<F>(f)(lists_);
  }

 private:
  // borrows_: readers while positive, the writer while -1.
  class ReadBorrow {
   public:
    explicit ReadBorrow(const WatchRegistry& registry) : registry_(registry) {
      if (registry_.borrows_ < 0) base::panic(std::string(kAlreadyMutablyBorrowed));
      ++registry_.borrows_;
    }
    ReadBorrow(const ReadBorrow&) = delete;
    ReadBorrow& operator=(const ReadBorrow&) = delete;
    ~ReadBorrow() { --registry_.borrows_; }

   private:
    const WatchRegistry& registry_;
  };
  class WriteBorrow {
   public:
    explicit WriteBorrow(const WatchRegistry& registry) : registry_(registry) {
      if (registry_.borrows_ != 0) base::panic(std::string(kAlreadyBorrowed));
      registry_.borrows_ = -1;
    }
    WriteBorrow(const WriteBorrow&) = delete;
    WriteBorrow& operator=(const WriteBorrow&) = delete;
    ~WriteBorrow() { registry_.borrows_ = 0; }

   private:
    const WatchRegistry& registry_;
  };

  WatchId take_id(WatchLists& lists) noexcept { return lists.next_id++; }

  WatchLists lists_;
  mutable int32_t borrows_ = 0;
};

// --- Registration by component code, with the tree's executor ambient. ---

// watch_order / watch_focus / watch_scroll: register with the ambient
// executor's registry and hang a cleanup on the current owner that removes
// the watch again (nothing when the registry is gone by then). watch_order
// answers the dirty flag, which the caller sets whenever its items may have
// changed.
DirtyFlag watch_order(OrderItems items, OrderCallback callback);
void watch_focus(NodeGetter node, FocusCallback callback);
void watch_scroll(NodeGetter node, ScrollCallback callback);

}  // namespace kiz_core::element::watch
