// Feeds come from servers the user does not control: large, truncated,
// foreign and malformed inputs must scan without crashing or reading out of
// bounds (this executable runs under AddressSanitizer and UBSan on the host).
#include <dovra_reader/rss.hpp>

#include "rss_printers.hpp"

#include <kiz_core/base/utf8.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dovra_reader::rss {
namespace {

constexpr std::size_t kTwentyMiB = 20u << 20;

// Classifies html_to_text's windows 16 or (where the processor has AVX2) 32
// bytes at a time while it lives, so that both classifications are checked.
class WindowWidth {
 public:
  explicit WindowWidth(bool wide) : wide_(detail::set_wide_windows(wide)) {}
  ~WindowWidth() { detail::set_wide_windows(true); }
  WindowWidth(const WindowWidth&) = delete;
  WindowWidth& operator=(const WindowWidth&) = delete;

  bool wide() const { return wide_; }

 private:
  bool wide_;
};

// Up to `max_parts` fragments picked at random and joined.
std::string random_text(std::mt19937& rng, std::span<const std::string_view> fragments, int max_parts) {
  std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
  const int parts = std::uniform_int_distribution<int>(0, max_parts)(rng);
  std::string text;
  for (int p = 0; p < parts; ++p) text += fragments[pick(rng)];
  return text;
}

std::string numbered_item(int n) {
  const std::string num = std::to_string(n);
  return "<item><title>Post " + num + " &amp; more</title><link>https://forum.test/t/" + num +
         "</link><guid isPermaLink=\"false\">topic-" + num +
         "</guid><pubDate>Tue, 04 Mar 2025 05:06:07 +0000</pubDate><dc:creator><![CDATA[user" + num +
         "]]></dc:creator><description><![CDATA[<p>Body of " + num + "</p>]]></description></item>\n";
}

// Checks what holds for every post, whatever the input.
void expect_well_formed(const std::vector<FeedItem>& items) {
  for (const FeedItem& post : items) {
    EXPECT_FALSE(post.title.empty());
    EXPECT_FALSE(post.id.empty());
    if (post.summary != post.content) {
      // A cut content: whole characters of it, then "…".
      ASSERT_TRUE(post.summary.ends_with("\u2026"));
      const std::string_view head = std::string_view(post.summary).substr(0, post.summary.size() - 3);
      EXPECT_LT(head.size(), post.content.size());
      EXPECT_TRUE(post.content.starts_with(head));
    }
  }
}

TEST(ParseFeedHostile, ReadsAThousandItemsInOrder) {
  std::string feed = "<rss version=\"2.0\"><channel><title>c</title>\n";
  for (int n = 0; n < 1000; ++n) feed += numbered_item(n);
  feed += "</channel></rss>";
  const std::vector<FeedItem> items = parse_feed(feed, FeedSource::LinuxDo);
  ASSERT_EQ(items.size(), 1000u);
  for (int n = 0; n < 1000; n += 111) {
    SCOPED_TRACE(n);
    const std::string num = std::to_string(n);
    EXPECT_EQ(items[n].title, "Post " + num + " & more");
    EXPECT_EQ(items[n].id, "topic-" + num);
    EXPECT_EQ(items[n].link, "https://forum.test/t/" + num);
    EXPECT_EQ(items[n].author, "user" + num);
    EXPECT_EQ(items[n].published, "2025-03-04 05:06");
    EXPECT_EQ(items[n].content, "Body of " + num);
    EXPECT_EQ(items[n].source, FeedSource::LinuxDo);
  }
}

TEST(ParseFeedHostile, EveryTruncationYieldsTheCompleteItemsBeforeTheCut) {
  std::string feed = "<?xml version=\"1.0\"?><rss><channel>";
  std::vector<std::size_t> ends;
  for (int n = 0; n < 3; ++n) {
    feed += numbered_item(n);
    ends.push_back(feed.size() - 1);  // the byte after "</item>"
  }
  feed += "</channel></rss>";
  for (std::size_t cut = 0; cut <= feed.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::size_t complete = 0;
    while (complete < ends.size() && ends[complete] <= cut) ++complete;
    // A copy of exactly `cut` bytes, so that a read past the end is caught.
    const std::vector<char> bytes(feed.begin(), feed.begin() + static_cast<std::ptrdiff_t>(cut));
    const std::vector<FeedItem> items = parse_feed(std::string_view(bytes.data(), bytes.size()), FeedSource::V2ex);
    ASSERT_EQ(items.size(), complete);
    expect_well_formed(items);
  }
}

TEST(ParseFeedHostile, BodiesThatAreNotFeedsYieldNoItems) {
  const struct {
    std::string_view name;
    std::string_view body;
  } cases[] = {
      {"empty", ""},
      {"json", R"({"items":[{"title":"<item>"}]})"},
      {"html page", "<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head><body><h1>502</h1></body></html>"},
      {"plain text", "Service Unavailable"},
      {"atom", "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>t</title></entry></feed>"},
      {"binary", std::string_view("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03<\0item>\xff\xfe", 20)},
      {"lone markers", "<<<<>>>>&&&&;;;;<item"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(parse_feed(c.body, FeedSource::V2ex).empty());
  }
}

TEST(ParseFeedHostile, InvalidUtf8IsScannedWithoutReadingPastTheEnd) {
  // Lone continuation bytes, truncated sequences (the last one at the very end
  // of a field), overlong forms and bytes that never occur in UTF-8.
  const std::string bad = "\x80\xbf\xc2\xe2\x80\xf0\x9f\x98\xc0\xaf\xfe\xff\xe3\x80";
  std::string long_body;
  for (int i = 0; i < 40; ++i) long_body += bad;
  const std::string feed = "<item><title>" + bad + "</title><pubDate>" + bad + bad +
                           "</pubDate><description>" + long_body + "&#x41;" + bad + "</description></item>" +
                           "<item><title>x" + bad.substr(0, 3) + "</title><pubDate>2025-03-04T05:0" + bad.substr(0, 3) +
                           "</pubDate><description>\xe2\x80</description></item>";
  const std::vector<char> bytes(feed.begin(), feed.end());  // no spare capacity to read into unnoticed
  const std::vector<FeedItem> items = parse_feed(std::string_view(bytes.data(), bytes.size()), FeedSource::V2ex);
  ASSERT_EQ(items.size(), 2u);
  expect_well_formed(items);
  EXPECT_EQ(items[0].title, bad);
  EXPECT_NE(items[0].content.find('A'), std::string::npos);
  EXPECT_LT(items[0].summary.size(), items[0].content.size());
  EXPECT_EQ(items[1].content, "\xe2\x80");
}

TEST(ParseFeedHostile, ScansA20MiBBody) {
  // One item whose description is 20 MiB of HTML paragraphs.
  std::string paragraph = "<p>Lorem ipsum &amp; dolor <b>sit</b> amet, \u4E2D\u6587 &#x1F600;</p>\n";
  std::string feed = "<rss><channel><item><title>big</title><description><![CDATA[";
  while (feed.size() < kTwentyMiB) feed += paragraph;
  feed += "]]></description></item><item><title>after</title></item></channel></rss>";
  const std::vector<FeedItem> items = parse_feed(feed, FeedSource::V2ex);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].content.starts_with("Lorem ipsum & dolor sit amet, \u4E2D\u6587 \U0001F600\nLorem"));
  EXPECT_TRUE(items[0].content.ends_with("amet, \u4E2D\u6587 \U0001F600"));
  EXPECT_TRUE(items[0].summary.ends_with("\u2026"));
  EXPECT_EQ(items[1].title, "after");
}

// Inputs built to make a scanner that restarts its searches, or copies the
// text once per match, take quadratic time: at 2 MiB such a scanner would not
// finish, this one takes well under a second per case in the optimised build.
TEST(ParseFeedHostile, ScansMegabytesOfRepeatedMarkup) {
  constexpr std::size_t kSize = 2u << 20;
  const struct {
    std::string_view name;
    std::string_view unit;
    bool whole_feed;  // the repeated unit is the feed, not one item's description
  } cases[] = {
      {"dropped elements", "<style>p{}</style>x", false},
      {"script openers without ends", "<script>", false},
      {"unclosed tags", "<a ", false},
      {"line breaks", "<br>", false},
      {"references", "&amp;&#x41;&bogus;&", false},
      {"whitespace", " \t\u3000\n", false},
      {"look-alike start tags", "<items<title", false},
      {"items", "<item><title>t</title></item>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body;
    body.reserve(kSize + c.unit.size());
    while (body.size() < kSize) body += c.unit;
    const std::string feed =
        c.whole_feed ? body : "<item><title>t</title><description>" + body + "</description></item>";
    const std::vector<FeedItem> items = parse_feed(feed, FeedSource::V2ex);
    EXPECT_EQ(items.size(), c.whole_feed ? body.size() / c.unit.size() : 1);
    expect_well_formed(items);
  }
}

// Random feeds assembled from fragments that matter to the scanner, plus
// random bytes: every scan must end, and every post must be well formed.
TEST(ParseFeedHostile, RandomFeedsScanToWellFormedPosts) {
  const std::string_view fragments[] = {
      "<item>", "</item>", "<item ", "<items>", "<title>", "</title>", "<title/>", "<link>", "</link>",
      "<link href=\"", "<link href='", "'/>", "\"", "<guid>", "</guid>", "<id>", "</id>", "<pubDate>",
      "</pubDate>", "<updated>", "</updated>", "<description>", "</description>", "<content:encoded>",
      "</content:encoded>", "<dc:creator>", "</dc:creator>", "<![CDATA[", "]]>", "<script>", "</script>",
      "<STYLE>", "</style>", "<noscript>", "<p>", "</p>", "<br/>", "</pre>", "<", ">", "&", ";", "&amp;",
      "&#x", "&#", "12", "D800", "&nbsp;", "&hellip;", " ", "\n", "\t", "\u3000", "\u00A0", "\u6587",
      "Tue, 04 Mar 2025 05:06:07 GMT", "2025-03-04T05:06:07Z", "Mar", "text", "\xe2\x80", "\xc2", "\xff",
  };
  std::mt19937 rng(20240229);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(fragments) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 400);
  for (int round = 0; round < 3000; ++round) {
    std::string feed;
    const int parts = length(rng);
    for (int p = 0; p < parts; ++p) {
      if (p % 17 == 16) {
        feed.push_back(static_cast<char>(byte(rng)));
      } else {
        feed += fragments[pick(rng)];
      }
    }
    SCOPED_TRACE(round);
    const std::vector<char> bytes(feed.begin(), feed.end());
    expect_well_formed(parse_feed(std::string_view(bytes.data(), bytes.size()), FeedSource::V2ex));
    if (HasFailure()) return;
  }
}

// The single pass of html_to_text and the item index of parse_feed against
// the pass-by-pass conversion and the search per element, on random inputs
// dense in the cases where the two could part: references and tags that cut
// each other, characters split by tags, dropped elements and look-alike names.
TEST(HtmlToTextHostile, OnePassAgreesWithThePasses) {
  for (const bool wide : {true, false}) {
    const WindowWidth width(wide);
    SCOPED_TRACE(width.wide() ? "32-byte classification" : "16-byte classification");
    // Found by this test's generator: a reference that never ends, whose
    // collected bytes end inside a whitespace character.
    for (const std::string_view html : {std::string_view("&word&amword\xe2\x80\x85&"),
                                        std::string_view("&#\xc2\xa0\xa8\r\nx41\xe6\x96\x87\xc2\xa0\xc2")}) {
      SCOPED_TRACE(html);
      EXPECT_EQ(html_to_text(html), detail::html_to_text_by_passes(html));
    }
    const std::string_view fragments[] = {
        "<p>", "</p>", "</p ", "</pre>", "<br>", "<br", "<BR/>", "</div>", "</li>", "</link>", "<b>", "</b>",
        "<a href='x&amp;y'>", "</script>", "</STYLE>", "<s>", "<!--", "-->",
        "<![CDATA[", "]]>", "<", ">", "< ", "<3", "&", "&am", "p;", "&amp;", "&#", "x41", ";", "&#10;", "&nbsp;",
        "&hellip;", " ", "\n", "\t", "\r\n", "\u3000", "\u00A0", "\xc2", "\xa0", "\xe2\x80", "\xa8", "\x80",
        "word", "\u6587", "&verylongentityname;", "\x85",
        // Dropped elements come last: odd rounds only, so that even rounds take the single pass.
        "<script>", "<Style>", "<noscript",
    };
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(fragments) - 1);
    // Short texts, then texts of several hundred bytes, whose stops and tags
    // fall on every side of the single pass's 64-byte windows.
    struct Shape {
      int rounds;
      int max_parts;
    };
    for (const Shape shape : {Shape{20000, 40}, Shape{3000, 400}}) {
      std::uniform_int_distribution<int> length(0, shape.max_parts);
      for (int round = 0; round < shape.rounds; ++round) {
        std::string html;
        const int parts = length(rng);
        for (int p = 0; p < parts; ++p) {
          std::size_t k = pick(rng);
          if (round % 2 == 0 && k + 3 >= std::size(fragments)) k -= 3;
          html += fragments[k];
          if (k % 29 == 0) html.push_back(static_cast<char>(rng()));
        }
        SCOPED_TRACE(html);
        ASSERT_EQ(html_to_text(html), detail::html_to_text_by_passes(html));
      }
    }
  }
}

// html_to_text reads its input in blocks of 16 and 64 bytes and copies runs
// of text in blocks, with copies padded where the input ends: every special
// byte or sequence at every distance from the start and from the end of the
// text, after and before runs of plain text of every length up to 200 bytes.
TEST(HtmlToTextHostile, BlockBoundariesAgreeWithThePasses) {
  const std::string_view specials[] = {
      "<p>", "</p>", "</p >", "<br>", "<br/>", "</div>", "</li>", "</tr>", "</h1>", "</h3>", "</h4>", "</pre>",
      "</blockquote>", "</blockquotes>", "</trs>", "<a href=\"https://forum.test/t/1?a=1&amp;b=2\">",
      "<", "< ", ">", "&amp;", "&lt;", "&quot;", "&mdash;", "&hellip;", "&nbsp;", "&#x3000;", "&#10;", "&",
      "&amp", " ", "  ", "\n", " \n ", "\t", "\u3000", "\u00A0", "\u2028", "\u3002", "\u201C", "\xe3\x80",
      "\xc2", "<script>x</script>", "<Style>", "<noscript>", "<b>\x80",
      // U+3000 beside the CJK punctuation that shares its first two bytes.
      "\u3001\u3000\u3002", "<b>\u3000</b>", "\xe3\x80\x80\xe3\x80", "\u3002 \u3000\u300C\xe3\x80\x80",
      // Controls and lone lead bytes before blanks, blanks after "<" and
      // "&", and tags that run across a window, with or without a "<" inside.
      "\x01 ", "\x01  \x02\t", "\xe3 ", "\xe2  x", "< <b>", "& \n", "<a\n  href='x'\n>",
      "<a title='0123456789012345678901234567890123456789012345678901234567890123456789'>",
      "<a title='01234567890123456789012345678901234567890123456789012345678901234567<b>'>",
  };
  // Plain text: ASCII words and CJK characters, so that a cut at any length
  // also ends inside a character.
  std::string plain;
  while (plain.size() < 200) plain += "word \u6587\u5B57text, ";
  for (const bool wide : {true, false}) {
    const WindowWidth width(wide);
    for (const std::string_view special : specials) {
      for (std::size_t len = 0; len <= 200; ++len) {
        const std::string_view run = std::string_view(plain).substr(0, len);
        const std::string shapes[] = {
            std::string(run) + std::string(special),
            std::string(special) + std::string(run),
            std::string(run) + std::string(special) + std::string(run),
        };
        for (const std::string& html : shapes) {
          SCOPED_TRACE(testing::Message() << "special " << special << ", run of " << len
                                          << (width.wide() ? ", 32-byte classification" : ""));
          const std::vector<char> bytes(html.begin(), html.end());  // no spare bytes after the text
          const std::string_view view(bytes.data(), bytes.size());
          ASSERT_EQ(html_to_text(view), detail::html_to_text_by_passes(view));
        }
      }
  }
  }
}

TEST(HtmlToTextHostile, LongRunsOfTextAreCopiedWhole) {
  std::string text;
  for (int k = 0; k < 100; ++k) text += k % 7 == 0 ? "\u6587 \u5B57" : "\u4E2D\u6587";
  const struct {
    std::string html;
    std::string expected;
  } cases[] = {
      {text, text},
      {"<p>" + text + "</p>" + text, text + "\n" + text},
      {text + "&amp;" + text, text + "&" + text},
      {"  " + text + "\n\n " + text + "  ", text + "\n" + text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html.size());
    EXPECT_EQ(html_to_text(c.html), c.expected);
  }
}

// decode_entities as its rule reads, one reference at a time.
std::string decode_entities_by_rule(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '&') {
      out.push_back(s[i++]);
      continue;
    }
    const std::size_t semi = s.find(';', i + 1);
    if (semi == std::string_view::npos || semi - i - 1 > 12) {
      // No ";" within 12 bytes: "&" and what was collected stay.
      const std::string_view kept = s.substr(i, 14);
      out.append(kept);
      i += kept.size();
      continue;
    }
    const std::string_view name = s.substr(i + 1, semi - i - 1);
    const std::string_view whole = s.substr(i, semi + 1 - i);
    i = semi + 1;
    static const std::pair<std::string_view, std::string_view> kNamed[] = {
        {"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "},
        {"mdash", "\u2014"}, {"ndash", "\u2013"}, {"hellip", "\u2026"},
    };
    bool named = false;
    for (const auto& [n, text] : kNamed) {
      if (name == n) {
        out.append(text);
        named = true;
      }
    }
    if (named) continue;
    std::string_view digits = name.starts_with('#') ? name.substr(1) : std::string_view();
    const bool hex = digits.starts_with('x') || digits.starts_with('X');
    if (hex) digits.remove_prefix(1);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    uint64_t code = 0;
    bool number = name.starts_with('#') && !digits.empty();
    for (const char c : digits) {
      const int d = (c >= '0' && c <= '9')              ? c - '0'
                    : (hex && c >= 'a' && c <= 'f')     ? c - 'a' + 10
                    : (hex && c >= 'A' && c <= 'F')     ? c - 'A' + 10
                                                        : -1;
      if (d < 0 || (code = code * (hex ? 16 : 10) + static_cast<uint64_t>(d)) > UINT32_MAX) number = false;
      if (!number) break;
    }
    if (!number) {
      out.append(whole);
    } else if (code < 0xD800 || (code > 0xDFFF && code <= 0x10FFFF)) {
      kiz_core::base::append_utf8(out, static_cast<char32_t>(code));
    }
  }
  return out;
}

// The decoder's shortcuts for the common references and its block scans
// against the rule, on texts dense in references cut at every length.
TEST(DecodeEntitiesHostile, AgreesWithTheRule) {
  const std::string_view fragments[] = {
      "&", ";", "&amp;", "&lt;", "&gt;", "&quot;", "&quot", "&apos;", "&nbsp;", "&hellip;", "&mdash;", "&ndash;",
      "&AMP;", "&lt", "&l", "&#", "&#x", "&#X", "&#+", "x", "4", "41", "1F600", "D800", "110000", "99999999999",
      "&#65;", "&#x1F600;", "&verylongentityname;", "a", " ", "\u6587", "\xe2\x80", "\xff", "<p>", "&&",
  };
  std::mt19937 rng(17);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random_text(rng, fragments, 120);
    SCOPED_TRACE(text);
    ASSERT_EQ(decode_entities(text), decode_entities_by_rule(text));
  }
}

// The decoder reads references as words and copies the text between them in
// blocks: references at every distance from both ends of the text.
TEST(DecodeEntitiesHostile, BlockBoundariesAgreeWithTheRule) {
  const std::string_view references[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&nbsp;", "&mdash;",
                                         "&ndash;", "&hellip;", "&#x41;", "&amp", "&", "&lt", "&bogus;"};
  std::string plain;
  while (plain.size() < 200) plain += "text \u6587 ";
  for (const std::string_view reference : references) {
    for (std::size_t len = 0; len <= 200; ++len) {
      const std::string_view run = std::string_view(plain).substr(0, len);
      for (const std::string& text : {std::string(run) + std::string(reference), std::string(reference) + std::string(run)}) {
        SCOPED_TRACE(text);
        const std::vector<char> bytes(text.begin(), text.end());
        const std::string_view view(bytes.data(), bytes.size());
        ASSERT_EQ(decode_entities(view), decode_entities_by_rule(view));
      }
    }
  }
}

TEST(ParseFeedHostile, ItemIndexAgreesWithSearchPerElement) {
  const std::string_view fragments[] = {
      "<item>", "</item>", "<item ", "<items>", "</items>", "<title>", "</title>", "<title ", "<title/>",
      "</title >", "<link>", "</link>", "<link href=\"/h\"", "<link/>", "<links>", "<guid>", "</guid>", "<id>",
      "</id>", "<pubDate>", "</pubDate>", "<published>", "</published>", "<dc:date>", "</dc:date>",
      "<description>", "</description>", "<content>", "</content>", "<content:encoded>", "</content:encoded>",
      "<summary>", "</summary>", "<dc:creator>", "</dc:creator>", "<author>", "</author>", "<creator>",
      "</creator>", "<![CDATA[", "]]>", "<", ">", "/", "&amp;", "&lt;p&gt;", " ", "\u00A0", "x", "Tue, 04 Mar",
  };
  std::mt19937 rng(13);
  for (int round = 0; round < 20000; ++round) {
    const std::string feed = random_text(rng, fragments, 120);
    SCOPED_TRACE(feed);
    ASSERT_EQ(parse_feed(feed, FeedSource::LinuxDo), detail::parse_feed_by_search(feed, FeedSource::LinuxDo));
  }
}

// A large feed is scanned in parts cut after an item's "</item>": start tags
// that hold an "</item>", stray and doubled ends, ends hidden in CDATA and an
// unclosed last item, cut into parts anywhere, give the posts of one scan.
TEST(ParseFeedHostile, FeedScannedInPartsAgreesWithOneScan) {
  const std::string_view fragments[] = {
      "<item>", "</item>", "<item </item>", "<item a='</item>'>", "</item></item>", "<item\n", "<items>",
      "<title>t</title>", "<title>", "</title>", "<link>/l</link>", "<description><![CDATA[<p>b</p>",
      "]]></description>", "<![CDATA[</item>]]>", "<", ">", "x y", "</item",
  };
  std::mt19937 rng(31);
  for (int round = 0; round < 3000; ++round) {
    const std::string feed = random_text(rng, fragments, 80);
    SCOPED_TRACE(feed);
    const std::vector<FeedItem> whole = detail::parse_feed_by_search(feed, FeedSource::V2ex);
    const std::size_t parts = 2 + static_cast<std::size_t>(round % 4);
    ASSERT_EQ(detail::parse_feed_in_parts(feed, FeedSource::V2ex, parts), whole) << parts << " parts";
  }
}

// A feed large enough to be scanned in parts by parse_feed itself.
TEST(ParseFeedHostile, LargeFeedScannedInPartsKeepsEveryItemInOrder) {
  std::string feed = "<rss><channel><title>c</title>";
  int n = 0;
  while (feed.size() < (std::size_t{5} << 20)) {
    const std::string num = std::to_string(n++);
    feed += "<item><title>Topic " + num + "</title><link>/t/" + num + "</link><description><![CDATA[<p>" +
            std::string(300 + n % 700, 'x') + "</p>]]></description></item>\n";
  }
  feed += "<item><title>unclosed</title>";
  const std::vector<FeedItem> items = parse_feed(feed, FeedSource::LinuxDo);
  ASSERT_EQ(items.size(), static_cast<std::size_t>(n));
  for (int k = 0; k < n; k += 997) EXPECT_EQ(items[static_cast<std::size_t>(k)].title, "Topic " + std::to_string(k));
  EXPECT_EQ(items.back().title, "Topic " + std::to_string(n - 1));
  EXPECT_EQ(items, detail::parse_feed_in_parts(feed, FeedSource::LinuxDo, 1));
  EXPECT_EQ(items, detail::parse_feed_in_parts(feed, FeedSource::LinuxDo, 9));
}

// The index looks at the "<" of a feed a chunk of 512 bytes at a time:
// items whose elements and look-alike tags fall on every side of the chunks'
// edges, and at the very end of the text.
TEST(ParseFeedHostile, ItemIndexAgreesAcrossChunks) {
  const std::string_view tags[] = {"<title>", "</title>", "<link>", "</link>", "<guid>", "</guid>", "<pubDate>",
                                   "</pubDate>", "<description>", "</description>", "</item>", "<item>", "<li>",
                                   "</links>", "<", "</", "<dc:creator>", "</dc:creator>"};
  std::mt19937 rng(23);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(tags) - 1);
  std::uniform_int_distribution<std::size_t> filler(0, 2100);
  for (int round = 0; round < 300; ++round) {
    std::string feed = "<item>";
    for (int part = 0; part < 12; ++part) {
      feed += tags[pick(rng)];
      // Text and body markup, its "<" as dense as a body's.
      // Every third round puts the next tag a few bytes before a chunk's end
      // (the first chunk begins after "<item>").
      const std::size_t to_edge = 512 - (feed.size() - 6) % 512;
      const std::size_t len = round % 3 != 0 ? filler(rng) : to_edge >= 5 ? to_edge - static_cast<std::size_t>(part % 5) : to_edge + 507;
      for (std::size_t k = 0; k < len; ++k) feed.push_back(k % 5 == 0 ? '<' : k % 5 == 1 ? 'p' : 'x');
    }
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << feed.size() << " bytes");
    for (const std::size_t cut : {feed.size(), feed.size() - 1, feed.size() - 5, feed.size() - 9}) {
      const std::vector<char> bytes(feed.begin(), feed.begin() + static_cast<std::ptrdiff_t>(cut));
      const std::string_view view(bytes.data(), bytes.size());
      ASSERT_EQ(parse_feed(view, FeedSource::V2ex), detail::parse_feed_by_search(view, FeedSource::V2ex));
    }
  }
}

// The index passes over the CDATA section of an item's first body and leaves
// its "<" to the body's conversion: whatever the section hides from the
// index (elements, an item's end, a body's end, text the conversion does not
// look at), the posts are those of a search per element.
TEST(ParseFeedHostile, SkippedBodySectionsAgreeWithSearchPerElement) {
  const std::string_view hidden[] = {
      "<title>inner</title>", "</title>", "<link>/inner</link>", "<link href='/h'>", "<guid>g</guid>",
      "<pubDate>2025-01-02T03:04:05Z</pubDate>", "</item>", "</item><item><title>next</title>",
      "</description>", "<content:encoded>c</content:encoded>", "<summary>s</summary>",
      "<dc:creator>a</dc:creator>", "<b title='<title>'>x</b>", "<a href=\"x\"", "<script><title>s</title></script>",
      "<br", "&unknown;<title>t</title>", "<p>plain</p>", "<li>one</li>", "<code>c</code>", "",
  };
  const std::string_view shapes[] = {
      // The body, its section first; then variants where the section is
      // not the body that is converted, or is not the whole element.
      "<item><title>T</title><description><![CDATA[<p>a</p>{}<p>b</p>]]></description><link>/l</link></item>",
      "<item><description><![CDATA[{}]]></description><title>T</title></item>",
      "<item><title>T</title><description><![CDATA[x{}]]> tail</description></item>",
      "<item><title>T</title><description><![CDATA[x]]>{}<![CDATA[y]]></description></item>",
      "<item><title>T</title><description><![CDATA[{}]]></description><content:encoded>body</content:encoded></item>",
      "<item><title></title><description><![CDATA[{}]]></description></item>",
      "<item><title>T</title><summary><![CDATA[{}]]></summary><description>d</description></item>",
      "<item><title>T</title><description><![CDATA[{}</item>",
  };
  for (const bool wide : {true, false}) {
    const WindowWidth width(wide);
    for (const std::string_view shape : shapes) {
      for (const std::string_view inner : hidden) {
        std::string item(shape);
        item.replace(item.find("{}"), 2, inner);
        const std::string feed = "<rss><channel>" + item + "<item><title>after</title><link>/a</link></item></channel></rss>";
        SCOPED_TRACE(feed);
        const std::vector<char> bytes(feed.begin(), feed.end());
        const std::string_view view(bytes.data(), bytes.size());
        ASSERT_EQ(parse_feed(view, FeedSource::LinuxDo), detail::parse_feed_by_search(view, FeedSource::LinuxDo));
      }
  }
  }
}

// XML character data as a feed writes entity-escaped HTML.
std::string escape_markup(std::string_view html) {
  std::string out;
  for (const char c : html) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      default: out += c;
    }
  }
  return out;
}

std::vector<FeedItem> scan_body(std::string_view body) {
  const std::string feed = "<item><title>t</title><description>" + std::string(body) + "</description></item>";
  const std::vector<char> bytes(feed.begin(), feed.end());
  return parse_feed(std::string_view(bytes.data(), bytes.size()), FeedSource::V2ex);
}

std::vector<FeedItem> scan_body_decoded_first(std::string_view body) {
  const std::string feed = "<item><title>t</title><description>" + std::string(body) + "</description></item>";
  return detail::parse_feed_by_search(feed, FeedSource::V2ex);
}

// Escaped bodies are converted without being decoded first where they can
// be: random HTML, escaped, against decoding then converting. Even rounds
// hold only what the single pass takes; odd rounds add references and bytes
// at which it must give up or read further: numeric references forming or
// splitting tag names, references in tags, double-escaped text, raw markup.
TEST(ParseFeedHostile, EscapedBodiesAgreeWithDecodingFirst) {
  const std::string_view html[] = {
      "<p>", "</p>", "</p >", "</pre>", "<br>", "<br/>", "</div>", "</li>", "</h2>", "</h4>", "</tr>",
      "</blockquote>", "</b>", "<b>", "<strong>", "<s>", "<a href=\"https://forum.test/t/1?a=1&amp;b=2\">",
      "</a>", "<code class='x'>", "<", "< ", "<3", ">", "&amp;", "&lt;", "&gt;", "&quot;", "&mdash;", "&hellip;",
      "&", " ", "\n", "\t", "\u3000", "\u00A0", "\u6587", "\u3002", "word", "<!-- c -->",
  };
  const std::string_view raw[] = {
      "&#60;", "&#x3C;p&#62;", "&lt;b&#114;&gt;", "&lt;s&#99;ript&gt;", "&lt;/&#112;&gt;", "&lt;p&#10;&gt;",
      "&amp;lt;", "&amp;amp;", "&amp;nbsp;", "&amp; ", "&amp;#10;", "&bogus;", "&lt", "&", "&nbsp;", "&#x2028;",
      "<![CDATA[<p>x</p>]]>", "<", "&lt;p&amp;&gt;", "&lt;&lt;", "&lt;/p&quot;&gt;", "&lt;script", "&lt;STYLE&gt;",
      "&lt;br&lt;", "&lt;b&gt;\x80", "\xe3\x80", "&quot;&gt;",
  };
  for (const bool wide : {true, false}) {
    const WindowWidth width(wide);
    std::mt19937 rng(29);
    std::uniform_int_distribution<std::size_t> pick_html(0, std::size(html) - 1);
    std::uniform_int_distribution<std::size_t> pick_raw(0, std::size(raw) - 1);
    std::uniform_int_distribution<int> length(0, 80);
    for (int round = 0; round < 6000; ++round) {
      std::string body;
      const int parts = length(rng);
      for (int p = 0; p < parts; ++p) {
        if (round % 2 == 1 && rng() % 6 == 0) {
          body += raw[pick_raw(rng)];
        } else {
          body += escape_markup(html[pick_html(rng)]);
        }
      }
      SCOPED_TRACE(testing::Message() << body << (width.wide() ? ", 32-byte classification" : ""));
      ASSERT_EQ(scan_body(body), scan_body_decoded_first(body));
    }
  }
}

// Escaped tags and references at every distance from both ends of a body,
// after and before runs of plain text of every length up to 200 bytes.
TEST(ParseFeedHostile, EscapedBodyBoundariesAgreeWithDecodingFirst) {
  const std::string_view specials[] = {
      "&lt;p&gt;", "&lt;/p&gt;", "&lt;br&gt;", "&lt;/blockquote&gt;", "&lt;/b&gt;", "&lt;/h3&gt;",
      "&lt;a href=&quot;x?a=1&amp;amp;b=2&quot;&gt;", "&lt;", "&lt; ", "&gt;", "&amp;amp;", "&amp;lt;", "&amp;",
      "&quot;", "&mdash;", "&lt;p", "&lt;/p", "&lt;/pre&gt;\n", "\n&lt;li&gt;", "&#60;", "&lt;b&#114;&gt;",
      // Whitespace and the CJK punctuation that shares its lead bytes,
      // controls before blanks, and blanks after references.
      "\u3000", "\u3001\u3000\u3002", "\u00A0 ", "\u2028", "\u201C", "\xe3\x80", "\x01 ", "\x01  \t", "&amp; \n",
      "&lt;b&gt;\u3000&lt;/b&gt;", " \n ",
  };
  std::string plain;
  while (plain.size() < 200) plain += "word \u6587\u5B57text, ";
  for (const bool wide : {true, false}) {
    const WindowWidth width(wide);
    for (const std::string_view special : specials) {
      for (std::size_t len = 0; len <= 200; ++len) {
        const std::string_view run = std::string_view(plain).substr(0, len);
        for (const std::string& body : {std::string(run) + std::string(special), std::string(special) + std::string(run),
                                        std::string(run) + std::string(special) + std::string(run)}) {
          SCOPED_TRACE(testing::Message() << "special " << special << ", run of " << len
                                          << (width.wide() ? ", 32-byte classification" : ""));
          ASSERT_EQ(scan_body(body), scan_body_decoded_first(body));
        }
      }
    }
  }
}

TEST(ParseFeedHostile, EscapedBodiesReadAsTheirHtml) {
  const struct {
    std::string_view body;
    std::string_view content;
  } cases[] = {
      {"&lt;p&gt;One &amp;amp; two&lt;/p&gt;\n&lt;p&gt;Three&lt;/p&gt;", "One & two\nThree"},
      {"&lt;ul&gt;&lt;li&gt;a&lt;/li&gt;&lt;li&gt;b&lt;/li&gt;&lt;/ul&gt;", "a\nb"},
      {"x &amp;lt;y&amp;gt; &lt;b&gt;z&lt;/b&gt;", "x <y> z"},
      {"&lt;a href=&quot;https://a.test/?q=1&amp;amp;r=2&quot;&gt;link&lt;/a&gt;", "link"},
      {"a &lt; b &gt; c", "a < b > c"},
      {"&lt;b&#114;&gt;x", "x"},
      {"one&lt;br&gt;two&lt;br/&gt;three", "one\ntwo\nthree"},
      {"&lt;script&gt;x()&lt;/script&gt;after", "after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const std::vector<FeedItem> items = scan_body(c.body);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].content, c.content);
    EXPECT_EQ(items, scan_body_decoded_first(c.body));
  }
}

// The summary cuts the content after 110 characters, a character being a
// byte and at most three continuation bytes after it; the scanner counts 64
// bytes at once where it can. Contents of 1- to 4-byte characters, lone and
// long runs of continuation bytes and truncated characters, at every
// offset from the start of a window.
TEST(ParseFeedHostile, SummaryCountsCharactersAcrossWindows) {
  const std::string_view units[] = {"a", "\u00E9", "\u6587", "\U0001F600", "\x80", "\x80\x80\x80\x80\x80",
                                    "\xf0\x9f", "\xe6\x96", "\x80\x80\x80\x80\x80\x80\x80\x80\x80"};
  std::mt19937 rng(31);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(units) - 1);
  std::uniform_int_distribution<int> count(90, 140);
  for (int round = 0; round < 2000; ++round) {
    std::string body(static_cast<std::size_t>(round % 70), 'x');
    const int parts = count(rng);
    for (int p = 0; p < parts; ++p) {
      // Even rounds hold well-formed text only, which is counted by windows throughout.
      std::size_t k = pick(rng);
      if (round % 2 == 0) k %= 4;
      body += units[k];
    }
    SCOPED_TRACE(testing::Message() << "round " << round);
    const std::vector<FeedItem> items = scan_body("<![CDATA[" + body + "]]>");
    ASSERT_EQ(items.size(), 1u);
    const std::string& content = items[0].content;
    std::size_t cut = 0;
    for (int n = 0; n < 110 && cut < content.size(); ++n) {
      ++cut;
      for (int k = 0; k < 3 && cut < content.size() && (static_cast<unsigned char>(content[cut]) & 0xC0) == 0x80; ++k) {
        ++cut;
      }
    }
    const std::string summary = content.substr(0, cut) + (cut < content.size() ? "\u2026" : "");
    ASSERT_EQ(items[0].summary, summary);
  }
}

// Fields that the conversion would give back unchanged are taken as they
// stand: random field texts, short and across several windows, against
// converting them pass by pass.
TEST(ParseFeedHostile, FieldsAgreeWithThePasses) {
  const std::string_view fragments[] = {
      "word", "Topic 12", " ", "  ", "\t", "\n", "\r\n", "\x01", "\x7f", "\u3000", "\u3002", "\u00A0", "\u00E9",
      "\u2028", "\u201C", "\xc2", "\xe3\x80", "\u6587", ">", "&amp;", "&", "<b>", "</p>", "<br>", "<",
      "<![CDATA[", "]]>", "https://forum.test/t/topic/1", "Tue, 04 Mar 2025 05:06:07 +0000",
  };
  std::mt19937 rng(37);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(fragments) - 1);
  std::uniform_int_distribution<int> length(1, 30);
  for (int round = 0; round < 6000; ++round) {
    std::string title;
    std::string author;
    for (std::string* field : {&title, &author}) {
      const int parts = length(rng);
      for (int p = 0; p < parts; ++p) *field += fragments[pick(rng)];
    }
    // Odd rounds wrap the title in one CDATA section, whose content keeps
    // the blanks at its ends.
    if (round % 2 == 1) title = "<![CDATA[" + title + "]]>";
    const std::string item = "<title>" + title + "</title><dc:creator>" + author + "</dc:creator>";
    const std::string feed = "<item>" + item + "</item>";
    SCOPED_TRACE(feed);
    const std::vector<char> bytes(feed.begin(), feed.end());
    const std::vector<FeedItem> items = parse_feed(std::string_view(bytes.data(), bytes.size()), FeedSource::V2ex);
    const std::string expected_title = detail::html_to_text_by_passes(tag_text(item, {"title"}));
    if (expected_title.empty()) {
      ASSERT_TRUE(items.empty());
      continue;
    }
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].title, expected_title);
    ASSERT_EQ(items[0].author, detail::html_to_text_by_passes(tag_text(item, {"dc:creator"})));
  }
}

// Whatever the HTML, the text holds no tab, carriage return or other
// whitespace than single spaces between words and single line feeds between
// lines, and nothing at its ends.
TEST(HtmlToTextHostile, RandomHtmlGivesCollapsedText) {
  const std::string_view fragments[] = {
      "<p>", "</p>", "<br>", "<br />", "</div>", "</li >", "<b>", "</b>", "<script>", "</script>", "<",
      ">", "&", "&amp;", "&#10;", "&#9;", "&nbsp;", "&#x2028;", "&#133;", " ", "\n", "\r\n", "\t", "\v",
      "\u3000", "\u00A0", "\u0085", "word", "\u6587", "\xe2\x80", "\xc2",
  };
  std::mt19937 rng(7);
  for (int round = 0; round < 5000; ++round) {
    const std::string html = random_text(rng, fragments, 60);
    SCOPED_TRACE(html);
    const std::string text = html_to_text(html);
    const std::string_view banned[] = {"\t", "\r", "\v", "\f", "\u3000", "\u00A0", "\u0085", "\u2028",
                                       "  ", "\n\n", " \n", "\n "};
    for (const std::string_view b : banned) EXPECT_EQ(text.find(b), std::string::npos) << "holds " << int(b[0]);
    if (!text.empty()) {
      EXPECT_NE(text.front(), ' ');
      EXPECT_NE(text.front(), '\n');
      EXPECT_NE(text.back(), ' ');
      EXPECT_NE(text.back(), '\n');
    }
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace dovra_reader::rss
