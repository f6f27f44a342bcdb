// Grid item placement: CSS Grid Layout 2, section 8.3 (line-based
// placement), 8.3.1 (conflict handling) and 8.5 (the grid item placement
// algorithm). Lines are counted from zero at the explicit grid's first line
// ("origin zero"), so implicit lines before it are negative.
#include <algorithm>
#include <unordered_map>
#include <variant>

#include "../internal/grid.hpp"

namespace kiz_layout::internal {
namespace {

// named_line: the n-th line called `name` (n > 0 from the start, n < 0 from
// the end). Where too few exist, every implicit line beyond the explicit
// grid counts as having the name (section 8.3).
int named_line(const ExplicitAxis& axis, const std::string& name, int n) {
  static const std::vector<int> kNone;
  const auto found = axis.names.find(name);
  const std::vector<int>& lines = found == axis.names.end() ? kNone : found->second;
  const int count = static_cast<int>(lines.size());
  if (n > 0) return n <= count ? lines[n - 1] : axis.count + (n - count);
  const int k = -n;
  return k <= count ? lines[count - k] : -(k - count);
}

// ResolvedLine: one placement property, resolved.
struct ResolvedLine {
  enum class Kind : std::uint8_t { Auto, Line, Span } kind = Kind::Auto;
  int line = 0;
  int span = 1;
  const std::string* span_name = nullptr;
};

ResolvedLine resolve_line(const GridPlacement& placement, const ExplicitAxis& axis, bool is_start) {
  ResolvedLine out;
  std::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, PlaceLine>) {
          if (p.line == 0) return;  // invalid: auto
          out.kind = ResolvedLine::Kind::Line;
          out.line = p.line > 0 ? p.line - 1 : axis.count + 1 + p.line;
        } else if constexpr (std::is_same_v<P, PlaceNamedLine>) {
          out.kind = ResolvedLine::Kind::Line;
          if (p.number == 0) {
            // A name alone first matches a named area's edge (section 8.3.1).
            const auto edge = axis.names.find(p.name + (is_start ? "-start" : "-end"));
            if (edge != axis.names.end() && !edge->second.empty()) {
              out.line = edge->second.front();
              return;
            }
            out.line = named_line(axis, p.name, 1);
          } else {
            out.line = named_line(axis, p.name, p.number);
          }
        } else if constexpr (std::is_same_v<P, PlaceSpan>) {
          out.kind = ResolvedLine::Kind::Span;
          out.span = std::max<int>(1, p.count);
        } else if constexpr (std::is_same_v<P, PlaceNamedSpan>) {
          out.kind = ResolvedLine::Kind::Span;
          out.span = std::max<int>(1, p.count);
          out.span_name = &p.name;
        }
      },
      placement);
  return out;
}

// span_to_named_line: the line a named span reaches from `from`, counting
// `n` lines called `name` forwards (or backwards).
int span_to_named_line(const ExplicitAxis& axis, const std::string& name, int n, int from, bool forwards) {
  static const std::vector<int> kNone;
  const auto found = axis.names.find(name);
  const std::vector<int>& lines = found == axis.names.end() ? kNone : found->second;
  int seen = 0;
  if (forwards) {
    for (int line : lines) {
      if (line > from && ++seen == n) return line;
    }
    return std::max(from, axis.count) + (n - seen);
  }
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (*it < from && ++seen == n) return *it;
  }
  return std::min(from, 0) - (n - seen);
}

}  // namespace

AxisSpan resolve_axis_placement(const Line<GridPlacement>& placement, const ExplicitAxis& axis) {
  using Kind = ResolvedLine::Kind;
  const ResolvedLine start = resolve_line(placement.start, axis, true);
  const ResolvedLine end = resolve_line(placement.end, axis, false);
  AxisSpan out;
  if (start.kind == Kind::Line && end.kind == Kind::Line) {
    out = {true, std::min(start.line, end.line), std::max(start.line, end.line), 1};
    if (out.start == out.end) out.end = out.start + 1;
  } else if (start.kind == Kind::Line) {
    int last = start.line + 1;
    if (end.kind == Kind::Span) {
      last = end.span_name ? span_to_named_line(axis, *end.span_name, end.span, start.line, true)
                           : start.line + end.span;
    }
    out = {true, start.line, last, 1};
  } else if (end.kind == Kind::Line) {
    int first = end.line - 1;
    if (start.kind == Kind::Span) {
      first = start.span_name ? span_to_named_line(axis, *start.span_name, start.span, end.line, false)
                              : end.line - start.span;
    }
    out = {true, first, end.line, 1};
  } else {
    // Auto-placed. A span to a named line counts as span 1 here; with two
    // spans the end one is dropped.
    int span = 1;
    if (start.kind == Kind::Span) span = start.span_name ? 1 : start.span;
    else if (end.kind == Kind::Span) span = end.span_name ? 1 : end.span;
    out = {false, 0, span, span};
    return out;
  }
  out.span = out.end - out.start;
  return out;
}

std::optional<int> resolve_definite_line(const GridPlacement& placement, const ExplicitAxis& axis, bool is_start) {
  const ResolvedLine line = resolve_line(placement, axis, is_start);
  if (line.kind != ResolvedLine::Kind::Line) return std::nullopt;
  return line.line;
}

namespace {

// Occupancy: the grid cells taken so far, in (major, minor) origin-zero
// coordinates; it grows as items land further out. Cells outside it are free.
class Occupancy {
 public:
  bool is_free(int major_start, int major_end, int minor_start, int minor_end) const {
    for (int major = std::max(major_start, major0_); major < std::min(major_end, major0_ + majors_); ++major) {
      const std::uint8_t* row = &cells_[static_cast<std::size_t>(major - major0_) * minors_];
      for (int minor = std::max(minor_start, minor0_); minor < std::min(minor_end, minor0_ + minors_); ++minor) {
        if (row[minor - minor0_]) return false;
      }
    }
    return true;
  }

  void mark(int major_start, int major_end, int minor_start, int minor_end) {
    ensure(major_start, major_end, minor_start, minor_end);
    for (int major = major_start; major < major_end; ++major) {
      std::uint8_t* row = &cells_[static_cast<std::size_t>(major - major0_) * minors_];
      for (int minor = minor_start; minor < minor_end; ++minor) row[minor - minor0_] = 1;
    }
  }

 private:
  void ensure(int major_start, int major_end, int minor_start, int minor_end) {
    if (majors_ == 0) {
      major0_ = major_start;
      minor0_ = minor_start;
    }
    const int new_major0 = std::min(major0_, major_start);
    const int new_minor0 = std::min(minor0_, minor_start);
    const int new_majors = std::max(major0_ + majors_, major_end) - new_major0;
    const int new_minors = std::max(minor0_ + minors_, minor_end) - new_minor0;
    if (new_minor0 == minor0_ && new_minors == minors_ && new_major0 == major0_) {
      // Only more rows at the end: the row-major cells just grow.
      if (new_majors > majors_) {
        cells_.resize(static_cast<std::size_t>(new_majors) * minors_, 0);
        majors_ = new_majors;
      }
      return;
    }
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(new_majors) * new_minors, 0);
    for (int major = 0; major < majors_; ++major) {
      for (int minor = 0; minor < minors_; ++minor) {
        const std::size_t to = static_cast<std::size_t>(major + major0_ - new_major0) * new_minors +
                               static_cast<std::size_t>(minor + minor0_ - new_minor0);
        cells[to] = cells_[static_cast<std::size_t>(major) * minors_ + minor];
      }
    }
    cells_ = std::move(cells);
    major0_ = new_major0;
    minor0_ = new_minor0;
    majors_ = new_majors;
    minors_ = new_minors;
  }

  int major0_ = 0;
  int minor0_ = 0;
  int majors_ = 0;
  int minors_ = 0;
  std::vector<std::uint8_t> cells_;
};

}  // namespace

void place_grid_items(std::vector<AxisSpan>& rows, std::vector<AxisSpan>& columns, GridAutoFlow flow,
                      int explicit_rows, int explicit_columns) {
  // The algorithm is written for grid-auto-flow: row ("major" = rows); a
  // column flow swaps the axes.
  const bool row_flow = flow == GridAutoFlow::Row || flow == GridAutoFlow::RowDense;
  const bool dense = flow == GridAutoFlow::RowDense || flow == GridAutoFlow::ColumnDense;
  std::vector<AxisSpan>& major = row_flow ? rows : columns;
  std::vector<AxisSpan>& minor = row_flow ? columns : rows;
  const int explicit_minor = row_flow ? explicit_columns : explicit_rows;
  const std::size_t count = major.size();

  Occupancy occupancy;
  int minor_start = 0;
  int minor_end = explicit_minor;
  int major_start = 0;
  int widest_auto_span = 1;
  for (std::size_t i = 0; i < count; ++i) {
    if (minor[i].definite) {
      minor_start = std::min(minor_start, minor[i].start);
      minor_end = std::max(minor_end, minor[i].end);
    } else {
      widest_auto_span = std::max(widest_auto_span, minor[i].span);
    }
    if (major[i].definite) major_start = std::min(major_start, major[i].start);
  }
  // 3. The implicit grid is at least as wide as the widest auto span.
  minor_end = std::max(minor_end, minor_start + widest_auto_span);

  // 1. Position anything that is not auto-positioned.
  for (std::size_t i = 0; i < count; ++i) {
    if (major[i].definite && minor[i].definite) occupancy.mark(major[i].start, major[i].end, minor[i].start, minor[i].end);
  }
  // 2. Process the items locked to a given row.
  std::unordered_map<int, int> row_cursor;
  for (std::size_t i = 0; i < count; ++i) {
    if (!major[i].definite || minor[i].definite) continue;
    const int span = minor[i].span;
    int position = minor_start;
    if (!dense) {
      const auto found = row_cursor.find(major[i].start);
      if (found != row_cursor.end()) position = std::max(position, found->second);
    }
    while (!occupancy.is_free(major[i].start, major[i].end, position, position + span)) ++position;
    minor[i] = {true, position, position + span, span};
    occupancy.mark(major[i].start, major[i].end, position, position + span);
    row_cursor[major[i].start] = position + span;
    minor_end = std::max(minor_end, position + span);
  }
  // 4. Position the remaining grid items.
  int cursor_major = major_start;
  int cursor_minor = minor_start;
  for (std::size_t i = 0; i < count; ++i) {
    if (major[i].definite) continue;
    const int major_span = major[i].span;
    if (minor[i].definite) {
      if (dense) {
        cursor_major = major_start;
      } else {
        if (minor[i].start < cursor_minor) ++cursor_major;
        cursor_minor = minor[i].start;
      }
      while (!occupancy.is_free(cursor_major, cursor_major + major_span, minor[i].start, minor[i].end)) ++cursor_major;
    } else {
      const int span = minor[i].span;
      if (dense) {
        cursor_major = major_start;
        cursor_minor = minor_start;
      }
      for (;;) {
        if (cursor_minor + span > minor_end) {
          ++cursor_major;
          cursor_minor = minor_start;
          continue;
        }
        if (occupancy.is_free(cursor_major, cursor_major + major_span, cursor_minor, cursor_minor + span)) break;
        ++cursor_minor;
      }
      minor[i] = {true, cursor_minor, cursor_minor + span, span};
    }
    major[i] = {true, cursor_major, cursor_major + major_span, major_span};
    occupancy.mark(major[i].start, major[i].end, minor[i].start, minor[i].end);
  }
}

}  // namespace kiz_layout::internal
