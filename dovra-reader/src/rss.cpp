#include <dovra_reader/rss.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <exception>
#include <iterator>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dovra_reader::rss {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// ---- Bytes and characters ----

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

constexpr bool is_ascii_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

constexpr bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

// Classes of bytes for the scanning loops. A byte without a class is copied
// as it stands wherever it occurs.
enum : uint8_t {
  kMayStartWhitespace = 1,  // ASCII blanks and controls, and the lead bytes of multi-byte White_Space
  kMarkup = 2,              // "<" and "&"
};

constexpr std::array<uint8_t, 256> make_byte_classes() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c <= 0x20; ++c) classes[c] = kMayStartWhitespace;
  for (const int c : {0xC2, 0xE1, 0xE2, 0xE3}) classes[c] = kMayStartWhitespace;
  classes['<'] = kMarkup;
  classes['&'] = kMarkup;
  return classes;
}

constexpr std::array<uint8_t, 256> kByteClasses = make_byte_classes();

#if defined(__SSE2__)
// Whether each unsigned byte of `v` is at most `max`.
inline __m128i at_most(__m128i v, uint8_t max) {
  return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(static_cast<char>(max))), v);
}

inline __m128i equal(__m128i v, uint8_t c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c))); }

// A mask of the positions among the 16 bytes at p that have a class in
// `mask`, the bytes at p[16] and p[17] being readable. Lead bytes count only
// where a multi-byte White_Space character starts, so that text in scripts
// whose punctuation shares those lead bytes (CJK) runs on.
inline unsigned classify16(const unsigned char* p, uint8_t mask) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i hit = at_most(v, 0x20);
  if (mask & kMarkup) hit = _mm_or_si128(hit, _mm_or_si128(equal(v, '<'), equal(v, '&')));
  const __m128i lead = _mm_or_si128(equal(v, 0xC2), at_most(_mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(0xE1))), 2));
  if (_mm_movemask_epi8(lead) != 0) {
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    // U+0085, U+00A0; U+1680; U+2000..U+200A, U+2028, U+2029, U+202F; U+205F; U+3000.
    const __m128i c2 = _mm_and_si128(equal(v, 0xC2), _mm_or_si128(equal(v1, 0x85), equal(v1, 0xA0)));
    const __m128i e1 = _mm_and_si128(equal(v, 0xE1), _mm_and_si128(equal(v1, 0x9A), equal(v2, 0x80)));
    const __m128i e2_80_tail = _mm_or_si128(at_most(_mm_sub_epi8(v2, _mm_set1_epi8(static_cast<char>(0x80))), 0x0A),
                                            _mm_or_si128(at_most(_mm_sub_epi8(v2, _mm_set1_epi8(static_cast<char>(0xA8))), 1),
                                                         equal(v2, 0xAF)));
    const __m128i e2 = _mm_and_si128(
        equal(v, 0xE2), _mm_or_si128(_mm_and_si128(equal(v1, 0x80), e2_80_tail), _mm_and_si128(equal(v1, 0x81), equal(v2, 0x9F))));
    const __m128i e3 = _mm_and_si128(equal(v, 0xE3), _mm_and_si128(equal(v1, 0x80), equal(v2, 0x80)));
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_or_si128(c2, e1), _mm_or_si128(e2, e3)));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// Tag-name characters: ASCII letters and digits, "-", "_", ":" and ".". A
// line-break marker followed by one of these is the start of a longer name
// ("</pre>", "</link>", "</track>"), not the marker.
constexpr std::array<bool, 256> kTagNameChars = [] {
  std::array<bool, 256> chars{};
  for (int c = 0; c < 256; ++c) {
    chars[c] = is_ascii_letter(static_cast<unsigned char>(c)) || is_ascii_digit(static_cast<unsigned char>(c)) ||
               c == '-' || c == '_' || c == ':' || c == '.';
  }
  return chars;
}();

inline bool is_tag_name_char(unsigned char c) { return kTagNameChars[c]; }

// The first position at or after `i` whose byte has a class in `mask`; for
// lead bytes, one where a whitespace character may start.
inline std::size_t skip_plain(std::string_view s, std::size_t i, uint8_t mask) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
#if defined(__SSE2__)
  while (i + 18 <= n) {
    const unsigned hits = classify16(p + i, mask);
    if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(hits));
    i += 16;
  }
#endif
  while (i < n && !(kByteClasses[p[i]] & mask)) ++i;
  return i;
}

// Length in bytes of the White_Space character (Unicode PropList.txt) that
// starts at s[i], or 0. Exact byte sequences are matched, so invalid UTF-8 is
// read safely, and no match starts inside a well-formed character.
std::size_t whitespace_at(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return (c == ' ' || (c >= 0x09 && c <= 0x0D)) ? 1 : 0;
  const std::size_t left = s.size() - i;
  if (c == 0xC2) {
    if (left < 2) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;  // U+0085, U+00A0
  }
  if (c < 0xE1 || c > 0xE3 || left < 3) return 0;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  const auto b2 = static_cast<unsigned char>(s[i + 2]);
  switch (c) {
    case 0xE1:  // U+1680
      return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;
    case 0xE2:  // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F
      if (b1 == 0x80) return ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) ? 3 : 0;
      return (b1 == 0x81 && b2 == 0x9F) ? 3 : 0;
    default:  // U+3000
      return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;
  }
}

// Length of the White_Space character that ends just before s[end], or 0.
std::size_t whitespace_before(std::string_view s, std::size_t end) {
  // Every multi-byte character ends with a continuation byte.
  if (end != 0 && static_cast<unsigned char>(s[end - 1]) < 0x80) return whitespace_at(s, end - 1);
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    if (whitespace_at(s, end - len) == len) return len;
  }
  return 0;
}

// The bytes that a White_Space character can end with: the bytes up to 0x20
// (controls included) and the last bytes of the multi-byte ones.
constexpr std::array<bool, 256> kMayEndWhitespace = [] {
  std::array<bool, 256> ends{};
  for (int c = 0; c <= 0x20; ++c) ends[c] = true;
  for (int c = 0x80; c <= 0x8A; ++c) ends[c] = true;
  for (const int c : {0x85, 0x9F, 0xA0, 0xA8, 0xA9, 0xAF}) ends[c] = true;
  return ends;
}();

[[gnu::noinline]] std::string_view trim_ends(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const std::size_t n = whitespace_at(s, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const std::size_t n = whitespace_before(s, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(begin, end - begin);
}

// `s` without the White_Space at its ends. Most texts neither start nor end
// with a byte of one, which two table lookups tell.
inline std::string_view trim(std::string_view s) {
  if (s.empty()) return s;
  if ((kByteClasses[static_cast<unsigned char>(s.front())] & kMayStartWhitespace) == 0 &&
      !kMayEndWhitespace[static_cast<unsigned char>(s.back())]) {
    return s;
  }
  return trim_ends(s);
}

// trim_to_front: trims the text [begin, end) and moves it to `begin`;
// answers its length.
std::size_t trim_to_front(char* begin, const char* end) {
  const std::string_view trimmed = trim(std::string_view(begin, static_cast<std::size_t>(end - begin)));
  if (trimmed.data() != begin) std::memmove(begin, trimmed.data(), trimmed.size());
  return trimmed.size();
}

// Byte length of the first `count` characters of `s`. A character is a byte
// and the continuation bytes after it (at most three), so any bytes are cut
// without reading past the end.
//
// Where 64 bytes are left, they are counted at once: from a character's
// start, every byte that is no continuation byte starts one, as long as no
// run of four continuation bytes follows a start in the window.
std::size_t prefix_chars(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  std::size_t n = 0;
#if defined(__SSE2__)
  const __m128i top_bits = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i continuation = _mm_set1_epi8(static_cast<char>(0x80));
  while (n < count && s.size() - i >= 64) {
    uint64_t cont = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i + 16 * k));
      const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, top_bits), continuation)));
      cont |= uint64_t{bits} << (16 * k);
    }
    cont &= ~uint64_t{1};  // s[i] starts a character whatever it is
    if ((cont & (cont << 1) & (cont << 2) & (cont << 3)) != 0) break;
    uint64_t starts = ~cont;
    const auto in_window = static_cast<std::size_t>(__builtin_popcountll(starts));
    if (n + in_window > count) {
      for (std::size_t skip = count - n; skip > 0; --skip) starts &= starts - 1;
      return i + static_cast<std::size_t>(__builtin_ctzll(starts));
    }
    // The last start may begin a character that runs into the next window:
    // the next window begins there.
    const auto last = static_cast<std::size_t>(63 - __builtin_clzll(starts));
    n += in_window - 1;
    i += last;
  }
#endif
  for (; n < count && i < s.size(); ++n) {
    ++i;
    for (int k = 0; k < 3 && i < s.size() && is_continuation(static_cast<unsigned char>(s[i])); ++k) ++i;
  }
  return i;
}

// ---- Searches ----

// The first `c` at or after `from`. Markup puts most bytes sought close to
// where the search starts: the first 64 bytes are probed inline, the rest is
// left to memchr.
[[gnu::always_inline]] inline std::size_t find_byte(std::string_view s, char c, std::size_t from) {
  if (from >= s.size()) return npos;
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi8(c);
  for (int block = 0; block < 4 && from + 16 <= s.size(); ++block, from += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + from));
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(v, needle));
    if (hits != 0) return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
#endif
  const void* hit = std::memchr(s.data() + from, c, s.size() - from);
  return hit == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
}

// The first "<" or ">" at or after `from`.
inline std::size_t find_angle(std::string_view s, std::size_t from) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
#if defined(__SSE2__)
  for (; from + 16 <= s.size(); from += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
    const int hits = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('>'))));
    if (hits != 0) return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
#endif
  for (; from < s.size(); ++from) {
    if (p[from] == '<' || p[from] == '>') return from;
  }
  return npos;
}

// Whether html_to_text gives `s` back as it is, told short of the exact
// rule where that is cheaper: `s` holds no "<", "&", byte up to 0x20 but a
// single space between other bytes, nor any lead byte that a multi-byte
// White_Space character starts with, and does not start or end with a space.
// A text that fails only costs a conversion, which gives it back unchanged.
bool is_plain_text(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  if (n == 0) return true;
  if (p[0] == ' ' || p[n - 1] == ' ') return false;
#if defined(__SSE2__)
  if (n >= 16) {
    // 16 bytes at a time, the last block moved back to end with the text.
    for (std::size_t at = 0;; at += 16) {
      at = std::min(at, n - 16);
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      const __m128i before =
          at == 0 ? _mm_slli_si128(v, 1) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at - 1));
      const __m128i single_space = _mm_andnot_si128(at_most(before, 0x20), equal(v, ' '));
      const __m128i low = _mm_andnot_si128(single_space, at_most(v, 0x20));
      const __m128i leads = _mm_or_si128(equal(v, 0xC2), at_most(_mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(0xE1))), 2));
      const __m128i hit = _mm_or_si128(_mm_or_si128(equal(v, '<'), equal(v, '&')), _mm_or_si128(low, leads));
      if (_mm_movemask_epi8(hit) != 0) return false;
      if (at == n - 16) return true;
    }
  }
#endif
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    if (kByteClasses[c] != 0 && (c != ' ' || p[i - 1] <= 0x20)) return false;
  }
  return true;
}

// Successive positions of one byte value in a text, for a scan that asks with
// ever larger starting positions: each window of 64 bytes is compared once,
// and long stretches without the byte are left to memchr.
class ByteFinder {
 public:
  ByteFinder(std::string_view s, char c) : s_(s), c_(c) {}

  // The first position of the byte at or after `from`, or npos.
  std::size_t next(std::size_t from) {
#if defined(__SSE2__)
    const std::size_t n = s_.size();
    uint64_t m;
    if (loaded_ && from >= block_ && from - block_ < 64) {
      m = mask_ & (~uint64_t{0} << (from - block_));
    } else {
      if (from + 64 > n) return find_byte(s_, c_, from);
      load(from);
      m = mask_;
    }
    for (int empty = 0; m == 0; ++empty) {
      const std::size_t after = block_ + 64;
      if (empty == 4 || after + 64 > n) {
        loaded_ = false;
        const std::size_t hit = find_byte(s_, c_, after);
        if (hit != npos && hit + 64 <= n) load(hit);
        return hit;
      }
      load(after);
      m = mask_;
    }
    return block_ + static_cast<std::size_t>(__builtin_ctzll(m));
#else
    return find_byte(s_, c_, from);
#endif
  }

 private:
#if defined(__SSE2__)
  void load(std::size_t at) {
    const __m128i needle = _mm_set1_epi8(c_);
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_.data() + at + 16 * k));
      mask |= uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, needle)))} << (16 * k);
    }
    mask_ = mask;
    block_ = at;
    loaded_ = true;
  }
  std::size_t block_ = 0;
  uint64_t mask_ = 0;
  bool loaded_ = false;
#endif
  std::string_view s_;
  char c_;
};

// Position of the first "<" at or after `from` that is followed by `rest`.
std::size_t find_lt(std::string_view s, std::string_view rest, std::size_t from) {
  while (true) {
    const std::size_t lt = find_byte(s, '<', from);
    if (lt == npos || s.substr(lt + 1, rest.size()) == rest) return lt;
    from = lt + 1;
  }
}

// Whether the ASCII lower case of `s` at `at` begins with `lower`.
bool starts_with_ascii_nocase(std::string_view s, std::size_t at, std::string_view lower) {
  if (s.size() - at < lower.size()) return false;
  for (std::size_t k = 0; k < lower.size(); ++k) {
    if (ascii_lower(s[at + k]) != lower[k]) return false;
  }
  return true;
}

// As find_lt, with ASCII letters of `s` compared in lower case.
std::size_t find_lt_ascii_nocase(std::string_view s, std::string_view lower_rest, std::size_t from) {
  while (true) {
    const std::size_t lt = find_byte(s, '<', from);
    if (lt == npos || starts_with_ascii_nocase(s, lt + 1, lower_rest)) return lt;
    from = lt + 1;
  }
}

// The start tag of `name`: "<" + name followed by White_Space or ">".
std::size_t find_start_tag(std::string_view text, std::string_view name, std::size_t from) {
  while (true) {
    const std::size_t lt = find_lt(text, name, from);
    if (lt == npos) return npos;
    const std::size_t after = lt + 1 + name.size();
    if (after >= text.size()) return npos;
    if (text[after] == '>' || whitespace_at(text, after) != 0) return lt;
    from = after;
  }
}

// ---- Character references ----

// Encodes `c` (a Unicode scalar value) into `buf`; returns the length.
std::size_t encode_utf8(char32_t c, char* buf) {
  if (c < 0x80) {
    buf[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (c >> 6));
    buf[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (c >> 12));
    buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  buf[0] = static_cast<char>(0xF0 | (c >> 18));
  buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  buf[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// Digits of a numeric reference: one optional "+", then at least one digit of
// `base`, nothing else; the value must fit 32 bits.
std::optional<uint32_t> parse_reference_number(std::string_view digits, uint32_t base) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char ch : digits) {
    uint32_t d;
    if (is_ascii_digit(static_cast<unsigned char>(ch))) {
      d = static_cast<uint32_t>(ch - '0');
    } else if (base == 16 && (ch | 0x20) >= 'a' && (ch | 0x20) <= 'f') {
      d = static_cast<uint32_t>((ch | 0x20) - 'a' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + d;
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// The expansion of the reference named `name` (between "&" and ";"), which
// may be empty; nothing when the name is not a known reference. `buf` holds
// the expansion of a numeric reference.
std::optional<std::string_view> reference_text(std::string_view name, std::array<char, 4>& buf) {
  if (name.empty()) return std::nullopt;
  if (name.front() == '#') {
    std::string_view digits = name.substr(1);
    uint32_t base = 10;
    if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
      digits.remove_prefix(1);
      base = 16;
    }
    const std::optional<uint32_t> code = parse_reference_number(digits, base);
    if (!code) return std::nullopt;
    // Not a Unicode scalar value: the reference is removed.
    if ((*code >= 0xD800 && *code <= 0xDFFF) || *code > 0x10FFFF) return std::string_view();
    return std::string_view(buf.data(), encode_utf8(*code, buf.data()));
  }
  struct Named {
    std::string_view name;
    std::string_view text;
  };
  static constexpr std::array<Named, 9> kNamed{{
      {"lt", "<"},
      {"gt", ">"},
      {"amp", "&"},
      {"quot", "\""},
      {"apos", "'"},
      {"nbsp", " "},  // a plain space, not U+00A0
      {"mdash", "\u2014"},
      {"ndash", "\u2013"},
      {"hellip", "\u2026"},
  }};
  for (const Named& entry : kNamed) {
    if (entry.name.size() == name.size() && entry.name[0] == name[0] && entry.name == name) return entry.text;
  }
  return std::nullopt;
}

// A reference name is at most this many bytes; a longer run without ";" is text.
constexpr std::size_t kMaxReferenceName = 12;

// One reference, or what stands in its place, read at the "&" at s[amp].
struct Reference {
  std::string_view text;  // the expansion, or the bytes copied as they stand
  std::size_t end;        // where scanning goes on
};

Reference read_reference(std::string_view s, std::size_t amp, std::array<char, 4>& buf) {
  const std::size_t name_begin = amp + 1;
  const std::string_view window = s.substr(name_begin, kMaxReferenceName + 1);
  std::size_t semi = 0;
  while (semi < window.size() && window[semi] != ';') ++semi;
  if (semi == window.size()) {
    // The text ends before a ";", or the name grew too long: the "&" and what
    // was collected stay as they are.
    return {s.substr(amp, 1 + window.size()), name_begin + window.size()};
  }
  const std::size_t end = name_begin + semi + 1;
  if (const std::optional<std::string_view> text = reference_text(window.substr(0, semi), buf)) return {*text, end};
  return {s.substr(amp, end - amp), end};
}

// Packs up to eight bytes into a word as a little-endian load of them reads.
constexpr uint64_t pack(std::string_view bytes) {
  uint64_t word = 0;
  for (std::size_t k = bytes.size(); k-- > 0;) word = (word << 8) | static_cast<unsigned char>(bytes[k]);
  return word;
}

inline uint64_t load_word(const unsigned char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The named references of one to three bytes of text, found by a hash of the
// first two bytes of the name and one masked compare: the reference with its
// ";", and its text. "&nbsp;" is left out: its text is whitespace.
struct NamedReference {
  uint64_t pattern = ~uint64_t{0};  // matches nothing
  uint64_t mask = 0;
  uint8_t length = 0;  // after the "&"
  uint8_t text_length = 0;
  std::array<char, 4> text{};
};

constexpr std::size_t named_slot(unsigned char a, unsigned char b) { return ((a * 2u + b) >> 1) & 15u; }

constexpr std::array<NamedReference, 16> kNamedReferences = [] {
  std::array<NamedReference, 16> table{};
  const std::pair<std::string_view, std::string_view> named[] = {
      {"lt;", "<"},           {"gt;", ">"},           {"amp;", "&"},           {"quot;", "\""},
      {"apos;", "'"},         {"mdash;", "\u2014"},   {"ndash;", "\u2013"},    {"hellip;", "\u2026"},
  };
  for (const auto& [name, text] : named) {
    NamedReference& entry = table[named_slot(static_cast<unsigned char>(name[0]), static_cast<unsigned char>(name[1]))];
    if (entry.length != 0) throw "two references share a slot";
    entry.pattern = pack(name);
    entry.mask = name.size() == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * name.size())) - 1;
    entry.length = static_cast<uint8_t>(name.size());
    entry.text_length = static_cast<uint8_t>(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) entry.text[k] = text[k];
  }
  return table;
}();

// Copies `n` bytes; `from` may be null when `n` is 0.
inline char* copy_bytes(char* out, const char* from, std::size_t n) {
  if (n != 0) std::memcpy(out, from, n);
  return out + n;
}

#if defined(__SSE2__)
// Copies 64 bytes.
[[gnu::always_inline]] inline void copy64(char* out, const char* from) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), b);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), c);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), d);
}
#endif

// Copies the `n` bytes at `from` of a text that goes on for `readable`
// bytes from there, 64 or 128 bytes at once when short: `out` has room for
// 64 bytes past the copy, and for 64 from its start.
[[gnu::always_inline]] inline char* copy_run(char* out, const char* from, std::size_t n, std::size_t readable) {
#if defined(__SSE2__)
  if (n <= 64 && readable >= 64) [[likely]] {
    copy64(out, from);
    return out + n;
  }
  if (n <= 128 && readable >= 128) {
    copy64(out, from);
    copy64(out + 64, from + 64);
    return out + n;
  }
#endif
  return copy_bytes(out, from, n);
}

// The slack that copy_run needs after the end of an output no longer than its input.
constexpr std::size_t kCopyRunSlack = 64;


// decode_entities of `s` written at `out`, which has room for s.size() +
// kCopyRunSlack bytes: no reference is shorter than its text. Returns the end.
char* decode_entities_to(std::string_view s, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::array<char, 4> buf;
  ByteFinder amps(s, '&');
  std::size_t i = 0;
  while (true) {
    const std::size_t amp = amps.next(i);
    if (amp == npos) return copy_bytes(out, s.data() + i, n - i);
    out = copy_run(out, s.data() + i, amp - i, n - i);
    if (n - amp >= 9) {
      const NamedReference& named = kNamedReferences[named_slot(p[amp + 1], p[amp + 2])];
      if ((load_word(p + amp + 1) & named.mask) == named.pattern) {
        std::memcpy(out, named.text.data(), 4);
        out += named.text_length;
        i = amp + 1 + named.length;
        continue;
      }
    }
    const Reference ref = read_reference(s, amp, buf);
    out = copy_bytes(out, ref.text.data(), ref.text.size());
    i = ref.end;
  }
}

void decode_entities_into(std::string_view s, std::string& out) {
  const std::size_t old = out.size();
  out.resize_and_overwrite(old + s.size() + kCopyRunSlack,
                           [&](char* buf, std::size_t) { return static_cast<std::size_t>(decode_entities_to(s, buf + old) - buf); });
}

// ---- HTML to text ----

// The whitespace rule of html_to_text, fed as a stream of content, blanks and
// line feeds: a run of blanks becomes one space between content on a line, a
// run holding a line feed becomes one line feed, and no line starts or ends
// with a space.
//
// The output never grows past the input that produced it: every space stands
// for at least one blank consumed, every line feed for a line feed or a
// line-break tag, and every decoded reference is shorter than its name. The
// collapser therefore writes into a buffer the caller sizes to the input plus
// kCopySlack bytes, the slack letting short runs be copied 16 bytes at a time.
class WhitespaceCollapser {
 public:
  static constexpr std::size_t kCopySlack = 16;

  explicit WhitespaceCollapser(char* out) : begin_(out), cur_(out) {}

  // Appends `bytes` (at least one), which lie in a text that goes on for at
  // least `readable` bytes from their start.
  void content(std::string_view bytes, std::size_t readable) {
    // The space is written always and kept when due: no branch on the
    // shape of the text.
    *cur_ = ' ';
    cur_ += space_due_ ? 1 : 0;
    space_due_ = false;
    line_start_ = false;
#if defined(__SSE2__)
    if (bytes.size() <= 16 && readable >= 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cur_), _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data())));
      cur_ += bytes.size();
      return;
    }
#endif
    if (bytes.size() <= 4) {
      for (const char b : bytes) *cur_++ = b;
      return;
    }
    std::memcpy(cur_, bytes.data(), bytes.size());
    cur_ += bytes.size();
  }
  void content(std::string_view bytes) { content(bytes, bytes.size()); }
  void blank() { space_due_ = !line_start_; }
  // A line feed at the very start would be trimmed: it is left out, which
  // changes nothing else (no space follows a line feed or starts the text).
  void line_feed() {
    *cur_ = '\n';
    cur_ += line_start_ ? 0 : 1;
    line_start_ = true;
    space_due_ = false;
  }

  // Text without markup, classified byte by byte.
  void text(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
      const std::size_t j = skip_plain(s, i, kMayStartWhitespace);
      if (j > i) content(s.substr(i, j - i), s.size() - i);
      if (j == s.size()) break;
      i = j + whitespace(s, j);
    }
  }

  // Handles the byte at s[i] that may start whitespace; returns its length.
  std::size_t whitespace(std::string_view s, std::size_t i) {
    if (s[i] == '\n') {
      line_feed();
      return 1;
    }
    if (const std::size_t n = whitespace_at(s, i); n != 0) {
      blank();
      return n;
    }
    content(s.substr(i, 1));
    return 1;
  }

  // Trims the output, moving it to the start of the buffer; returns its
  // length. Only line feeds can stand at its ends.
  std::size_t finish() { return trim_to_front(begin_, cur_); }

 private:
  char* begin_;
  char* cur_;
  // Whether the output is empty or ends with a line feed, where no space goes.
  bool line_start_ = true;
  // Whether a run of blanks since the last content asks for a space.
  bool space_due_ = false;
};

constexpr std::array<std::string_view, 3> kDroppedElements{"script", "style", "noscript"};

// Whether "<" + a dropped element's name (in any ASCII case) starts at s[lt].
bool opens_dropped_element(std::string_view s, std::size_t lt) {
  for (const std::string_view name : kDroppedElements) {
    if (starts_with_ascii_nocase(s, lt + 1, name)) return true;
  }
  return false;
}

// Replaces every element of `name` (lower case) from "<name" to its closing
// tag with one space. Tag names match in any ASCII case; "<name" needs no
// delimiter after it. Stops at the first element that has no ">" or no
// closing tag: the later ones stay for tag stripping.
//
// A dropped range is replaced by a space, which cannot be part of "<name", and
// the prefix before it held no earlier match; scanning on after the space
// therefore finds what a fresh scan of the whole result would find.
bool drop_elements(std::string_view text, std::string_view name, std::string& out) {
  std::string close = "/";
  close.append(name).push_back('>');
  std::size_t copied = 0;
  bool changed = false;
  while (true) {
    const std::size_t lt = find_lt_ascii_nocase(text, name, copied);
    if (lt == npos) break;
    const std::size_t gt = find_byte(text, '>', lt);
    if (gt == npos) break;
    const std::size_t end = find_lt_ascii_nocase(text, close, gt + 1);
    if (end == npos) break;
    if (!changed) {
      out.clear();
      out.reserve(text.size());
      changed = true;
    }
    out.append(text.substr(copied, lt - copied));
    out.push_back(' ');
    copied = end + 1 + close.size();
  }
  if (changed) out.append(text.substr(copied));
  return changed;
}

// Length of the line-break marker that starts at the "<" at s[lt], or 0. The
// markers are "<br" and the ends "</p", "</div", "</li", "</h1" to "</h3",
// "</blockquote" and "</tr", matched case-sensitively.
std::size_t line_break_marker_at(std::string_view s, std::size_t lt) {
  const std::string_view rest = s.substr(lt + 1);
  std::string_view tag;
  if (rest.starts_with("br")) {
    tag = "br";
  } else if (rest.size() >= 2 && rest[0] == '/') {
    switch (rest[1]) {
      case 'p': tag = "/p"; break;
      case 'd': tag = "/div"; break;
      case 'l': tag = "/li"; break;
      case 'h': tag = rest.size() >= 3 && rest[2] >= '1' && rest[2] <= '3' ? rest.substr(0, 3) : ""; break;
      case 'b': tag = "/blockquote"; break;
      case 't': tag = "/tr"; break;
      default: return 0;
    }
  }
  if (tag.empty() || !rest.starts_with(tag)) return 0;
  if (rest.size() > tag.size() && is_tag_name_char(static_cast<unsigned char>(rest[tag.size()]))) return 0;
  return 1 + tag.size();
}

// As in the HTML tokenizer's tag open state (HTML Living Standard 13.2.5.6),
// "<" opens a tag, a comment or a declaration only before an ASCII letter,
// "/", "!" or "?"; any other "<" is text.
bool opens_tag(std::string_view s, std::size_t lt) {
  if (lt + 1 >= s.size()) return false;
  const auto next = static_cast<unsigned char>(s[lt + 1]);
  return is_ascii_letter(next) || next == '/' || next == '!' || next == '?';
}

// Line breaks and tag stripping. A line-break tag becomes "\n", attributes
// and all; any other tag is removed from its "<" to the next ">", and a tag
// that never ends removes the rest of the text. A "<" that opens no tag, and a
// ">" outside a tag, are text.
void strip_tags(std::string_view s, std::string& out) {
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t lt = find_byte(s, '<', i);
    if (lt == npos) {
      out.append(s.substr(i));
      return;
    }
    out.append(s.substr(i, lt - i));
    if (const std::size_t marker = line_break_marker_at(s, lt); marker != 0) {
      out.push_back('\n');
      const std::size_t gt = find_byte(s, '>', lt + marker);
      // Without a ">" only the marker goes; what follows stays text.
      i = gt == npos ? lt + marker : gt + 1;
      continue;
    }
    if (opens_tag(s, lt)) {
      const std::size_t gt = find_byte(s, '>', lt + 1);
      if (gt == npos) return;
      i = gt + 1;
      continue;
    }
    out.push_back('<');
    i = lt + 1;
  }
}

// html_to_text pass by pass: dropped elements, tags, references, whitespace.
std::string html_to_text_by_passes(std::string_view html) {
  std::string dropped;
  std::string scratch;
  std::string_view text = html;
  for (const std::string_view name : kDroppedElements) {
    if (drop_elements(text, name, scratch)) {
      dropped.swap(scratch);
      text = dropped;
    }
  }
  std::string stripped;
  strip_tags(text, stripped);
  std::string decoded;
  decoded.reserve(stripped.size());
  decode_entities_into(stripped, decoded);
  std::string out;
  out.resize_and_overwrite(decoded.size() + WhitespaceCollapser::kCopySlack, [&](char* buf, std::size_t) {
    WhitespaceCollapser collapser(buf);
    collapser.text(decoded);
    return collapser.finish();
  });
  return out;
}

// What a "<" at s[lt] opens, as opens_tag, line_break_marker_at and
// opens_dropped_element tell.
struct TagStart {
  bool opens;
  bool dropped;
  std::size_t marker;
};

constexpr std::array<bool, 256> kTagOpeners = [] {
  std::array<bool, 256> openers{};
  for (int c = 0; c < 256; ++c) {
    openers[c] = is_ascii_letter(static_cast<unsigned char>(c)) || c == '/' || c == '!' || c == '?';
  }
  return openers;
}();

// The line-break marker and the dropped element that a tag name may be, by
// its first two bytes (each folded to its low five bits, so that both cases
// of a letter meet): the marker's bytes after the "<" as a word and their
// count, and the dropped element's name in lower case. No two of them share
// a key.
struct TagNames {
  uint64_t marker = ~uint64_t{0};  // matches nothing
  uint64_t marker_mask = 0;
  uint8_t marker_length = 0;
  bool heading = false;     // "/h", then a digit 1 to 3
  bool blockquote = false;  // "/blockqu", then "ote"
  uint64_t dropped = ~uint64_t{0};
  uint64_t dropped_mask = 0;
};

constexpr std::size_t tag_key(unsigned char a, unsigned char b) { return ((a & 0x1Fu) << 5) | (b & 0x1Fu); }

constexpr std::array<TagNames, 1024> kTagNames = [] {
  std::array<TagNames, 1024> table{};
  const auto mask_of = [](std::size_t n) { return n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1; };
  for (const std::string_view marker : {"br", "/p", "/div", "/li", "/h", "/blockqu", "/tr"}) {
    TagNames& entry = table[tag_key(static_cast<unsigned char>(marker[0]), static_cast<unsigned char>(marker[1]))];
    if (entry.marker_length != 0) throw "two markers share a key";
    entry.marker = pack(marker);
    entry.marker_mask = mask_of(marker.size());
    entry.heading = marker == "/h";
    entry.blockquote = marker == "/blockqu";
    entry.marker_length = static_cast<uint8_t>(entry.heading ? 3 : entry.blockquote ? 11 : marker.size());
  }
  for (const std::string_view name : kDroppedElements) {
    TagNames& entry = table[tag_key(static_cast<unsigned char>(name[0]), static_cast<unsigned char>(name[1]))];
    if (entry.marker_length != 0 || entry.dropped_mask != 0) throw "a dropped element shares a key";
    entry.dropped = pack(name);
    entry.dropped_mask = mask_of(name.size());
  }
  return table;
}();

// With 16 bytes readable after the "<", the name is looked up by its first
// two bytes and compared as a word, without a branch per name.
[[gnu::always_inline]] inline TagStart tag_start(std::string_view s, std::size_t lt) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + lt + 1;
  if (s.size() - lt < 17) [[unlikely]] {
    const char next = lt + 1 < s.size() ? ascii_lower(s[lt + 1]) : '\0';
    return {opens_tag(s, lt), (next == 's' || next == 'n') && opens_dropped_element(s, lt), line_break_marker_at(s, lt)};
  }
  const uint64_t w = load_word(p);
  const TagNames& names = kTagNames[tag_key(p[0], p[1])];
  const bool named = ((w & names.marker_mask) == names.marker) &
                     (!names.heading | (static_cast<unsigned char>(p[2] - '1') < 3)) &
                     (!names.blockquote | ((load_word(p + 8) & 0xFFFFFF) == pack("ote")));
  const std::size_t name = named ? names.marker_length : 0;
  const std::size_t marker = named & !is_tag_name_char(p[name]) ? name + 1 : 0;
  // Setting bit 5 of every byte lowers ASCII letters and makes no other byte one.
  const bool dropped = ((w | 0x2020202020202020) & names.dropped_mask) == names.dropped;
  return {kTagOpeners[p[0]], dropped, marker};
}

// Whether a "<" before the bytes a, b may be a line-break marker or open a
// dropped element, by the keys of kTagNames: most tags need no look at their
// names past that.
constexpr std::array<bool, 1024> kTagNamesToCheck = [] {
  std::array<bool, 1024> check{};
  for (std::size_t k = 0; k < check.size(); ++k) check[k] = kTagNames[k].marker_length != 0 || kTagNames[k].dropped_mask != 0;
  return check;
}();

// tag_start, by the first two bytes of the name alone where they name no
// marker or dropped element.
[[gnu::always_inline]] inline TagStart tag_start_of(const unsigned char* p, std::string_view s, std::size_t lt) {
  if (s.size() - lt >= 17 && !kTagNamesToCheck[tag_key(p[lt + 1], p[lt + 2])]) [[likely]] {
    return {kTagOpeners[p[lt + 1]], false, 0};
  }
  return tag_start(s, lt);
}

// Length of the multi-byte White_Space character at p, as whitespace_at, for
// four readable bytes.
inline std::size_t multibyte_whitespace_at(const unsigned char* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
  const uint32_t two = w & 0xFFFF;
  const uint32_t three = w & 0xFFFFFF;
  const auto last = static_cast<unsigned char>(w >> 16);
  const bool wide = three == 0x809AE1 || three == 0x8080E3 || three == 0x9F81E2 ||
                    (two == 0x80E2 && (static_cast<unsigned char>(last - 0x80) <= 0x0A ||
                                       static_cast<unsigned char>(last - 0xA8) <= 1 || last == 0xAF));
  return wide ? 3 : (two == 0x85C2 || two == 0xA0C2) ? 2 : 0;
}

// The whitespace rule of html_to_text written as it goes: a blank writes a
// space after content, and a line feed takes back a space before it, so that
// the state is the last byte written. Its output equals WhitespaceCollapser's
// with at most one more space at the end, which finish() trims.
//
// Short runs of content are copied 64 bytes at once: the buffer holds the
// input's size plus kSlack bytes, and the output never runs more than its
// first byte (the line feed that stands for the empty output) ahead of the
// input consumed.
class TextWriter {
 public:
  static constexpr std::size_t kSlack = kCopyRunSlack + 1;

  // The output is written after a line feed that stands for the empty
  // output, so that the last byte written is always the one before cur_.
  explicit TextWriter(char* out) : begin_(out), cur_(out + 1) { *out = '\n'; }

  // Copies s[from, to).
  [[gnu::always_inline]] void content(std::string_view s, std::size_t from, std::size_t to) {
    const std::size_t len = to - from;
    cur_ = copy_run(cur_, s.data() + from, len, s.size() - from);
  }
  // Appends `len` (1 to 4) of the bytes at `bytes`.
  void bytes(const char* bytes, std::size_t len) {
    std::memcpy(cur_, bytes, 4);
    cur_ += len;
  }
  void byte(char c) { *cur_++ = c; }
  void blank() { whitespace(true, false); }
  void line_feed() { whitespace(true, true); }
  // A blank if `blank`, a line feed if `line_feed` (which implies `blank`),
  // else nothing; without a branch. A space follows content only, so the
  // byte before a space taken back is content.
  [[gnu::always_inline]] void whitespace(bool blank, bool line_feed) {
    const char last = cur_[-1];
    const bool space = last == ' ';
    const bool line_start = last == '\n';
    cur_ -= static_cast<std::size_t>(line_feed & space);
    *cur_ = line_feed ? '\n' : ' ';
    cur_ += static_cast<std::size_t>(blank & !line_start & (line_feed | !space));
  }
  // Text of a reference, classified byte by byte.
  void text(std::string_view s) {
    for (std::size_t k = 0; k < s.size();) {
      if (s[k] == '\n') {
        line_feed();
        ++k;
      } else if (const std::size_t len = whitespace_at(s, k); len != 0) {
        blank();
        k += len;
      } else {
        byte(s[k++]);
      }
    }
  }
  std::size_t finish() {
    const std::string_view text = trim(std::string_view(begin_ + 1, static_cast<std::size_t>(cur_ - begin_ - 1)));
    std::memmove(begin_, text.data(), text.size());
    return text.size();
  }

 private:
  char* begin_;
  char* cur_;
};

// Whether the "<" at bytes[p] of a feed of n bytes may start a start or
// closing tag of an element of the item index (defined with the index).
inline bool may_name_element(const unsigned char* bytes, std::size_t p, std::size_t n);
// The same for the eight bytes after the "<", where ten bytes are left from it.
inline bool may_name_element_word(uint64_t w);

// A conversion of a body that the item index skipped, watched for what the
// index would have seen in it: `clean` stays true while every "<" of the text
// is looked at and none may name an element of the index. The text lies in
// the feed at `offset`.
struct IndexWatch {
  const unsigned char* feed;
  std::size_t feed_size;
  std::size_t offset;
  bool clean = true;
};

// The masks of one 64-byte window of a text for html_to_text_by_windows:
// its stops and its ">" bytes. The stops are "<", "&", the bytes up to 0x20
// but a space that follows some other byte than those, and the lead bytes of
// multi-byte White_Space characters (more stops than the conversion needs
// where stopping changes nothing: a control is taken as content there, and a
// space after content is written as one). Windows begin at multiples of 64;
// the last one is read from a copy padded with zero bytes.
struct WindowMasks {
  uint64_t stops;
  uint64_t gts;
};

// The masks from the raw classes of a window: `low` the bytes up to 0x20 and
// every "<", "&" and lead byte, `spaces` the spaces. The stops leave out the
// bytes of `not_whitespace`, lead bytes known to start no White_Space.
inline WindowMasks finish_masks(const unsigned char* text, std::size_t n, std::size_t base, uint64_t low, uint64_t spaces,
                                uint64_t gts, uint64_t not_whitespace = 0) {
  const uint64_t after_low = base == 0 || text[base - 1] <= 0x20 ? 1 : 0;
  uint64_t stops = low & ~(spaces & ~((low << 1) | after_low)) & ~not_whitespace;
  if (n - base < 64) {
    const uint64_t valid = (uint64_t{1} << (n - base)) - 1;
    stops &= valid;
    gts &= valid;
  }
  return {stops, gts};
}

// A window's bytes: the text's own, or the rest of the text padded with zero bytes.
inline const unsigned char* window_bytes(const unsigned char* text, std::size_t n, std::size_t base,
                                         std::array<unsigned char, 64>& padded) {
  if (n - base >= 64) return text + base;
  padded.fill(0);
  std::memcpy(padded.data(), text + base, n - base);
  return padded.data();
}

// The classification of windows 16 bytes at a time (SSE2, the x86-64 baseline).
struct NarrowWindows {
  static WindowMasks masks(const unsigned char* text, std::size_t n, std::size_t base) {
    alignas(16) std::array<unsigned char, 64> padded;
    const unsigned char* p = window_bytes(text, n, base, padded);
    uint64_t low = 0;
    uint64_t spaces = 0;
    uint64_t gts = 0;
#if defined(__SSE2__)
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const __m128i leads = _mm_or_si128(equal(v, 0xC2), at_most(_mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(0xE1))), 2));
      const __m128i stops = _mm_or_si128(_mm_or_si128(equal(v, '<'), equal(v, '&')), _mm_or_si128(at_most(v, 0x20), leads));
      const auto shift = 16 * k;
      low |= uint64_t{static_cast<unsigned>(_mm_movemask_epi8(stops))} << shift;
      spaces |= uint64_t{static_cast<unsigned>(_mm_movemask_epi8(equal(v, ' ')))} << shift;
      gts |= uint64_t{static_cast<unsigned>(_mm_movemask_epi8(equal(v, '>')))} << shift;
    }
#else
    for (int k = 0; k < 64; ++k) {
      const unsigned char c = p[k];
      low |= uint64_t{c <= 0x20 || c == '<' || c == '&' || c == 0xC2 || (c >= 0xE1 && c <= 0xE3)} << k;
      spaces |= uint64_t{c == ' '} << k;
      gts |= uint64_t{c == '>'} << k;
    }
#endif
    return finish_masks(text, n, base, low, spaces, gts);
  }
};

#if defined(__x86_64__) || defined(__i386__)
#define DOVRA_RSS_AVX2 1
#include <immintrin.h>

[[gnu::target("avx2")]] inline uint64_t movemask32(__m256i v) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(v));
}

// The same classification 32 bytes at a time, for processors with AVX2 only.
// A byte's classes are the AND of two table entries, by its low and by its
// high four bits, one bit per class: the bytes up to 0x1F, " ", "<", "&",
// 0xC2, 0xE1..0xE3 (the stops but a space), ">", and 0x80.
//
// CJK punctuation ("。", "、", "「") shares its lead byte 0xE3 with U+3000
// (E3 80 80): an 0xE3 that the window shows is not followed by 80 80 is no
// stop, so that such text runs on.
struct WideWindows {
  alignas(32) static constexpr std::array<uint8_t, 32> kByLow = [] {
    std::array<uint8_t, 32> t{};
    for (int lo = 0; lo < 16; ++lo) {
      uint8_t bits = 0x01;  // with a high nibble of 0 or 1
      if (lo == 0x0) bits |= 0x02;
      if (lo == 0xC) bits |= 0x04;
      if (lo == 0x6) bits |= 0x08;
      if (lo == 0x2) bits |= 0x10;
      if (lo >= 0x1 && lo <= 0x3) bits |= 0x20;
      if (lo == 0xE) bits |= 0x40;
      if (lo == 0x0) bits |= 0x80;
      t[lo] = t[lo + 16] = bits;
    }
    return t;
  }();
  alignas(32) static constexpr std::array<uint8_t, 32> kByHigh = [] {
    std::array<uint8_t, 32> t{};
    const std::pair<int, uint8_t> entries[] = {{0x0, 0x01}, {0x1, 0x01}, {0x2, 0x0A}, {0x3, 0x44}, {0x8, 0x80}, {0xC, 0x10}, {0xE, 0x20}};
    for (const auto& [nibble, bits] : entries) t[nibble] = t[nibble + 16] = bits;
    return t;
  }();

  [[gnu::target("avx2")]] static WindowMasks masks(const unsigned char* text, std::size_t n, std::size_t base) {
    alignas(32) std::array<unsigned char, 64> padded;
    const unsigned char* p = window_bytes(text, n, base, padded);
    const __m256i by_low = _mm256_load_si256(reinterpret_cast<const __m256i*>(kByLow.data()));
    const __m256i by_high = _mm256_load_si256(reinterpret_cast<const __m256i*>(kByHigh.data()));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i stop_classes = _mm256_set1_epi8(0x3F);
    const __m256i e3 = _mm256_set1_epi8(static_cast<char>(0xE3));
    uint64_t low = 0;
    uint64_t spaces = 0;
    uint64_t gts = 0;
    uint64_t leads = 0;
    uint64_t tails = 0;
#pragma GCC unroll 2
    for (int k = 0; k < 2; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
      const __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(by_low, _mm256_and_si256(v, nibble)),
                                               _mm256_shuffle_epi8(by_high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
      const auto shift = 32 * k;
      // The bytes with no stop class: the complement of the stops.
      low |= movemask32(_mm256_cmpeq_epi8(_mm256_and_si256(classes, stop_classes), _mm256_setzero_si256())) << shift;
      spaces |= movemask32(_mm256_slli_epi16(classes, 6)) << shift;
      gts |= movemask32(_mm256_slli_epi16(classes, 1)) << shift;
      leads |= movemask32(_mm256_cmpeq_epi8(v, e3)) << shift;
      tails |= movemask32(classes) << shift;
    }
    // The last two bytes' followers lie in the next window: those stay stops.
    const uint64_t not_whitespace = leads & ~((tails >> 1) & (tails >> 2)) & (~uint64_t{0} >> 2);
    return finish_masks(text, n, base, ~low, spaces, gts, not_whitespace);
  }
};

bool processor_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#else
bool processor_has_avx2() { return false; }
#endif

// How far ahead of the window being classified the text is fetched.
constexpr std::size_t kFetchAhead = 512;

// Whether windows are classified 32 bytes at a time; set once for the processor.
bool g_wide_windows = processor_has_avx2();

// The bits of a window at and after `k` (0 to 63).
inline uint64_t from_bit(std::size_t k) { return ~uint64_t{0} << k; }

// html_to_text in one pass over the input, for the common case, into a
// buffer of the input's size plus TextWriter::kSlack; returns the text's
// length. It gives up (returns nothing) where the passes would see something
// that this pass does not: a dropped element, a "<" inside a tag, a
// reference whose name would run across a tag, or a tag between the bytes of
// one character. With a `watch` (kWatched), every "<" it meets is checked
// for the item index; it clears `watch->clean` where it passes over text
// unlooked at.
//
// Each 64-byte window is classified once (by `Windows`): the stops, and the
// ">" bytes, so that a tag's end, and a "<" inside the tag, are read from
// the masks of its window; only a tag that runs past its window's end is
// searched for.
template <bool kWatched, typename Windows>
[[gnu::always_inline]] inline std::optional<std::size_t> html_to_text_by_windows_with(std::string_view s, char* out,
                                                                                     IndexWatch* watch) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  if (n == 0) return 0;
  TextWriter writer(out);
  std::array<char, 4> buf;
  std::size_t from = 0;  // the start of the content not yet copied
  std::size_t at = 0;    // where the search for the next stop goes on
  // Where scanning resumes after a stop, one ASCII blank is taken at once:
  // most tags are followed by a line feed or a space. The whitespace that
  // the stop itself stands for (`blank`, `line_feed`) is written with it, as
  // one blank or line feed after another is written as one.
  const auto resume = [&](std::size_t pos, bool blank, bool line_feed) __attribute__((always_inline)) {
    const unsigned char c = pos < n ? p[pos] : 'x';
    const bool next_blank = c == ' ' || static_cast<unsigned char>(c - 0x09) <= 0x0D - 0x09;
    writer.whitespace(blank | next_blank, line_feed | (c == '\n'));
    from = at = pos + (next_blank ? 1 : 0);
  };
  // A watched text lies in the feed, which goes on for `feed_left` bytes
  // from its start.
  const std::size_t feed_left = kWatched ? watch->feed_size - watch->offset : 0;
  bool clean = true;
  resume(0, false, false);
  std::size_t base = n + 64;  // no window loaded: at - base wraps around
  WindowMasks masks{};
  while (at < n) {
    if (at - base >= 64) {  // at < base wraps around
      base = at & ~std::size_t{63};
      // The stops come too close together for the processor to fetch the
      // text far enough ahead on its own.
      if (n - base > kFetchAhead) __builtin_prefetch(p + base + kFetchAhead);
      masks = Windows::masks(p, n, base);
    }
    const uint64_t pending = masks.stops & from_bit(at - base);
    if (pending == 0) {
      at = base + 64;
      continue;
    }
    at = base + static_cast<std::size_t>(__builtin_ctzll(pending));
    const unsigned char c = p[at];
    if (c == '<') {
      const std::size_t lt = at;
      // The bytes after the "<" are read once, for the index's look at the
      // name and for the tag's own.
      TagStart tag;
      if (n - lt >= 17) [[likely]] {
        const uint64_t w = load_word(p + lt + 1);
        if constexpr (kWatched) clean &= !may_name_element_word(w);
        const auto b0 = static_cast<unsigned char>(w);
        tag = kTagNamesToCheck[tag_key(b0, static_cast<unsigned char>(w >> 8))] ? tag_start(s, lt)
                                                                               : TagStart{kTagOpeners[b0], false, 0};
      } else {
        if constexpr (kWatched) clean &= !may_name_element(p, lt, feed_left);
        tag = tag_start(s, lt);
      }
      if (tag.dropped) [[unlikely]] return std::nullopt;
      if (tag.marker == 0 && !tag.opens) [[unlikely]] {
        ++at;  // text
        continue;
      }
      writer.content(s, from, lt);
      // The tag's end: the first ">" after its "<", with no "<" before it.
      std::size_t gt;
      const std::size_t k = lt - base + 1;
      const uint64_t ends = k < 64 ? masks.gts & from_bit(k) : 0;
      if (ends != 0) [[likely]] {
        const std::size_t g = static_cast<std::size_t>(__builtin_ctzll(ends));
        // A "<" is a stop: any stop between the two that is a "<" ends the pass.
        uint64_t inner = masks.stops & from_bit(k) & ~from_bit(g);
        for (; inner != 0; inner &= inner - 1) {
          if (p[base + static_cast<std::size_t>(__builtin_ctzll(inner))] == '<') [[unlikely]] return std::nullopt;
        }
        gt = base + g;
      } else {
        gt = find_angle(s, lt + 1);
        if (gt == npos) [[unlikely]] {
          from = n;
          if (tag.marker == 0) {  // the rest of the text is inside the tag
            clean = false;
            break;
          }
          resume(lt + tag.marker, true, true);
          continue;
        }
        if (p[gt] == '<') [[unlikely]] return std::nullopt;
      }
      // After a tag that is no line break, a byte that would join the bytes
      // before the tag (never so in UTF-8) ends the pass.
      if (tag.marker == 0 && gt + 1 < n && is_continuation(p[gt + 1])) [[unlikely]] return std::nullopt;
      resume(gt + 1, tag.marker != 0, tag.marker != 0);
      continue;
    }
    if (c >= 0x80) {
      const std::size_t len = n - at >= 4 ? multibyte_whitespace_at(p + at) : whitespace_at(s, at);
      if (len == 0) {
        ++at;  // a character that only shares its lead byte with whitespace
        continue;
      }
      writer.content(s, from, at);
      resume(at + len, true, false);
      continue;
    }
    if (c != '&') {
      if (c != ' ' && static_cast<unsigned char>(c - 0x09) > 0x0D - 0x09) [[unlikely]] {
        ++at;  // a control: content
        continue;
      }
      writer.content(s, from, at);
      resume(at + 1, true, c == '\n');
      continue;
    }
    writer.content(s, from, at);
    if (n - at >= 9) [[likely]] {
      const NamedReference& named = kNamedReferences[named_slot(p[at + 1], p[at + 2])];
      if ((load_word(p + at + 1) & named.mask) == named.pattern) {
        writer.bytes(named.text.data(), named.text_length);
        resume(at + 1 + named.length, false, false);
        continue;
      }
    }
    for (const char b : s.substr(at + 1, kMaxReferenceName + 1)) {
      if (b == ';') break;
      if (b == '<') return std::nullopt;
    }
    Reference ref = read_reference(s, at, buf);
    if (ref.text.data() == s.data() + at) {
      for (int k = 0; k < 3 && ref.end < n && is_continuation(p[ref.end]); ++k) ++ref.end;
      ref.text = s.substr(at, ref.end - at);
    }
    writer.text(ref.text);
    resume(ref.end, false, false);
  }
  if constexpr (kWatched) watch->clean &= clean;
  writer.content(s, from, n);
  return writer.finish();
}

// The passes for each classification, flattened so that the classification,
// which runs for every 64 bytes, is inlined into the pass with its tables.
template <bool kWatched>
[[gnu::noinline, gnu::flatten]] std::optional<std::size_t> html_to_text_by_narrow_windows(std::string_view s,
                                                                                           char* out,
                                                                                           IndexWatch* watch) {
  return html_to_text_by_windows_with<kWatched, NarrowWindows>(s, out, watch);
}

#if defined(DOVRA_RSS_AVX2)
template <bool kWatched>
[[gnu::noinline, gnu::flatten, gnu::target("avx2")]] std::optional<std::size_t> html_to_text_by_wide_windows(
    std::string_view s, char* out, IndexWatch* watch) {
  return html_to_text_by_windows_with<kWatched, WideWindows>(s, out, watch);
}
#endif

template <bool kWatched>
std::optional<std::size_t> html_to_text_by_windows(std::string_view s, char* out, IndexWatch* watch) {
#if defined(DOVRA_RSS_AVX2)
  if (g_wide_windows) return html_to_text_by_wide_windows<kWatched>(s, out, watch);
#endif
  return html_to_text_by_narrow_windows<kWatched>(s, out, watch);
}

// The first "<", ">" or "&" at or after `from`, or npos.
[[gnu::always_inline]] inline std::size_t find_angle_or_amp(std::string_view s, std::size_t from) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
#if defined(__SSE2__)
  for (; from + 16 <= s.size(); from += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(equal(v, '<'), equal(v, '>')), equal(v, '&')));
    if (hits != 0) return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
#endif
  for (; from < s.size(); ++from) {
    if (p[from] == '<' || p[from] == '>' || p[from] == '&') return from;
  }
  return npos;
}

// The entries of "&lt;" and "&gt;", which start and end every escaped tag.
constexpr const NamedReference* kLt = &kNamedReferences[named_slot('l', 't')];
constexpr const NamedReference* kGt = &kNamedReferences[named_slot('g', 't')];

// The reference of kNamedReferences written at s[amp] ("&", its name and
// ";"), or null; the bytes at amp + 1 onwards are its name. Near the end of
// the text the missing bytes read as zero, which no name holds. "&lt;" is
// told first.
[[gnu::always_inline]] inline const NamedReference* named_reference_at(const unsigned char* p, std::size_t amp, std::size_t n) {
  uint64_t w = 0;
  if (n - amp >= 9) [[likely]] {
    w = load_word(p + amp + 1);
    if ((w & 0xFFFFFF) == pack("lt;")) return kLt;
  } else {
    std::array<unsigned char, 8> bytes{};
    std::memcpy(bytes.data(), p + amp + 1, n - amp - 1);
    w = load_word(bytes.data());
  }
  const NamedReference& named = kNamedReferences[named_slot(static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8))];
  return (w & named.mask) == named.pattern ? &named : nullptr;
}

// html_to_text of the character data `s` of an element, the HTML being
// written with its markup escaped ("&lt;p&gt;"), in one pass over the
// escaped text: what html_to_text's one pass would do with the decoded
// text, for the common case. It gives up (returns nothing) where it could part from that
// pass: at any "<" (a CDATA section, or no character data), at references
// other than those of kNamedReferences, at a decoded "&" that starts no such
// reference, and where that pass would give up.
//
// A decoded "<" stands where the ";" of its "&lt;" stands. The tag's name
// is read from the escaped bytes: up to the first "&", they are the decoded
// ones, and that "&" (when it starts a reference of the table) and the byte
// it decodes to are both no name byte, letter or tag opener, so the name
// and what it starts are told apart as in the decoded text.
//
// Its stops are those of html_to_text_by_windows, read from the same masks
// of 64-byte windows (by `Windows`).
template <typename Windows>
[[gnu::always_inline]] inline std::optional<std::size_t> escaped_html_to_text_with(std::string_view s, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  if (n == 0) return 0;
  TextWriter writer(out);
  std::size_t base = n + 64;  // no window loaded: from - base wraps around
  WindowMasks masks{};
  // The first stop at or after `from`, or n.
  const auto next_stop = [&](std::size_t from) __attribute__((always_inline)) {
    while (from < n) {
      if (from - base >= 64) {
        base = from & ~std::size_t{63};
        masks = Windows::masks(p, n, base);
      }
      const uint64_t pending = masks.stops & from_bit(from - base);
      if (pending != 0) return base + static_cast<std::size_t>(__builtin_ctzll(pending));
      from = base + 64;
    }
    return n;
  };
  std::size_t from = 0;
  std::size_t at = 0;
  const auto resume = [&](std::size_t pos, bool blank, bool line_feed) __attribute__((always_inline)) {
    const unsigned char c = pos < n ? p[pos] : 'x';
    const bool next_blank = c == ' ' || static_cast<unsigned char>(c - 0x09) <= 0x0D - 0x09;
    writer.whitespace(blank | next_blank, line_feed | (c == '\n'));
    from = at = pos + (next_blank ? 1 : 0);
  };
  resume(0, false, false);
  while ((at = next_stop(at)) < n) {
    const unsigned char c = p[at];
    if (c == '<') [[unlikely]] return std::nullopt;
    if (c >= 0x80) {
      const std::size_t len = n - at >= 4 ? multibyte_whitespace_at(p + at) : whitespace_at(s, at);
      if (len == 0) {
        ++at;
        continue;
      }
      writer.content(s, from, at);
      resume(at + len, true, false);
      continue;
    }
    if (c != '&') {
      if (c != ' ' && static_cast<unsigned char>(c - 0x09) > 0x0D - 0x09) [[unlikely]] {
        ++at;  // a control: content
        continue;
      }
      writer.content(s, from, at);
      resume(at + 1, true, c == '\n');
      continue;
    }
    const NamedReference* ref = named_reference_at(p, at, n);
    if (ref == nullptr) [[unlikely]] return std::nullopt;
    const std::size_t after = at + 1 + ref->length;
    writer.content(s, from, at);
    if (ref->text[0] == '<') {
      const std::size_t lt = after - 1;
      // The first "&" after the "<" must start a reference of the table (a
      // raw "<" ends the pass wherever it stands; any other "&" ends it too).
      std::size_t k = find_angle_or_amp(s, after);
      const NamedReference* inner = nullptr;
      if (k != npos) {
        if (p[k] == '<') [[unlikely]] return std::nullopt;
        if (p[k] == '&') {
          // Most often the "&gt;" that ends the tag.
          inner = n - k >= 9 && (load_word(p + k + 1) & 0xFFFFFF) == pack("gt;") ? kGt : named_reference_at(p, k, n);
          if (inner == nullptr) [[unlikely]] return std::nullopt;
        } else if (const std::size_t amp = find_byte(s.substr(0, std::min(n, after + 16)), '&', k);
                   amp != npos && named_reference_at(p, amp, n) == nullptr) [[unlikely]] {
          return std::nullopt;
        }
      }
      const TagStart tag = tag_start_of(p, s, lt);
      if (tag.dropped) [[unlikely]] return std::nullopt;
      if (tag.marker == 0 && !tag.opens) [[unlikely]] {
        writer.bytes(ref->text.data(), 1);  // text
        from = at = after;
        continue;
      }
      // The tag ends at the first decoded ">"; a decoded "<" before it, or
      // a reference the table does not hold, ends the pass.
      std::size_t end = npos;
      while (k != npos) {
        if (inner != nullptr && inner->text[0] == '>') {  // most tags end at the reference after their "<"
          end = k + 1 + inner->length;
          break;
        }
        if (p[k] == '>') {
          end = k + 1;
          break;
        }
        if (inner == nullptr && p[k] == '&') inner = named_reference_at(p, k, n);
        if (inner == nullptr || inner->text[0] == '<') [[unlikely]] return std::nullopt;
        k += 1 + inner->length;
        if (inner->text[0] == '>') {
          end = k;
          break;
        }
        inner = nullptr;
        k = find_angle_or_amp(s, k);
      }
      if (end == npos) [[unlikely]] {
        from = n;
        if (tag.marker == 0) break;
        resume(lt + tag.marker, true, true);
        continue;
      }
      if (tag.marker == 0 && end < n && is_continuation(p[end])) [[unlikely]] return std::nullopt;
      resume(end, tag.marker != 0, tag.marker != 0);
      continue;
    }
    if (ref->text[0] == '&') {
      // A decoded "&": the HTML's own reference, named by the bytes after.
      const NamedReference* html_ref = named_reference_at(p, after - 1, n);
      if (html_ref == nullptr) [[unlikely]] return std::nullopt;
      writer.bytes(html_ref->text.data(), html_ref->text_length);
      resume(after + html_ref->length, false, false);
      continue;
    }
    writer.bytes(ref->text.data(), ref->text_length);  // text
    from = at = after;
  }
  writer.content(s, from, n);
  return writer.finish();
}

[[gnu::noinline, gnu::flatten]] std::optional<std::size_t> escaped_html_to_text_by_narrow_windows(std::string_view s,
                                                                                                   char* out) {
  return escaped_html_to_text_with<NarrowWindows>(s, out);
}

#if defined(DOVRA_RSS_AVX2)
[[gnu::noinline, gnu::flatten, gnu::target("avx2")]] std::optional<std::size_t> escaped_html_to_text_by_wide_windows(
    std::string_view s, char* out) {
  return escaped_html_to_text_with<WideWindows>(s, out);
}
#endif

std::optional<std::size_t> escaped_html_to_text_in_one_pass(std::string_view s, char* out) {
#if defined(DOVRA_RSS_AVX2)
  if (g_wide_windows) return escaped_html_to_text_by_wide_windows(s, out);
#endif
  return escaped_html_to_text_by_narrow_windows(s, out);
}

// ---- Feed elements ----

// An element's inner text as found in the feed: trimmed, and unwrapped when
// it was one CDATA section.
struct ElementText {
  std::string_view text;
  bool cdata = false;
};

ElementText element_text(std::string_view inner) {
  static constexpr std::string_view kCdataOpen = "<![CDATA[";
  static constexpr std::string_view kCdataClose = "]]>";
  inner = trim(inner);
  if (inner.size() >= kCdataOpen.size() + kCdataClose.size() && inner.starts_with(kCdataOpen) &&
      inner.ends_with(kCdataClose)) {
    return {inner.substr(kCdataOpen.size(), inner.size() - kCdataOpen.size() - kCdataClose.size()), true};
  }
  return {inner, false};
}

// The inner text of the first of `names` that has a start tag, a ">" and a
// closing tag in `item`.
std::optional<ElementText> find_element_text(std::string_view item, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    const std::size_t lt = find_start_tag(item, name, 0);
    if (lt == npos) continue;
    const std::size_t gt = find_byte(item, '>', lt);
    if (gt == npos) continue;
    std::size_t close = gt + 1;
    while (true) {  // "</" + name + ">"
      close = find_lt(item, "/", close);
      if (close == npos) break;
      const std::string_view rest = item.substr(close + 2);
      if (rest.size() > name.size() && rest.starts_with(name) && rest[name.size()] == '>') break;
      ++close;
    }
    if (close == npos) continue;
    return element_text(item.substr(gt + 1, close - gt - 1));
  }
  return std::nullopt;
}

// The elements of an item that the scanner reads. Their order in a list of
// alternatives is the order of the lookups.
enum class Element : uint8_t {
  Title,
  Link,
  Guid,
  Id,
  PubDate,
  Published,
  Updated,
  DcDate,
  ContentEncoded,
  Content,
  Description,
  Summary,
  DcCreator,
  Author,
  Creator,
  // Not a field: its closing tag ends the item.
  Item,
};
constexpr std::size_t kElementCount = 16;

constexpr std::array<std::string_view, kElementCount> kElementNames{
    "title",   "link",    "guid",        "id",      "pubDate",    "published", "updated", "dc:date",
    "content:encoded", "content", "description", "summary", "dc:creator", "author",    "creator", "item",
};

// The elements whose names begin with a given pair of bytes (each folded to
// its low five bits), as element + 1; three pairs begin two names each.
struct PairEntry {
  uint8_t first = 0;
  uint8_t second = 0;
};

constexpr std::size_t pair_key(char a, char b) {
  return (static_cast<std::size_t>(static_cast<unsigned char>(a) & 0x1F) << 5) |
         (static_cast<unsigned char>(b) & 0x1F);
}

constexpr std::array<PairEntry, 1024> kElementsByPair = [] {
  std::array<PairEntry, 1024> table{};
  for (std::size_t k = 0; k < kElementCount; ++k) {
    PairEntry& entry = table[pair_key(kElementNames[k][0], kElementNames[k][1])];
    if (entry.second != 0) throw "three element names share their first two bytes";
    (entry.first == 0 ? entry.first : entry.second) = static_cast<uint8_t>(k + 1);
  }
  return table;
}();

// The element names as two words each, for element_at to compare them with
// the text where 16 bytes are readable.
struct NameWords {
  uint64_t first = 0;
  uint64_t first_mask = 0;
  uint64_t second = 0;
  uint64_t second_mask = 0;
};

constexpr std::array<NameWords, kElementCount> kElementWords = [] {
  std::array<NameWords, kElementCount> table{};
  const auto mask_of = [](std::size_t n) { return n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1; };
  for (std::size_t k = 0; k < kElementCount; ++k) {
    const std::string_view name = kElementNames[k];
    table[k].first = pack(name.substr(0, 8));
    table[k].first_mask = mask_of(name.size());
    if (name.size() > 8) {
      table[k].second = pack(name.substr(8));
      table[k].second_mask = mask_of(name.size() - 8);
    }
  }
  return table;
}();

// The element of the scanner whose name stands at text[at], followed by a
// byte that cannot continue a tag name (or the end); its end in `end`. Tags
// of the item bodies are set apart by a table lookup, not by branches on
// their letters.
inline std::optional<Element> element_at(std::string_view text, std::size_t at, std::size_t& end) {
  if (at + 1 >= text.size()) return std::nullopt;
  const PairEntry entry = kElementsByPair[pair_key(text[at], text[at + 1])];
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + at;
  const bool words = text.size() - at >= 16;
  for (const uint8_t candidate : {entry.first, entry.second}) {
    if (candidate == 0) break;
    const std::string_view name = kElementNames[candidate - 1u];
    if (words) {
      const NameWords& w = kElementWords[candidate - 1u];
      if ((load_word(bytes) & w.first_mask) != w.first || (load_word(bytes + 8) & w.second_mask) != w.second) continue;
    } else if (text.substr(at, name.size()) != name) {
      continue;
    }
    end = at + name.size();
    if (end == text.size() || !is_tag_name_char(static_cast<unsigned char>(text[end]))) {
      return static_cast<Element>(candidate - 1u);
    }
  }
  return std::nullopt;
}

// Whether the name after the "<" at p can begin the name of an element of
// the index, by a bit per key of its first three bytes (after a "/"), each
// folded to its low five bits: names of body markup that begin like an
// element name ("<code", "</li") differ from it in their third byte. Other
// bytes that fold alike pass too; the index compares the names in full.
constexpr std::array<uint64_t, 512> kElementTriples = [] {
  std::array<uint64_t, 512> bits{};
  for (const std::string_view name : kElementNames) {
    // A two-byte name ("id") may be followed by any byte.
    for (std::size_t third = 0; third < 32; ++third) {
      const std::size_t key = (pair_key(name[0], name[1]) << 5) |
                              (name.size() > 2 ? static_cast<unsigned char>(name[2]) & 0x1Fu : third);
      bits[key / 64] |= uint64_t{1} << (key % 64);
    }
  }
  return bits;
}();

[[gnu::always_inline]] inline bool may_name_element(const unsigned char* bytes, std::size_t p, std::size_t n) {
  if (n - p < 10) [[unlikely]] return true;
  return may_name_element_word(load_word(bytes + p + 1));
}

[[gnu::always_inline]] inline bool may_name_element_word(uint64_t w) {
  const uint64_t name = (w & 0xFF) == '/' ? w >> 8 : w;
  const std::size_t key = pair_key(static_cast<char>(name), static_cast<char>(name >> 8));
  const std::size_t triple = (key << 5) | ((name >> 16) & 0x1F);
  return ((kElementTriples[triple / 64] >> (triple % 64)) & 1) != 0;
}

// The "<" bytes of a text that may begin a start or closing tag of an
// element of the index: those that may_name_element passes, every "<" less
// than 10 bytes before the end among them. They are found a chunk at a time: first every "<" of the chunk, then
// those that pass the look at their names, with no branch per "<" on its
// place in a window or on its name. Asked with ever larger starting positions.
class TagCandidates {
 public:
  explicit TagCandidates(std::string_view text) : text_(text) {}

  // The first candidate at or after `from`, or npos.
  std::size_t next(std::size_t from) {
    while (true) {
      for (; k_ < count_; ++k_) {
        const std::size_t p = chunk_ + cands_[k_];
        if (p >= from) return p;
      }
      if (chunk_end_ >= text_.size()) return npos;
      fill(std::max(chunk_end_, from));
    }
  }

 private:
  static constexpr std::size_t kChunk = 512;  // a multiple of 64; small, so that a skipped section is seldom filled
  static constexpr int kUnrolled = 4;

  void fill(std::size_t at) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t n = text_.size();
    // A chunk begins at a "<": text without one (an entity-escaped body) is
    // passed over by memchr.
    k_ = 0;
    count_ = 0;
    const void* lt = at < n ? std::memchr(bytes + at, '<', n - at) : nullptr;
    if (lt == nullptr) {
      chunk_ = chunk_end_ = n;
      return;
    }
    at = static_cast<std::size_t>(static_cast<const unsigned char*>(lt) - bytes);
    chunk_ = at;
    chunk_end_ = std::min(n, at + kChunk);
    std::size_t count = 0;
    for (std::size_t w = at; w < chunk_end_; w += 64) {
      uint64_t m = lt_mask(bytes, w, n);
      if (m == 0) continue;
      const auto offset = static_cast<uint16_t>(w - at);
      // Four positions are written whether or not they exist; only those
      // that do are counted. (The top bit keeps the count of zeros defined.)
      for (int k = 0; k < kUnrolled; ++k) {
        cands_[count] = static_cast<uint16_t>(offset + __builtin_ctzll(m | (uint64_t{1} << 63)));
        count += m != 0 ? 1 : 0;
        m &= m - 1;
      }
      for (; m != 0; m &= m - 1) cands_[count++] = static_cast<uint16_t>(offset + __builtin_ctzll(m));
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const uint16_t offset = cands_[k];
      cands_[kept] = offset;
      kept += may_name_element(bytes, at + offset, n) ? 1 : 0;
    }
    count_ = kept;
  }

  // The "<" among the 64 bytes at w (fewer where the text ends).
  static uint64_t lt_mask(const unsigned char* bytes, std::size_t w, std::size_t n) {
    const unsigned char* p = bytes + w;
    alignas(16) std::array<unsigned char, 64> padded;
    if (n - w < 64) {
      padded.fill(0);
      std::memcpy(padded.data(), p, n - w);
      p = padded.data();
    }
#if defined(__SSE2__)
    uint64_t m = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      m |= uint64_t{static_cast<unsigned>(_mm_movemask_epi8(equal(v, '<')))} << (16 * k);
    }
    return m;
#else
    uint64_t m = 0;
    for (int k = 0; k < 64; ++k) m |= uint64_t{p[k] == '<'} << k;
    return m;
#endif
  }

  std::string_view text_;
  std::size_t chunk_ = 0;
  std::size_t chunk_end_ = 0;
  std::size_t k_ = 0;
  std::size_t count_ = 0;
  // Offsets in the chunk, with room for the positions written past the last.
  std::array<uint16_t, kChunk + kUnrolled> cands_;
};

// Where each element of an item starts and ends, found in one pass over the
// item's "<" bytes. A start tag counts where `find_start_tag` finds it, a
// closing tag where a search for "</name>" from after the start tag's ">"
// finds it, and the item ends at the first "</item>"; since none of the names
// holds a "<", looking at every "<" once in order finds the same positions as
// a fresh search per element.
class ItemIndex {
 public:
  // Indexes the item text that begins at `begin`, with the candidates of
  // `text`; false when no "</item>" ends it.
  //
  // With `skip_cdata`, the CDATA section that opens right after the start
  // tag of the first body element (up to its first "]]>") is passed over:
  // its "<" are left to the conversion of the body, which watches them (see
  // watch()). The index is then the index of the whole item only if none of
  // them may name an element of the index.
  bool build(std::string_view text, std::size_t begin, TagCandidates& lts, bool skip_cdata = false) {
    static constexpr std::string_view kCdataOpen = "<![CDATA[";
    text_ = text;
    end_ = link_lt_ = skipped_ = npos;
    spans_.fill(Span{});
    std::size_t p = begin;
    while ((p = lts.next(p)) != npos) {
      // Most "<" of an item open or close tags of its body's markup, with
      // starts and ends mixed at random: the name is looked up first, and
      // only a name of the index is told apart as a start or an end.
      const bool closing = (p + 1 < text.size()) & (text[std::min(p + 1, text.size() - 1)] == '/');
      if (link_lt_ == npos) {
        const bool link = text.size() - p >= 9
                              ? (load_word(reinterpret_cast<const unsigned char*>(text.data()) + p + 1) & 0xFFFFFFFF) == pack("link")
                              : text.substr(p + 1, 4) == "link";
        if (link) link_lt_ = p;
      }
      std::size_t end = 0;
      const std::optional<Element> e = element_at(text, p + 1 + static_cast<std::size_t>(closing), end);
      if (e && end < text.size()) [[unlikely]] {
        if (closing) {
          if (text[end] == '>') {
            if (*e == Element::Item) {
              end_ = p;
              return true;
            }
            Span& span = spans_[static_cast<std::size_t>(*e)];
            if (span.gt != npos && span.close == npos && p > span.gt) span.close = p;
          }
        } else if (*e != Element::Item && (text[end] == '>' || whitespace_at(text, end) != 0)) {
          Span& span = spans_[static_cast<std::size_t>(*e)];
          if (span.open == npos) {
            span.open = p;
            span.gt = text[end] == '>' ? end : find_byte(text, '>', end);
            if (skip_cdata && skipped_ == npos && is_body(*e) && span.gt != npos &&
                text.substr(span.gt + 1).starts_with(kCdataOpen)) {
              const std::size_t content = span.gt + 1 + kCdataOpen.size();
              const std::size_t close = text.find("]]>", content);
              if (close != npos) {
                skipped_ = content;
                p = close;
                continue;
              }
            }
          }
        }
      }
      ++p;
    }
    return false;
  }

  std::size_t end() const { return end_; }

  // Where the skipped CDATA content begins, or npos.
  std::size_t skipped() const { return skipped_; }

  // The text of the first of `elements` that is present and closed.
  std::optional<ElementText> text(std::initializer_list<Element> elements) const {
    for (const Element e : elements) {
      const Span& span = spans_[static_cast<std::size_t>(e)];
      if (span.close == npos || span.close >= end_) continue;
      return element_text(text_.substr(span.gt + 1, span.close - span.gt - 1));
    }
    return std::nullopt;
  }

  // The first "<link" of the item, within the item text.
  std::string_view link_tag() const {
    if (link_lt_ == npos || link_lt_ >= end_) return {};
    const std::size_t gt = find_byte(text_.substr(0, end_), '>', link_lt_);
    return gt == npos ? std::string_view() : text_.substr(link_lt_, gt - link_lt_);
  }

 private:
  struct Span {
    std::size_t open = npos;
    std::size_t gt = npos;
    std::size_t close = npos;
  };
  static bool is_body(Element e) {
    return e == Element::ContentEncoded || e == Element::Content || e == Element::Description || e == Element::Summary;
  }

  std::string_view text_;
  std::size_t end_ = npos;
  std::size_t link_lt_ = npos;
  std::size_t skipped_ = npos;
  std::array<Span, kElementCount> spans_{};
};

// Element lookups by a fresh search of the item text per element, exactly as
// find_tag and tag_text do; the reference for ItemIndex.
class ItemSearch {
 public:
  explicit ItemSearch(std::string_view item) : item_(item) {}

  std::optional<ElementText> text(std::initializer_list<Element> elements) const {
    for (const Element e : elements) {
      if (std::optional<ElementText> found = find_element_text(item_, {kElementNames[static_cast<std::size_t>(e)]})) {
        return found;
      }
    }
    return std::nullopt;
  }

  std::string_view link_tag() const {
    const std::size_t lt = item_.find("<link");
    if (lt == npos) return {};
    const std::size_t gt = find_byte(item_, '>', lt);
    return gt == npos ? std::string_view() : item_.substr(lt, gt - lt);
  }

 private:
  std::string_view item_;
};

// ---- Items ----

// The date normalisation of a post: ISO 8601 and RFC 822 dates become
// "YYYY-MM-DD HH:MM" as written in the feed (the zone is not applied); any
// other text is cut to 24 characters.
std::string normalize_date(std::string_view raw) {
  const std::string_view text = trim(raw);
  if (text.size() >= 16 && text[4] == '-') {
    // The cut keeps whole characters.
    std::size_t cut = 16;
    while (cut > 0 && cut < text.size() && is_continuation(static_cast<unsigned char>(text[cut]))) --cut;
    std::string out(text.substr(0, cut));
    for (char& c : out) {
      if (c == 'T') c = ' ';
    }
    return out;
  }

  static constexpr std::array<std::string_view, 12> kMonths{
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
  };
  // RFC 822 section 5.1: weekday, day, month, year, time, zone.
  //
  // The usual form, "Tue, 04 Mar 2025 05:06:07 +0000", is read at its fixed
  // places: single spaces between ASCII pieces, a two-digit day (written as
  // it stands, as the reading below writes it) and a time of at least five
  // bytes. Any other text is read piece by piece.
  const auto graphic = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      if (static_cast<unsigned char>(text[k] - 0x21) > 0x7E - 0x21) return false;
    }
    return true;
  };
  if (text.size() >= 22 && text[4] == ' ' && text[7] == ' ' && text[11] == ' ' && text[16] == ' ' &&
      is_ascii_digit(static_cast<unsigned char>(text[5])) && is_ascii_digit(static_cast<unsigned char>(text[6])) &&
      graphic(0, 4) && graphic(8, 11) && graphic(12, 16) && graphic(17, 22)) {
    const std::string_view name = text.substr(8, 3);
    for (std::size_t m = 0; m < kMonths.size(); ++m) {
      if (name != kMonths[m]) continue;
      const std::size_t month = m + 1;
      std::string out;
      out.resize_and_overwrite(16, [&](char* buf, std::size_t) {
        std::memcpy(buf, text.data() + 12, 4);
        const char middle[] = {'-', static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10), '-',
                               text[5], text[6], ' '};
        std::memcpy(buf + 4, middle, sizeof middle);
        std::memcpy(buf + 11, text.data() + 17, 5);
        return std::size_t{16};
      });
      return out;
    }
  }

  std::array<std::string_view, 5> pieces;
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size() && count < pieces.size()) {
    while (i < text.size()) {
      const std::size_t n = whitespace_at(text, i);
      if (n == 0) break;
      i += n;
    }
    if (i == text.size()) break;
    const std::size_t begin = i;
    while (i < text.size() && ((kByteClasses[static_cast<unsigned char>(text[i])] & kMayStartWhitespace) == 0 ||
                               whitespace_at(text, i) == 0)) {
      ++i;
    }
    pieces[count++] = text.substr(begin, i - begin);
  }
  if (count == pieces.size()) {
    for (std::size_t m = 0; m < kMonths.size(); ++m) {
      if (pieces[2] != kMonths[m]) continue;
      std::string_view day_text = pieces[1];
      if (!day_text.empty() && day_text.front() == '+') day_text.remove_prefix(1);
      uint32_t day = 0;
      const auto [end, ec] = std::from_chars(day_text.data(), day_text.data() + day_text.size(), day);
      if (day_text.empty() || ec != std::errc{} || end != day_text.data() + day_text.size()) day = 0;
      const std::size_t month = m + 1;

      // "-MM-DD" with the day's digits (at most ten) and " ": written once,
      // between the year and the time.
      std::array<char, 18> middle{'-', static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10), '-', '0'};
      char* const day_at = middle.data() + (day < 10 ? 5 : 4);
      char* const day_end = std::to_chars(day_at, middle.data() + middle.size() - 1, day).ptr;
      *day_end = ' ';
      const std::size_t middle_size = static_cast<std::size_t>(day_end + 1 - middle.data());
      const std::string_view time = pieces[4].substr(0, prefix_chars(pieces[4], 5));
      const std::size_t size = pieces[3].size() + middle_size + time.size();
      std::string out;
      out.resize_and_overwrite(size, [&](char* buf, std::size_t) {
        char* cur = copy_bytes(buf, pieces[3].data(), pieces[3].size());
        cur = copy_bytes(cur, middle.data(), middle_size);
        copy_bytes(cur, time.data(), time.size());
        return size;
      });
      return out;
    }
  }
  return std::string(text.substr(0, prefix_chars(text, 24)));
}

// The decoded "href" value of a "<link" tag, double quotes tried before single
// quotes. Not trimmed.
std::string link_href(std::string_view tag) {
  for (const std::string_view attr : {std::string_view("href=\""), std::string_view("href='")}) {
    const std::size_t at = tag.find(attr);
    if (at == npos) continue;
    const std::size_t begin = at + attr.size();
    const std::size_t end = find_byte(tag, attr.back(), begin);
    if (end == npos) continue;
    return decode_entities(tag.substr(begin, end - begin));
  }
  return {};
}

// The character data of a body that is not one CDATA section: references
// decoded (XML 1.0 section 4.6) outside CDATA sections, which are copied as
// they stand. What is left is the body's HTML.
//
// The body elements hold HTML, either in CDATA or entity-escaped
// ("&lt;p&gt;"); without this step escaped HTML would be shown as markup.
void body_html(std::string_view raw, std::string& out) {
  static constexpr std::string_view kCdataOpen = "<![CDATA[";
  out.clear();
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = raw.find(kCdataOpen, pos);
    decode_entities_into(raw.substr(pos, open == npos ? npos : open - pos), out);
    if (open == npos) break;
    const std::size_t content = open + kCdataOpen.size();
    const std::size_t close = raw.find("]]>", content);
    out.append(raw.substr(content, close == npos ? npos : close - content));
    if (close == npos) break;
    pos = close + 3;
  }
}

// Buffers that a scan keeps from one field to the next, so that a converted
// text costs one allocation, of its own size.
struct Scratch {
  std::string html;  // a body's HTML with its references decoded
  std::string text;  // the conversion's output
};

// html_to_text, converting in `buffer`; the text stays there.
std::string_view convert_in(std::string_view html, std::string& buffer, IndexWatch* watch = nullptr) {
  bool done = true;
  buffer.clear();
  buffer.resize_and_overwrite(html.size() + TextWriter::kSlack, [&](char* buf, std::size_t) {
    const std::optional<std::size_t> size = watch != nullptr ? html_to_text_by_windows<true>(html, buf, watch)
                                                              : html_to_text_by_windows<false>(html, buf, nullptr);
    done = size.has_value();
    return size.value_or(0);
  });
  if (!done) {
    if (watch != nullptr) watch->clean = false;
    buffer = html_to_text_by_passes(html);
  }
  return buffer;
}

// html_to_text of a field: the field itself when it holds nothing that the
// conversion changes, else its text converted in `buffer`.
std::string_view convert_field(std::string_view html, std::string& buffer) {
  return is_plain_text(html) ? html : convert_in(html, buffer);
}


// html_to_text of a body, written in place into `out`; the buffer is given
// back when the text fills less than half of it.
void convert_body(std::string_view html, std::string& out, IndexWatch* watch = nullptr) {
  convert_in(html, out, watch);
  if (out.capacity() / 2 > out.size() + 64) out.shrink_to_fit();
}

// html_to_text of the HTML that the escaped character data `raw` decodes to,
// in one pass over `raw`, into `out`; false where that pass gives up.
bool convert_escaped_body(std::string_view raw, std::string& out) {
  bool done = true;
  out.clear();
  out.resize_and_overwrite(raw.size() + TextWriter::kSlack, [&](char* buf, std::size_t) {
    const std::optional<std::size_t> size = escaped_html_to_text_in_one_pass(raw, buf);
    done = size.has_value();
    return size.value_or(0);
  });
  if (done && out.capacity() / 2 > out.size() + 64) out.shrink_to_fit();
  return done;
}

// Sets `field` to the text of `element`, or empty when there is none.
void set_field(std::string& field, const std::optional<ElementText>& element, Scratch& scratch) {
  if (element) {
    field.assign(convert_field(element->text, scratch.text));
  } else {
    field.clear();
  }
}

constexpr std::size_t kSummaryChars = 110;

// How a body outside one CDATA section becomes text.
enum class EscapedBodies : uint8_t {
  OnePass,         // converted from the escaped text where it can be
  DecodedFirst,    // always decoded, then converted
};

// The post of one item, written into `post` (empty when called); false when
// the item makes no post. With a `watch`, the item was indexed without its
// first body's CDATA section, and the post stands only if that body is the
// one converted and `watch->clean` stays true; else the item must be indexed
// whole and scanned again.
template <typename Lookup>
bool scan_item(const Lookup& item, FeedSource source, Scratch& scratch, EscapedBodies escaped, FeedItem& post,
               IndexWatch* watch = nullptr) {
  using enum Element;
  set_field(post.title, item.text({Title}), scratch);
  if (post.title.empty()) {
    if (watch != nullptr) watch->clean = false;
    return false;
  }
  set_field(post.link, item.text({Link}), scratch);
  if (post.link.empty()) post.link = link_href(item.link_tag());
  set_field(post.id, item.text({Guid, Id}), scratch);
  if (post.id.empty()) post.id = post.link.empty() ? post.title : post.link;
  if (const std::optional<ElementText> date = item.text({PubDate, Published, Updated, DcDate})) {
    post.published = normalize_date(convert_field(date->text, scratch.text));
  }

  std::optional<ElementText> body = item.text({ContentEncoded, Content});
  if (!body || trim(body->text).empty()) body = item.text({Description, Summary});
  if (watch != nullptr &&
      (!body || !body->cdata || body->text.data() != reinterpret_cast<const char*>(watch->feed) + watch->offset)) {
    watch->clean = false;
    return false;
  }
  if (body && !body->cdata && (body->text.find('&') != npos || body->text.find("<![CDATA[") != npos)) {
    if (escaped == EscapedBodies::DecodedFirst || !convert_escaped_body(body->text, post.content)) {
      body_html(body->text, scratch.html);
      convert_body(scratch.html, post.content);
    }
  } else if (body) {
    convert_body(body->text, post.content, watch);
    if (watch != nullptr && !watch->clean) return false;
  }
  const std::size_t cut = prefix_chars(post.content, kSummaryChars);
  post.summary.reserve(cut + 3);
  post.summary.assign(post.content, 0, cut);
  if (cut < post.content.size()) post.summary.append("\u2026");

  set_field(post.author, item.text({DcCreator, Author, Creator}), scratch);
  post.source = source;
  return true;
}

}  // namespace

std::optional<std::size_t> find_tag(std::string_view text, std::string_view name) {
  const std::size_t at = find_start_tag(text, name, 0);
  if (at == npos) return std::nullopt;
  return at;
}

std::string tag_text(std::string_view item, std::initializer_list<std::string_view> names) {
  const std::optional<ElementText> found = find_element_text(item, names);
  return found ? std::string(found->text) : std::string();
}

std::string decode_entities(std::string_view text) {
  if (find_byte(text, '&', 0) == npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  decode_entities_into(text, out);
  return out;
}

std::string html_to_text(std::string_view html) {
  std::string out;
  bool done = true;
  out.resize_and_overwrite(html.size() + TextWriter::kSlack, [&](char* buf, std::size_t) {
    const std::optional<std::size_t> size = html_to_text_by_windows<false>(html, buf, nullptr);
    done = size.has_value();
    return size.value_or(0);
  });
  if (done) return out;
  return html_to_text_by_passes(html);
}

namespace {

// The items of `text`, scanned on the calling thread. `open`, when given, is
// set to where the item that the text leaves unfinished begins (a start tag
// without its ">" or without an "</item>" after it), or npos.
std::vector<FeedItem> scan_feed(std::string_view text, FeedSource source, std::size_t* open = nullptr) {
  if (open != nullptr) *open = npos;
  std::vector<FeedItem> items;
  ItemIndex index;
  TagCandidates candidates(text);
  Scratch scratch;
  std::size_t pos = 0;
  while (true) {
    const std::size_t lt = find_start_tag(text, "item", pos);
    if (lt == npos) break;
    const std::size_t gt = find_byte(text, '>', lt);
    if (gt == npos) {
      if (open != nullptr) *open = lt;
      break;
    }
    // The body's CDATA section, most of an item, is indexed by its
    // conversion rather than on its own.
    bool built = index.build(text, gt + 1, candidates, /*skip_cdata=*/true);
    bool whole = index.skipped() == npos;
    // The post is scanned in its place in the list.
    FeedItem& post = items.emplace_back();
    bool scanned = false;
    if (built && whole) scanned = scan_item(index, source, scratch, EscapedBodies::OnePass, post);
    if (built && !whole) {
      IndexWatch watch{reinterpret_cast<const unsigned char*>(text.data()), text.size(), index.skipped()};
      scanned = scan_item(index, source, scratch, EscapedBodies::OnePass, post, &watch);
      whole = watch.clean;
    }
    if (!whole) {
      // The section holds what the index looks for: the item is indexed
      // whole, by candidates from its start.
      candidates = TagCandidates(text);
      built = index.build(text, gt + 1, candidates);
      post = FeedItem();
      scanned = built && scan_item(index, source, scratch, EscapedBodies::OnePass, post);
    }
    if (!scanned) items.pop_back();
    if (!built) {
      if (open != nullptr) *open = lt;
      break;
    }
    pos = index.end() + 7;  // after "</item>"
  }
  return items;
}

// A feed is scanned in parts of at least this size, one thread a part.
constexpr std::size_t kPartBytes = std::size_t{1} << 20;

std::size_t scan_parts(std::size_t bytes) {
  if (bytes < 2 * kPartBytes) return 1;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min(bytes / kPartBytes, cores);
}

// The items of `text` scanned in up to `parts` parts at once. Part k ends
// right after the first "</item>" at or after k/parts of the text. A part
// that follows one which left no item unfinished starts where the scan of
// the whole text would look for the next item: the bytes before its start
// are "</item>", so no start tag of an item runs across it. It then yields
// the items that the whole scan finds in it. Where a part leaves an item
// unfinished (a start tag that holds "</item>", say), the parts after it are
// dropped and the text from that item on is scanned here, in one go.
std::vector<FeedItem> scan_in_parts(std::string_view text, FeedSource source, std::size_t parts) {
  std::vector<std::size_t> cuts{0};
  for (std::size_t k = 1; k < parts; ++k) {
    const std::size_t end = find_lt(text, "/item>", std::max(text.size() / parts * k, cuts.back()));
    if (end == npos) break;
    cuts.push_back(end + 7);
  }
  cuts.push_back(text.size());
  const std::size_t count = cuts.size() - 1;
  std::vector<std::vector<FeedItem>> results(count);
  std::vector<std::size_t> open(count, npos);
  std::vector<std::exception_ptr> errors(count);
  const auto scan = [&](std::size_t k) {
    try {
      results[k] = scan_feed(text.substr(cuts[k], cuts[k + 1] - cuts[k]), source, &open[k]);
    } catch (...) {
      errors[k] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> workers;
    workers.reserve(count - 1);
    for (std::size_t k = 0; k + 1 < count; ++k) {
      try {
        workers.emplace_back(scan, k);
      } catch (const std::system_error&) {
        scan(k);  // no thread to be had: scanned here
      }
    }
    scan(count - 1);
  }
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  std::size_t kept = 0;
  while (kept + 1 < count && open[kept] == npos) ++kept;
  std::size_t total = 0;
  for (std::size_t k = 0; k <= kept; ++k) total += results[k].size();
  std::vector<FeedItem> items = std::move(results.front());
  items.reserve(total);
  for (std::size_t k = 1; k <= kept; ++k) std::move(results[k].begin(), results[k].end(), std::back_inserter(items));
  if (kept + 1 < count) {
    std::vector<FeedItem> rest = scan_feed(text.substr(cuts[kept] + open[kept]), source);
    std::move(rest.begin(), rest.end(), std::back_inserter(items));
  }
  return items;
}

}  // namespace

std::vector<FeedItem> parse_feed(std::string_view text, FeedSource source) {
  const std::size_t parts = scan_parts(text.size());
  return parts > 1 ? scan_in_parts(text, source, parts) : scan_feed(text, source);
}

namespace detail {

std::string html_to_text_by_passes(std::string_view html) { return rss::html_to_text_by_passes(html); }

bool set_wide_windows(bool wide) {
  g_wide_windows = wide && processor_has_avx2();
  return g_wide_windows;
}

std::vector<FeedItem> parse_feed_in_parts(std::string_view text, FeedSource source, std::size_t parts) {
  return scan_in_parts(text, source, std::max<std::size_t>(parts, 1));
}

std::vector<FeedItem> parse_feed_by_search(std::string_view text, FeedSource source) {
  std::vector<FeedItem> items;
  Scratch scratch;
  std::size_t pos = 0;
  while (true) {
    const std::size_t lt = find_start_tag(text, "item", pos);
    if (lt == npos) break;
    const std::size_t gt = find_byte(text, '>', lt);
    if (gt == npos) break;
    const std::size_t end = find_lt(text, "/item>", gt + 1);
    if (end == npos) break;
    FeedItem& post = items.emplace_back();
    if (!scan_item(ItemSearch(text.substr(gt + 1, end - gt - 1)), source, scratch, EscapedBodies::DecodedFirst, post)) {
      items.pop_back();
    }
    pos = end + 7;
  }
  return items;
}

}  // namespace detail

}  // namespace dovra_reader::rss
