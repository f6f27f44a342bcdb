#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <kiz_core/base/log.hpp>
#include <kiz_core/image/cache.hpp>
#include <kiz_core/image/digest.hpp>
#include <kiz_core/image/http_date.hpp>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace kiz_core::image {

namespace {

namespace stdfs = std::filesystem;
using base::Level;

constexpr std::string_view kTarget = "kiz_core::image::cache";
constexpr uint64_t kTouchAfter = 600;
constexpr auto kTempAge = std::chrono::seconds(3600);

std::atomic<uint64_t> g_store_counter{0};

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

// parse_u64: decimal digits with an optional leading '+', nothing else.
std::optional<uint64_t> parse_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(v, uint64_t{10}, &v) ||
        __builtin_add_overflow(v, static_cast<uint64_t>(c - '0'), &v)) {
      return std::nullopt;
    }
  }
  return v;
}

std::string_view trim(std::string_view s) {
  const std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// An HTTP date that parses and does not lie before 1970.
std::optional<int64_t> date_since_epoch(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::optional<int64_t> t = parse_http_date(*text);
  if (!t || *t < 0) return std::nullopt;
  return t;
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint64_t get_le(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::span<const uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// read_exact: exactly `n` bytes, or false.
bool read_exact(std::ifstream& in, void* out, std::size_t n) {
  in.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
  return in && static_cast<std::size_t>(in.gcount()) == n;
}

// MetaRead: the result of reading the head of an entry file.
enum class MetaRead : uint8_t { Ok, Corrupt };

// read_meta: the magic, M (at most 65,536) and the metadata bytes.
MetaRead read_meta(std::ifstream& in, std::string& meta) {
  char magic[8];
  uint8_t m_bytes[4];
  if (!read_exact(in, magic, 8) || std::string_view(magic, 8) != kEntryMagic) {
    return MetaRead::Corrupt;
  }
  if (!read_exact(in, m_bytes, 4)) return MetaRead::Corrupt;
  const auto m = static_cast<uint32_t>(get_le(m_bytes, 4));
  if (m > kMaxMetaBytes) return MetaRead::Corrupt;
  meta.resize(m);
  if (m > 0 && !read_exact(in, meta.data(), m)) return MetaRead::Corrupt;
  return MetaRead::Ok;
}

void drop_corrupt(const stdfs::path& path) {
  KIZ_LOG(Level::Debug, kTarget, "image cache: dropping corrupt entry {}", path_text(path));
  std::error_code ec;
  stdfs::remove(path, ec);
}

void write_meta_line(std::string& out, std::string_view key, std::string_view value) {
  if (value.find_first_of("\t\n") != std::string_view::npos) return;
  out += key;
  out += '\t';
  out += value;
  out += '\n';
}

std::chrono::system_clock::time_point to_system(stdfs::file_time_type t) {
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(t));
}

uint32_t process_id() {
#ifdef _WIN32
  return static_cast<uint32_t>(_getpid());
#else
  return static_cast<uint32_t>(getpid());
#endif
}

}  // namespace

stdfs::path utf8_path(std::string_view text) {
  return stdfs::path(std::u8string(text.begin(), text.end()));
}

std::string path_text(const stdfs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

uint64_t unix_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const int64_t s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return s < 0 ? 0 : static_cast<uint64_t>(s);
}

// --- Metadata ---

std::optional<CacheEntryMeta> CacheEntryMeta::parse(std::string_view text) {
  // 1. UTF-8.
  if (!valid_utf8(text)) return std::nullopt;
  CacheEntryMeta out;
  bool has_url = false, has_fresh = false, has_strict = false;
  std::vector<std::pair<std::string_view, std::string_view>> header_lines;
  // 2. Lines at line feeds, one trailing carriage return dropped.
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    // 3. Key and value at the first TAB.
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, tab);
    const std::string_view value = line.substr(tab + 1);
    // 4. Keys.
    if (key == "url") {
      out.url = std::string(value);
      has_url = true;
    } else if (key == "fresh") {
      std::optional<uint64_t> v = parse_u64(value);
      if (!v) return std::nullopt;
      out.fresh_until = *v;
      has_fresh = true;
    } else if (key == "strict") {
      out.strict = value == "1";
      has_strict = true;
    } else {
      header_lines.emplace_back(key, value);
    }
  }
  // 5.
  if (!has_url || !has_fresh || !has_strict) return std::nullopt;
  // 6. Headers; a repeated slot is appended after ", ".
  for (const auto& [key, value] : header_lines) {
    std::optional<CachedHeaders::Slot> slot = CachedHeaders::slot(key);
    if (!slot) continue;
    std::optional<std::string>& v = out.headers.get(*slot);
    if (v) {
      *v += ", ";
      *v += value;
    } else {
      v = std::string(value);
    }
  }
  return out;
}

std::string write_meta(std::string_view url, const CachedHeaders& headers, uint64_t fresh_until,
                       bool strict) {
  std::string out;
  write_meta_line(out, "url", url);
  write_meta_line(out, "fresh", fmt::format("{}", fresh_until));
  write_meta_line(out, "strict", strict ? "1" : "0");
  // Date and age are never stored.
  for (CachedHeaders::Slot s : {CachedHeaders::CacheControl, CachedHeaders::Expires,
                                CachedHeaders::Etag, CachedHeaders::LastModified,
                                CachedHeaders::Vary, CachedHeaders::Pragma}) {
    if (const std::optional<std::string>& v = headers.get(s)) {
      write_meta_line(out, CachedHeaders::kNames[s], *v);
    }
  }
  return out;
}

// --- Freshness (RFC 9111 §4.2) ---

Freshness compute_freshness(const CachedHeaders& headers, uint64_t now) {
  // 1. Directives.
  std::optional<uint64_t> max_age;
  bool must_revalidate = false, no_store = false, no_cache = false;
  if (const std::optional<std::string>& cc = headers.get(CachedHeaders::CacheControl)) {
    std::string_view rest = *cc;
    for (;;) {
      const std::size_t comma = rest.find(',');
      const std::string_view piece = rest.substr(0, comma);
      const std::size_t eq = piece.find('=');
      const std::string name = lower(trim(piece.substr(0, eq)));
      std::optional<std::string_view> value;
      if (eq != std::string_view::npos) {
        std::string_view v = trim(piece.substr(eq + 1));
        while (v.starts_with('"')) v.remove_prefix(1);
        while (v.ends_with('"')) v.remove_suffix(1);
        value = v;
      }
      if (!name.empty()) {
        if (name == "max-age") {
          max_age = value ? parse_u64(*value) : std::nullopt;
        } else if (name == "must-revalidate") {
          must_revalidate = true;
        } else if (name == "no-store") {
          no_store = true;
        } else if (name == "no-cache" && !value) {
          no_cache = true;
        }
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  } else if (const std::optional<std::string>& pragma = headers.get(CachedHeaders::Pragma)) {
    if (lower(*pragma).find("no-cache") != std::string::npos) no_cache = true;
  }
  Freshness out;
  // 2.-3.
  out.strict = must_revalidate || no_cache;
  if (const std::optional<std::string>& vary = headers.get(CachedHeaders::Vary)) {
    std::string_view rest = *vary;
    for (;;) {
      const std::size_t comma = rest.find(',');
      if (trim(rest.substr(0, comma)) == "*") out.storable = false;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  if (no_store) out.storable = false;
  // 4. Date and age.
  const auto now_s = static_cast<int64_t>(std::min<uint64_t>(now, INT64_MAX));
  int64_t base = now_s;
  uint64_t apparent_age = 0;
  if (std::optional<int64_t> date = date_since_epoch(headers.get(CachedHeaders::Date))) {
    base = *date;
    apparent_age = now_s > base ? static_cast<uint64_t>(now_s - base) : 0;
  }
  uint64_t current_age = apparent_age;
  if (const std::optional<std::string>& age = headers.get(CachedHeaders::Age)) {
    if (std::optional<uint64_t> a = parse_u64(*age)) current_age = std::max(apparent_age, *a);
  }
  // 5. Lifetime.
  uint64_t lifetime = 0;
  if (no_cache) {
    lifetime = 0;
  } else if (max_age) {
    lifetime = *max_age;
  } else if (headers.get(CachedHeaders::Expires)) {
    if (std::optional<int64_t> expires = date_since_epoch(headers.get(CachedHeaders::Expires))) {
      lifetime = *expires > base ? static_cast<uint64_t>(*expires - base) : 0;
    }
  } else if (headers.get(CachedHeaders::LastModified)) {
    std::optional<int64_t> modified = date_since_epoch(headers.get(CachedHeaders::LastModified));
    if (modified && *modified <= base) {
      lifetime = std::min<uint64_t>(static_cast<uint64_t>(base - *modified) / 10, 604800);
    }
  }
  // 6. Saturating.
  const uint64_t remaining = lifetime > current_age ? lifetime - current_age : 0;
  if (__builtin_add_overflow(now, remaining, &out.fresh_until)) out.fresh_until = UINT64_MAX;
  return out;
}

HeaderList conditional_headers(const std::optional<std::string>& etag,
                               const std::optional<std::string>& last_modified) {
  HeaderList out;
  if (etag) out.emplace_back("If-None-Match", *etag);
  if (last_modified) out.emplace_back("If-Modified-Since", *last_modified);
  return out;
}

// --- The cache ---

ImageCache::ImageCache(stdfs::path dir, uint64_t limit) : dir_(std::move(dir)), limit_(limit) {}

std::optional<uint64_t> ImageCache::known_total() const {
  std::lock_guard guard(lock_);
  return known_total_;
}

stdfs::path ImageCache::entry_path(std::string_view url) const {
  return dir_ / hex_prefix16(as_bytes(url));
}

std::expected<SharedBytes, std::string> ImageCache::fetch(const std::string& url,
                                                          const CacheRequest& request) {
  // 1.-2.
  CacheLookup found = lookup(url);
  HeaderList extra;
  if (auto* fresh = std::get_if<cache_lookup::Fresh>(&found)) return std::move(fresh->body);
  if (auto* stale = std::get_if<cache_lookup::Stale>(&found)) {
    extra = conditional_headers(stale->etag, stale->last_modified);
  }
  // 3.-4.
  FetchResult result = fetch_with_hook(url, extra, request.options, request.cancel, request.progress);
  return handle_response(url, std::move(result));
}

CacheLookup ImageCache::lookup(const std::string& url) {
  // 1.
  const uint64_t now = unix_now();
  const stdfs::path path = entry_path(url);
  std::ifstream in(path, std::ios::binary);
  if (!in) return cache_lookup::Miss{};
  // 2.-3.
  std::string meta_text;
  std::optional<CacheEntryMeta> meta;
  if (read_meta(in, meta_text) == MetaRead::Ok) meta = CacheEntryMeta::parse(meta_text);
  in.close();
  if (!meta) {
    drop_corrupt(path);
    return cache_lookup::Miss{};
  }
  // 4. Another URL with the same file name.
  if (meta->url != url) return cache_lookup::Miss{};
  // 5. Fresh: the whole entry.
  if (now < meta->fresh_until) {
    std::optional<std::pair<CacheEntryMeta, SharedBytes>> entry = read_entry(path, url);
    if (!entry) return cache_lookup::Miss{};
    touch(path);
    return cache_lookup::Fresh{std::move(entry->second)};
  }
  // 6. Stale: the validators only.
  return cache_lookup::Stale{meta->headers.get(CachedHeaders::Etag),
                             meta->headers.get(CachedHeaders::LastModified)};
}

std::optional<std::pair<CacheEntryMeta, SharedBytes>> ImageCache::read_entry(
    const stdfs::path& path, const std::string& url) {
  // 1.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  auto corrupt = [&]() -> std::optional<std::pair<CacheEntryMeta, SharedBytes>> {
    in.close();
    drop_corrupt(path);
    return std::nullopt;
  };
  // 2.
  std::string meta_text;
  if (read_meta(in, meta_text) != MetaRead::Ok) return corrupt();
  // 3.
  uint8_t tail[12];
  if (!read_exact(in, tail, 12)) return corrupt();
  const uint64_t body_len = get_le(tail, 8);
  const auto stored_crc = static_cast<uint32_t>(get_le(tail + 8, 4));
  // 4. The exact length, without overflow.
  std::error_code ec;
  const uint64_t file_len = stdfs::file_size(path, ec);
  uint64_t expected_len;
  if (ec || __builtin_add_overflow(uint64_t{24} + meta_text.size(), body_len, &expected_len) ||
      expected_len != file_len) {
    return corrupt();
  }
  // 5. Exactly B bytes remain.
  std::vector<uint8_t> body(static_cast<std::size_t>(body_len));
  if (body_len > 0 && !read_exact(in, body.data(), body.size())) return corrupt();
  if (in.peek() != std::ifstream::traits_type::eof()) return corrupt();
  // 6. CRC and metadata.
  const uint32_t crc = crc32(crc32(0, as_bytes(meta_text)), body);
  std::optional<CacheEntryMeta> meta = CacheEntryMeta::parse(meta_text);
  if (crc != stored_crc || !meta) return corrupt();
  // 7.
  if (meta->url != url) return std::nullopt;
  return std::pair{std::move(*meta), share_bytes(std::move(body))};
}

std::expected<SharedBytes, std::string> ImageCache::handle_response(const std::string& url,
                                                                    FetchResult result) {
  // 1. A failed fetch: a stored copy when one may be served.
  if (!result) {
    if (std::optional<SharedBytes> copy = stale_copy(url)) return std::move(*copy);
    return std::unexpected(std::move(result.error()));
  }
  const uint16_t status = result->status;
  // 2. 200 and 203 are stored when they may be.
  if (status == 200 || status == 203) {
    const Freshness f = compute_freshness(result->headers, unix_now());
    SharedBytes body = share_bytes(std::move(result->body));
    if (f.storable && body->size() <= limit_ / 8) {
      store(url, result->headers, f.fresh_until, f.strict, *body);
    } else {
      remove(url);
    }
    return body;
  }
  // 3.
  if (status >= 200 && status <= 299) return share_bytes(std::move(result->body));
  // 4. Revalidated.
  if (status == 304) {
    const stdfs::path path = entry_path(url);
    std::optional<std::pair<CacheEntryMeta, SharedBytes>> entry = read_entry(path, url);
    if (!entry) return std::unexpected(std::string("HTTP 304 without a cached copy"));
    CachedHeaders merged = entry->first.headers;
    for (std::size_t i = 0; i < CachedHeaders::kCount; ++i) {
      if (result->headers.values[i]) merged.values[i] = result->headers.values[i];
    }
    const Freshness f = compute_freshness(merged, unix_now());
    if (f.storable) {
      store(url, merged, f.fresh_until, f.strict, *entry->second);
    } else {
      remove(url);
    }
    touch(path);
    return std::move(entry->second);
  }
  // 5.
  if (status >= 300 && status <= 399) {
    return std::unexpected(fmt::format("redirect refused (HTTP {})", status));
  }
  // 6.
  if (status >= 500 && status <= 599) {
    if (std::optional<SharedBytes> copy = stale_copy(url)) return std::move(*copy);
    return std::unexpected(fmt::format("HTTP {}", status));
  }
  // 7.
  remove(url);
  return std::unexpected(fmt::format("HTTP {}", status));
}

std::optional<SharedBytes> ImageCache::stale_copy(const std::string& url) {
  std::optional<std::pair<CacheEntryMeta, SharedBytes>> entry = read_entry(entry_path(url), url);
  if (!entry || entry->first.strict) return std::nullopt;
  KIZ_LOG(Level::Debug, kTarget, "image cache: serving {} stale", url);
  return std::move(entry->second);
}

void ImageCache::remove(const std::string& url) {
  std::error_code ec;
  stdfs::remove(entry_path(url), ec);
}

void ImageCache::store(const std::string& url, const CachedHeaders& headers, uint64_t fresh_until,
                       bool strict, std::span<const uint8_t> body) {
  // 1. The file bytes.
  const std::string meta = write_meta(url, headers, fresh_until, strict);
  std::vector<uint8_t> bytes;
  bytes.reserve(24 + meta.size() + body.size());
  bytes.insert(bytes.end(), kEntryMagic.begin(), kEntryMagic.end());
  put_u32(bytes, static_cast<uint32_t>(meta.size()));
  bytes.insert(bytes.end(), meta.begin(), meta.end());
  put_u64(bytes, body.size());
  put_u32(bytes, crc32(crc32(0, as_bytes(meta)), body));
  bytes.insert(bytes.end(), body.begin(), body.end());
  auto failed = [&](std::string_view error) {
    KIZ_LOG(Level::Debug, kTarget, "image cache: cannot store {}: {}", url, error);
  };
  // 2.
  std::error_code ec;
  stdfs::create_directories(dir_, ec);
  if (ec) return failed(ec.message());
  // 3.-5. A uniquely named temporary file, renamed over the entry.
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() % 1000000000;
  const stdfs::path temp =
      dir_ / fmt::format(".tmp-{}-{}-{}", process_id(),
                         g_store_counter.fetch_add(1, std::memory_order_relaxed), nanos < 0 ? 0 : nanos);
  const stdfs::path target = entry_path(url);
  std::string error;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "cannot create the temporary file";
    } else {
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
      out.close();
      if (!out) error = "cannot write the temporary file";
    }
  }
  if (error.empty()) {
    stdfs::rename(temp, target, ec);
    if (ec) error = ec.message();
  }
  if (!error.empty()) {
    stdfs::remove(temp, ec);
    return failed(error);
  }
  // 7. Count, and sweep above the limit or when nothing was counted yet.
  {
    std::lock_guard guard(lock_);
    if (known_total_) {
      *known_total_ += bytes.size();
      if (*known_total_ <= limit_) return;
    }
  }
  sweep();
}

void ImageCache::sweep() {
  struct Record {
    stdfs::file_time_type written;
    uint64_t size;
    stdfs::path path;
  };
  // 1. List the folder.
  std::error_code ec;
  stdfs::directory_iterator it(dir_, ec);
  if (ec) return;
  const auto now = stdfs::file_time_type::clock::now();
  std::vector<Record> records;
  uint64_t total = 0;
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const stdfs::directory_entry& entry = *it;
    // 2.
    const stdfs::file_status status = entry.symlink_status(ec);
    if (ec || status.type() == stdfs::file_type::directory ||
        status.type() == stdfs::file_type::symlink) {
      ec.clear();
      continue;
    }
    const stdfs::file_time_type written = entry.last_write_time(ec);
    if (ec) {
      ec.clear();
      continue;
    }
    // 3. Temporary files: deleted past an hour, never counted.
    if (path_text(entry.path().filename()).starts_with('.')) {
      if (written < now && now - written > kTempAge) stdfs::remove(entry.path(), ec);
      ec.clear();
      continue;
    }
    // 4.
    const uint64_t size = entry.file_size(ec);
    if (ec) {
      ec.clear();
      continue;
    }
    records.push_back({written, size, entry.path()});
    total += size;
  }
  // 5. Evict the oldest down to three quarters of the limit.
  if (total > limit_) {
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.written < b.written; });
    const uint64_t target = (limit_ / 4) * 3;
    for (const Record& r : records) {
      if (total <= target) break;
      stdfs::remove(r.path, ec);
      total -= r.size;
    }
  }
  // 6.
  std::lock_guard guard(lock_);
  known_total_ = total;
}

void ImageCache::touch(const stdfs::path& path) {
  std::error_code ec;
  const stdfs::file_time_type written = stdfs::last_write_time(path, ec);
  if (ec) return;
  const auto written_sys = to_system(written);
  const auto now = std::chrono::system_clock::now();
  if (written_sys > now) return;
  if (now - written_sys < std::chrono::seconds(kTouchAfter)) return;
  stdfs::last_write_time(path, stdfs::file_time_type::clock::now(), ec);
}

}  // namespace kiz_core::image
