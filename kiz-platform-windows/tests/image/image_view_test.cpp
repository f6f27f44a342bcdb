// Image views: the fit geometry, the density of file names, decode sizes,
// and the view's load states and node events (loads whose decode fails, so
// that the same cases hold with and without an image decoder).
#include <kiz_platform_windows/image/image_view.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <kiz_core/core/tree_outputs.hpp>
#include <kiz_platform_windows/image/fit.hpp>
#include <kiz_platform_windows/mount.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_platform_windows/system/request.hpp>
#include <kiz_testing/log_capture.hpp>

#include "input_fixture.hpp"

namespace {

namespace image = kiz_platform_windows::image;
namespace kpw = kiz_platform_windows;
namespace op = kiz_core::core::mount_op;
using image::FitRect;
using image::ObjectPosition;
using image::PositionAxis;
using kiz_core::core::EventKind;
using kpw::view::View;
using kpw::view::ViewRef;

// --- geometry --------------------------------------------------------------

ObjectPosition at(PositionAxis x, PositionAxis y) { return ObjectPosition{x, y}; }
constexpr PositionAxis kCentre{2, 0.5f, false};
constexpr PositionAxis kStart{2, 0.0f, false};

TEST(ImageFit, destination_rectangles_follow_fit_and_position) {
  struct Case {
    const char* name;
    uint8_t fit;
    float nw, nh, bw, bh;
    ObjectPosition position;
    FitRect want;
  };
  const Case cases[] = {
      {"cover centred", image::object_fit::kCover, 200, 100, 100, 100, at(kCentre, kCentre), {-50, 0, 200, 100}},
      {"cover at the start", image::object_fit::kCover, 200, 100, 100, 100, at(kStart, kStart), {0, 0, 200, 100}},
      {"contain", image::object_fit::kContain, 200, 100, 100, 100, at(kCentre, kCentre), {0, 25, 100, 50}},
      {"fill", image::object_fit::kFill, 200, 100, 100, 100, at(kCentre, kCentre), {0, 0, 100, 100}},
      {"none", image::object_fit::kNone, 200, 100, 100, 100, at(kCentre, kCentre), {-50, 0, 200, 100}},
      {"scale-down keeps a small picture", image::object_fit::kScaleDown, 20, 10, 100, 100,
       at(kCentre, kCentre), {40, 45, 20, 10}},
      {"scale-down shrinks a large one", image::object_fit::kScaleDown, 400, 200, 100, 100,
       at(kCentre, kCentre), {0, 25, 100, 50}},
      {"1 em from the end", image::object_fit::kNone, 60, 10, 100, 10, at({1, 1.0f, true}, kStart), {24, 0, 60, 10}},
      {"points from the start", image::object_fit::kNone, 60, 10, 100, 10, at({0, 7.0f, false}, kStart), {7, 0, 60, 10}},
      {"no natural width fills the box", image::object_fit::kCover, 0, 100, 30, 40, at(kCentre, kCentre), {0, 0, 30, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(image::fit_image_rect(c.fit, c.nw, c.nh, c.bw, c.bh, c.position), c.want);
  }
}

TEST(ImageFit, file_names_state_their_density) {
  const std::pair<const char*, float> cases[] = {
      {"asset:/img/photo@2x.png", 2.0f}, {"C:\\pictures\\icon@1.5x.jpg", 1.5f},
      {"photo@3x", 3.0f},               {"photo@x.png", 1.0f},
      {"photo@0x.png", 1.0f},           {"photo@2.png", 1.0f},
      {"photo.png", 1.0f},              {"dir@2x/photo.png", 1.0f},
      {"photo@-2x.png", 1.0f},          {"photo@2xx.png", 1.0f},
  };
  for (const auto& [uri, want] : cases) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(image::uri_scale_factor(uri), want);
  }
  // A 400 x 200 picture named "@2x" lays out at 200 x 100; an explicit size
  // wins over the name.
  const image::NaturalSize pixels = image::natural_size::Pixels{400, 200};
  EXPECT_EQ(image::layout_size(std::nullopt, pixels, 2.0f), (std::pair{200.0f, 100.0f}));
  EXPECT_EQ(image::layout_size(std::pair{50.0f, 50.0f}, pixels, 2.0f), (std::pair{50.0f, 50.0f}));
  EXPECT_EQ(image::layout_size(std::pair{50.0f, 0.0f}, pixels, 1.0f), (std::pair{400.0f, 200.0f}));
}

TEST(ImageFit, decode_sizes_follow_the_box_in_steps_of_root_two) {
  using image::ViewBox;
  namespace fit = image::object_fit;
  struct Case {
    const char* name;
    ViewBox box;
    image::NaturalSize natural;
    uint32_t want;
  };
  const Case cases[] = {
      {"100 points at scale 1", {100, 100, 1, fit::kContain}, image::natural_size::Pixels{1000, 1000}, 128},
      {"100 points at scale 2", {100, 100, 2, fit::kContain}, image::natural_size::Pixels{1000, 1000}, 256},
      {"never above the natural size", {100, 100, 2, fit::kContain}, image::natural_size::Pixels{150, 150}, 150},
      {"an empty box gets the natural size", {0, 0, 1, fit::kCover}, image::natural_size::Pixels{640, 480}, 640},
      {"cover needs the overflowing side", {100, 100, 1, fit::kCover}, image::natural_size::Pixels{2000, 1000}, 256},
      {"vector pictures stop at 8192", {10000, 10000, 1, fit::kFill}, image::natural_size::Vector{10, 10}, 8192},
      {"no more than a bitmap can hold", {10000, 10000, 1, fit::kFill}, image::natural_size::Pixels{20000, 100}, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(image::decode_target_size(c.box, std::nullopt, 1.0f, c.natural), c.want);
  }
}

TEST(ImageFit, only_pictures_shrunk_by_more_than_half_use_cubic_sampling) {
  EXPECT_TRUE(image::high_quality_sampling(4000, 500, 2));
  EXPECT_FALSE(image::high_quality_sampling(4000, 1000, 2));
  EXPECT_FALSE(image::high_quality_sampling(100, 100, 1));
}

// --- view states -----------------------------------------------------------

// PostedTasks: the system operations with a queue for posted tasks; results
// come from decode threads, so the queue is locked.
class PostedTasks {
 public:
  PostedTasks() {
    kpw::system::SystemOps ops = kpw::system::ops();
    ops.task_window = [] { return uintptr_t{1}; };
    ops.post_task = [](uintptr_t, kpw::system::Task task) {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
      wake_.notify_all();
      return true;
    };
    previous_ = kpw::system::set_ops(ops);
  }
  ~PostedTasks() {
    kpw::system::set_ops(previous_);
    std::lock_guard lock(mutex_);
    queue_.clear();
  }
  // run_next: waits up to two seconds for a task and runs it.
  bool run_next() {
    kpw::system::Task task;
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait_for(lock, std::chrono::seconds(2), [] { return !queue_.empty(); })) return false;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
    return true;
  }
  size_t queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  static inline std::mutex mutex_;
  static inline std::condition_variable wake_;
  static inline std::deque<kpw::system::Task> queue_;
  kpw::system::SystemOps previous_;
};

kiz_core::image::ImageSource bytes_source(std::vector<uint8_t> bytes) {
  return kiz_core::image::ImageSource::with_bytes({}, "image/png",
                                                  kiz_core::image::bytes_provider(std::move(bytes)));
}

struct ViewFixture {
  PostedTasks tasks;
  kpw::input::MessageCapture capture;
  std::shared_ptr<kpw::surface::Surface> surface = input_testing::make_surface();
  ViewRef view;

  explicit ViewFixture(kpw::view::Frame frame = {0, 0, 40, 40}) {
    apply(op::CreateView{5, kpw::view::kind::kImage});
    apply(op::InsertChild{std::nullopt, 1, 5});
    view = surface->mount_table->get(5);
    kiz_core::core::EventMask mask;
    for (EventKind k : {EventKind::Load, EventKind::Error, EventKind::LoadStart, EventKind::LoadEnd}) {
      mask.set(static_cast<uint8_t>(k));
    }
    apply(op::SetEventMask{mask, 5});
    if (frame.width > 0 || frame.height > 0) apply(op::SetFrame{{frame.x, frame.y, frame.width, frame.height}, 5});
  }
  void apply(const kiz_core::core::PlatformMessage& m) {
    auto ms = surface->mount_state.write();
    kpw::mount::apply(*ms, *surface, m);
  }
  void set_image(std::optional<kiz_core::image::ImageSource> source) {
    kiz_core::core::ImageOutput out;
    out.source = std::move(source);
    apply(op::SetImage{kiz_core::base::AnyRc(out), 5, 0});
  }
  std::vector<std::string> events() const { return input_testing::events_only(capture); }
  const image::ImageViewState& state() const { return *view->state()->image; }
};

TEST(ImageViewLoads, an_unknown_scheme_fails_at_once_with_error_and_load_end) {
  kiz_testing::LogCapture log;
  ViewFixture f;
  kiz_core::image::ImageSource source;
  source.uri = kiz_core::base::SharedStr("gopher://example/picture.png");
  f.set_image(source);
  EXPECT_EQ(f.events(), (std::vector<std::string>{"Error 5", "LoadEnd 5"})) << "no LoadStart";
  EXPECT_FALSE(f.state().pending_main);
  bool warned = false;
  for (const auto& r : log.records()) {
    warned |= r.target == image::kImageTarget &&
              r.message == "image failed: unsupported image source `gopher://example/picture.png`";
  }
  EXPECT_TRUE(warned);
  const kiz_engine::message::NodeEvent* error = nullptr;
  for (const auto& m : f.capture.messages) {
    if (error == nullptr) error = std::get_if<kiz_engine::message::NodeEvent>(&m);
  }
  ASSERT_NE(error, nullptr);
  const auto* text = std::get_if<kiz_core::element::payload::Text>(&error->payload);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "unsupported image source `gopher://example/picture.png`");
}

TEST(ImageViewLoads, a_corrupt_image_reports_its_error_and_keeps_no_picture) {
  kiz_testing::LogCapture log;
  ViewFixture f;
  f.set_image(bytes_source({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}));
  EXPECT_EQ(f.events(), (std::vector<std::string>{"LoadStart 5"}));
  EXPECT_TRUE(f.state().pending_main);
  ASSERT_TRUE(f.tasks.run_next()) << "the decode result never came";
  EXPECT_EQ(f.events(), (std::vector<std::string>{"LoadStart 5", "Error 5", "LoadEnd 5"}));
  EXPECT_FALSE(f.state().main);
  EXPECT_FALSE(f.state().pending_main);
  size_t warnings = 0;
  for (const auto& r : log.records()) warnings += r.message.starts_with("image failed: ");
  EXPECT_EQ(warnings, 1u);
}

TEST(ImageViewLoads, the_same_props_twice_send_no_second_request) {
  ViewFixture f;
  const auto source = bytes_source({1, 2, 3});
  f.set_image(source);
  const uint64_t generation = f.state().generation;
  const size_t pending = image::pending_view_loads();
  f.set_image(source);
  EXPECT_EQ(f.state().generation, generation);
  EXPECT_EQ(image::pending_view_loads(), pending);
  EXPECT_EQ(f.events(), (std::vector<std::string>{"LoadStart 5"}));
  ASSERT_TRUE(f.tasks.run_next());
}

TEST(ImageViewLoads, a_source_changed_while_loading_drops_the_old_result) {
  ViewFixture f;
  f.set_image(bytes_source({1, 2, 3}));
  f.set_image(bytes_source({4, 5, 6}));
  EXPECT_EQ(f.events(), (std::vector<std::string>{"LoadStart 5", "LoadStart 5"}));
  // Both decodes may post; only the second one's completion is still there.
  ASSERT_TRUE(f.tasks.run_next());
  if (f.events().size() == 2) {
    ASSERT_TRUE(f.tasks.run_next());
  }
  EXPECT_EQ(f.events(), (std::vector<std::string>{"LoadStart 5", "LoadStart 5", "Error 5", "LoadEnd 5"}));
  EXPECT_EQ(image::pending_view_loads(), 0u);
}

TEST(ImageViewLoads, an_empty_box_starts_loading_once_after_layout) {
  ViewFixture f(kpw::view::Frame{0, 0, 0, 0});
  f.set_image(bytes_source({1, 2, 3}));
  f.set_image(bytes_source({4, 5, 6}));
  EXPECT_TRUE(f.events().empty()) << "nothing starts without a box";
  EXPECT_TRUE(f.state().start_scheduled);
  EXPECT_EQ(f.tasks.queued(), 1u) << "one deferred start for both changes";
  f.apply(op::SetFrame{{0, 0, 30, 30}, 5});
  EXPECT_EQ(f.events(), (std::vector<std::string>{"LoadStart 5"}));
  // The deferred start runs and finds nothing missing; then the result.
  ASSERT_TRUE(f.tasks.run_next());
  EXPECT_FALSE(f.state().start_scheduled);
  EXPECT_EQ(f.events(), (std::vector<std::string>{"LoadStart 5"}));
  ASSERT_TRUE(f.tasks.run_next());
  EXPECT_EQ(f.events(), (std::vector<std::string>{"LoadStart 5", "Error 5", "LoadEnd 5"}));
}

TEST(ImageViewLoads, a_removed_view_drops_its_result_silently) {
  ViewFixture f;
  f.set_image(bytes_source({1, 2, 3}));
  f.apply(op::DestroyView{5});
  (void)f.surface->take_dirty();  // the repaint list holds the view too
  f.view.reset();
  EXPECT_EQ(image::pending_view_loads(), 0u) << "the view's teardown cancelled the load";
  while (f.tasks.queued() > 0) ASSERT_TRUE(f.tasks.run_next());
  EXPECT_EQ(f.events(), (std::vector<std::string>{"LoadStart 5"}));
}

TEST(ImageViewLoads, fades_run_from_zero_to_one_over_their_duration) {
  ViewFixture f;
  {
    auto s = f.view->state_mut();
    image::ImageViewState& st = *s->image;
    st.main = image::Picture{image::make_pixel_image({0, 0, 0, 255}, 1, 1), image::natural_size::Pixels{1, 1}};
    st.fade = image::FadePhase::Starting;
    st.fade_duration = 0.3;
  }
  const uint64_t id = f.surface->id(), g = f.state().generation;
  EXPECT_TRUE(image::ImageView::fade_tick(id, 5, g, 10.0));
  EXPECT_EQ(f.state().opacity, 0.0f);
  EXPECT_TRUE(image::ImageView::fade_tick(id, 5, g, 10.15));
  EXPECT_NEAR(f.state().opacity, 0.5f, 1e-4);
  EXPECT_FALSE(image::ImageView::fade_tick(id, 5, g + 1, 10.2)) << "another generation";
  EXPECT_FALSE(image::ImageView::fade_tick(id, 5, g, 10.3));
  EXPECT_EQ(f.state().opacity, 1.0f);
  EXPECT_EQ(f.state().fade, image::FadePhase::None);
}

// RecordingAssets: asset files that answer bytes which do not decode, and
// list the paths asked for (read on the loader's threads).
struct RecordingAssets final : kiz_core::runtime::media::AssetProvider {
  mutable std::mutex lock;
  std::vector<std::string> paths;
  std::string name() const override { return "recording assets"; }
  std::expected<std::vector<uint8_t>, std::string> read(std::string_view path) override {
    std::lock_guard hold(lock);
    paths.emplace_back(path);
    return std::vector<uint8_t>{1, 2, 3};
  }
};

TEST(ImageViewLoads, asset_sources_are_read_through_the_apps_asset_files) {
  ViewFixture f;
  kiz_core::image::ImageSource source;
  source.uri = kiz_core::base::SharedStr("asset:/img/a.png");
  f.set_image(source);
  EXPECT_EQ(f.events(), (std::vector<std::string>{"Error 5", "LoadEnd 5"})) << "no asset files to read";
  auto assets = std::make_shared<RecordingAssets>();
  f.surface->image_assets = assets;
  source.uri = kiz_core::base::SharedStr("asset:///img/b.png");
  f.set_image(source);
  EXPECT_EQ(f.events(), (std::vector<std::string>{"Error 5", "LoadEnd 5", "LoadStart 5"}));
  // A late result of an earlier test's load may come first; it finds no view.
  while (f.events().size() < 5) ASSERT_TRUE(f.tasks.run_next()) << "the read never came";
  EXPECT_EQ(f.events().size(), 5u) << "the bytes do not decode: Error and LoadEnd";
  std::lock_guard hold(assets->lock);
  EXPECT_EQ(assets->paths, std::vector<std::string>{"img/b.png"}) << "the slashes after the scheme dropped";
}

}  // namespace
