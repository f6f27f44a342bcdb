// The reader's feed scanner. RSS text from a forum becomes a list of posts made
// of plain texts, without an XML parser: items and their fields are found by
// byte-exact substring searches, and every field's HTML is turned into text.
//
// Feeds come from servers the user does not control. Every function here is a
// pure function of its input, accepts any bytes (invalid UTF-8 included) and
// cannot fail: malformed input yields fewer items, or emptier fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovra_reader::rss {

// The forum a feed belongs to. The scanner stores the code it is given and
// never interprets it; views treat every code other than 0 as LINUX DO.
enum class FeedSource : uint8_t {
  V2ex = 0,
  LinuxDo = 1,
};

// One post of a forum, as plain UTF-8 texts. Equal when all eight fields are.
struct FeedItem {
  // The first present of "guid" and "id"; else `link`; else `title`.
  std::string id;
  FeedSource source = FeedSource::V2ex;
  // Never empty: an item without a title is not scanned into a post.
  std::string title;
  // The "link" element's text, else the decoded "href" of the first <link tag.
  std::string link;
  // The date as "YYYY-MM-DD HH:MM" where it can be read, else a short prefix
  // of the feed's own text; empty when the item has no date.
  std::string published;
  std::string author;
  // The first 110 characters of `content`, with "…" when it is longer.
  std::string summary;
  // The body: "content:encoded" or "content" unless blank, else "description"
  // or "summary". A body outside one CDATA section is read as XML character
  // data first, so that entity-escaped HTML is converted like HTML in CDATA.
  std::string content;

  bool operator==(const FeedItem&) const = default;
};

// parse_feed: every RSS "item" element of `text` with a non-empty title, in
// document order, each carrying `source`. Nothing is sorted, merged or capped.
// A text of 2 MiB or more is scanned in parts on up to one thread a core.
std::vector<FeedItem> parse_feed(std::string_view text, FeedSource source);

// find_tag: the byte position of the "<" of the first start tag of element
// `name` in `text`: "<" + name followed by White_Space or ">".
std::optional<std::size_t> find_tag(std::string_view text, std::string_view name);

// tag_text: the inner text of the first of `names` that has a start tag and a
// closing tag in `item`, trimmed of White_Space and unwrapped from one
// enclosing CDATA section; empty when none has. A present but empty element
// ends the search.
std::string tag_text(std::string_view item, std::initializer_list<std::string_view> names);

// decode_entities: `text` with the references &lt; &gt; &amp; &quot; &apos;
// &nbsp; (as U+0020) &mdash; &ndash; &hellip; and numeric references decoded
// in one pass. Unknown references stay as written; numeric ones that name no
// Unicode scalar value are removed.
std::string decode_entities(std::string_view text);

// html_to_text: the plain text of an HTML fragment. Script, style and noscript
// elements are dropped, line-break tags and the ends of p, div, li, h1-h3,
// blockquote and tr become line feeds, other tags are removed (a "<" that
// opens no tag, and a lone ">", are text), references are decoded, and
// whitespace collapses to single spaces and single line feeds.
std::string html_to_text(std::string_view html);

namespace detail {

// The results of html_to_text and parse_feed computed the straightforward
// way, for tests to compare with: the conversion pass by pass, and each item
// searched afresh for every element, its entity-escaped body decoded before
// it is converted.
std::string html_to_text_by_passes(std::string_view html);
std::vector<FeedItem> parse_feed_by_search(std::string_view text, FeedSource source);

// parse_feed with the text cut into up to `parts` parts scanned at once, as
// parse_feed scans a large text, whatever the text's size.
std::vector<FeedItem> parse_feed_in_parts(std::string_view text, FeedSource source, std::size_t parts);

// Classifies html_to_text's windows 16 bytes at a time, or 32 where the
// processor can (the default); answers whether 32 are.
bool set_wide_windows(bool wide);

}  // namespace detail

}  // namespace dovra_reader::rss
