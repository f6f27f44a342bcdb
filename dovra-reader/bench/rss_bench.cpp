// Scanning a large feed with the reader's scanner, beside pugixml parsing the
// same bytes into a DOM; as further references, parsing and reading each
// item's child elements, and a reader built on pugixml that does all the
// scanner does (every field turned into text, the summary cut). pugixml's
// parse decodes references and unwraps CDATA as the scanner does, but turns no
// HTML into text: only the last reference does the same work as the scan.
// Times are wall-clock: the scan of a large feed runs in parts on several
// threads. Host only; build with -DKIZ_BENCHMARKS=ON in Release.
#include <dovra_reader/rss.hpp>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using dovra_reader::rss::FeedSource;
using dovra_reader::rss::parse_feed;

// A small deterministic generator, so every run scans the same bytes.
struct Lcg {
  uint64_t state;
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  std::string_view pick(std::initializer_list<std::string_view> words) {
    return words.begin()[next() % words.size()];
  }
};

// One post body, about `bytes` long, shaped like a forum post: paragraphs of
// mixed Latin and CJK text with some inline markup (one word in eight),
// links, lists, a code block and a few references.
std::string post_html(Lcg& rng, std::size_t bytes) {
  std::string html;
  while (html.size() < bytes) {
    switch (rng.next() % 8) {
      case 0:
        html += "<pre><code class=\"lang-cpp\">int main() {\n  return a &lt; b ? 0 : 1;\n}\n</code></pre>\n";
        break;
      case 1:
        html += "<ul>\n<li>first point</li>\n<li>second &amp; last</li>\n</ul>\n";
        break;
      default: {
        html += "<p>";
        const uint32_t words = 20 + rng.next() % 60;
        for (uint32_t w = 0; w < words; ++w) {
          if (rng.next() % 8 == 0) {
            html += rng.pick({"<strong>bold</strong>", "<a href=\"https://forum.test/t/123?u=a&amp;v=b\">a link</a>",
                              "&quot;quoted&quot;", "<code>x</code>", "&mdash;", "<em>really</em>"});
          } else {
            html += rng.pick({"the", "reader", "feed", "\u8BBA\u575B\u7684", "\u6700\u65B0\u5185\u5BB9\uFF0C",
                              "value", "\u4E2D\u6587\u5185\u5BB9\u3002", "updates", "of", "a", "scanner", "text,"});
          }
          html += ' ';
        }
        html += "<br>\nmore text.</p>\n";
      }
    }
  }
  return html;
}

enum class Shape { Cdata, Escaped };

// An RSS 2.0 feed of about `total` bytes, its bodies in CDATA sections (as
// Discourse writes them) or entity-escaped.
std::string make_feed(Shape shape, std::size_t total) {
  Lcg rng{42};
  std::string feed =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<rss version=\"2.0\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:atom=\"http://www.w3.org/2005/Atom\">\n<channel>\n"
      "<title>Latest topics</title>\n<link>https://forum.test/latest</link>\n"
      "<description>Latest topics</description>\n";
  for (int n = 0; feed.size() < total; ++n) {
    const std::string num = std::to_string(n);
    std::string body = post_html(rng, 1000 + rng.next() % 5000);
    feed += "<item>\n<title>Topic " + num + " &amp; its \u6807\u9898</title>\n<dc:creator><![CDATA[user" + num +
            "]]></dc:creator>\n<category>dev</category>\n<description>";
    if (shape == Shape::Cdata) {
      feed += "<![CDATA[" + body + "]]>";
    } else {
      for (const char c : body) {
        switch (c) {
          case '<': feed += "&lt;"; break;
          case '>': feed += "&gt;"; break;
          case '&': feed += "&amp;"; break;
          default: feed += c;
        }
      }
    }
    feed += "</description>\n<link>https://forum.test/t/topic/" + num +
            "</link>\n<pubDate>Tue, 04 Mar 2025 05:06:07 +0000</pubDate>\n<guid isPermaLink=\"false\">forum.test-topic-" +
            num + "</guid>\n</item>\n";
  }
  feed += "</channel>\n</rss>\n";
  return feed;
}

constexpr std::size_t kFeedBytes = 20u << 20;

const std::string& feed(Shape shape) {
  static const std::string cdata = make_feed(Shape::Cdata, kFeedBytes);
  static const std::string escaped = make_feed(Shape::Escaped, kFeedBytes);
  return shape == Shape::Cdata ? cdata : escaped;
}

// The scan as the reader runs it (a large feed in parts at once), and with
// `one_thread` on the calling thread alone.
void BM_ScanFeed(benchmark::State& state, Shape shape, bool one_thread) {
  const std::string& bytes = feed(shape);
  std::size_t items = 0;
  for (auto _ : state) {
    auto result = one_thread ? dovra_reader::rss::detail::parse_feed_in_parts(bytes, FeedSource::LinuxDo, 1)
                             : parse_feed(bytes, FeedSource::LinuxDo);
    items = result.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["items"] = static_cast<double>(items);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The share of the scan spent turning the bodies' HTML into text.
void BM_HtmlToTextOfBodies(benchmark::State& state) {
  std::vector<std::string> bodies;
  const std::string& bytes = feed(Shape::Cdata);
  for (std::size_t pos = 0;;) {
    const std::size_t open = bytes.find("<description>", pos);
    if (open == std::string::npos) break;
    const std::size_t close = bytes.find("</description>", open);
    bodies.push_back(dovra_reader::rss::tag_text(bytes.substr(open, close + 14 - open), {"description"}));
    pos = close;
  }
  int64_t total = 0;
  for (const std::string& body : bodies) total += static_cast<int64_t>(body.size());
  for (auto _ : state) {
    for (const std::string& body : bodies) benchmark::DoNotOptimize(dovra_reader::rss::html_to_text(body));
  }
  state.SetBytesProcessed(state.iterations() * total);
}

void BM_PugixmlParse(benchmark::State& state, Shape shape) {
  const std::string& bytes = feed(shape);
  for (auto _ : state) {
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) state.SkipWithError(result.description());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Parsing, then reading each item's child texts as an XML-based reader would
// (no HTML conversion).
void BM_PugixmlParseAndRead(benchmark::State& state, Shape shape) {
  const std::string& bytes = feed(shape);
  std::size_t items = 0;
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    items = 0;
    std::size_t total = 0;
    for (const pugi::xml_node item : doc.child("rss").child("channel").children("item")) {
      for (const char* name : {"title", "link", "guid", "pubDate", "description", "dc:creator"}) {
        total += std::string_view(item.child(name).text().get()).size();
      }
      ++items;
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["items"] = static_cast<double>(items);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The whole of the scanner's work on pugixml's DOM: the same fields, each
// turned into text by the same html_to_text, and the same summary.
void BM_PugixmlReader(benchmark::State& state, Shape shape) {
  using dovra_reader::rss::FeedItem;
  using dovra_reader::rss::html_to_text;
  const std::string& bytes = feed(shape);
  std::size_t items = 0;
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    std::vector<FeedItem> posts;
    for (const pugi::xml_node item : doc.child("rss").child("channel").children("item")) {
      FeedItem post;
      post.title = html_to_text(item.child("title").text().get());
      if (post.title.empty()) continue;
      post.link = html_to_text(item.child("link").text().get());
      post.id = html_to_text(item.child("guid").text().get());
      post.published = html_to_text(item.child("pubDate").text().get());
      post.content = html_to_text(item.child("description").text().get());
      std::size_t cut = 0;
      for (int n = 0; n < 110 && cut < post.content.size(); ++n) {
        ++cut;
        while (cut < post.content.size() && (static_cast<unsigned char>(post.content[cut]) & 0xC0) == 0x80) ++cut;
      }
      post.summary.assign(post.content, 0, cut);
      if (cut < post.content.size()) post.summary.append("\u2026");
      post.author = html_to_text(item.child("dc:creator").text().get());
      post.source = FeedSource::LinuxDo;
      posts.push_back(std::move(post));
    }
    items = posts.size();
    benchmark::DoNotOptimize(posts);
  }
  state.counters["items"] = static_cast<double>(items);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK_CAPTURE(BM_ScanFeed, cdata_20MiB, Shape::Cdata, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScanFeed, cdata_20MiB_one_thread, Shape::Cdata, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PugixmlParse, cdata_20MiB, Shape::Cdata)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PugixmlParseAndRead, cdata_20MiB, Shape::Cdata)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PugixmlReader, cdata_20MiB, Shape::Cdata)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HtmlToTextOfBodies)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScanFeed, escaped_20MiB, Shape::Escaped, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScanFeed, escaped_20MiB_one_thread, Shape::Escaped, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PugixmlParse, escaped_20MiB, Shape::Escaped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PugixmlParseAndRead, escaped_20MiB, Shape::Escaped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PugixmlReader, escaped_20MiB, Shape::Escaped)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
