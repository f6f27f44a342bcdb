// Media sources: data: URIs, source keys, sound names, files inside the read
// grant, redirect targets and the media context.
#include <gtest/gtest.h>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/image/digest.hpp>
#include <kiz_core/runtime/media.hpp>
#include <thread>

#include "image/media_fixture.hpp"

namespace {

namespace media = kiz_core::runtime::media;
namespace access = kiz_core::access;
namespace image = kiz_core::image;
using kiz_core::element::system::IoErrorKind;
using kiz_testing::media::bytes_of;
using kiz_testing::media::TempFolder;
using kiz_testing::media::text_of;

std::string hex(std::span<const uint8_t> b) {
  std::string out;
  for (uint8_t c : b) out += fmt::format("{:02x}", c);
  return out;
}

TEST(MediaDigest, sha256_and_crc32_match_published_vectors) {
  EXPECT_EQ(hex(image::sha256(bytes_of(""))),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(image::sha256(bytes_of("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(image::sha256(bytes_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // Fed in pieces that cross the 64-byte blocks.
  image::Sha256 h;
  const std::string million(1000, 'a');
  for (int i = 0; i < 1000; ++i) h.update(million);
  EXPECT_EQ(hex(h.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(image::crc32(0, bytes_of("123456789")), 0xCBF43926u);
  EXPECT_EQ(image::crc32(image::crc32(0, bytes_of("1234")), bytes_of("56789")), 0xCBF43926u);
}

TEST(MediaDataUri, decodes_percent_and_base64_payloads) {
  struct Case {
    std::string uri;
    std::string media_type;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"data:,A%42%zz%4", "", bytes_of("AB%zz%4")},
      {"data:image/png;base64,iVBO Rw0K=", "image/png", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A}},
      {"data:text/plain;base64,SGk_-w", "text/plain", {0x48, 0x69, 0x3F, 0xFB}},
      {"data:text/plain;base64,SGk/+w==", "text/plain", {0x48, 0x69, 0x3F, 0xFB}},
      {"data:text/plain;base64,S\tG\nk\r\f=", "text/plain", {0x48, 0x69}},
      {"data:text/plain;BASE64,a+b%41", "text/plain;BASE64", bytes_of("a+bA")},
      {"data:,%", "", bytes_of("%")},
      {"data:,%4", "", bytes_of("%4")},
      {"data:,%e2%82%ac", "", {0xE2, 0x82, 0xAC}},
      {"data:a,b,c", "a", bytes_of("b,c")},
      {"data:,", "", {}},
      {"data:;base64,", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    auto decoded = media::decode_data_uri(c.uri);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->media_type, c.media_type);
    EXPECT_EQ(decoded->bytes, c.bytes);
  }
}

TEST(MediaDataUri, refuses_hostile_and_malformed_uris) {
  const std::pair<std::string, std::string_view> cases[] = {
      {"data:image/png;base64,abc*", media::kInvalidBase64},
      {"data:image/png;base64,ab\x80", media::kInvalidBase64},
      {std::string("data:image/png;base64,ab\0c", 26), media::kInvalidBase64},
      {"data:;base64,%41", media::kInvalidBase64},
      {"Data:image/png,x", media::kNotDataUri},
      {"DATA:,x", media::kNotDataUri},
      {"data", media::kNotDataUri},
      {"", media::kNotDataUri},
      {"http://x/data:,a", media::kNotDataUri},
      {"data:image/png", media::kMalformedDataUri},
      {"data:", media::kMalformedDataUri},
  };
  for (const auto& [uri, message] : cases) {
    SCOPED_TRACE(uri);
    auto decoded = media::decode_data_uri(uri);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), message);
  }
}

TEST(MediaDataUri, a_large_payload_decodes_without_quadratic_work) {
  std::string uri = "data:application/octet-stream;base64,";
  uri.append(4 * 1024 * 1024, 'A');
  auto decoded = media::decode_data_uri(uri);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->bytes.size(), 3u * 1024 * 1024);
}

TEST(MediaSourceKey, keys_depend_on_bytes_and_main_media_type_only) {
  const std::vector<uint8_t> empty;
  EXPECT_EQ(media::bytes_source_key("image/png", empty),
            "data:image/png;kiz-key=e3b0c44298fc1c149afbf4c8996fb924");
  const auto a = bytes_of("abc");
  EXPECT_EQ(media::bytes_source_key("image/png;charset=x", a), media::bytes_source_key("image/png", a));
  EXPECT_EQ(media::bytes_source_key("image/png", a), "data:image/png;kiz-key=ba7816bf8f01cfea414140de5dae2223");
  EXPECT_NE(media::bytes_source_key("image/jpeg", a), media::bytes_source_key("image/png", a));
  EXPECT_NE(media::bytes_source_key("image/png", bytes_of("abd")), media::bytes_source_key("image/png", a));
}

TEST(MediaSoundSource, relative_sources_become_asset_urls) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"././a.mp3", "asset:/a.mp3"},
      {"sounds/click.wav", "asset:/sounds/click.wav"},
      {"C:\\sounds\\a.wav", "C:\\sounds\\a.wav"},
      {"/x.mp3", "/x.mp3"},
      {"dir/a:b.wav", "asset:/dir/a:b.wav"},
      {"https://x/a.mp3", "https://x/a.mp3"},
      {"data:audio/wav;base64,AA", "data:audio/wav;base64,AA"},
      {"asset:/a.mp3", "asset:/a.mp3"},
      {".//a.mp3", "asset://a.mp3"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(media::normalize_sound_source(in), out);
  }
}

TEST(MediaRedirect, targets_resolve_and_are_checked) {
  const auto defaults = access::AccessGrants::defaults();
  access::Capabilities narrow;
  narrow.network_hosts = {"a.com"};
  const access::AccessGrants custom{narrow, std::nullopt};
  access::Capabilities wide;
  const access::AccessGrants limited{wide, narrow};
  struct Case {
    const access::AccessGrants* grants;
    std::string current, location;
    std::expected<std::string, std::string> expected;
  };
  const Case cases[] = {
      {defaults.get(), "https://a.com/page", "/img.png", "https://a.com/img.png"},
      {defaults.get(), "https://a.com/x/y/z", "../b.png", "https://a.com/x/b.png"},
      {defaults.get(), "https://a.com/", "//b.com/c", "https://b.com/c"},
      {defaults.get(), "https://a.com/", "ftp://x",
       std::unexpected("redirect to `ftp://x` is not an http(s) URL")},
      {&custom, "https://a.com/", "ftp://x",
       std::unexpected("redirect to `ftp://x` is not an http(s) URL")},
      {defaults.get(), "https://a.com/", "javascript:alert(1)",
       std::unexpected("redirect to `javascript:alert(1)` is not an http(s) URL")},
      {defaults.get(), "https://a.com/", "file:///etc/passwd",
       std::unexpected("redirect to `file:///etc/passwd` is not an http(s) URL")},
      {defaults.get(), "not a url", "/x", std::unexpected("redirect to `/x` is not an http(s) URL")},
      {&custom, "https://a.com/", "https://a.com/ok.png", "https://a.com/ok.png"},
      {&custom, "https://a.com/", "https://b.com/no.png",
       std::unexpected("redirect to `https://b.com/no.png` is not granted by capabilities.network")},
      {&limited, "https://a.com/", "http://evil.com/",
       std::unexpected("redirect to `http://evil.com/` is not granted by capabilities.network")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current + " -> " + c.location);
    EXPECT_EQ(media::check_redirect_target(*c.grants, c.current, c.location), c.expected);
  }
}

TEST(MediaContext, snapshots_share_handles_and_outlive_a_new_context) {
  std::thread([] {
    EXPECT_THROW((void)media::LoadOptions::snapshot(), kiz_core::base::Panic);
    media::LoadOptions options;
    options.assets = media::media_source::BaseUrl{"https://cdn/"};
    media::MediaContext::install(options);
    media::LoadOptions snap = media::LoadOptions::snapshot();
    EXPECT_EQ(snap.grants, options.grants);
    EXPECT_EQ(snap.file_roots, options.file_roots);
    media::LoadOptions other;
    other.assets = media::media_source::None{};
    media::MediaContext::install(other);
    EXPECT_EQ(std::get<media::media_source::BaseUrl>(snap.assets).url, "https://cdn/");
    EXPECT_TRUE(std::holds_alternative<media::media_source::None>(
        media::LoadOptions::snapshot().assets));
    media::MediaContext::clear();
    EXPECT_EQ(media::MediaContext::current(), nullptr);
  }).join();
}

// --- Files inside the read grant ---

class MediaReadRoots : public ::testing::Test {
 protected:
  TempFolder dir;
  void SetUp() override {
    dir.write("data/images/a.png", "PNG-A");
    dir.write("data/b.png", "PNG-B");
    dir.write("outside.png", "SECRET");
    dir.mkdir("data/images/folder");
  }
  media::ReadRoot root(std::string_view rel) const { return {dir.native(rel), dir.native(rel)}; }
  std::string read_all(media::OpenedInRoots& opened) {
    auto* file = std::get_if<kiz_core::runtime::fs::layer::File>(&opened);
    if (file == nullptr) return "<no file>";
    std::string out;
    uint8_t buf[64];
    for (;;) {
      auto n = file->read(buf);
      if (!n || *n == 0) break;
      out.append(reinterpret_cast<char*>(buf), *n);
    }
    return out;
  }
};

TEST_F(MediaReadRoots, no_roots_means_no_check) {
  auto opened = media::open_in_read_roots(media::FileRoots{}, dir.native("outside.png"));
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(std::holds_alternative<media::opened::NoCheck>(*opened));
}

TEST_F(MediaReadRoots, opens_files_below_the_deepest_root) {
  media::FileRoots roots{{root("data"), root("data/images")}, std::nullopt};
  const std::string sep(1, access::separator(access::kNativeStyle));
  const std::string path = dir.native("data/images") + sep + ".." + sep + "images" + sep + "a.png";
  auto opened = media::open_in_read_roots(roots, path);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(read_all(*opened), "PNG-A");
  const std::string normal = access::normalize_lexically(path, access::kNativeStyle);
  EXPECT_EQ(media::deepest_root(roots.roots, normal, &roots.roots[0]), &roots.roots[1]);
  // Equal depth: the later root wins.
  std::vector<media::ReadRoot> twins{root("data"), root("data")};
  EXPECT_EQ(media::deepest_root(twins, normal, &twins[0]), &twins[1]);
}

TEST_F(MediaReadRoots, root_containment_ignores_ascii_case) {
  media::ReadRoot r{"", "/Data/Images"};
  EXPECT_EQ(media::root_remainder(r, "/data/images/x/a.png"),
            std::optional<std::string>(std::string("x") + access::separator(access::kNativeStyle) + "a.png"));
  EXPECT_EQ(media::root_remainder(r, "/data/imagesX/a.png"), std::nullopt);
  // The written form is tried after the resolved one.
  media::ReadRoot written{"/link/images", "/real/images"};
  EXPECT_EQ(media::root_remainder(written, "/link/images/a.png"), std::optional<std::string>("a.png"));
}

TEST_F(MediaReadRoots, refuses_paths_that_leave_the_grant) {
  media::FileRoots roots{{root("data")}, std::nullopt};
  const std::string sep(1, access::separator(access::kNativeStyle));
  struct Case {
    std::string name, path;
    IoErrorKind kind;
    std::string message;
  };
  std::vector<Case> cases = {
      {"outside, existing", dir.native("outside.png"), IoErrorKind::PermissionDenied, "not granted"},
      {"dot-dot out", dir.native("data") + sep + ".." + sep + "outside.png",
       IoErrorKind::PermissionDenied, "not granted"},
      {"prefix of a root name", dir.native("") + sep + "dataX" + sep + "a.png",
       IoErrorKind::PermissionDenied, "not granted"},
      {"relative path", "data/b.png", IoErrorKind::PermissionDenied, "not granted"},
      {"UNC path", "\\\\server\\share\\a.png", IoErrorKind::PermissionDenied, "not granted"},
      {"a folder", dir.native("data/images/folder"), IoErrorKind::IsADirectory, "not a regular file"},
      {"the root itself", dir.native("data"), IoErrorKind::IsADirectory, "not a regular file"},
      {"missing", dir.native("data/none.png"), IoErrorKind::NotFound, ""},
  };
#ifdef _WIN32
  cases.push_back({"device name", dir.native("data") + "\\CON", IoErrorKind::PermissionDenied, ""});
  cases.push_back({"stream", dir.native("data") + "\\b.png:hidden", IoErrorKind::PermissionDenied, ""});
#else
  std::filesystem::create_symlink(dir.path() / "outside.png", dir.path() / "data" / "link.png");
  cases.push_back({"link leading out", dir.native("data/link.png"), IoErrorKind::PermissionDenied,
                   "a path led outside of the filesystem"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = media::open_in_read_roots(roots, c.path);
    ASSERT_FALSE(opened.has_value());
    if (c.kind != IoErrorKind::PermissionDenied || !c.message.empty()) {
      EXPECT_EQ(opened.error().kind, c.kind) << opened.error().message;
    }
    if (!c.message.empty()) {
      EXPECT_EQ(opened.error().message, c.message);
    }
  }
}

TEST_F(MediaReadRoots, a_narrowing_grant_must_also_hold) {
  const std::string b = dir.native("data/b.png");
  const std::string a = dir.native("data/images/a.png");
  // Narrowed to data/images: a.png opens, b.png does not.
  media::FileRoots narrowed{{root("data")}, std::vector{root("data/images")}};
  EXPECT_TRUE(media::open_in_read_roots(narrowed, a).has_value());
  auto refused = media::open_in_read_roots(narrowed, b);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "not granted");
  // A narrowing root outside every granted root leaves nothing.
  media::FileRoots disjoint{{root("data/images")}, std::vector{root("elsewhere")}};
  auto none = media::open_in_read_roots(disjoint, a);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message, "not granted");
}

#ifndef _WIN32
TEST_F(MediaReadRoots, a_root_that_is_a_link_is_refused) {
  std::filesystem::create_directory_symlink(dir.path() / "data", dir.path() / "alias");
  media::FileRoots roots{{media::ReadRoot{dir.native("alias"), dir.native("alias")}}, std::nullopt};
  auto opened = media::open_in_read_roots(roots, dir.native("alias/b.png"));
  ASSERT_FALSE(opened.has_value());
}
#endif

}  // namespace
