// Image props and the grant checks of the sources of pictures, web pages
// and videos.
#include <algorithm>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/source_rules.hpp>
#include <kiz_core/core/node_messages.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {
namespace sv = element::style_value;

namespace {

// Answer: what the grants make of one picture or video source.
struct Refused {};
struct AsGiven {};
struct Replaced {
  std::string text;
};
using Answer = std::variant<Refused, AsGiven, Replaced>;

Answer resolve(const ComponentTree& tree, std::string_view source) {
  const access::CheckOutcome outcome = tree.resolve_source(source);
  if (const auto* r = std::get_if<access::outcome::Rewritten>(&outcome)) return Replaced{r->text};
  if (access::refused(outcome)) return Refused{};
  return AsGiven{};
}

}  // namespace

access::CheckOutcome ComponentTree::resolve_source(std::string_view source) const {
  return access::check_source(*grants, source, base_location, read_roots.get());
}

std::vector<base::SharedStr> ComponentTree::check_canvas_images(
    std::vector<canvas::CanvasCommand>& commands) {
  std::vector<base::SharedStr> refused;
  if (!grants) return refused;
  auto kept = commands.begin();
  for (auto it = commands.begin(); it != commands.end(); ++it) {
    if (it->kind == canvas::kImageCommand) {
      const std::string source(it->source.view());
      std::optional<base::SharedStr> outcome;
      if (const auto cached = canvas_source_cache.find(source); cached != canvas_source_cache.end()) {
        outcome = cached->second;
      } else {
        Answer answer = resolve(*this, source);
        if (auto* replaced = std::get_if<Replaced>(&answer)) {
          outcome = base::SharedStr::from_string(std::move(replaced->text));
        } else if (std::holds_alternative<AsGiven>(answer)) {
          outcome = it->source;
        }
        // Only network outcomes are kept; file sources are resolved at
        // every check.
        if (access::source_family(source, std::nullopt) == "network") {
          if (canvas_source_cache.size() >= kCanvasSourceCacheLimit) canvas_source_cache.clear();
          canvas_source_cache.emplace(source, outcome);
        }
      }
      if (!outcome) {
        refused.push_back(std::move(it->source));
        continue;
      }
      it->source = std::move(*outcome);
    }
    if (kept != it) *kept = std::move(*it);
    ++kept;
  }
  commands.erase(kept, commands.end());
  return refused;
}

void ComponentTree::report_access_denied(uint32_t id, std::string message) {
  queue_error_event(id, message, "ERR_ACCESS_DENIED");
  warn_once(std::move(message));
}

void ComponentTree::check_media_grants(uint32_t slab, StyleValue& value) {
  if (!grants || grants->is_default()) return;
  const TreeNode& n = node(slab);
  const TreeNodeKind kind = n.kind;
  const uint32_t id = n.id;
  const std::string_view base = base_location ? std::string_view(*base_location) : "";

  // check_source: resolves a picture or video source in place; false when
  // it was refused (and reported).
  auto check_source = [&](base::SharedStr& source, std::string_view noun) {
    Answer answer = resolve(*this, source.view());
    if (auto* replaced = std::get_if<Replaced>(&answer)) {
      source = base::SharedStr::from_string(std::move(replaced->text));
      return true;
    }
    if (std::holds_alternative<AsGiven>(answer)) return true;
    report_access_denied(id, not_granted_message(noun, source.view(), base));
    return false;
  };
  auto page_allowed = [&](std::string_view url, std::string_view noun) {
    if (access::webview_page_granted(*grants, url)) return true;
    report_access_denied(id, host_not_granted_message(noun, url, "webview.hosts"));
    return false;
  };
  auto web_views_granted = [&] {
    if (access::webview_granted(*grants)) return true;
    report_access_denied(id, std::string(access::kWebviewRefused));
    return false;
  };
  const bool web_view = kind == TreeNodeKind::WebView;
  const bool video = kind == TreeNodeKind::Video;

  switch (value.kind) {
    case 18:
      // 1. Image source.
      if (auto* image = std::get_if<sv::ImageSource>(&value.payload); image && image->has_source()) {
        if (!check_source(image->source.uri, "the image")) *image = sv::ImageSource{};
      }
      return;
    case 99:
      // 2. Placeholder.
      if (auto* option = std::get_if<sv::ImageOption>(&value.payload);
          option && option->form <= 1 && option->placeholder.has_source()) {
        if (!check_source(option->placeholder.source.uri, "the placeholder")) {
          option->placeholder = sv::ImageSource{};
          option->form = 2;
        }
      }
      return;
    case 125:
      break;
    default:
      return;
  }

  // 3. Media props.
  auto* media = std::get_if<sv::MediaText>(&value.payload);
  if (media == nullptr) return;
  using Form = sv::MediaContent::Form;
  switch (media->sub_kind) {
    case 1: {
      sv::MediaContent& content = media->content;
      if (content.form == Form::Url) {
        bool allowed = true;
        if (web_view) {
          allowed = page_allowed(content.text.view(), "the web page");
        } else if (video) {
          allowed = check_source(content.text, "the video");
        }
        if (!allowed) content = sv::MediaContent{};
      } else if (content.form == Form::Html && web_view) {
        if (!web_views_granted()) {
          content = sv::MediaContent{};
        } else if (content.base_url && !content.base_url->empty() &&
                   !page_allowed(content.base_url->view(), "the base URL")) {
          content.base_url.reset();
        }
      }
      return;
    }
    case 2:
      if (!media->text) return;
      if (web_view) {
        if (!page_allowed(media->text->view(), "the web page")) media->text.reset();
      } else if (video) {
        if (!check_source(*media->text, "the video")) media->text.reset();
      }
      return;
    case 3:
      if (media->text && web_view && !web_views_granted()) media->text.reset();
      return;
    case 4:
      // Not checked while web views are not granted at all.
      if (media->text && !media->text->empty() && web_view &&
          access::webview_granted(*grants) &&
          !page_allowed(media->text->view(), "the base URL")) {
        media->text.reset();
      }
      return;
    default:
      return;
  }
}

void ComponentTree::apply_image_prop(uint32_t slab, StyleValue value) {
  // Without an image record the value is dropped.
  if (!node(slab).image) return;
  ImageState& image = *node(slab).image;

  if (value.kind == 18) {
    sv::ImageSource source;
    if (auto* given = std::get_if<sv::ImageSource>(&value.payload)) source = std::move(*given);
    // 2. The stored form: data: URIs become their bytes.
    if (source.has_source()) {
      source.source = image::ImageSource::from_data_uri(source.source);
    } else {
      source = sv::ImageSource{};
    }
    const std::optional<std::pair<float, float>> intrinsic =
        source.form == 1 ? std::optional(std::pair{source.width, source.height}) : std::nullopt;
    // 3.
    image.source = std::move(source);
    // 4. The image measure follows the intrinsic size.
    const std::optional<uint32_t> layout_node = node(slab).layout_node;
    if (!layout_node) base::panic("image layout");
    if (auto* measure = std::get_if<measure::Image>(&layout.context(*layout_node))) {
      const bool same = measure->intrinsic.has_value() == intrinsic.has_value() &&
                        (!intrinsic || (measure->intrinsic->first == intrinsic->first &&
                                        measure->intrinsic->second == intrinsic->second));
      if (!same) {
        measure->intrinsic = intrinsic;
        layout.mark_dirty(*layout_node);
        layout_dirty = true;
      }
    }
    // 5.
    mark_dirty(slab, dirty::kImageProps);
    return;
  }

  sv::ImageOption option;
  if (auto* given = std::get_if<sv::ImageOption>(&value.payload)) option = std::move(*given);
  switch (option.form) {
    case 0:
    case 1:
    case 2: {
      sv::ImageSource placeholder = std::move(option.placeholder);
      placeholder.form = option.form;
      if (placeholder.has_source()) {
        placeholder.source = image::ImageSource::from_data_uri(placeholder.source);
      } else {
        placeholder = sv::ImageSource{};
      }
      image.placeholder = std::move(placeholder);
      break;
    }
    case 3:
      image.option_a = option.number < 0.0f ? 0.0f : option.number;
      break;
    case 4:
      image.option_b_word = option.word;
      image.option_b_number = option.number;
      break;
    case 5:
      image.option_c = option.byte;
      break;
    default:
      return;
  }
  mark_dirty(slab, dirty::kImageProps);
}

}  // namespace kiz_core::core
