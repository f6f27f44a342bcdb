// ComponentChildEntry: what a build keeps of each element it placed, so that
// the next build of the same place can reuse nodes and patch only what
// changed. Entries form a tree: an entry holds the entries of its children.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/core/components/native_props.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/reactive/handles.hpp>

namespace kiz_core::core {
class ComponentTree;
}

namespace kiz_core::core::components {

using base::SharedStr;

// EventMask: a set of `EventKind` values, bit n for kind n (81 kinds; bits
// 81 to 127 are never set).
struct EventMask {
  std::array<uint64_t, 2> words{0, 0};

  bool has(uint32_t bit) const noexcept {
    return bit < 128 && ((words[bit >> 6] >> (bit & 63)) & 1u) != 0;
  }
  void set(uint32_t bit, bool on = true) noexcept {
    if (bit >= 128) return;
    const uint64_t mask = uint64_t{1} << (bit & 63);
    if (on) {
      words[bit >> 6] |= mask;
    } else {
      words[bit >> 6] &= ~mask;
    }
  }
  bool empty() const noexcept { return words[0] == 0 && words[1] == 0; }
  friend EventMask operator^(EventMask a, EventMask b) noexcept {
    return EventMask{{a.words[0] ^ b.words[0], a.words[1] ^ b.words[1]}};
  }
  friend EventMask operator&(EventMask a, EventMask b) noexcept {
    return EventMask{{a.words[0] & b.words[0], a.words[1] & b.words[1]}};
  }
  friend EventMask operator|(EventMask a, EventMask b) noexcept {
    return EventMask{{a.words[0] | b.words[0], a.words[1] | b.words[1]}};
  }
  EventMask operator~() const noexcept { return EventMask{{~words[0], ~words[1]}}; }
  friend bool operator==(const EventMask&, const EventMask&) = default;
};

// ChildKind: what an entry stands for; the variant's index is the tag.
namespace child_kind {
struct Node {};        // a plain element's node
struct NamedNode {};   // one of the view's named nodes
struct ViewChildren {  // the place of the view's own children
  reactive::Owner owner;
};
struct ViewNode {  // the node a view is mounted on
  std::string_view name;
};
struct ListNode {};    // a list element's node
struct PlacedNode {};  // one of the view's child ids, placed here
struct TextNode {};    // a text element's node
struct Instance {      // a component instance
  uint32_t id = 0;
};
struct Fragment {  // a named fragment; its elements are the children
  std::string_view name;
};
struct ContentRef {  // a reference to named content
  std::string_view name;
};
}  // namespace child_kind

using ChildKind =
    std::variant<child_kind::Node, child_kind::NamedNode, child_kind::ViewChildren,
                 child_kind::ViewNode, child_kind::ListNode, child_kind::PlacedNode,
                 child_kind::TextNode, child_kind::Instance, child_kind::Fragment,
                 child_kind::ContentRef>;

namespace child_tag {
inline constexpr std::size_t kNode = 0;
inline constexpr std::size_t kNamedNode = 1;
inline constexpr std::size_t kViewChildren = 2;
inline constexpr std::size_t kViewNode = 3;
inline constexpr std::size_t kListNode = 4;
inline constexpr std::size_t kPlacedNode = 5;
inline constexpr std::size_t kTextNode = 6;
inline constexpr std::size_t kInstance = 7;
inline constexpr std::size_t kFragment = 8;
inline constexpr std::size_t kContentRef = 9;
}  // namespace child_tag

// kind_name: the name payload of a ViewNode, Fragment or ContentRef kind;
// empty for the others.
std::string_view kind_name(const ChildKind& kind) noexcept;

// StyleRecord: one of the two shared style records that the style step
// returns for a node: first the style-derived record, second the class rule
// record (both made by classes.cpp; null for none).
using StyleRecord = std::shared_ptr<const void>;
using StyleRecords = std::pair<StyleRecord, StyleRecord>;

// TextResult: a node's text and the id of the text node made for it.
struct TextResult {
  std::optional<SharedStr> text;
  uint32_t text_node = 0;
};

// ClassCacheEntry: the class string that produced a node's class rules, the
// first style record returned for the node and the caller's context.
struct ClassCacheEntry {
  SharedStr class_string;
  StyleRecord first;
  StyleRecord context;
};

struct ComponentChildEntry {
  std::optional<SharedStr> key;
  std::optional<SharedStr> text;
  uint32_t text_node = 0;
  element::ElementAttrs attrs;
  element::ElementStyle style;
  std::vector<ComponentChildEntry> children;
  ChildKind kind;
  StyleRecords style_records;
  EventMask event_mask;
  NativeProps applied_payload;
  uint32_t node_id = 0;
  uint8_t node_type = 0;

  ComponentChildEntry() = default;
  ComponentChildEntry(ComponentChildEntry&&) noexcept = default;
  ComponentChildEntry& operator=(ComponentChildEntry&&) noexcept = default;
  ComponentChildEntry(const ComponentChildEntry&) = delete;
  ComponentChildEntry& operator=(const ComponentChildEntry&) = delete;

  // new_: an entry for `node_id` of `kind` with everything else empty.
  static ComponentChildEntry new_(uint32_t node_id, ChildKind kind);
  // new_instance: an entry of kind Instance for `instance`, node id 0.
  static ComponentChildEntry new_instance(uint32_t instance);

  std::size_t tag() const noexcept { return kind.index(); }

  // node_ids: the ids of the nodes the entry places under its parent, in
  // order: an instance's entries and a fragment's children recursively, none
  // for a content reference, else the entry's own node.
  std::vector<uint32_t> node_ids(const ComponentTree& tree) const;
  void append_node_ids(const ComponentTree& tree, std::vector<uint32_t>& out) const;
};

}  // namespace kiz_core::core::components
