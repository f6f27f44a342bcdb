// The reader's views: plain functions that build element trees from the
// App's signal handles.
#pragma once

#include <optional>
#include <string>

#include <dovra_reader/lib.hpp>
#include <dovra_reader/ui.hpp>

namespace dovra_reader {

using Selected = Signal<std::optional<FeedItem>>;

// Actions.
void select_source(const AppState& state, FeedSource code);
void close_detail(Selected selected);
void open_link(const std::string& link);

// Derived texts.
std::string source_label(FeedSource source);
std::string badge_letter(std::string_view title);
std::string meta_line(const FeedItem& item);
std::string body_text(const FeedItem& item);
// is_narrow: the environment check says no or the width is below 700 (NaN
// counts as wide).
bool is_narrow();
// at_least_860: the width is at least 860 (NaN is not).
bool at_least_860();
// current_posts: the list of the current source (tracked reads).
std::vector<FeedItem> current_posts(const AppState& state);

Element post_row(Signal<FeedItem> item, Selected selected);
Element source_chip(std::string_view label, FeedSource code, const AppState& state);
Element list_column(const AppState& state);
Element back_button(Selected selected);
Element open_link_button(std::string link);
Element open_link_compact(std::string link);
Element detail_placeholder();
Element post_detail(FeedItem item, Selected selected);
Element detail_pane(Selected selected, Signal<bool> loading);
Element list_page(const AppState& state);
Element detail_page(Selected selected);
Element source_tab(FeedSource code, const AppState& state);

}  // namespace dovra_reader
