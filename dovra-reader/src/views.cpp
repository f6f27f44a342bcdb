#include <dovra_reader/views.hpp>

#include <kiz_core/css/utf8.hpp>
#include <kiz_core/element/environment.hpp>
#include <kiz_core/element/open_url.hpp>
#include <kiz_core/style/property.hpp>

namespace dovra_reader {

namespace ambient = kiz_core::element::ambient;
using kiz_core::style::StyleInput;
using P = kiz_core::style::StyleProperty;
using namespace ui;

namespace {

StyleInput colour(std::string_view hex) { return StyleInput::text(hex); }

// A pressable box with the padding and radius shared by the small controls.
Element small_control(float padding_horizontal, float padding_vertical) {
  Element control = box();
  control = set(std::move(control), P::PaddingHorizontal, padding_horizontal);
  control = set(std::move(control), P::PaddingVertical, padding_vertical);
  return set(std::move(control), P::BorderRadius, 6.0f);
}

Element centred(Element element) {
  element = set(std::move(element), P::AlignItems, "center");
  return set(std::move(element), P::JustifyContent, "center");
}

Element styled_text(std::string_view content, float size, std::optional<std::string_view> color) {
  Element element = set(text(content), P::FontSize, size);
  if (color) element = set(std::move(element), P::Color, *color);
  return element;
}

Element scroll_box() {
  Element scroller = flex1(box());
  scroller.builtin = kiz_core::element::builtin::kScroll;
  return scroller;
}

}  // namespace

// --- Actions and derived texts ---

void select_source(const AppState& state, FeedSource code) {
  state.source.set(code);
  state.selected.set(std::nullopt);
}

void close_detail(Selected selected) { selected.set(std::nullopt); }

void open_link(const std::string& link) {
  // The reply is not awaited: the press shows no outcome.
  (void)kiz_core::element::open_url::request(std::string(link));
}

std::string source_label(FeedSource source) { return source == FeedSource::V2ex ? "V2EX" : "LINUX DO"; }

std::string badge_letter(std::string_view title) {
  if (title.empty()) return "?";
  const kiz_core::css::Utf8Char first = kiz_core::css::decode_utf8(title, 0);
  return std::string(title.substr(0, first.length));
}

std::string meta_line(const FeedItem& item) {
  std::string line = source_label(item.source);
  if (!item.author.empty()) line += " · " + item.author;
  return line + " · " + item.published;
}

std::string body_text(const FeedItem& item) {
  if (!item.content.empty()) return item.content;
  if (!item.summary.empty()) return item.summary;
  return "这条动态暂无正文，点击“打开原文”查看详情。";
}

bool is_narrow() {
  const bool check = ambient::environment_check();
  return !shows_wide(check, ambient::environment_size().first);
}

bool at_least_860() { return ambient::environment_size().first >= 860.0f; }

std::vector<FeedItem> current_posts(const AppState& state) {
  return state.source.get() == FeedSource::V2ex ? state.v2ex_items.get() : state.linux_do_items.get();
}

// --- Post row ---

Element post_row(Signal<FeedItem> item, Selected selected) {
  const FeedItem post = item.get();
  const std::string key_id = post.id;
  const FeedSource key_source = post.source;

  Element row = set(box(), P::FlexDirection, "row");
  row = set(std::move(row), P::Gap, 12.0f);
  row = set(std::move(row), P::PaddingHorizontal, 16.0f);
  row = bind(std::move(row), P::PaddingVertical, [] { return StyleInput::number(is_narrow() ? 14 : 12); });
  row = bind(std::move(row), P::MinHeight, [] { return StyleInput::number(is_narrow() ? 64 : 0); });
  row = bind(std::move(row), P::BackgroundColor, [selected, key_id, key_source] {
    const std::optional<FeedItem> open = selected.get();
    const bool highlighted = open && open->id == key_id && open->source == key_source;
    return colour(highlighted ? kSelectedTint : kWhite);
  });
  row = hover(std::move(row), P::BackgroundColor, colour(kHoverGrey));
  row = pressed(std::move(row), P::Opacity, StyleInput::number(0.8f));
  row = on_press(std::move(row), [item, selected] { selected.set(item.get_untracked()); });

  Element badge = box();
  badge = bind(std::move(badge), P::Width, [] { return StyleInput::number(is_narrow() ? 40 : 36); });
  badge = bind(std::move(badge), P::Height, [] { return StyleInput::number(is_narrow() ? 40 : 36); });
  badge = set(std::move(badge), P::BorderRadius, 8.0f);
  badge = set(std::move(badge), P::BackgroundColor,
              post.source == FeedSource::V2ex ? kAccentBlue : kLinuxDoGreen);
  badge = centred(std::move(badge));
  Element letter = set(text(badge_letter(post.title)), P::Color, kWhite);
  letter = bind(std::move(letter), P::FontSize, [] { return StyleInput::number(is_narrow() ? 17 : 15); });
  badge = std::move(badge).push_child(std::move(letter));

  Element column = flex1(box());
  column = set(std::move(column), P::Gap, 4.0f);
  Element title = bind(text(post.title), P::FontSize, [] { return StyleInput::number(is_narrow() ? 16 : 14); });
  title = set(std::move(title), P::FontWeight, 600.0f);
  title = set(std::move(title), P::TextOverflow, "ellipsis");
  title = set(std::move(title), P::Color, kTextDark);
  Element summary = set(styled_text(post.summary, 12, kSecondaryGrey), P::TextOverflow, "ellipsis");
  column = std::move(column).push_child(std::move(title));
  column = std::move(column).push_child(std::move(summary));
  column = std::move(column).push_child(styled_text(post.published, 11, kSecondaryGrey));

  row = std::move(row).push_child(std::move(badge));
  return std::move(row).push_child(std::move(column));
}

// --- Wide list column ---

Element source_chip(std::string_view label, FeedSource code, const AppState& state) {
  const Signal<FeedSource> source = state.source;
  Element chip = small_control(8, 4);
  chip = bind(std::move(chip), P::BackgroundColor,
              [source, code] { return colour(source.get() == code ? kSelectedTint : kWhite); });
  chip = hover(std::move(chip), P::BackgroundColor, colour(kHoverGrey));
  chip = pressed(std::move(chip), P::Opacity, StyleInput::number(0.7f));
  chip = on_press(std::move(chip), [state, code] { select_source(state, code); });
  Element name = set(text(label), P::FontSize, 12.0f);
  name = bind(std::move(name), P::Color,
              [source, code] { return colour(source.get() == code ? kAccentBlue : kSecondaryGrey); });
  return std::move(chip).push_child(std::move(name));
}

Element list_column(const AppState& state) {
  Element root = set(box(), P::Width, 300.0f);
  root = set(std::move(root), P::FlexDirection, "column");
  root = set(std::move(root), P::BackgroundColor, kWhite);
  root = set(std::move(root), P::BorderRightWidth, 1.0f);
  root = set(std::move(root), P::BorderColor, kBorderGrey);

  Element header = set(box(), P::PaddingHorizontal, 16.0f);
  header = set(std::move(header), P::PaddingTop, 16.0f);
  header = set(std::move(header), P::PaddingBottom, 12.0f);
  header = set(std::move(header), P::Gap, 8.0f);

  Element title_row = set(box(), P::FlexDirection, "row");
  title_row = set(std::move(title_row), P::AlignItems, "center");
  title_row = set(std::move(title_row), P::JustifyContent, "space-between");
  Element source_title = bound_text([source = state.source] { return source_label(source.get()); });
  source_title = set(std::move(source_title), P::FontSize, 18.0f);
  source_title = set(std::move(source_title), P::FontWeight, 700.0f);
  Element status = bound_text([loading = state.loading, status_text = state.status_text] {
    return loading.get() ? std::string("同步中…") : status_text.get();
  });
  status = set(std::move(status), P::FontSize, 11.0f);
  status = set(std::move(status), P::Color, kSecondaryGrey);
  title_row = std::move(title_row).push_child(std::move(source_title));
  title_row = std::move(title_row).push_child(std::move(status));

  Element chips = set(box(), P::FlexDirection, "row");
  chips = set(std::move(chips), P::Gap, 8.0f);
  chips = std::move(chips).push_child(source_chip("V2EX", FeedSource::V2ex, state));
  chips = std::move(chips).push_child(source_chip("LINUX DO", FeedSource::LinuxDo, state));
  chips = std::move(chips).push_child(flex1(box()));
  Element refresh_button = small_control(8, 4);
  refresh_button = hover(std::move(refresh_button), P::BackgroundColor, colour(kHoverGrey));
  refresh_button = pressed(std::move(refresh_button), P::Opacity, StyleInput::number(0.65f));
  refresh_button = on_press(std::move(refresh_button),
                            [signals = state.refresh_signals()] { refresh(signals); });
  refresh_button = std::move(refresh_button).push_child(styled_text("刷新", 12, kAccentBlue));
  chips = std::move(chips).push_child(std::move(refresh_button));

  Element updated = bound_text([updated_text = state.updated_text] {
    return "最近同步 · " + updated_text.get();
  });
  updated = set(std::move(updated), P::FontSize, 11.0f);
  updated = set(std::move(updated), P::Color, kSecondaryGrey);

  header = std::move(header).push_child(std::move(title_row));
  header = std::move(header).push_child(std::move(chips));
  header = std::move(header).push_child(std::move(updated));

  Element list_area = scroll_box();
  list_area = std::move(list_area).push_child(
      post_list([state] { return current_posts(state); },
                [selected = state.selected](Signal<FeedItem> item) { return post_row(item, selected); }));

  root = std::move(root).push_child(std::move(header));
  return std::move(root).push_child(std::move(list_area));
}

// --- Detail controls ---

Element back_button(Selected selected) {
  Element control = small_control(8, 4);
  control = hover(std::move(control), P::BackgroundColor, colour(kHoverGrey));
  control = on_press(std::move(control), [selected] { close_detail(selected); });
  return std::move(control).push_child(styled_text("‹ 返回", 14, kAccentBlue));
}

Element open_link_button(std::string link) {
  Element control = set(box(), P::MarginHorizontal, 16.0f);
  control = set(std::move(control), P::MarginBottom, 16.0f);
  control = set(std::move(control), P::Height, 48.0f);
  control = set(std::move(control), P::BorderRadius, 8.0f);
  control = set(std::move(control), P::BackgroundColor, kAccentBlue);
  control = centred(std::move(control));
  control = pressed(std::move(control), P::Opacity, StyleInput::number(0.8f));
  control = on_press(std::move(control), [link = std::move(link)] { open_link(link); });
  Element label = set(styled_text("打开原文", 16, kWhite), P::FontWeight, 600.0f);
  return std::move(control).push_child(std::move(label));
}

Element open_link_compact(std::string link) {
  Element control = small_control(12, 8);
  control = set(std::move(control), P::BackgroundColor, kAccentBlue);
  control = hover(std::move(control), P::Opacity, StyleInput::number(0.88f));
  control = pressed(std::move(control), P::Opacity, StyleInput::number(0.7f));
  control = on_press(std::move(control), [link = std::move(link)] { open_link(link); });
  return std::move(control).push_child(styled_text("打开原文", 12, kWhite));
}

// --- Detail pane ---

Element detail_placeholder() {
  Element placeholder = centred(flex1(box()));
  return std::move(placeholder)
      .push_child(styled_text("选择左侧的一条消息，查看正文详情", 15, kSecondaryGrey));
}

Element post_detail(FeedItem item, Selected selected) {
  const std::string link = item.link;
  Element root = set(flex1(box()), P::FlexDirection, "column");

  Element header = set(box(), P::FlexDirection, "row");
  header = set(std::move(header), P::AlignItems, "center");
  header = set(std::move(header), P::Gap, 12.0f);
  header = set(std::move(header), P::PaddingHorizontal, 20.0f);
  header = set(std::move(header), P::PaddingVertical, 16.0f);
  header = set(std::move(header), P::BackgroundColor, kWhite);
  header = set(std::move(header), P::BorderBottomWidth, 1.0f);
  header = set(std::move(header), P::BorderColor, kBorderGrey);
  header = std::move(header).push_child(
      region([] { return !at_least_860(); }, [selected] { return back_button(selected); }));
  Element titles = set(flex1(box()), P::Gap, 4.0f);
  titles = std::move(titles).push_child(set(styled_text(item.title, 17, std::nullopt), P::FontWeight, 700.0f));
  titles = std::move(titles).push_child(styled_text(meta_line(item), 11, kSecondaryGrey));
  header = std::move(header).push_child(std::move(titles));
  const bool has_link = !link.empty();
  header = std::move(header).push_child(
      region([has_link] { return has_link; }, [link] { return open_link_compact(link); }));

  Element body_block = set(box(), P::Padding, 24.0f);
  body_block = set(std::move(body_block), P::MaxWidth, 760.0f);
  body_block = std::move(body_block).push_child(styled_text(body_text(item), 15, kTextDark));
  Element scroller = std::move(scroll_box()).push_child(std::move(body_block));

  root = std::move(root).push_child(std::move(header));
  return std::move(root).push_child(std::move(scroller));
}

Element detail_pane(Selected selected, Signal<bool>) {
  Element pane = set(flex1(box()), P::FlexDirection, "column");
  pane = set(std::move(pane), P::BackgroundColor, "#F5F6F7");
  return std::move(pane).push_child(region(
      [selected] { return selected.get().has_value(); },
      [selected] { return post_detail(selected.get().value_or(FeedItem{}), selected); },
      [] { return detail_placeholder(); }));
}

// --- Wide shell ---

Element wide_shell(const AppState& state) {
  Element root = set(flex1(box()), P::FlexDirection, "row");
  root = set(std::move(root), P::PaddingTop, "env(safe-area-inset-top)");
  root = set(std::move(root), P::PaddingRight, "env(safe-area-inset-right)");
  root = set(std::move(root), P::PaddingBottom, "env(safe-area-inset-bottom)");
  root = set(std::move(root), P::PaddingLeft, "env(safe-area-inset-left)");

  Element rail = set(box(), P::FlexDirection, "column");
  rail = set(std::move(rail), P::AlignItems, "center");
  rail = set(std::move(rail), P::Gap, 12.0f);
  rail = set(std::move(rail), P::PaddingVertical, 20.0f);
  rail = set(std::move(rail), P::BackgroundColor, "#2E3238");
  rail = bind(std::move(rail), P::Width, [] { return StyleInput::number(at_least_860() ? 56 : 48); });

  Element logo = set(box(), P::Width, 34.0f);
  logo = set(std::move(logo), P::Height, 34.0f);
  logo = set(std::move(logo), P::BorderRadius, 8.0f);
  logo = set(std::move(logo), P::BackgroundColor, kLinuxDoGreen);
  logo = centred(std::move(logo));
  logo = std::move(logo).push_child(styled_text("D", 17, kWhite));
  rail = std::move(rail).push_child(std::move(logo));

  const auto rail_button = [&state](FeedSource code, std::string_view accent, std::string_view letter) {
    Element button = set(box(), P::Width, 38.0f);
    button = set(std::move(button), P::Height, 38.0f);
    button = set(std::move(button), P::BorderRadius, 8.0f);
    button = centred(std::move(button));
    button = bind(std::move(button), P::BackgroundColor,
                  [source = state.source, code, accent = std::string(accent)] {
                    return StyleInput::text(source.get() == code ? std::string_view(accent) : "#3D434B");
                  });
    button = hover(std::move(button), P::Opacity, StyleInput::number(0.85f));
    button = pressed(std::move(button), P::Opacity, StyleInput::number(0.7f));
    button = on_press(std::move(button), [state, code] { select_source(state, code); });
    return std::move(button).push_child(set(styled_text(letter, 17, kWhite), P::FontWeight, 700.0f));
  };
  rail = std::move(rail).push_child(rail_button(FeedSource::V2ex, kAccentBlue, "V"));
  rail = std::move(rail).push_child(rail_button(FeedSource::LinuxDo, kLinuxDoGreen, "L"));
  rail = std::move(rail).push_child(flex1(box()));
  Element refresh_button = set(box(), P::Width, 38.0f);
  refresh_button = set(std::move(refresh_button), P::Height, 38.0f);
  refresh_button = set(std::move(refresh_button), P::BorderRadius, 8.0f);
  refresh_button = centred(std::move(refresh_button));
  refresh_button = hover(std::move(refresh_button), P::BackgroundColor, StyleInput::text("#3D434B"));
  refresh_button = pressed(std::move(refresh_button), P::Opacity, StyleInput::number(0.7f));
  refresh_button = on_press(std::move(refresh_button),
                            [signals = state.refresh_signals()] { refresh(signals); });
  refresh_button = std::move(refresh_button).push_child(styled_text("↻", 20, "#B7BDC6"));
  rail = std::move(rail).push_child(std::move(refresh_button));

  root = std::move(root).push_child(std::move(rail));
  root = std::move(root).push_child(region(
      [selected = state.selected] { return at_least_860() || !selected.get().has_value(); },
      [state] { return list_column(state); }));
  return std::move(root).push_child(region(
      [selected = state.selected] { return at_least_860() || selected.get().has_value(); },
      [state] { return detail_pane(state.selected, state.loading); }));
}

// --- Narrow layout ---

Element list_page(const AppState& state) {
  Element page = set(flex1(box()), P::FlexDirection, "column");
  page = set(std::move(page), P::BackgroundColor, kWhite);

  Element header = set(box(), P::FlexDirection, "row");
  header = set(std::move(header), P::AlignItems, "center");
  header = set(std::move(header), P::JustifyContent, "space-between");
  header = set(std::move(header), P::PaddingHorizontal, 16.0f);
  header = set(std::move(header), P::PaddingVertical, 12.0f);
  header = set(std::move(header), P::BorderBottomWidth, 1.0f);
  header = set(std::move(header), P::BorderColor, kBorderGrey);

  Element titles = set(flex1(box()), P::MinWidth, 0.0f);
  titles = set(std::move(titles), P::FlexDirection, "column");
  titles = set(std::move(titles), P::Gap, 4.0f);
  Element source_title = bound_text([source = state.source] { return source_label(source.get()); });
  source_title = set(std::move(source_title), P::FontSize, 20.0f);
  source_title = set(std::move(source_title), P::FontWeight, 700.0f);
  Element status = bound_text([loading = state.loading, updated_text = state.updated_text] {
    return loading.get() ? std::string("同步中…") : "最近同步 · " + updated_text.get();
  });
  status = set(std::move(status), P::FontSize, 11.0f);
  status = set(std::move(status), P::Color, kSecondaryGrey);
  titles = std::move(titles).push_child(std::move(source_title));
  titles = std::move(titles).push_child(std::move(status));

  Element refresh_button = set(box(), P::FlexShrink, 0.0f);
  refresh_button = set(std::move(refresh_button), P::Width, 48.0f);
  refresh_button = set(std::move(refresh_button), P::Height, 48.0f);
  refresh_button = set(std::move(refresh_button), P::BorderRadius, 8.0f);
  refresh_button = set(std::move(refresh_button), P::BackgroundColor, kHoverGrey);
  refresh_button = centred(std::move(refresh_button));
  refresh_button = pressed(std::move(refresh_button), P::Opacity, StyleInput::number(0.6f));
  refresh_button = on_press(std::move(refresh_button),
                            [signals = state.refresh_signals()] { refresh(signals); });
  refresh_button = std::move(refresh_button).push_child(styled_text("↻", 24, kAccentBlue));

  header = std::move(header).push_child(std::move(titles));
  header = std::move(header).push_child(std::move(refresh_button));

  Element list_area = scroll_box();
  list_area = std::move(list_area).push_child(
      post_list([state] { return current_posts(state); },
                [selected = state.selected](Signal<FeedItem> item) { return post_row(item, selected); }));

  page = std::move(page).push_child(std::move(header));
  return std::move(page).push_child(std::move(list_area));
}

Element detail_page(Selected selected) {
  const FeedItem item = selected.get().value_or(FeedItem{});
  Element page = set(flex1(box()), P::FlexDirection, "column");
  page = set(std::move(page), P::BackgroundColor, kWhite);

  Element header = set(box(), P::FlexDirection, "row");
  header = set(std::move(header), P::AlignItems, "center");
  header = set(std::move(header), P::Gap, 8.0f);
  header = set(std::move(header), P::PaddingHorizontal, 8.0f);
  header = set(std::move(header), P::PaddingVertical, 8.0f);
  header = set(std::move(header), P::MinHeight, 48.0f);
  header = set(std::move(header), P::BorderBottomWidth, 1.0f);
  header = set(std::move(header), P::BorderColor, kBorderGrey);
  Element back = set(box(), P::Width, 48.0f);
  back = set(std::move(back), P::Height, 48.0f);
  back = set(std::move(back), P::BorderRadius, 8.0f);
  back = centred(std::move(back));
  back = pressed(std::move(back), P::Opacity, StyleInput::number(0.6f));
  back = on_press(std::move(back), [selected] { close_detail(selected); });
  back = std::move(back).push_child(styled_text("‹", 30, kAccentBlue));
  Element titles = set(flex1(box()), P::FlexDirection, "column");
  titles = set(std::move(titles), P::Gap, 4.0f);
  titles = std::move(titles).push_child(set(styled_text(item.title, 17, std::nullopt), P::FontWeight, 700.0f));
  titles = std::move(titles).push_child(styled_text(meta_line(item), 12, kSecondaryGrey));
  header = std::move(header).push_child(std::move(back));
  header = std::move(header).push_child(std::move(titles));

  Element body = set(box(), P::PaddingHorizontal, 16.0f);
  body = set(std::move(body), P::PaddingVertical, 16.0f);
  body = std::move(body).push_child(styled_text(body_text(item), 16, kTextDark));
  Element scroller = std::move(scroll_box()).push_child(std::move(body));

  const bool has_link = !item.link.empty();
  page = std::move(page).push_child(std::move(header));
  page = std::move(page).push_child(std::move(scroller));
  return std::move(page).push_child(
      region([has_link] { return has_link; }, [link = item.link] { return open_link_button(link); }));
}

Element source_tab(FeedSource code, const AppState& state) {
  const std::string_view accent = code == FeedSource::V2ex ? kAccentBlue : kLinuxDoGreen;
  Element tab = flex1(box());
  tab = set(std::move(tab), P::Height, 56.0f);
  tab = set(std::move(tab), P::FlexDirection, "column");
  tab = centred(std::move(tab));
  tab = set(std::move(tab), P::Gap, 4.0f);
  tab = pressed(std::move(tab), P::Opacity, StyleInput::number(0.6f));
  tab = on_press(std::move(tab), [state, code] { select_source(state, code); });

  Element badge = set(box(), P::Width, 26.0f);
  badge = set(std::move(badge), P::Height, 26.0f);
  badge = set(std::move(badge), P::BorderRadius, 8.0f);
  badge = centred(std::move(badge));
  badge = bind(std::move(badge), P::BackgroundColor, [source = state.source, code, accent] {
    return StyleInput::text(source.get() == code ? accent : std::string_view("#C8CDD3"));
  });
  badge = std::move(badge).push_child(
      set(styled_text(code == FeedSource::V2ex ? "V" : "L", 14, kWhite), P::FontWeight, 700.0f));
  Element label = set(text(source_label(code)), P::FontSize, 11.0f);
  label = bind(std::move(label), P::Color, [source = state.source, code, accent] {
    return StyleInput::text(source.get() == code ? accent : kSecondaryGrey);
  });
  tab = std::move(tab).push_child(std::move(badge));
  return std::move(tab).push_child(std::move(label));
}

Element narrow_shell(const AppState& state) {
  Element root = set(flex1(box()), P::FlexDirection, "column");
  root = set(std::move(root), P::PaddingTop, "env(safe-area-inset-top)");

  Element pages = set(flex1(box()), P::FlexDirection, "column");
  pages = std::move(pages).push_child(region([selected = state.selected] { return !selected.get().has_value(); },
                                             [state] { return list_page(state); }));
  pages = std::move(pages).push_child(region([selected = state.selected] { return selected.get().has_value(); },
                                             [selected = state.selected] { return detail_page(selected); }));

  Element bar = set(box(), P::FlexDirection, "row");
  bar = set(std::move(bar), P::AlignItems, "center");
  bar = set(std::move(bar), P::BackgroundColor, kWhite);
  bar = set(std::move(bar), P::BorderTopWidth, 1.0f);
  bar = set(std::move(bar), P::BorderColor, kBorderGrey);
  bar = set(std::move(bar), P::PaddingRight, "env(safe-area-inset-right)");
  bar = set(std::move(bar), P::PaddingLeft, "env(safe-area-inset-left)");
  bar = set(std::move(bar), P::PaddingBottom, "env(safe-area-inset-bottom, 6px)");
  bar = std::move(bar).push_child(source_tab(FeedSource::V2ex, state));
  bar = std::move(bar).push_child(source_tab(FeedSource::LinuxDo, state));

  root = std::move(root).push_child(std::move(pages));
  return std::move(root).push_child(std::move(bar));
}

}  // namespace dovra_reader
