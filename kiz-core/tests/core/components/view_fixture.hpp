// A component tree with its reactive runtime current, for the tests of
// views, instances and placement: helpers that make nodes, read children
// and run the view update flush.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/element/task.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::core::testing {

class ViewTreeTest : public ::testing::Test {
 protected:
  reactive::ReactiveRuntime runtime;
  reactive::ReactiveRuntime* previous = nullptr;
  ComponentTree tree;

  void SetUp() override {
    runtime.executor = std::make_shared<element::task::ComponentExecutor>();
    previous = reactive::ReactiveRuntime::swap_current(&runtime);
    tree.runtime = &runtime;
  }
  void TearDown() override { reactive::ReactiveRuntime::set_current(previous); }

  void create(uint32_t id, uint32_t parent = 0) {
    ASSERT_TRUE(tree.apply(op::Create{id, 0}).has_value()) << "create " << id;
    if (parent != 0) {
      ASSERT_TRUE(tree.apply(op::Insert{false, 0, parent, id}).has_value()) << "insert " << id;
    }
  }

  bool exists(uint32_t id) const { return tree.lookup(id).has_value(); }

  // children: the ids of a node's children, in order.
  std::vector<uint32_t> children(uint32_t id) const {
    std::vector<uint32_t> out;
    const auto slab = tree.lookup(id);
    if (!slab) return out;
    for (const uint32_t child : tree.node(*slab).children) out.push_back(tree.node(child).id);
    return out;
  }

  std::string text_of(uint32_t id) const {
    const auto slab = tree.lookup(id);
    return slab ? tree.node(*slab).text : std::string("<none>");
  }

  // texts_below: the texts of the text runs under `id`, depth first.
  std::vector<std::string> texts_below(uint32_t id) const {
    std::vector<std::string> out;
    collect_texts(id, out);
    return out;
  }

  // flush: the view update flush until nothing is left.
  void flush() {
    for (int round = 0; round < 16 && tree.flush_view_updates(); ++round) {
    }
  }

  // content_updates: how many content updates the queue holds.
  std::size_t content_updates() const {
    std::size_t n = 0;
    auto taken = tree.view_updates->take();
    for (const auto& update : taken) n += update.index() == 3 ? 1 : 0;
    for (auto& update : taken) tree.view_updates->push(std::move(update));
    return n;
  }

  // mount_plain_view: a view without instance on `node` (its own view).
  void mount_plain_view(uint32_t node) {
    tree.put_view(node, components::ViewRecord::make(components::ViewSource::none(), nullptr, {},
                                                     std::nullopt));
  }

 private:
  void collect_texts(uint32_t id, std::vector<std::string>& out) const {
    const auto slab = tree.lookup(id);
    if (!slab) return;
    const TreeNode& n = tree.node(*slab);
    if (n.kind == TreeNodeKind::TextRun) out.push_back(n.text);
    for (const uint32_t child : n.children) collect_texts(tree.node(child).id, out);
  }
};

// text: a text element showing `content`.
inline element::Element text(std::string content) { return element::Element::text_node(std::move(content)); }

// box: a plain element with `children`.
template <class... Children>
element::Element box(Children... children) {
  element::Element element;
  ((element = std::move(element).push_child(std::move(children))), ...);
  return element;
}

// region: component content shown while `condition` holds.
template <class C, class B>
element::Element region(C condition, B build) {
  return element::Element::from_closures(
      element::make_shared_fn<uint8_t()>([condition] { return static_cast<uint8_t>(condition() ? 1 : 0); }),
      element::make_shared_fn<element::Element()>(std::move(build)));
}

}  // namespace kiz_core::core::testing
