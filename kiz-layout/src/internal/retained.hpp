// RetainedRuns: what a flex or grid container keeps in its `RetainedSlot`:
// the run of its last full layout and a few size-only ones, each made under
// one request and having taken in the slot's change log up to `seen`.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <kiz_layout/tree.hpp>

namespace kiz_layout::internal {

// `Run` has `LayoutInput input` and `std::size_t seen`.
template <class Run>
class RetainedRuns final : public RetainedLayout {
 public:
  static constexpr std::size_t kRuns = 4;
  // kMinChildren: smaller containers are laid out in full (it costs less than
  // keeping their runs).
  static constexpr std::size_t kMinChildren = 16;
  // kMaxReplayed: past this many logged changes a full layout costs less.
  static constexpr std::size_t kMaxReplayed = 64;

  std::vector<std::unique_ptr<Run>> runs;

  // take: the run kept for `input`, taken out of the slot, or null.
  static std::unique_ptr<Run> take(RetainedSlot& slot, const LayoutInput& input) {
    auto* kept = dynamic_cast<RetainedRuns*>(slot.layout.get());
    if (!kept) return nullptr;
    auto found = std::find_if(kept->runs.begin(), kept->runs.end(),
                              [&](const std::unique_ptr<Run>& run) { return run->input == input; });
    if (found == kept->runs.end()) return nullptr;
    std::unique_ptr<Run> run = std::move(*found);
    kept->runs.erase(found);
    return run;
  }

  // changes_since: the children logged since `run` took the log in; none
  // when there are too many to replay.
  static std::optional<std::vector<std::uint32_t>> changes_since(const RetainedSlot& slot, const Run& run) {
    if (slot.changed.size() - run.seen > kMaxReplayed) return std::nullopt;
    return std::vector<std::uint32_t>(slot.changed.begin() + static_cast<std::ptrdiff_t>(run.seen),
                                      slot.changed.end());
  }

  // drop_outdated: after a full layout under `input`, the runs it outdates:
  // the one of the same request, every full run when it placed the children
  // anew (`perform`), and those too far behind the log.
  static void drop_outdated(RetainedSlot& slot, const LayoutInput& input, bool perform) {
    auto* kept = dynamic_cast<RetainedRuns*>(slot.layout.get());
    if (!kept) return;
    const std::size_t log = slot.changed.size();
    std::erase_if(kept->runs, [&](const std::unique_ptr<Run>& run) {
      return run->input == input || (perform && run->input.run_mode == RunMode::PerformLayout) ||
             log - run->seen > kMaxReplayed;
    });
  }

  // keep: `run` (its `seen` set) kept in the slot, in place of a size-only
  // run (else the oldest) when the slot is full. The log is emptied once
  // every run has taken it in.
  static void keep(RetainedSlot& slot, std::unique_ptr<Run> run) {
    auto* kept = dynamic_cast<RetainedRuns*>(slot.layout.get());
    if (!kept) {
      slot.layout = std::make_unique<RetainedRuns>();
      kept = static_cast<RetainedRuns*>(slot.layout.get());
    }
    if (kept->runs.size() >= kRuns) {
      auto oldest = std::find_if(kept->runs.begin(), kept->runs.end(), [](const std::unique_ptr<Run>& r) {
        return r->input.run_mode != RunMode::PerformLayout;
      });
      kept->runs.erase(oldest == kept->runs.end() ? kept->runs.begin() : oldest);
    }
    kept->runs.push_back(std::move(run));
    const std::size_t log = slot.changed.size();
    if (std::all_of(kept->runs.begin(), kept->runs.end(),
                    [&](const std::unique_ptr<Run>& r) { return r->seen == log; })) {
      slot.changed.clear();
      for (const std::unique_ptr<Run>& r : kept->runs) r->seen = 0;
    }
  }
};

}  // namespace kiz_layout::internal
