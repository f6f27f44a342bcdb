// How GoogleTest prints posts in failure messages.
#pragma once

#include <dovra_reader/rss.hpp>

#include <ostream>

namespace dovra_reader::rss {

inline void PrintTo(const FeedItem& item, std::ostream* os) {
  *os << "{id=\"" << item.id << "\" source=" << int(item.source) << " title=\"" << item.title << "\" link=\""
      << item.link << "\" published=\"" << item.published << "\" author=\"" << item.author << "\" summary=\""
      << item.summary << "\" content=\"" << item.content << "\"}";
}

}  // namespace dovra_reader::rss
