#include <kiz_core/core/layout_bridge.hpp>

#include <algorithm>
#include <cmath>

#include <kiz_core/css/basics.hpp>

namespace kiz_core::core {
namespace {

namespace kl = kiz_layout;

constexpr bool is_continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// decode_at: the code point that starts at `i` (invalid bytes count as one
// replacement character) and the index after it.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (i + length > text.size()) length = 1;
  for (std::size_t k = 1; k < length; ++k) {
    if (!is_continuation(static_cast<unsigned char>(text[i + k]))) return {U'\uFFFD', i + 1};
  }
  if (length == 1) return {lead < 0x80 ? char32_t{lead} : U'\uFFFD', i + 1};
  char32_t cp = lead & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return {cp, i + length};
}

// word_record: one word of `record` (bytes [begin, end), starting at UTF-16
// offset `start16`) with the span that covers its first character.
TextRecord word_record(const TextRecord& record, std::size_t begin, std::size_t end, uint32_t start16) {
  TextRecord word;
  word.text = record.text.substr(begin, end - begin);
  const uint32_t units = utf16_length(word.text);
  TextSpan span = record.span_at(start16);
  span.start = 0;
  span.end = units;
  word.spans.push_back(span);
  word.no_wrap = true;
  return word;
}

float measured_or_zero(float value) { return std::isnan(value) ? 0.0f : value; }

}  // namespace

float round_to_scale(float value, float scale) noexcept {
  if (!(scale > 0.0f) || std::isnan(value)) return value;
  float rounded = std::max(0.0f, std::ceil(value * scale - 0.001f)) / scale;
  if (rounded < value) rounded += 1.0f / scale;
  return rounded;
}

TextMeasurement measure_text(const MeasureServices& services, TextMeasureContext& context,
                             TextMeasureMode mode, float width) {
  using Last = TextMeasureContext::LastMeasurement;
  const auto code = static_cast<uint8_t>(mode);
  // 1. The same question as last time.
  const Last& last = context.last;
  if (last.mode == code && (mode == TextMeasureMode::Unbounded || last.width == width)) {
    return TextMeasurement{last.measured_width, last.measured_height, last.first_baseline, 0};
  }
  // 2. A live resize: a text measured before answers provisionally from its
  // last size until it is measured again; the answer is not kept.
  if (last.mode != 2 && services.deferred && services.generation != context.generation) {
    context.remeasure = true;
    const bool narrower = mode == TextMeasureMode::WrapAtWidth && !std::isnan(width) &&
                          width <= last.measured_width;
    return TextMeasurement{narrower ? width : last.measured_width, last.measured_height,
                           last.first_baseline, 0};
  }
  TextMeasurement measured;
  if (services.measurer != nullptr && context.content) {
    const std::optional<float> max_width =
        mode == TextMeasureMode::WrapAtWidth ? std::optional<float>(width) : std::nullopt;
    measured = services.measurer->measure(*context.content, max_width);
    measured.width = round_to_scale(measured_or_zero(measured.width), services.scale);
    measured.height = round_to_scale(measured_or_zero(measured.height), services.scale);
  }
  context.last = Last{code, width, measured.width, measured.height, measured.first_baseline};
  return measured;
}

float min_content_width(const MeasureServices& services, TextMeasureContext& context) {
  if (context.min_content_width) return *context.min_content_width;
  float widest = 0.0f;
  if (services.measurer != nullptr && context.content) {
    const TextRecord& record = *context.content;
    const std::string_view text = record.text;
    std::size_t i = 0;
    uint32_t offset16 = 0;
    while (i < text.size()) {
      // Skip white space, then take the word up to the next white space.
      auto [cp, next] = decode_at(text, i);
      if (css::is_white_space(cp)) {
        offset16 += cp > 0xFFFF ? 2 : 1;
        i = next;
        continue;
      }
      const std::size_t begin = i;
      const uint32_t begin16 = offset16;
      while (i < text.size()) {
        auto [c, after] = decode_at(text, i);
        if (css::is_white_space(c)) break;
        offset16 += c > 0xFFFF ? 2 : 1;
        i = after;
      }
      const TextMeasurement m = services.measurer->measure(word_record(record, begin, i, begin16), std::nullopt);
      if (!std::isnan(m.width)) widest = std::max(widest, m.width);
    }
    widest = round_to_scale(widest, services.scale);
  }
  context.min_content_width = widest;
  return widest;
}

kl::ContentMeasure leaf_measure(const MeasureServices& services, MeasureContext* context,
                                const kl::OptionalSize& known,
                                const kl::Size<kl::AvailableSpace>& available) {
  if (context == nullptr) return {};
  struct Visitor {
    const MeasureServices& services;
    const kl::OptionalSize& known;
    const kl::Size<kl::AvailableSpace>& available;

    kl::ContentMeasure operator()(measure::None&) const { return {}; }

    // An image keeps its aspect ratio when one side is fixed.
    kl::ContentMeasure operator()(measure::Image& image) const {
      if (!image.intrinsic) return {};
      const auto [w, h] = *image.intrinsic;
      const float ratio = h > 0.0f ? w / h : 1.0f;
      kl::ContentMeasure out;
      if (known.height) {
        out.size.height = *known.height;
        out.size.width = known.width ? *known.width : ratio * *known.height;
      } else {
        out.size.height = known.width ? *known.width / ratio : h;
        out.size.width = known.width ? *known.width : w;
      }
      return out;
    }

    kl::ContentMeasure operator()(measure::Measured& measured) const {
      if (!measured.size) return {};
      return {{known.width.value_or(measured.size->first), known.height.value_or(measured.size->second)}, {}};
    }

    kl::ContentMeasure operator()(measure::Text& text) const {
      if (!text.context) return {};
      TextMeasureContext& context = *text.context;
      TextMeasurement m;
      const bool no_wrap = context.content && context.content->no_wrap;
      if (no_wrap) {
        m = measure_text(services, context, TextMeasureMode::Unbounded, 0.0f);
      } else if (known.width) {
        m = measure_text(services, context, TextMeasureMode::WrapAtWidth, *known.width);
      } else if (const kl::OptionalFloat room = available.width.amount()) {
        m = measure_text(services, context, TextMeasureMode::WrapAtWidth, std::max(0.0f, *room));
      } else if (available.width.is_max_content()) {
        m = measure_text(services, context, TextMeasureMode::Unbounded, 0.0f);
      } else {
        const float w = min_content_width(services, context);
        m = measure_text(services, context, TextMeasureMode::WrapAtWidth, w);
      }
      kl::ContentMeasure out;
      out.size.width = known.width.value_or(m.width);
      out.size.height = known.height.value_or(m.height);
      if (context.content && !context.content->text.empty()) out.baseline = m.first_baseline;
      return out;
    }
  };
  return std::visit(Visitor{services, known, available}, *context);
}

// --- LayoutView -------------------------------------------------------------------

std::size_t LayoutView::child_count(kl::NodeId node) const {
  // A list's rows are laid out by the list, not by the engine.
  if (tree_.is_list_container(index(node))) return 0;
  return tree_.children(index(node)).size();
}

kl::NodeId LayoutView::child(kl::NodeId node, std::size_t i) const {
  return kl::NodeId{tree_.resolve(tree_.children(index(node)).at(i))};
}

const kl::Style& LayoutView::style(kl::NodeId node) const { return tree_.engine_style(index(node)); }

kl::GridDetail* LayoutView::grid_detail(kl::NodeId container) { return tree_.grid_detail(index(container)); }

kl::LayoutOutput LayoutView::layout_child(kl::NodeId child, const kl::LayoutInput& input) {
  const uint32_t node = index(child);
  // 1. A hidden request keeps nothing.
  if (input.run_mode == kl::RunMode::PerformHiddenLayout) {
    tree_.set_last_layout(node, std::nullopt);
    return hide(node);
  }
  // 2. The cache first.
  kl::LayoutOutput output;
  if (const kl::LayoutOutput* cached = tree_.cache(node).get(input, tree_.parent_size_use(node))) {
    output = *cached;
  } else {
    // 3 and 4. The algorithm of the node's display (terminal mode lays out
    // in pixels as well until the cell layout exists).
    output = compute(node, input);
    tree_.cache(node).store(input, output);
  }
  // 5. A full layout is kept for relayout on its own.
  if (input.run_mode == kl::RunMode::PerformLayout) tree_.set_last_layout(node, LastLayout{input, output});
  return output;
}

kl::LayoutOutput LayoutView::compute(uint32_t node, const kl::LayoutInput& input) {
  const kl::Style& style = tree_.engine_style(node);
  if (style.display == kl::Display::None) return hide(node);
  if (tree_.children(node).empty()) return layout_leaf(node, input);
  switch (style.display) {
    case kl::Display::Flex: return layout_flex_container(node, input);
    case kl::Display::Grid: return kl::compute_grid_layout(*this, kl::NodeId{node}, input);
    case kl::Display::Block:
    case kl::Display::FlowRoot:
    case kl::Display::None: break;
  }
  return kl::compute_block_layout(*this, kl::NodeId{node}, input);
}

kl::LayoutOutput LayoutView::layout_leaf(uint32_t node, const kl::LayoutInput& input) {
  MeasureContext& context = tree_.context(node);
  MeasureContext* measured = std::holds_alternative<measure::None>(context) ? nullptr : &context;
  auto measure = [&](const kl::OptionalSize& known, const kl::Size<kl::AvailableSpace>& available) {
    return leaf_measure(services_, measured, known, available);
  };
  const kl::LayoutOutput output = kl::compute_leaf_layout(input, tree_.engine_style(node), measure);
  tree_.record_measure(node, input, output);
  return output;
}

kl::LayoutOutput LayoutView::hide(uint32_t node) {
  tree_.reset_cache(node);
  // The children get empty boxes: the runs kept for showing them no longer
  // describe their boxes.
  tree_.retained(node).reset();
  place_child(kl::NodeId{node}, kl::Layout{});
  // Children are read by index each time: hiding one never changes the list.
  for (std::size_t i = 0; i < tree_.children(node).size(); ++i) {
    const uint32_t child = tree_.resolve(tree_.children(node)[i]);
    layout_child(kl::NodeId{child}, kl::LayoutInput::hidden());
  }
  return {};
}

kl::LayoutOutput LayoutView::layout_flex_container(uint32_t node, const kl::LayoutInput& input) {
  const kl::Style& style = tree_.engine_style(node);
  // 1. Column directions have bit 0 set.
  const bool column = (static_cast<uint8_t>(style.flex_direction) & 1) != 0;
  const kl::AbsoluteAxis main = column ? kl::AbsoluteAxis::Vertical : kl::AbsoluteAxis::Horizontal;
  // 2. Only a single-line container without a main size whose space is
  // definite and one of whose children grows.
  const kl::AvailableSpace room = input.available_space.get(main);
  bool applies = !input.known_dimensions.get(main) && room.is_definite() &&
                 style.flex_wrap == kl::FlexWrap::NoWrap && !tree_.is_list_container(node);
  if (applies) {
    applies = false;
    for (uint32_t child : tree_.children(node)) {
      if (tree_.engine_style(tree_.resolve(child)).flex_grow > 0.0f) {
        applies = true;
        break;
      }
    }
  }
  if (!applies) return kl::compute_flexbox_layout(*this, kl::NodeId{node}, input);

  // 3. Measured once in the space given and once at max-content.
  kl::LayoutInput probe = input;
  probe.run_mode = kl::RunMode::ComputeSize;
  probe.axis = column ? kl::RequestedAxis::Vertical : kl::RequestedAxis::Horizontal;
  const float a = kl::compute_flexbox_layout(*this, kl::NodeId{node}, probe).size.get(main);
  probe.available_space.set(main, kl::AvailableSpace::max_content());
  float b = kl::compute_flexbox_layout(*this, kl::NodeId{node}, probe).size.get(main);
  // 4 and 5.
  const float amount = *room.amount();
  if (!std::isnan(amount)) b = std::min(b, amount);
  const float main_size = std::isnan(b) ? a : std::max(a, b);
  // 6 and 7.
  kl::LayoutInput sized = input;
  sized.known_dimensions.set(main, main_size);
  sized.known_size_flags.set(main, true);
  return kl::compute_flexbox_layout(*this, kl::NodeId{node}, sized);
}

void LayoutView::place_child(kl::NodeId child, const kl::Layout& layout) {
  uint32_t node = index(child);
  uint32_t parent = tree_.parent(node);
  if (parent == LayoutTree::kNoParent || !tree_.is_transparent(parent)) {
    tree_.store_layout(node, layout);
    return;
  }
  // A child of a transparent wrapper sits at the wrapper's origin; the
  // wrapper stands where the engine put the child, up a chain of wrappers.
  kl::Layout at_origin = layout;
  at_origin.location = {};
  tree_.store_layout(node, at_origin);
  kl::Layout wrapper;
  wrapper.order = layout.order;
  wrapper.size = layout.size;
  while (true) {
    node = parent;
    parent = tree_.parent(node);
    if (parent == LayoutTree::kNoParent || !tree_.is_transparent(parent)) {
      wrapper.location = layout.location;
      tree_.store_layout(node, wrapper);
      return;
    }
    wrapper.location = {};
    tree_.store_layout(node, wrapper);
  }
}

void LayoutView::layout_root(uint32_t root, const kl::Size<kl::AvailableSpace>& available) {
  kl::compute_root_layout(*this, kl::NodeId{tree_.resolve(root)}, available);
}

bool LayoutView::relayout(uint32_t node) {
  const std::optional<LastLayout>& last = tree_.last_layout(node);
  if (!last) return false;
  const kl::LayoutInput input = last->input;
  const kl::LayoutOutput before = last->output;
  tree_.disable_measure_log(node);
  // The out-of-flow boxes that the node hands up are placed against their
  // containing blocks above it; the viewport is the root's last request.
  uint32_t root = node;
  while (tree_.parent(root) != LayoutTree::kNoParent) root = tree_.parent(root);
  const std::optional<LastLayout>& root_last = tree_.last_layout(tree_.resolve(root));
  const kl::Size<kl::AvailableSpace> viewport =
      root_last ? root_last->input.available_space : kl::Size<kl::AvailableSpace>{};
  const kl::LayoutOutput output = kl::compute_subtree_layout(*this, kl::NodeId{node}, input, viewport);
  // Another answer than before (the same size, but another content size,
  // baseline or list of boxes handed up): the ancestors' cached answers and
  // kept runs hold the old one, so the root's layout that follows lays the
  // path out again.
  if (!(output == before)) {
    for (uint32_t i = node; tree_.parent(i) != LayoutTree::kNoParent; i = tree_.parent(i)) {
      tree_.reset_cache(tree_.parent(i));
      tree_.child_changed(i);
    }
  }
  return true;
}

kl::RetainedSlot* LayoutView::retained(kl::NodeId container) {
  // A list container has no engine children whose changes a slot could log.
  if (tree_.is_list_container(index(container))) return nullptr;
  return &tree_.retained(index(container));
}

std::optional<kl::NodeId> LayoutView::parent(kl::NodeId node) const {
  uint32_t parent = tree_.parent(index(node));
  while (parent != LayoutTree::kNoParent && tree_.is_transparent(parent)) parent = tree_.parent(parent);
  if (parent == LayoutTree::kNoParent) return std::nullopt;
  return kl::NodeId{parent};
}

std::optional<kl::Layout> LayoutView::placed_layout(kl::NodeId node) const {
  // A child of a transparent wrapper stands at its wrappers' offsets (see
  // `place_child`).
  kl::Layout layout = tree_.layout(index(node));
  for (uint32_t parent = tree_.parent(index(node)); parent != LayoutTree::kNoParent && tree_.is_transparent(parent);
       parent = tree_.parent(parent)) {
    layout.location.x += tree_.layout(parent).location.x;
    layout.location.y += tree_.layout(parent).location.y;
  }
  return layout;
}

}  // namespace kiz_core::core
