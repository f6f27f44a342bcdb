// Native child views: web views, native components and videos have no native
// child here; their nodes are told so, and a reset closes what a surface
// holds of them and of its system requests.
#include <kiz_platform_windows/native.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/core/tree_outputs.hpp>
#include <kiz_platform_windows/mount.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_platform_windows/system/request.hpp>
#include <kiz_testing/log_capture.hpp>

#include "input_fixture.hpp"

namespace {

namespace op = kiz_core::core::mount_op;
namespace rq = kiz_core::core::request;
namespace payload = kiz_core::element::payload;
using kiz_core::base::AnyRc;
using kiz_core::core::MediaOutput;
using kiz_core::core::PlatformMessage;
using namespace input_testing;
namespace kind = kpw::view::kind;

struct Fixture {
  kpw::input::MessageCapture capture;
  std::shared_ptr<kpw::surface::Surface> surface = make_surface();

  void apply(const std::vector<PlatformMessage>& batch) {
    for (const PlatformMessage& m : batch) {
      auto ms = surface->mount_state.write();
      kpw::mount::apply(*ms, *surface, m);
    }
  }
  // native_view: a mounted view of `kind`, listening for errors or not.
  void native_view(uint32_t node, uint8_t k, bool listens = true) {
    kpw::view::EventMask events;
    if (listens) events.set(static_cast<uint8_t>(EventKind::Error));
    apply({op::CreateView{node, k}, op::InsertChild{std::nullopt, 1, node},
           op::SetEventMask{events, node}});
  }
  // errors: the Error events sent, as "node: message (code)".
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const kiz_engine::EngineMessage& msg : capture.messages) {
      const auto* e = std::get_if<kiz_engine::message::NodeEvent>(&msg);
      if (e == nullptr || e->kind != static_cast<uint8_t>(EventKind::Error)) continue;
      std::string message, code;
      if (const auto* fields = std::get_if<payload::Fields>(&e->payload)) {
        for (const payload::Field& f : fields->fields) {
          const auto* text = std::get_if<payload::field::Text>(&f.value);
          if (text == nullptr) continue;
          (f.name == "message" ? message : code) = text->value;
        }
      }
      out.push_back(fmt::format("{}: {} ({})", e->node, message, code));
    }
    return out;
  }
};

std::vector<std::string> records(const kiz_testing::LogCapture& log, kiz_core::base::Level level) {
  std::vector<std::string> out;
  for (const auto& r : log.records()) {
    if (r.level == level && r.target == kpw::native::kTarget) out.push_back(r.message);
  }
  return out;
}

constexpr const char* kVideoError =
    "videos are not available on this platform (ERR_FEATURE_UNAVAILABLE_ON_PLATFORM)";

TEST(NativeViews, ViewsOfTheNativeKindsGetARecordAndAWarning) {
  Fixture f;
  kiz_testing::LogCapture log;
  f.apply({op::CreateView{11, kind::kWebView}, op::CreateView{12, kind::kNativeComponent},
           op::CreateView{13, kind::kVideo}, op::CreateView{14, kind::kContainer}});
  EXPECT_EQ(records(log, kiz_core::base::Level::Warn),
            (std::vector<std::string>{
                "native: web views are not available on this platform; node 11 gets no native view",
                "native: native components are not available on this platform; node 12 gets no "
                "native view",
                "native: videos are not available on this platform; node 13 gets no native view"}));
  for (uint32_t node : {11u, 12u, 13u}) {
    auto s = f.surface->mount_table->get(node)->state();
    ASSERT_TRUE(s->native) << node;
    EXPECT_EQ(s->native->kind, node);
  }
  EXPECT_FALSE(f.surface->mount_table->get(14)->state()->native);
  EXPECT_TRUE(f.errors().empty()) << "nothing listens yet";
}

TEST(NativeViews, RequestsAreNotDoneAndThoseThatWaitForEventsAnswerWithAnError) {
  struct Case {
    kiz_core::core::PlatformRequest request;
    bool answers;
  };
  const Case cases[] = {
      {rq::Reload{}, true},
      {rq::GoBack{}, true},
      {rq::GoForward{}, true},
      {rq::Load{}, true},
      {rq::Seek{12.5}, true},
      {rq::Native{kiz_core::base::SharedStr::copy("play"), {}}, true},
      {rq::StopLoading{}, false},
      {rq::InjectJavaScript{"1"}, false},
      {rq::PostMessage{"ping"}, false},
  };
  for (const Case& c : cases) {
    const std::string name(kiz_core::core::request_name(c.request));
    SCOPED_TRACE(name);
    Fixture f;
    f.native_view(13, kind::kVideo);
    f.native_view(14, kind::kVideo, /*listens=*/false);
    kiz_testing::LogCapture log;
    f.apply({op::NodeRequest{c.request, 13}, op::NodeRequest{c.request, 14}});
    EXPECT_EQ(records(log, kiz_core::base::Level::Warn),
              (std::vector<std::string>{
                  "native: " + name + " for node 13 not done: videos are not available on this "
                  "platform",
                  "native: " + name + " for node 14 not done: videos are not available on this "
                  "platform"}));
    EXPECT_EQ(f.errors(), c.answers ? std::vector<std::string>{std::string("13: ") + kVideoError}
                                    : std::vector<std::string>{});
  }
}

TEST(NativeViews, RequestsForOtherViewsOrMissingNodesDoNothing) {
  Fixture f;
  f.apply({op::CreateView{5, kind::kContainer}, op::InsertChild{std::nullopt, 1, 5},
           op::SetEventMask{mask({EventKind::Error}), 5}});
  kiz_testing::LogCapture log;
  f.apply({op::NodeRequest{rq::Reload{}, 5}, op::NodeRequest{rq::Seek{1.0}, 99}});
  EXPECT_EQ(records(log, kiz_core::base::Level::Debug),
            (std::vector<std::string>{"native: Reload for node 5, which is not a native view"}));
  EXPECT_TRUE(records(log, kiz_core::base::Level::Warn).empty());
  EXPECT_TRUE(f.errors().empty());
}

TEST(NativeViews, PropsTellTheNodeOnceAndOnlyWhenTheyFitTheView) {
  Fixture f;
  f.native_view(11, kind::kWebView);
  f.native_view(13, kind::kVideo);
  f.native_view(12, kind::kNativeComponent);
  kiz_testing::LogCapture log;
  const AnyRc video{MediaOutput{true, 2}};
  const AnyRc web{MediaOutput{false, 1}};
  f.apply({op::SetNativeProps{video, 13}, op::SetNativeProps{video, 13}});
  EXPECT_EQ(f.errors(), (std::vector<std::string>{std::string("13: ") + kVideoError}))
      << "the second props record does not repeat it";
  // The core tells a web-view node itself when it makes the node.
  f.apply({op::SetNativeProps{web, 11}});
  EXPECT_EQ(f.errors().size(), 1u);
  // Records of the wrong kind, an empty record, a view of another kind.
  f.capture.messages.clear();
  f.apply({op::SetNativeProps{web, 13}, op::SetNativeProps{video, 11},
           op::SetNativeProps{std::nullopt, 13}, op::SetNativeProps{video, 12},
           op::SetNativeProps{video, 1}});
  EXPECT_TRUE(f.errors().empty());
  const std::vector<std::string> debug = records(log, kiz_core::base::Level::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "native: props for a view of another kind"), 5);
}

TEST(NativeViews, AVideoNodeOfTheComponentTreeHearsThatVideosAreMissing) {
  namespace kc = kiz_core::core;
  // The node's mount and flush: its listeners come before its media props.
  kc::ComponentTree tree(/*offers_web_views=*/false);
  ASSERT_TRUE(tree.apply(kc::op::Create{6, 14}).has_value());  // a video
  ASSERT_TRUE(
      tree.apply(kc::op::Listen{6, static_cast<uint8_t>(EventKind::Error), true}).has_value());
  tree.platform_messages.clear();
  tree.attach_view(*tree.lookup(6));
  tree.flush_node_changes();
  ASSERT_TRUE(std::any_of(tree.platform_messages.begin(), tree.platform_messages.end(),
                          [](const PlatformMessage& m) {
                            return std::holds_alternative<op::SetNativeProps>(m);
                          }));

  Fixture f;
  f.apply(tree.platform_messages);
  ASSERT_TRUE(f.surface->mount_table->get(6));
  EXPECT_EQ(f.surface->mount_table->get(6)->kind(), kind::kVideo);
  EXPECT_EQ(f.errors(), (std::vector<std::string>{std::string("6: ") + kVideoError}));
}

TEST(NativeViews, ComponentsAndSourcesReportWhatIsMissing) {
  Fixture f;
  f.native_view(12, kind::kNativeComponent);
  f.native_view(13, kind::kVideo);
  f.native_view(11, kind::kWebView);
  kiz_testing::LogCapture log;
  f.apply({op::SetNativeComponent{AnyRc{kiz_core::base::SharedStr::copy("map")}, 12},
           op::SetNativeComponent{AnyRc{kiz_core::base::SharedStr::copy("map")}, 13},
           op::SetNativeSource{"https://example.com/a.mp4", 13},
           op::SetNativeSource{"<p>hi</p>", 11}, op::SetNativeSource{"x", 12}});
  EXPECT_EQ(f.errors(),
            (std::vector<std::string>{
                "12: no native component is registered as `map` "
                "(ERR_FEATURE_UNAVAILABLE_ON_PLATFORM)",
                std::string("13: ") + kVideoError}));
  EXPECT_EQ(records(log, kiz_core::base::Level::Warn),
            (std::vector<std::string>{
                "native: no native component is registered as `map` (node 12)"}));
  const std::vector<std::string> debug = records(log, kiz_core::base::Level::Debug);
  EXPECT_NE(std::find(debug.begin(), debug.end(),
                      "native: a component for a view of another kind"),
            debug.end());
  EXPECT_NE(std::find(debug.begin(), debug.end(), "native: a source for a view of another kind"),
            debug.end());
}

// Instance: a native-component instance that counts its closes.
struct Instance : kpw::native::ComponentInstance {
  int* closed;
  explicit Instance(int* c) : closed(c) {}
  void close() override { ++*closed; }
};

TEST(NativeViews, DestroyClosesTheViewsComponentInstance) {
  Fixture f;
  f.native_view(12, kind::kNativeComponent);
  f.native_view(13, kind::kVideo);
  int closed_12 = 0, closed_13 = 0;
  {
    auto table = f.surface->native_components.write();
    table->emplace(12, std::make_shared<Instance>(&closed_12));
    table->emplace(13, std::make_shared<Instance>(&closed_13));
  }
  f.apply({op::DestroyView{12}, op::DestroyView{13}});
  EXPECT_EQ(closed_12, 1);
  EXPECT_EQ(closed_13, 0) << "only component views own an instance";
  EXPECT_EQ(f.surface->native_components.read()->size(), 1u);
}

// Content: a system object drawn in the root view.
struct Content : kpw::view::ContentProvider {
  void draw(kpw::render::DrawContext&, const std::array<float, 4>&) override {}
  bool hit(float, float, const std::array<float, 4>&) const override { return false; }
};

TEST(NativeViews, ResetClosesComponentsAndTheSurfacesSystemObjects) {
  Fixture f;
  auto other = make_surface();
  int closed = 0;
  {
    auto table = f.surface->native_components.write();
    table->emplace(12, std::make_shared<Instance>(&closed));
    table->emplace(15, std::make_shared<Instance>(&closed));
  }
  auto mine = std::make_shared<Content>();
  auto theirs = std::make_shared<Content>();
  auto drawn = std::make_shared<Content>();  // not a system object
  View::set_content(f.surface->root_view, mine, {0, 0, 10, 10});
  View::set_content(f.surface->root_view, drawn, {0, 0, 10, 10});
  View::set_content(other->root_view, theirs, {0, 0, 10, 10});
  kpw::system::add_surface_object(*f.surface, mine);
  kpw::system::add_surface_object(*other, theirs);
  std::weak_ptr<Content> gone = mine;
  mine.reset();

  kpw::surface::Surface::reset(f.surface);
  EXPECT_EQ(closed, 2);
  EXPECT_TRUE(f.surface->native_components.read()->empty());
  EXPECT_TRUE(gone.expired()) << "the root view's entry and the list's are released";
  {
    auto s = f.surface->root_view->state();
    ASSERT_EQ(s->contents.size(), 1u);
    EXPECT_EQ(s->contents[0].provider, drawn);
  }
  EXPECT_EQ(other->root_view->state()->contents.size(), 1u) << "another surface keeps its own";
  const auto left = kpw::system::take_surface_objects(*other);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], theirs);
}

}  // namespace
