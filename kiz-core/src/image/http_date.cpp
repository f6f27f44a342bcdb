#include <array>
#include <kiz_core/image/http_date.hpp>

namespace kiz_core::image {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kLongDays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                       "Friday", "Saturday", "Sunday"};

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) noexcept {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool is_leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

class Reader {
 public:
  explicit Reader(std::string_view t) : t_(t) {}
  bool literal(std::string_view s) {
    if (!t_.substr(i_).starts_with(s)) return false;
    i_ += s.size();
    return true;
  }
  // digits: exactly `n` digits.
  std::optional<int> digits(std::size_t n) {
    if (i_ + n > t_.size()) return std::nullopt;
    int v = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const char c = t_[i_ + k];
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    i_ += n;
    return v;
  }
  template <std::size_t N>
  std::optional<unsigned> one_of(const std::array<std::string_view, N>& names) {
    for (std::size_t k = 0; k < N; ++k) {
      if (literal(names[k])) return static_cast<unsigned>(k);
    }
    return std::nullopt;
  }
  bool done() const { return i_ == t_.size(); }

 private:
  std::string_view t_;
  std::size_t i_ = 0;
};

std::optional<int64_t> assemble(int64_t year, unsigned month, int day, int h, int mi, int s) {
  static constexpr std::array<int, 12> kLength = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int length = kLength[month] + (month == 1 && is_leap(year) ? 1 : 0);
  if (day < 1 || day > length || h > 23 || mi > 59 || s > 60) return std::nullopt;
  return days_from_civil(year, month + 1, static_cast<unsigned>(day)) * 86400 + h * 3600 +
         mi * 60 + s;
}

// "08:49:37"
bool time_of_day(Reader& r, int& h, int& mi, int& s) {
  auto hh = r.digits(2);
  if (!hh || !r.literal(":")) return false;
  auto mm = r.digits(2);
  if (!mm || !r.literal(":")) return false;
  auto ss = r.digits(2);
  if (!ss) return false;
  h = *hh;
  mi = *mm;
  s = *ss;
  return true;
}

// IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT".
std::optional<int64_t> imf_fixdate(std::string_view text) {
  Reader r(text);
  int h, mi, s;
  if (!r.one_of(kDays) || !r.literal(", ")) return std::nullopt;
  auto day = r.digits(2);
  if (!day || !r.literal(" ")) return std::nullopt;
  auto month = r.one_of(kMonths);
  if (!month || !r.literal(" ")) return std::nullopt;
  auto year = r.digits(4);
  if (!year || !r.literal(" ") || !time_of_day(r, h, mi, s) || !r.literal(" GMT") || !r.done()) {
    return std::nullopt;
  }
  return assemble(*year, *month, *day, h, mi, s);
}

// RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"; two-digit years below 70 are
// taken as 20xx.
std::optional<int64_t> rfc850(std::string_view text) {
  Reader r(text);
  int h, mi, s;
  if (!r.one_of(kLongDays) || !r.literal(", ")) return std::nullopt;
  auto day = r.digits(2);
  if (!day || !r.literal("-")) return std::nullopt;
  auto month = r.one_of(kMonths);
  if (!month || !r.literal("-")) return std::nullopt;
  auto year = r.digits(2);
  if (!year || !r.literal(" ") || !time_of_day(r, h, mi, s) || !r.literal(" GMT") || !r.done()) {
    return std::nullopt;
  }
  return assemble(*year < 70 ? 2000 + *year : 1900 + *year, *month, *day, h, mi, s);
}

// asctime: "Sun Nov  6 08:49:37 1994".
std::optional<int64_t> asctime(std::string_view text) {
  Reader r(text);
  int h, mi, s;
  if (!r.one_of(kDays) || !r.literal(" ")) return std::nullopt;
  auto month = r.one_of(kMonths);
  if (!month || !r.literal(" ")) return std::nullopt;
  std::optional<int> day;
  if (r.literal(" ")) {
    day = r.digits(1);
  } else {
    day = r.digits(2);
  }
  if (!day || !r.literal(" ") || !time_of_day(r, h, mi, s) || !r.literal(" ")) return std::nullopt;
  auto year = r.digits(4);
  if (!year || !r.done()) return std::nullopt;
  return assemble(*year, *month, *day, h, mi, s);
}

}  // namespace

std::optional<int64_t> parse_http_date(std::string_view text) {
  if (auto t = imf_fixdate(text)) return t;
  if (auto t = rfc850(text)) return t;
  return asctime(text);
}

}  // namespace kiz_core::image
