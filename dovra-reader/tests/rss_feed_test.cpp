// The feed scanner: start tags, element texts, items and their fields.
#include <dovra_reader/rss.hpp>

#include "rss_printers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovra_reader::rss {
namespace {

std::string item(std::string_view inner) { return "<item>" + std::string(inner) + "</item>"; }

// The one post scanned from a feed holding `inner` as its only item.
std::optional<FeedItem> scan_one(std::string_view inner) {
  std::vector<FeedItem> items = parse_feed(item(inner), FeedSource::V2ex);
  if (items.size() != 1) return std::nullopt;
  return items.front();
}

TEST(FindTag, FindsStartTagsFollowedByWhitespaceOrGreaterThan) {
  struct Case {
    std::string_view text;
    std::string_view name;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      {"", "item", std::nullopt},
      {"<item>", "item", 0},
      {"<item >", "item", 0},
      {"<item id='3'>", "item", 0},
      {"<item\n>", "item", 0},
      {"<item\u00A0>", "item", 0},
      {"<items><itemfoo><item>", "item", 16},
      {"<ITEM>", "item", std::nullopt},
      {"text <item", "item", std::nullopt},  // nothing after the name
      {"<title/>", "title", std::nullopt},
      {"<title />", "title", 0},
      {"<content:encoded>", "content", std::nullopt},
      {"<content>x</content><content:encoded>", "content:encoded", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(find_tag(c.text, c.name), c.expected);
  }
}

TEST(TagText, TakesTheFirstPresentClosedElement) {
  struct Case {
    std::string_view item;
    std::string_view expected;
  };
  const Case cases[] = {
      {"<guid>g</guid><id>i</id>", "g"},
      {"<id>i</id>", "i"},
      {"<guid></guid><id>i</id>", ""},  // present but empty ends the search
      {"<guid>unclosed<id>i</id>", "i"},
      {"<guid/><id>i</id>", "i"},
      {"<guid isPermaLink=\"false\">\n  g 1 \t</guid>", "g 1"},
      {"<guid><![CDATA[ <b>x</b> ]]></guid>", " <b>x</b> "},  // unwrapped content is not trimmed again
      {"<guid><![CDATA[]]></guid>", ""},
      {"<guid><![CDATA[x</guid>", "<![CDATA[x"},
      {"<guid><![CDATA[]></guid>", "<![CDATA[]>"},
      {"<x><guid>inner</guid></x><guid>outer</guid>", "inner"},
      {"<guid>a<guid>b</guid>c</guid>", "a<guid>b"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(tag_text(c.item, {"guid", "id"}), c.expected);
  }
}

// Each White_Space character is trimmed where it starts or ends the text;
// characters that only share a first or last byte with one are kept.
TEST(TagText, TrimsEveryWhiteSpaceCharacter) {
  const std::string_view spaces[] = {
      " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085", "\u00A0", "\u1680",
      "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
      "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
  };
  for (const std::string_view space : spaces) {
    SCOPED_TRACE(testing::PrintToString(std::string(space)));
    const std::string g(space);
    EXPECT_EQ(tag_text("<guid>" + g + "x" + g + "</guid>", {"guid"}), "x");
    EXPECT_EQ(tag_text("<guid>x" + g + "</guid>", {"guid"}), "x");
    EXPECT_EQ(tag_text("<guid>" + g + "\u6587</guid>", {"guid"}), "\u6587");
  }
  for (const std::string_view kept : {"\u0080", "\u00AF", "\u2030", "\u200B", "\u3001", "\u6587", "\x01", "\x7f"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(kept)));
    const std::string k(kept);
    EXPECT_EQ(tag_text("<guid>" + k + "x" + k + "</guid>", {"guid"}), k + "x" + k);
  }
}

TEST(ParseFeed, FindsItemsInDocumentOrder) {
  struct Case {
    std::string_view name;
    std::string feed;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"empty text", "", {}},
      {"no items", "<rss><channel><title>c</title></channel></rss>", {}},
      {"look-alike names", "<items><title>a</title></items><itemfoo><title>b</title></itemfoo>", {}},
      {"start tag forms", "<item><title>1</title></item><item ><title>2</title></item><item id='3'><title>3</title></item>",
       {"1", "2", "3"}},
      {"untitled items are dropped",
       item("<link>/no-title</link>") + item("<title></title>") + item("<title><![CDATA[ ]]></title>") +
           item("<title><b></b></title>") + item("<title>kept</title>"),
       {"kept"}},
      {"truncated last item", item("<title>a</title>") + item("<title>b</title>") + "<item><title>c</title>",
       {"a", "b"}},
      {"unclosed start tag", item("<title>a</title>") + "<item", {"a"}},
      {"atom entries are not items",
       "<feed><entry><title>t</title><id>1</id><summary>s</summary></entry></feed>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> titles;
    for (const FeedItem& post : parse_feed(c.feed, FeedSource::LinuxDo)) {
      EXPECT_EQ(post.source, FeedSource::LinuxDo);
      titles.push_back(post.title);
    }
    EXPECT_EQ(titles, c.titles);
  }
}

TEST(ParseFeed, ReadsEachFieldFromItsElementsAndFallbacks) {
  enum class Field { Id, Title, Link, Published, Author, Summary, Content };
  struct Case {
    std::string_view inner;
    Field field;
    std::string_view expected;
  };
  const Case cases[] = {
      {"<title><![CDATA[A & B]]></title>", Field::Title, "A & B"},
      {"<title>A &amp;amp; B</title>", Field::Title, "A &amp; B"},
      {"<title>Caf\u00E9 &#8212; <![CDATA[x]]>\n  \u8BBA\u575B</title>", Field::Title, "Caf\u00E9 \u2014\n\u8BBA\u575B"},
      {"<title>t</title><link>https://a.test/t/1?a=1&amp;b=2</link>", Field::Link, "https://a.test/t/1?a=1&b=2"},
      {"<title>t</title><link/><link>/t/1</link>", Field::Link, "/t/1"},
      {"<title>t</title><link href='/t/2?a=1&amp;b=2'/>", Field::Link, "/t/2?a=1&b=2"},
      {"<title>t</title><link rel=\"alternate\" href=\"/t/3\"/>", Field::Link, "/t/3"},
      {"<title>t</title><link href=\" /t/4 \"></link>", Field::Link, " /t/4 "},
      {"<title>t</title><link href=/t/5/>", Field::Link, ""},
      {"<title>t</title>", Field::Link, ""},
      {"<title>t</title><guid>g</guid><id>i</id>", Field::Id, "g"},
      {"<title>t</title><id>i</id>", Field::Id, "i"},
      {"<title>t</title><link>/t/1</link><guid></guid><id>i</id>", Field::Id, "/t/1"},
      {"<title>t</title><guid> </guid>", Field::Id, "t"},
      {"<title>t</title><dc:creator><![CDATA[neo]]></dc:creator><author>a@b</author>", Field::Author, "neo"},
      {"<title>t</title><author>a@b</author>", Field::Author, "a@b"},
      {"<title>t</title><creator>c</creator>", Field::Author, "c"},
      {"<title>t</title>", Field::Author, ""},
      {"<title>t</title><description>d</description><content:encoded><![CDATA[<p>c</p>]]></content:encoded>",
       Field::Content, "c"},
      {"<title>t</title><content>atom</content><summary>s</summary>", Field::Content, "atom"},
      {"<title>t</title><content:encoded> \n </content:encoded><description>d</description>", Field::Content, "d"},
      {"<title>t</title><content:encoded><br/></content:encoded><description>d</description>", Field::Content, ""},
      {"<title>t</title><content:encoded><br/></content:encoded><description>d</description>", Field::Summary, ""},
      {"<title>t</title><summary>s &lt;b&gt;</summary>", Field::Content, "s"},
      {"<title>t</title><description><![CDATA[<p>one</p>\n<p>two &amp; <script>x()</script>three</p>]]></description>",
       Field::Content, "one\ntwo & three"},
      {"<title>t</title>", Field::Content, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inner);
    const std::optional<FeedItem> post = scan_one(c.inner);
    ASSERT_TRUE(post.has_value());
    const std::string* value = nullptr;
    switch (c.field) {
      case Field::Id: value = &post->id; break;
      case Field::Title: value = &post->title; break;
      case Field::Link: value = &post->link; break;
      case Field::Published: value = &post->published; break;
      case Field::Author: value = &post->author; break;
      case Field::Summary: value = &post->summary; break;
      case Field::Content: value = &post->content; break;
    }
    EXPECT_EQ(*value, c.expected);
  }
}

// Body elements hold HTML, in CDATA or entity-escaped. Escaped HTML is first
// read as XML character data; converting it as it stands showed its markup.
TEST(ParseFeed, ReadsEscapedHtmlBodiesAsHtml) {
  const struct {
    std::string_view inner;
    std::string_view content;
  } cases[] = {
      {"<description>&lt;p&gt;Hello &amp;amp; bye&lt;/p&gt;&lt;p&gt;Next&lt;/p&gt;</description>", "Hello & bye\nNext"},
      {"<description>1 &amp;lt; 2 &#38;lt; 3</description>", "1 < 2 < 3"},
      {"<description>intro <![CDATA[<b>x</b> &amp;]]> &lt;br&gt;tail</description>", "intro x &\ntail"},
      {"<description>open <![CDATA[<i>never closed &amp;</description>", "open never closed &"},
      {"<content:encoded>&lt;div&gt;a&lt;/div&gt;b</content:encoded>", "a\nb"},
      // A body that is one CDATA section is HTML already.
      {"<description><![CDATA[&amp;lt; <b>b</b>]]></description>", "&lt; b"},
      {"<description><p>raw &amp;amp; tags</p></description>", "raw & tags"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inner);
    const std::optional<FeedItem> post = scan_one("<title>t</title>" + std::string(c.inner));
    ASSERT_TRUE(post.has_value());
    EXPECT_EQ(post->content, c.content);
  }
  // Other fields are text: an escaped "<" in a title stays.
  const std::optional<FeedItem> post = scan_one("<title>Use &lt;vector&gt; &amp; &lt;map&gt;</title>");
  ASSERT_TRUE(post.has_value());
  EXPECT_EQ(post->title, "Use <vector> & <map>");
}

TEST(ParseFeed, NormalisesDates) {
  const struct {
    std::string_view date;
    std::string_view expected;
  } cases[] = {
      {"2025-03-04T05:06:07+08:00", "2025-03-04 05:06"},
      {"2025-03-04T05:06:07Z", "2025-03-04 05:06"},
      {"  2025-03-04T05:06:07.123-05:00 ", "2025-03-04 05:06"},
      {"2025-03-04 05:06", "2025-03-04 05:06"},
      {"2025-03-04", "2025-03-04"},
      {"2025-03-04T05:0\u00E9", "2025-03-04 05:0"},  // the 16-byte cut keeps whole characters
      {"Tue, 04 Mar 2025 05:06:07 GMT", "2025-03-04 05:06"},
      {"Tue, 04 Mar 2025 05:06:07 +0000", "2025-03-04 05:06"},
      {"Tue, 4 Mar 2025 5:06 GMT", "2025-03-04 5:06"},
      {"Tue, 04 Mar 2025 5:06 GMT", "2025-03-04 5:06"},
      {"Tue, 00 Mar 2025 05:06:07 GMT", "2025-03-00 05:06"},
      {"T\x01e, 04 Mar 2025 05:06:07 GMT", "2025-03-04 05:06"},  // a control is no White_Space
      {"Tue, 04 Mar 20\u00A05 05:06:07 GMT", "20-03-04 5"},  // U+00A0 parts the year
      {"Wed, 31 Dec 2025 23:59:59 -0930", "2025-12-31 23:59"},
      {"Sat, 01 Feb 2025 00:00:00 +1345", "2025-02-01 00:00"},
      {"Mon, 10 Nov 2025 08:00:00 EST", "2025-11-10 08:00"},
      {"Mon, 10 Nov 2025 08:00:00 UT", "2025-11-10 08:00"},
      {"Mon, 10 Nov 2025 08:00:00 Z", "2025-11-10 08:00"},
      {"Mon,\t10  Nov\n2025 08:00:00 A", "2025-11-10 08:00"},
      {"Mon, 10 Nov 2025 08:00", "2025-11-10 08:00"},  // five pieces: the zone may be missing
      {"Mon, +7 Jan 25 08:00:00 GMT", "25-01-07 08:00"},
      {"Mon, 02, Jan 2025 08:00:00 GMT", "2025-01-00 08:00"},
      {"Mon, 4294967296 Jan 2025 08:00:00 GMT", "2025-01-00 08:00"},
      {"Mon, 123 Jan 2025 08:00:00 GMT", "2025-01-123 08:00"},
      {"Tue, 04 mar 2025 05:06:07 GMT", "Tue, 04 mar 2025 05:06:0"},
      // Without a weekday the month is not third: the text is cut to 24 characters.
      {"04 Mar 2025 05:06:07 +0000", "04 Mar 2025 05:06:07 +00"},
      {"04 Mar 2025 05:06:07 GMT", "04 Mar 2025 05:06:07 GMT"},
      {"Tue, 04 Mar 2025", "Tue, 04 Mar 2025"},
      {"\u661F\u671F\u4E8C 2025\u5E743\u67084\u65E5 \u4E0B\u5348\u4E94\u70B9\u516D\u5206\u4E03\u79D2\u949F\u4E1C\u516B\u533A\u65F6\u95F4\u6807\u51C6",
       "\u661F\u671F\u4E8C 2025\u5E743\u67084\u65E5 \u4E0B\u5348\u4E94\u70B9\u516D\u5206\u4E03\u79D2\u949F\u4E1C"},
      {"<![CDATA[Tue, 04 Mar 2025 05:06:07 GMT]]>", "2025-03-04 05:06"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    const std::optional<FeedItem> post = scan_one("<title>t</title><pubDate>" + std::string(c.date) + "</pubDate>");
    ASSERT_TRUE(post.has_value());
    EXPECT_EQ(post->published, c.expected);
  }
}

TEST(ParseFeed, TakesTheFirstPresentDateElement) {
  const struct {
    std::string_view inner;
    std::string_view expected;
  } cases[] = {
      {"<published>2025-01-01T00:00:00Z</published><pubDate>Tue, 04 Mar 2025 05:06:07 GMT</pubDate>",
       "2025-03-04 05:06"},
      {"<updated>2025-01-02T03:04:05Z</updated><published>2025-01-01T00:00:00Z</published>", "2025-01-01 00:00"},
      {"<updated>2025-01-02T03:04:05Z</updated>", "2025-01-02 03:04"},
      {"<dc:date>2025-01-03T03:04:05Z</dc:date>", "2025-01-03 03:04"},
      {"<pubdate>2025-01-03T03:04:05Z</pubdate>", ""},  // case-sensitive names
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inner);
    const std::optional<FeedItem> post = scan_one("<title>t</title>" + std::string(c.inner));
    ASSERT_TRUE(post.has_value());
    EXPECT_EQ(post->published, c.expected);
  }
}

TEST(ParseFeed, SummaryIsTheFirst110CharactersOfTheContent) {
  // Three-byte characters: the limit counts characters, not bytes.
  const std::string wide = "\u6587";
  std::string chars110;
  for (int i = 0; i < 110; ++i) chars110 += wide;
  const struct {
    std::string content;
    std::string summary;
  } cases[] = {
      {chars110, chars110},
      {chars110 + "x", chars110 + "\u2026"},
      {std::string(109, 'a') + "\U0001F600\U0001F601", std::string(109, 'a') + "\U0001F600\u2026"},
      {"short", "short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.size());
    const std::optional<FeedItem> post = scan_one("<title>t</title><description>" + c.content + "</description>");
    ASSERT_TRUE(post.has_value());
    EXPECT_EQ(post->content, c.content);
    EXPECT_EQ(post->summary, c.summary);
  }
}

TEST(ParseFeed, ScansAnRss2FeedWithCdataAndEntities) {
  const std::string_view feed = R"(<?xml version="1.0" encoding="UTF-8" ?>
<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:content="http://purl.org/rss/1.0/modules/content/">
  <channel>
    <title>Latest topics</title>
    <link>https://forum.test/latest</link>
    <description>Latest topics</description>
    <item>
      <title>Rust &amp; C++ &#8211; which first?</title>
      <dc:creator><![CDATA[alice]]></dc:creator>
      <category>dev</category>
      <description><![CDATA[
        <p>Started with <code>std::expected&lt;T&gt;</code> &mdash; nice.</p>
<p>Second&nbsp;para<br>
line two</p>
<pre><code>int main() {}
</code></pre>
<p><a href="https://forum.test/t/1">Read full topic</a></p>
      ]]></description>
      <link>https://forum.test/t/rust-c/1</link>
      <pubDate>Tue, 04 Mar 2025 05:06:07 +0000</pubDate>
      <guid isPermaLink="false">forum.test-topic-1</guid>
      <source url="https://forum.test/t/1.rss">Rust &amp; C++</source>
    </item>
    <item>
      <title><![CDATA[No link, no guid]]></title>
      <description>&lt;p&gt;Escaped &lt;b&gt;HTML&lt;/b&gt; &amp;amp; text&lt;/p&gt;</description>
      <pubDate>Wed, 05 Mar 2025 09:30:00 GMT</pubDate>
    </item>
    <item>
      <description>an item without a title is skipped</description>
    </item>
    <item>
      <title>Atom-style fields</title>
      <link href="https://forum.test/t/3"/>
      <id>tag:forum.test,2025:3</id>
      <updated>2025-03-06T10:11:12+08:00</updated>
      <content:encoded><![CDATA[<div>Body</div><div>ends</div>]]></content:encoded>
      <author>bob@forum.test (Bob)</author>
    </item>
  </channel>
</rss>
)";
  FeedItem first;
  first.id = "forum.test-topic-1";
  first.source = FeedSource::LinuxDo;
  first.title = "Rust & C++ \u2013 which first?";
  first.link = "https://forum.test/t/rust-c/1";
  first.published = "2025-03-04 05:06";
  first.author = "alice";
  first.content = "Started with std::expected<T> \u2014 nice.\nSecond para\nline two\nint main() {}\nRead full topic";
  first.summary = first.content;
  FeedItem second;
  second.id = "No link, no guid";
  second.source = FeedSource::LinuxDo;
  second.title = "No link, no guid";
  second.published = "2025-03-05 09:30";
  second.content = "Escaped HTML & text";
  second.summary = second.content;
  FeedItem third;
  third.id = "tag:forum.test,2025:3";
  third.source = FeedSource::LinuxDo;
  third.title = "Atom-style fields";
  third.link = "https://forum.test/t/3";
  third.published = "2025-03-06 10:11";
  third.author = "bob@forum.test (Bob)";
  third.content = "Body\nends";
  third.summary = third.content;
  EXPECT_EQ(parse_feed(feed, FeedSource::LinuxDo), (std::vector<FeedItem>{first, second, third}));
}

TEST(FeedItem, IsEqualWhenAllEightFieldsAre) {
  FeedItem a;
  a.id = "1";
  a.title = "t";
  a.content = "c";
  FeedItem b = a;
  EXPECT_EQ(a, b);
  b.source = FeedSource::LinuxDo;
  EXPECT_NE(a, b);
  b = a;
  b.summary = "s";
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace dovra_reader::rss
