// The redirecting fetch and the reading of a source's bytes, over a scripted
// HTTP agent.
#include <gtest/gtest.h>

#include <atomic>
#include <kiz_core/image/fetch.hpp>
#include <kiz_core/image/read.hpp>

#include "image/media_fixture.hpp"

namespace {

namespace image = kiz_core::image;
namespace media = kiz_core::runtime::media;
namespace access = kiz_core::access;
using kiz_testing::media::bytes_of;
using kiz_testing::media::Reply;
using kiz_testing::media::TempFolder;
using kiz_testing::media::text_of;

image::CancelFlag flag() { return std::make_shared<std::atomic<bool>>(false); }

class ImageFetch : public kiz_testing::media::ScriptedFetch {
 protected:
  const access::AccessGrants& grants = *access::AccessGrants::defaults();
  image::FetchResult get(const std::string& url, const image::HeaderList& headers = {},
                         image::CancelFlag cancel = flag(), image::ProgressFn progress = {}) {
    return image::fetch_following_redirects(url, headers, grants, cancel, progress);
  }
};

TEST_F(ImageFetch, follows_twenty_redirects_and_refuses_the_twenty_first) {
  for (int hops : {20, 21}) {
    SCOPED_TRACE(hops);
    script.sent.clear();
    script.answer = [hops](const std::string& url, const image::HeaderList&) {
      const int n = std::stoi(url.substr(url.rfind('/') + 1));
      if (n < hops) return Reply{302, {{"Location", "/" + std::to_string(n + 1)}}, "", {}, ""};
      return Reply{200, {}, "done", {}, ""};
    };
    auto r = get("http://a.test/0");
    if (hops == 20) {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(text_of(r->body), "done");
      EXPECT_EQ(script.sent.size(), 21u);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), "too many redirects");
      EXPECT_EQ(script.sent.size(), 21u);
    }
  }
}

TEST_F(ImageFetch, bad_redirects_fail_with_their_reason) {
  struct Case {
    std::string url;
    image::HeaderList headers;
    std::string error;
  };
  const Case cases[] = {
      {"http://a.test/x", {}, "http://a.test/x: redirect without a Location"},
      {"http://a.test/x", {{"location", "/caf\xC3\xA9"}}, "http://a.test/x: redirect without a Location"},
      {"http://a.test/x", {{"location", "/a\x01"}}, "http://a.test/x: redirect without a Location"},
      {"http://a.test/x", {{"Location", "ftp://x/y"}}, "redirect to `ftp://x/y` is not an http(s) URL"},
      {"http://a.test/x", {{"Location", "file:///etc/passwd"}},
       "redirect to `file:///etc/passwd` is not an http(s) URL"},
      {"https://a.test/x", {{"Location", "http://a.test/y"}},
       "redirect from https to `http://a.test/y` refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    script.answer = [&](const std::string&, const image::HeaderList&) {
      return Reply{302, c.headers, "", {}, ""};
    };
    auto r = get(c.url);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST_F(ImageFetch, a_redirect_loop_ends_at_the_limit) {
  script.answer = [](const std::string&, const image::HeaderList&) {
    return Reply{301, {{"Location", "/loop"}}, "", {}, ""};
  };
  auto r = get("http://a.test/loop");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "too many redirects");
}

TEST_F(ImageFetch, redirects_against_narrow_grants_are_checked) {
  access::Capabilities caps;
  caps.network_hosts = {"a.test"};
  const access::AccessGrants narrow{caps, std::nullopt};
  script.answer = [](const std::string&, const image::HeaderList&) {
    return Reply{307, {{"Location", "http://b.test/x"}}, "", {}, ""};
  };
  auto r = image::fetch_following_redirects("http://a.test/", {}, narrow, flag(), {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "redirect to `http://b.test/x` is not granted by capabilities.network");
}

TEST_F(ImageFetch, statuses_of_300_and_above_come_back_without_a_body) {
  for (uint16_t status : {304, 404, 500}) {
    SCOPED_TRACE(status);
    script.answer = [status](const std::string&, const image::HeaderList&) {
      return Reply{status, {{"ETag", "\"v1\""}, {"Cache-Control", " max-age=5 "}}, "ignored", {}, ""};
    };
    auto r = get("http://a.test/i");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, status);
    EXPECT_TRUE(r->body.empty());
    EXPECT_EQ(r->headers.get(image::CachedHeaders::Etag), "\"v1\"");
    EXPECT_EQ(r->headers.get(image::CachedHeaders::CacheControl), "max-age=5");
  }
}

TEST_F(ImageFetch, loopback_hosts_use_the_loopback_agent) {
  script.answer = [](const std::string&, const image::HeaderList&) { return Reply{}; };
  const std::pair<std::string, bool> cases[] = {
      {"http://LOCALHOST/a", true},       {"http://127.1.2.3/a", true},
      {"http://[::1]:8080/a", true},      {"http://localhost.example.com/a", false},
      {"http://128.0.0.1/a", false},      {"https://example.com/a", false},
      {"http://localhostx/a", false},
  };
  for (const auto& [url, loopback] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(image::is_loopback_url(url), loopback);
    script.sent.clear();
    ASSERT_TRUE(get(url).has_value());
    ASSERT_EQ(script.sent.size(), 1u);
    EXPECT_EQ(script.sent[0].loopback, loopback);
  }
}

TEST_F(ImageFetch, bodies_are_bounded_at_64_mib) {
  // Stated too long: refused before any byte is read.
  std::size_t reads = 0;
  script.on_read = [&](std::size_t) { ++reads; };
  script.answer = [](const std::string&, const image::HeaderList&) {
    return Reply{200, {}, "x", image::kMaxSourceBytes + 1, ""};
  };
  auto stated = get("http://a.test/big");
  ASSERT_FALSE(stated.has_value());
  EXPECT_EQ(stated.error(), "larger than 67108864 bytes");
  EXPECT_EQ(reads, 0u);
  // Unstated: fails when the 67108865th byte arrives; exactly the limit passes.
  for (uint64_t size : {image::kMaxSourceBytes, image::kMaxSourceBytes + 1}) {
    SCOPED_TRACE(size);
    script.answer = [size](const std::string&, const image::HeaderList&) {
      return Reply{200, {}, std::string(size, 'z'), std::nullopt, ""};
    };
    auto r = get("http://a.test/big");
    EXPECT_EQ(r.has_value(), size == image::kMaxSourceBytes);
    if (!r) {
      EXPECT_EQ(r.error(), "larger than 67108864 bytes");
    }
  }
}

TEST_F(ImageFetch, a_cancel_ends_the_body_read_within_one_chunk) {
  auto cancel = flag();
  std::size_t reads = 0;
  script.on_read = [&](std::size_t) {
    if (++reads == 1) cancel->store(true);
  };
  script.answer = [](const std::string&, const image::HeaderList&) {
    return Reply{200, {}, std::string(10 * image::kBodyChunk, 'a'), std::nullopt, ""};
  };
  auto r = get("http://a.test/slow", {}, cancel);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "cancelled");
  EXPECT_EQ(reads, 1u);
}

TEST_F(ImageFetch, progress_reports_bytes_so_far_and_the_stated_length) {
  std::vector<std::pair<uint64_t, uint64_t>> reports;
  script.answer = [](const std::string&, const image::HeaderList&) {
    return Reply{200, {}, std::string(40000, 'a'), 40000, ""};
  };
  auto r = get("http://a.test/p", {{"X-A", "1"}, {"X-B", "2"}}, flag(),
               [&](uint64_t n, uint64_t total) { reports.emplace_back(n, total); });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->body.size(), 40000u);
  const std::vector<std::pair<uint64_t, uint64_t>> expected = {{16384, 40000}, {32768, 40000}, {40000, 40000}};
  EXPECT_EQ(reports, expected);
  ASSERT_EQ(script.sent.size(), 1u);
  EXPECT_EQ(script.sent[0].headers, (image::HeaderList{{"X-A", "1"}, {"X-B", "2"}}));
}

TEST_F(ImageFetch, transport_errors_pass_through) {
  script.answer = [](const std::string&, const image::HeaderList&) {
    return Reply{0, {}, "", {}, "could not connect to the server"};
  };
  auto r = get("http://a.test/");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "could not connect to the server");
}

TEST(ImageFetchHeaders, caching_headers_keep_visible_ascii_values_only) {
  const image::HeaderList headers = {{"Cache-Control", "max-age=1"}, {"cache-control", " no-store "},
                                     {"ETag", "bad\x80"},           {"Vary", "a\x01"},
                                     {"Age", "\t3"},                {"X-Other", "x"}};
  const image::CachedHeaders h = image::CachedHeaders::from_response(headers);
  EXPECT_EQ(h.get(image::CachedHeaders::CacheControl), "max-age=1,  no-store");
  EXPECT_EQ(h.get(image::CachedHeaders::Etag), std::nullopt);
  EXPECT_EQ(h.get(image::CachedHeaders::Vary), std::nullopt);
  EXPECT_EQ(h.get(image::CachedHeaders::Age), "3");
  EXPECT_EQ(image::CachedHeaders::slot("LAST-MODIFIED"), image::CachedHeaders::LastModified);
  EXPECT_EQ(image::CachedHeaders::slot("x-other"), std::nullopt);
}

// --- read_source_bytes ---

class FixedProvider final : public media::AssetProvider {
 public:
  std::string name() const override { return "fixed"; }
  std::expected<std::vector<uint8_t>, std::string> read(std::string_view path) override {
    if (path == "ok.png") return bytes_of("provided");
    return std::unexpected(std::string("no asset ") + std::string(path));
  }
};

class BigHook final : public image::FetchHook {
 public:
  uint64_t size = 10;
  uint16_t status = 200;
  image::FetchResult fetch(const std::string&, const image::HeaderList&, const media::LoadOptions&,
                           const image::CancelFlag&, const image::ProgressFn&) override {
    image::FetchResponse r;
    r.status = status;
    r.body.assign(size, 'h');
    return r;
  }
};

class ImageRead : public kiz_testing::media::ScriptedFetch {
 protected:
  TempFolder dir;
  media::LoadOptions options;
  void SetUp() override {
    ScriptedFetch::SetUp();
    dir.write("data/a.png", "PNG");
    dir.write("assets/icon.png", "ICON");
    dir.write("outside.png", "SECRET");
    options.file_roots = std::make_shared<const media::FileRoots>(
        media::FileRoots{{{dir.native("data"), dir.native("data")}}, std::nullopt});
  }
  image::LoadResult read(const image::LoadSource& s) {
    return image::read_source_bytes(s, options, flag(), {});
  }
};

TEST_F(ImageRead, data_bytes_and_provided_sources) {
  auto data = read(image::load_source::DataUri{"data:,hi"});
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(text_of(*data->bytes), "hi");
  auto bad = read(image::load_source::DataUri{"data:image/png"});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "malformed data: URI");
  // In-memory bytes are handed on, not copied.
  auto buffer = image::share_bytes(bytes_of("mem"));
  auto companion = std::make_shared<int>(7);
  auto mem = read(image::load_source::Bytes{buffer, companion, "k"});
  ASSERT_TRUE(mem.has_value());
  EXPECT_EQ(mem->bytes.get(), buffer.get());
  EXPECT_EQ(mem->companion.get(), companion.get());
  auto provider = std::make_shared<FixedProvider>();
  auto ok = read(image::load_source::Provided{provider, "ok.png"});
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(text_of(*ok->bytes), "provided");
  auto missing = read(image::load_source::Provided{provider, "x.png"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "no asset x.png");
}

TEST_F(ImageRead, files_are_read_inside_the_grant_or_below_an_asset_folder) {
  const std::string sep(1, access::separator(access::kNativeStyle));
  auto granted = read(image::load_source::File{dir.native("data/a.png")});
  ASSERT_TRUE(granted.has_value()) << granted.error();
  EXPECT_EQ(text_of(*granted->bytes), "PNG");
  const std::string outside = dir.native("outside.png");
  auto refused = read(image::load_source::File{outside});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), outside + ": not granted");
  // Below the asset folder no grant is asked for.
  options.assets = media::media_source::Folder{dir.native("assets"), false};
  auto asset = read(image::load_source::File{dir.native("assets/icon.png")});
  ASSERT_TRUE(asset.has_value()) << asset.error();
  EXPECT_EQ(text_of(*asset->bytes), "ICON");
  // ".." out of the asset folder goes back to the grant.
  const std::string escape = dir.native("assets") + sep + ".." + sep + "outside.png";
  auto escaped = read(image::load_source::File{escape});
  ASSERT_FALSE(escaped.has_value());
  EXPECT_EQ(escaped.error(), escape + ": not granted");
}

TEST_F(ImageRead, a_file_above_64_mib_fails) {
  const auto big = dir.path() / "data" / "big.bin";
  { std::ofstream(big, std::ios::binary) << 'x'; }
  std::filesystem::resize_file(big, image::kMaxSourceBytes + 1);
  const std::string path = dir.native("data/big.bin");
  auto r = read(image::load_source::File{path});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), path + ": larger than 67108864 bytes");
}

TEST_F(ImageRead, urls_need_a_2xx_answer_and_failures_name_the_url) {
  struct Case {
    Reply reply;
    std::expected<std::string, std::string> expected;
  };
  const Case cases[] = {
      {Reply{200, {}, "img", {}, ""}, "img"},
      {Reply{206, {}, "part", {}, ""}, "part"},
      {Reply{404, {}, "", {}, ""}, std::unexpected("http://a.test/i.png: HTTP 404")},
      {Reply{304, {}, "", {}, ""}, std::unexpected("http://a.test/i.png: HTTP 304")},
      {Reply{302, {}, "", {}, ""},
       std::unexpected("http://a.test/i.png: http://a.test/i.png: redirect without a Location")},
      {Reply{0, {}, "", {}, "boom"}, std::unexpected("http://a.test/i.png: boom")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.status);
    script.answer = [&](const std::string&, const image::HeaderList&) { return c.reply; };
    auto r = read(image::load_source::Url{"http://a.test/i.png"});
    if (c.expected) {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(text_of(*r->bytes), *c.expected);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.expected.error());
    }
  }
}

TEST_F(ImageRead, a_fetch_hook_replaces_the_agent_and_is_bounded_too) {
  auto hook = std::make_shared<BigHook>();
  options.fetch_hook = hook;
  script.answer = [](const std::string&, const image::HeaderList&) { return Reply{500, {}, "", {}, ""}; };
  auto small = read(image::load_source::Url{"http://a.test/h"});
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->bytes->size(), 10u);
  EXPECT_TRUE(script.sent.empty());
  hook->size = image::kMaxSourceBytes + 1;
  auto big = read(image::load_source::Url{"http://a.test/h"});
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error(), "http://a.test/h: larger than 67108864 bytes");
}

}  // namespace
