// Flex and grid containers laid out again from the runs they kept must give the boxes
// of a fresh layout. A tree of layout nodes (text, nested containers,
// transparent wrappers, hidden and absolute boxes, relayout boundaries) is
// laid out, changed, laid out again as the layout step does, and compared
// box by box with the same tree built anew; the retained slots are checked
// for the changes they log.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <kiz_core/core/layout_bridge.hpp>

namespace kiz_core::core {
namespace {

namespace kl = kiz_layout;
using style::Dimension;

// WordMeasurer: 8 DIPs per character and 8 per space, lines of 20 DIPs,
// words wrapped greedily at the width.
class WordMeasurer final : public TextMeasurer {
 public:
  TextMeasurement measure(const TextRecord& text, std::optional<float> max_width) override {
    float widest = 0, line = 0, word = 0;
    uint32_t lines = 1;
    auto end_word = [&] {
      if (word == 0) return;
      const float with = line == 0 ? word : line + 8.0f + word;
      if (max_width && line > 0 && with > *max_width) {
        widest = std::max(widest, line);
        line = word;
        ++lines;
      } else {
        line = with;
      }
      word = 0;
    };
    for (char c : text.text) {
      if (c == ' ') {
        end_word();
      } else {
        word += 8.0f;
      }
    }
    end_word();
    if (line == 0) return {};
    widest = std::max(widest, line);
    return {widest, 20.0f * static_cast<float>(lines), 15.0f, lines};
  }
  std::optional<base::AnyRc> prepare(const SharedTextRecord&, float) override { return std::nullopt; }
};

// Spec: a node of the tree; `row` is its layout node in the tree built
// from it.
struct Spec {
  style::LayoutStyle style;
  int words = -1;  // a text leaf of that many words
  bool wrapper = false;
  std::vector<Spec> children;
  uint32_t row = 0;
};

using Path = std::vector<std::size_t>;
using Edit = std::function<void(style::LayoutStyle&)>;

style::LayoutStyle with(Edit edit) {
  style::LayoutStyle s;
  edit(s);
  return s;
}

style::LayoutStyle box(float width, float height, float grow = 0) {
  return with([&](style::LayoutStyle& s) {
    s.size = {Dimension::length(width), Dimension::length(height)};
    s.flex_grow = grow;
  });
}

Spec text(int words, style::LayoutStyle s = {}) { return Spec{std::move(s), words, false, {}}; }
Spec node(style::LayoutStyle s, std::vector<Spec> children = {}) {
  return Spec{std::move(s), -1, false, std::move(children)};
}
Spec wrapper(Spec child) { return Spec{{}, -1, true, {std::move(child)}}; }

std::string words_text(int words) {
  std::string out;
  for (int i = 0; i < words; ++i) {
    if (i) out += ' ';
    out.append(static_cast<std::size_t>(3 + i % 4), 'x');
  }
  return out;
}

SharedTextRecord text_record(int words) {
  auto record = std::make_shared<TextRecord>();
  record->text = words_text(words);
  TextSpan span;
  span.end = utf16_length(record->text);
  record->spans.push_back(span);
  return record;
}

MeasureContext text_context(int words) {
  if (words < 0) return measure::None{};
  auto context = std::make_shared<TextMeasureContext>();
  context->content = text_record(words);
  return measure::Text{std::move(context), 0};
}

// Model: the tree under test with the spec it is built from.
struct Model {
  LayoutTree tree;
  Spec root;
  WordMeasurer measurer;

  explicit Model(Spec spec) : root(std::move(spec)) {
    build(root);
    lay_out();
  }

  void build(Spec& spec) {
    std::vector<uint32_t> rows;
    for (Spec& child : spec.children) {
      build(child);
      rows.push_back(child.row);
    }
    spec.row = tree.new_node(spec.style, text_context(spec.words), rows);
    if (spec.wrapper) tree.mark_wrapper(spec.row);
  }

  // lay_out: as the layout step: the relayout roots, then the root.
  void lay_out() {
    LayoutView view(tree, MeasureServices{&measurer, 1.0f});
    for (uint32_t row : tree.take_relayout_roots()) {
      if (tree.contains(row)) view.relayout(row);
    }
    view.layout_root(root.row, {kl::AvailableSpace::definite(800), kl::AvailableSpace::definite(600)});
  }

  Spec& at(const Path& path) {
    Spec* spec = &root;
    for (std::size_t i : path) spec = &spec->children.at(i);
    return *spec;
  }

  // The changes, made to the spec and the tree alike.
  void restyle(const Path& path, const Edit& edit) {
    Spec& spec = at(path);
    edit(spec.style);
    tree.set_style(spec.row, spec.style);
  }
  Spec* find(uint32_t row, Spec& from) {
    if (from.row == row) return &from;
    for (Spec& child : from.children) {
      if (Spec* found = find(row, child)) return found;
    }
    return nullptr;
  }
  void set_words(const Path& path, int words) { set_words(at(path), words); }
  void set_words(Spec& spec, int words) {
    spec.words = words;
    auto& context = *std::get<measure::Text>(tree.context(spec.row)).context;
    context.content = text_record(words);
    context.forget_measurements();
    tree.invalidate(spec.row);
  }
  void insert(const Path& parent, std::size_t position, Spec child) {
    build(child);
    Spec& into = at(parent);
    tree.insert_child_at(into.row, position, child.row);
    into.children.insert(into.children.begin() + static_cast<std::ptrdiff_t>(position), std::move(child));
  }
  void remove(const Path& path) {
    Path parent(path.begin(), path.end() - 1);
    std::vector<Spec>& siblings = at(parent).children;
    Spec removed = std::move(siblings.at(path.back()));
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(path.back()));
    free(removed);
  }
  void free(const Spec& spec) {
    tree.remove(spec.row);
    for (const Spec& child : spec.children) free(child);
  }
  // move: the node goes to `position` of another parent's children (both
  // paths name nodes as they stand before the move).
  void move(const Path& path, const Path& parent, std::size_t position) {
    const uint32_t target = at(parent).row;
    Path from(path.begin(), path.end() - 1);
    std::vector<Spec>& siblings = at(from).children;
    Spec moved = std::move(siblings.at(path.back()));
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(path.back()));
    Spec& into = *find(target, root);
    ASSERT_LE(position, into.children.size());
    tree.insert_child_at(into.row, position, moved.row);
    into.children.insert(into.children.begin() + static_cast<std::ptrdiff_t>(position), std::move(moved));
  }
  void make_wrapper(const Path& path) {
    Spec& spec = at(path);
    spec.wrapper = true;
    tree.mark_wrapper(spec.row);
  }
};

std::string describe(const kl::Layout& l) {
  return fmt::format("at ({}, {}) size {} x {} content {} x {} order {}", l.location.x, l.location.y, l.size.width,
                     l.size.height, l.content_size.width, l.content_size.height, l.order);
}

void expect_same_boxes(const LayoutTree& relaid, const Spec& a, const LayoutTree& fresh, const Spec& b,
                       const std::string& where) {
  const kl::Layout& got = relaid.layout(a.row);
  const kl::Layout& want = fresh.layout(b.row);
  EXPECT_EQ(got, want) << where << ": " << describe(got) << ", fresh " << describe(want);
  ASSERT_EQ(a.children.size(), b.children.size()) << where;
  for (std::size_t i = 0; i < a.children.size(); ++i) {
    expect_same_boxes(relaid, a.children[i], fresh, b.children[i], fmt::format("{}/{}", where, i));
  }
}

void expect_fresh_boxes(Model& model) {
  Model fresh(model.root);
  expect_same_boxes(model.tree, model.root, fresh.tree, fresh.root, "root");
}

// The container's 24 children: sized boxes that grow by i % 3 (those that
// do not are relayout boundaries), text, boxes with content, wrappers, an
// absolute box, a hidden one, a nested container that keeps runs itself
// (and is laid out again on its own), baselines, margins.
constexpr std::size_t kText = 2, kBoxedText = 4, kWrappedText = 5, kPadded = 6, kWrappedBox = 7, kAbsolute = 9,
                      kHidden = 11, kBoundary = 12, kNested = 14, kBaseline = 17, kFlexBasis = 19, kMargins = 20;

std::vector<Spec> children() {
  std::vector<Spec> out;
  for (int i = 0; i < 24; ++i) {
    out.push_back(node(box(static_cast<float>(20 + (i * 37) % 60), static_cast<float>(10 + (i * 13) % 20),
                           static_cast<float>(i % 3))));
  }
  out[kText] = text(6, with([](style::LayoutStyle& s) { s.flex_shrink = 1; }));
  out[kBoxedText] = node(box(50, 30), {text(3)});
  out[kWrappedText] = wrapper(wrapper(text(2)));
  out[kPadded] = node(with([](style::LayoutStyle& s) { s.padding.left = s.padding.top = Dimension::length(2); }),
                      {node(box(30, 12))});
  out[kWrappedBox] = wrapper(node(with([](style::LayoutStyle& s) { s.padding.left = Dimension::length(1); }),
                                  {node(box(10, 10)), text(2)}));
  out[kAbsolute] = node(with([](style::LayoutStyle& s) {
    s = box(10, 10);
    s.position = 2;
    s.inset.right = Dimension::length(5);
    s.inset.top = Dimension::length(7);
  }));
  out[kHidden] = node(with([](style::LayoutStyle& s) {
                        s = box(30, 10);
                        s.display = 4;
                      }),
                      {node(box(5, 5))});
  out[kBoundary] = node(box(40, 30), {text(2)});
  std::vector<Spec> small;
  for (int i = 0; i < 16; ++i) small.push_back(i % 5 == 2 ? text(1 + i % 3) : node(box(6 + i % 4, 4 + i % 3)));
  out[kNested] = node(with([](style::LayoutStyle& s) {
                        s.flex_direction = 0;
                        s.flex_wrap = 1;
                        s.size = {Dimension::length(90), Dimension::length(70)};  // a relayout boundary
                        s.gap = {Dimension::length(1), Dimension::length(2)};
                      }),
                      std::move(small));
  out[kBaseline] = text(4, with([](style::LayoutStyle& s) { s.align_self = 8; }));
  out[kFlexBasis] = text(5, with([](style::LayoutStyle& s) {
                           s.flex_basis = Dimension::length(0);
                           s.flex_grow = 1;
                           s.flex_shrink = 1;
                         }));
  out[kMargins] = node(with([](style::LayoutStyle& s) {
    s = box(25, 40);
    s.margin = {Dimension::length(3), Dimension::length(3), Dimension::length(3), Dimension::length(3)};
  }));
  return out;
}

struct Scene {
  const char* name;
  Edit root;
  Edit container;
};

const Scene kScenes[] = {
    {"wrapping row", [](style::LayoutStyle& s) { s.size.width = Dimension::length(800); },
     [](style::LayoutStyle& s) {
       s.flex_direction = 0;
       s.flex_wrap = 1;
       s.size.width = Dimension::length(300);
       s.gap = {Dimension::length(3), Dimension::length(5)};
     }},
    {"single-line row", [](style::LayoutStyle& s) { s.size.width = Dimension::length(800); },
     [](style::LayoutStyle& s) {
       s.flex_direction = 0;
       s.size.width = Dimension::length(700);
       s.align_items = 8;
     }},
    {"wrapping reversed column", [](style::LayoutStyle& s) { s.size.width = Dimension::length(800); },
     [](style::LayoutStyle& s) {
       s.flex_direction = 1;
       s.flex_wrap = 2;
       s.size.height = Dimension::length(200);
       s.align_content = 7;
     }},
    {"content-sized column", [](style::LayoutStyle& s) { s.align_items = 3; },
     [](style::LayoutStyle& s) { s.align_items = 3; }},
    {"growing row without a width", [](style::LayoutStyle& s) { s.align_items = 3; },
     [](style::LayoutStyle& s) {
       s.flex_direction = 0;
       s.padding.left = Dimension::length(4);
     }},
    {"grid of fixed, fr and auto columns", [](style::LayoutStyle& s) { s.size.width = Dimension::length(800); },
     [](style::LayoutStyle& s) {
       s.display = 3;
       s.size.width = Dimension::length(400);
       s.grid_template_columns = css::parse_grid_template("40px repeat(3, 1fr) auto")->entries;
       s.gap = {Dimension::length(3), Dimension::length(2)};
     }},
    {"content-sized auto-fill grid", [](style::LayoutStyle& s) { s.align_items = 3; },
     [](style::LayoutStyle& s) {
       s.display = 3;
       s.grid_template_columns = css::parse_grid_template("repeat(auto-fill, minmax(50px, 1fr))")->entries;
       s.grid_auto_rows = {*css::parse_track_sizing("min-content")};
     }},
};

Spec scene_tree(const Scene& scene) {
  Spec container = node(with(scene.container), children());
  // A grid with a baseline-aligned item is always laid out in full; without
  // one it keeps its layout.
  if (container.style.display == 3) container.children[kBaseline].style.align_self = 0;
  return node(with(scene.root), {std::move(container)});
}

const Path kContainer{0};
Path child(std::size_t i) { return {0, i}; }

struct Change {
  const char* name;
  std::function<void(Model&)> apply;
};

std::vector<Change> changes() {
  auto restyle = [](Path path, Edit edit) { return [=](Model& m) { m.restyle(path, edit); }; };
  return {
      {"a little wider", restyle(child(1), [](auto& s) { s.size.width = Dimension::length(64); })},
      {"much wider: lines break anew", restyle(child(8), [](auto& s) { s.size.width = Dimension::length(240); })},
      {"taller", restyle(child(16), [](auto& s) { s.size.height = Dimension::length(45); })},
      {"another grow factor", restyle(child(3), [](auto& s) { s.flex_grow = 5; })},
      {"more text", [](Model& m) { m.set_words(child(kText), 14); }},
      {"less text", [](Model& m) { m.set_words(child(kText), 1); }},
      {"text in a fixed box", [](Model& m) { m.set_words({0, kBoxedText, 0}, 9); }},
      {"text under two wrappers", [](Model& m) { m.set_words({0, kWrappedText, 0, 0}, 7); }},
      {"content under a wrapper", restyle({0, kWrappedBox, 0, 0}, [](auto& s) { s.size.height = Dimension::length(33); })},
      {"text under a wrapper's box", [](Model& m) { m.set_words({0, kWrappedBox, 0, 1}, 5); }},
      {"a wrapper styled", restyle({0, kWrappedText}, [](auto& s) { s.margin.left = Dimension::length(6); })},
      {"an inner wrapper styled", restyle({0, kWrappedText, 0}, [](auto& s) { s.padding.top = Dimension::length(3); })},
      {"a wrapper gets a second child", [](Model& m) { m.insert({0, kWrappedText, 0}, 1, text(2)); }},
      {"a wrapper's child replaced",
       [](Model& m) {
         m.remove({0, kWrappedText, 0, 0});
         m.insert({0, kWrappedText, 0}, 0, node(box(44, 9)));
       }},
      {"a plain box becomes a wrapper",
       [](Model& m) {
         m.restyle(child(kPadded), [](auto& s) { s = {}; });
         m.make_wrapper(child(kPadded));
       }},
      {"content of a padded box", restyle({0, kPadded, 0}, [](auto& s) { s.size.width = Dimension::length(70); })},
      {"inside a relayout boundary", [](Model& m) { m.set_words({0, kBoundary, 0}, 3); }},
      {"overflowing a relayout boundary", [](Model& m) { m.set_words({0, kBoundary, 0}, 12); }},
      {"a relayout boundary resized", restyle(child(kBoundary), [](auto& s) { s.size.width = Dimension::length(90); })},
      {"absolute box moves", restyle(child(kAbsolute), [](auto& s) {
         s.inset.right = Dimension::auto_();
         s.inset.left = Dimension::length(3);
       })},
      {"hidden box shown", restyle(child(kHidden), [](auto& s) { s.display = 2; })},
      {"box hidden", restyle(child(10), [](auto& s) { s.display = 4; })},
      {"box with content hidden", restyle(child(kBoxedText), [](auto& s) { s.display = 4; })},
      {"taken out of flow", restyle(child(13), [](auto& s) { s.position = 2; })},
      {"a nested child wider",
       restyle({0, kNested, 3}, [](auto& s) { s.size.width = Dimension::length(50); })},
      {"text of the nested container", [](Model& m) { m.set_words({0, kNested, 7}, 6); }},
      {"baseline text", [](Model& m) { m.set_words(child(kBaseline), 1); }},
      {"content-based minimum", [](Model& m) { m.set_words(child(kFlexBasis), 15); }},
      {"margins", restyle(child(kMargins), [](auto& s) { s.margin.top = Dimension::length(12); })},
      {"two leaves at once",
       [](Model& m) {
         m.set_words(child(kText), 9);
         m.restyle(child(21), [](auto& s) { s.size.height = Dimension::length(2); });
       }},
      {"a child inserted", [](Model& m) { m.insert(kContainer, 3, node(box(33, 21))); }},
      {"a child removed", [](Model& m) { m.remove(child(6)); }},
      {"a child moved into the nested container", [](Model& m) { m.move(child(1), {0, kNested}, 2); }},
      {"a nested child moved out", [](Model& m) { m.move({0, kNested, 4}, kContainer, 20); }},
      {"the container restyled", restyle(kContainer, [](auto& s) { s.padding.right = Dimension::length(9); })},
      {"the root restyled", restyle({}, [](auto& s) { s.padding.left = Dimension::length(5); })},
  };
}

TEST(RetainedLayout, one_change_gives_the_boxes_of_a_fresh_layout) {
  for (const Scene& scene : kScenes) {
    for (const Change& change : changes()) {
      SCOPED_TRACE(fmt::format("{}: {}", scene.name, change.name));
      Model model(scene_tree(scene));
      ASSERT_NE(model.tree.retained(model.at(kContainer).row).layout, nullptr) << "the container keeps its layout";
      change.apply(model);
      model.lay_out();
      expect_fresh_boxes(model);
    }
  }
}

TEST(RetainedLayout, a_run_of_changes_laid_out_one_after_another) {
  // Each step is laid out before the next, so the runs kept by one pass
  // serve the next; between steps one text leaf changes back and forth.
  // Changes of the container's children come last: the paths of the others
  // name the children as built.
  const char* const steps[] = {
      "a little wider", "more text", "text under two wrappers", "a wrapper styled", "the container hidden",
      "the container shown", "content of a padded box", "inside a relayout boundary",
      "overflowing a relayout boundary", "hidden box shown", "box hidden", "text of the nested container",
      "a nested child wider", "two leaves at once", "a child moved into the nested container", "a child inserted",
      "absolute box moves", "the container restyled",
  };
  std::vector<Change> all = changes();
  all.push_back({"the container hidden", [](Model& m) { m.restyle(kContainer, [](auto& s) { s.display = 4; }); }});
  all.push_back({"the container shown", [](Model& m) { m.restyle(kContainer, [](auto& s) { s.display = 2; }); }});
  for (const Scene& scene : kScenes) {
    SCOPED_TRACE(scene.name);
    Model model(scene_tree(scene));
    const uint32_t leaf = model.at(child(kText)).row;
    int words = 3;
    for (const char* name : steps) {
      SCOPED_TRACE(name);
      const auto change = std::find_if(all.begin(), all.end(), [&](const Change& c) { return c.name == std::string(name); });
      ASSERT_NE(change, all.end());
      change->apply(model);
      model.lay_out();
      expect_fresh_boxes(model);
      model.set_words(*model.find(leaf, model.root), words = 8 - words);
      model.lay_out();
      expect_fresh_boxes(model);
    }
  }
}

TEST(RetainedLayout, a_style_that_lays_out_as_before_changes_nothing) {
  Model model(scene_tree(kScenes[0]));
  const uint32_t container = model.at(kContainer).row;
  for (const Path& path : {child(8), child(kText), Path{0, kWrappedText, 0}, kContainer}) {
    model.restyle(path, [](auto&) {});
    EXPECT_NE(model.tree.retained(container).layout, nullptr);
    EXPECT_TRUE(model.tree.retained(container).changed.empty());
    EXPECT_TRUE(model.tree.take_relayout_roots().empty());
  }
  model.lay_out();
  expect_fresh_boxes(model);
}

// What a change logs in the container's slot: the index of the child it
// came through, as the engine counts the children (a wrapper chain counts
// once), or an emptied slot.
TEST(RetainedLayout, changes_log_the_engine_index_or_empty_the_slot) {
  const struct {
    const char* name;
    std::function<void(Model&)> apply;
    std::optional<uint32_t> logged;  // absent: the slot is emptied
  } cases[] = {
      {"text", [](Model& m) { m.set_words(child(kText), 9); }, kText},
      {"style of a child", [](Model& m) { m.restyle(child(8), [](auto& s) { s.flex_grow = 3; }); }, 8},
      {"text in a box", [](Model& m) { m.set_words({0, kBoxedText, 0}, 9); }, kBoxedText},
      {"text under two wrappers", [](Model& m) { m.set_words({0, kWrappedText, 0, 0}, 9); }, kWrappedText},
      {"box under a wrapper",
       [](Model& m) { m.restyle({0, kWrappedBox, 0}, [](auto& s) { s.padding.left = Dimension::length(3); }); },
       kWrappedBox},
      {"inside a relayout boundary", [](Model& m) { m.set_words({0, kBoundary, 0}, 5); }, kBoundary},
      {"nested container's child", [](Model& m) { m.set_words({0, kNested, 7}, 4); }, kNested},
      {"a wrapper styled",
       [](Model& m) { m.restyle({0, kWrappedText, 0}, [](auto& s) { s.margin.top = Dimension::length(1); }); },
       std::nullopt},
      {"a wrapper gets a second child", [](Model& m) { m.insert({0, kWrappedText}, 1, text(1)); }, std::nullopt},
      {"a child inserted", [](Model& m) { m.insert(kContainer, 0, text(1)); }, std::nullopt},
      {"a child removed", [](Model& m) { m.remove(child(0)); }, std::nullopt},
      {"the container restyled", [](Model& m) { m.restyle(kContainer, [](auto& s) { s.flex_wrap = 0; }); },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Model model(scene_tree(kScenes[0]));
    const uint32_t container = model.at(kContainer).row;
    ASSERT_NE(model.tree.retained(container).layout, nullptr);
    ASSERT_TRUE(model.tree.retained(container).changed.empty());
    ASSERT_TRUE(model.tree.is_relayout_boundary(model.at(child(kBoundary)).row));
    ASSERT_TRUE(model.tree.is_relayout_boundary(model.at(child(kNested)).row));
    c.apply(model);
    const kl::RetainedSlot& slot = model.tree.retained(container);
    if (c.logged) {
      EXPECT_NE(slot.layout, nullptr);
      EXPECT_EQ(slot.changed, std::vector<uint32_t>{*c.logged});
    } else {
      EXPECT_EQ(slot.layout, nullptr);
      EXPECT_TRUE(slot.changed.empty());
    }
  }
}

TEST(RetainedLayout, a_hidden_container_drops_what_it_kept) {
  Model model(scene_tree(kScenes[0]));
  const uint32_t container = model.at(kContainer).row;
  const uint32_t nested = model.at({0, kNested}).row;
  ASSERT_NE(model.tree.retained(nested).layout, nullptr);
  model.restyle(kContainer, [](auto& s) { s.display = 4; });
  model.lay_out();
  EXPECT_EQ(model.tree.retained(container).layout, nullptr);
  EXPECT_EQ(model.tree.retained(nested).layout, nullptr);
  EXPECT_EQ(model.tree.layout(model.at({0, kNested, 0}).row).size, (kl::Size<float>{0, 0}));
}

}  // namespace
}  // namespace kiz_core::core
