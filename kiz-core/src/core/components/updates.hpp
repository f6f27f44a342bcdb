// View updates: the deferred changes that views queue and the tree's view
// update flush applies.
//
// A binding or effect of a view never touches the node tree: each later run
// appends one `ViewUpdate` to the tree's `ViewUpdateQueue`, and
// `ComponentTree::flush_view_updates` applies the queue in one place between
// other tree work. Engine thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/core/components/native_props.hpp>
#include <kiz_core/element/borrow.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/reactive/handles.hpp>

namespace kiz_core::core::components {

// ViewUpdate: one queued change; the variant's index is the update kind.
namespace view_update {
// Kind 0: a node's bound text changed.
struct Text {
  uint32_t view = 0;
  uint32_t node = 0;
  base::SharedStr text;
};
// Kind 1: a node's bound attributes changed.
struct Attrs {
  uint32_t view = 0;
  uint32_t node = 0;
  std::unique_ptr<element::ElementAttrs> attrs;
};
// Kind 2: a node's bound style changed.
struct Style {
  uint32_t view = 0;
  uint32_t node = 0;
  element::ElementStyle style;
};
// Kind 3: a component instance's content changed.
struct Content {
  uint32_t instance = 0;
  // Each element with the owner captured when it was made (none when no
  // owner was captured).
  std::vector<element::KeyedElement> items;
};
// Kind 4: a native element's property record changed.
struct Native {
  uint32_t node = 0;
  NativeProps props;
};
// Kind 5: the style given to a view as a whole changed.
struct ViewStyle {
  uint32_t view = 0;
  element::ElementStyle style;
};
// Kind 6: the attributes given to a view as a whole changed.
struct ViewAttrs {
  uint32_t view = 0;
  std::unique_ptr<element::ElementAttrs> attrs;
};
// Kind 7: a list's rows changed.
struct Rows {
  uint32_t list = 0;
  uint32_t count = 0;
  std::shared_ptr<const std::vector<uint64_t>> keys;
};
}  // namespace view_update

using ViewUpdate =
    std::variant<view_update::Text, view_update::Attrs, view_update::Style, view_update::Content,
                 view_update::Native, view_update::ViewStyle, view_update::ViewAttrs,
                 view_update::Rows>;

// ViewUpdateQueue: the shared queue that the tree owns and hands to every
// view. Views append; only the flush takes. Its borrow is held only while a
// record is appended or the list is swapped out, never while user code runs.
class ViewUpdateQueue {
 public:
  ViewUpdateQueue() : flag_("the view update queue") {}

  void push(ViewUpdate update) {
    const element::BorrowFlag::Guard guard = flag_.borrow();
    pending_.push_back(std::move(update));
  }
  // take: the pending updates in queue order; the queue keeps an empty list.
  std::vector<ViewUpdate> take() {
    const element::BorrowFlag::Guard guard = flag_.borrow();
    return std::exchange(pending_, {});
  }
  bool empty() const noexcept { return pending_.empty(); }
  std::size_t size() const noexcept { return pending_.size(); }
  // borrow: the queue's exclusive borrow, for callers that must hold it.
  [[nodiscard]] element::BorrowFlag::Guard borrow() { return flag_.borrow(); }

 private:
  element::BorrowFlag flag_;
  std::vector<ViewUpdate> pending_;
};

// Insets: top, right, bottom, left.
struct Insets {
  std::array<float, 4> sides{};
  friend bool operator==(const Insets&, const Insets&) = default;
};

}  // namespace kiz_core::core::components
