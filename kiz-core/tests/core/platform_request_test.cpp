// Platform requests: the tag order, copies, debug forms and addressing of
// every variant, and their way through the tree into the platform queue.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <kiz_core/core/components/tokens.hpp>
#include <kiz_core/core/desktop_windows.hpp>
#include <kiz_core/core/platform_request.hpp>

#include "core/tree_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

using nlohmann::json;
using Place = RequestPlace;

struct Case {
  PlatformRequest request;
  std::string_view name;
  std::string debug;
  Place place;  // addressed to node 7
};

LayoutAnimation spring_update() {
  LayoutAnimation animation;
  animation.update =
      LayoutTransition{Spring{100, 10, 1, std::nullopt, 60.0f}, LayoutProperty::Scale, 200, {}};
  return animation;
}

std::vector<Case> all_requests() {
  return {
      {request::Focus{}, "Focus", "Focus", Place::View},
      {request::Blur{}, "Blur", "Blur", Place::View},
      {request::ScrollTo{1.5f, 2.0f, true}, "ScrollTo",
       "ScrollTo { x: 1.5pt, y: 2pt, animated: true }", Place::View},
      {request::LayoutAnimation{spring_update()}, "LayoutAnimation",
       "LayoutAnimation(LayoutAnimation { create: None, update: Some(LayoutTransition { curve: "
       "Spring(Spring { stiffness: 100, damping: 10, mass: 1, velocity: None, frame_rate: "
       "Some(60) }), property: Scale, duration_ms: 200, delay_ms: None }), delete: None })",
       Place::Platform},
      {request::ExitApp{}, "ExitApp", "ExitApp", Place::Platform},
      {request::SetAppUrl{"/a"}, "SetAppUrl", R"(SetAppUrl("/a"))", Place::Platform},
      {request::PushAppUrl{"/b?x=1"}, "PushAppUrl", R"(PushAppUrl("/b?x=1"))", Place::Platform},
      {request::Back{}, "Back", "Back", Place::Platform},
      {request::Reload{}, "Reload", "Reload", Place::NativeView},
      {request::GoBack{}, "GoBack", "GoBack", Place::NativeView},
      {request::GoForward{}, "GoForward", "GoForward", Place::NativeView},
      {request::StopLoading{}, "StopLoading", "StopLoading", Place::NativeView},
      {request::InjectJavaScript{R"(alert("hi"))"}, "InjectJavaScript",
       R"x(InjectJavaScript("alert(\"hi\")"))x", Place::NativeView},
      {request::Evaluate{4, "1+1"}, "Evaluate", R"(Evaluate { request: 4, script: "1+1" })",
       Place::Platform},
      {request::CancelEvaluate{4}, "CancelEvaluate", "CancelEvaluate { request: 4 }",
       Place::Platform},
      {request::PostMessage{"ping"}, "PostMessage", R"(PostMessage("ping"))", Place::NativeView},
      {request::SendInput{input_action::Click{3, 4.5f}}, "SendInput",
       "SendInput(Click { x: 3pt, y: 4.5pt })", Place::Platform},
      {request::Load{WebLoad{"https://a.test/", {{"Accept", "text/html"}}}}, "Load",
       R"(Load(WebLoad { src: "https://a.test/", headers: [("Accept", "text/html")] }))",
       Place::NativeView},
      {request::Seek{12.5}, "Seek", "Seek(12.5)", Place::NativeView},
      {request::ScrollToIndex{7, true, 0.5f, 12.0f}, "ScrollToIndex",
       "ScrollToIndex { index: 7, animated: true, view_position: 50%, view_offset: 12pt }",
       Place::View},
      {request::ZoomTo{2.0f, Point{10, 20}, false}, "ZoomTo",
       "ZoomTo { scale: 2, center: Some(Point { x: 10pt, y: 20pt }), animated: false }",
       Place::View},
      {request::Reveal{RevealOptions{RevealAlign::Center, RevealAlign::Nearest, true}}, "Reveal",
       "Reveal(RevealOptions { vertical: Center, horizontal: Nearest, animated: true })",
       Place::Platform},
      {request::ScrollToEnd{true}, "ScrollToEnd", "ScrollToEnd { animated: true }", Place::View},
      {request::StatusBar{StatusBarConfig{StatusBarStyle::Dark, false, true}}, "StatusBar",
       "StatusBar(StatusBarConfig { style: Dark, hidden: false, animated: true })",
       Place::Platform},
      {request::Tokens{std::make_shared<const components::Tokens>()}, "Tokens", "Tokens(..)",
       Place::Platform},
      {request::SetStatusBar{}, "SetStatusBar",
       "SetStatusBar(StatusBarSetting { style: None, hidden: None, animated: None })",
       Place::Platform},
      {request::Dialog{Dialog{9,
                              "Delete?",
                              std::nullopt,
                              {{"Delete", DialogButtonStyle::Destructive},
                               {"Keep", DialogButtonStyle::Cancel}},
                              true,
                              false}},
       "Dialog",
       R"(Dialog(Dialog { id: 9, title: Some("Delete?"), message: None, buttons: [DialogButton )"
       R"({ text: "Delete", style: Destructive }, DialogButton { text: "Keep", style: Cancel }], )"
       R"(cancelable: true, sheet: false }))",
       Place::Platform},
      {request::SetJsResponder{true}, "SetJsResponder", "SetJsResponder { block: true }",
       Place::Platform},
      {request::ClearJsResponder{}, "ClearJsResponder", "ClearJsResponder", Place::Platform},
      {request::CancelPress{}, "CancelPress", "CancelPress", Place::Platform},
      {request::SetSelection{3, 7}, "SetSelection", "SetSelection { start: 3, end: 7 }",
       Place::View},
      {request::InsertText{"abc"}, "InsertText", R"(InsertText("abc"))", Place::View},
      {request::Announce{"Saved"}, "Announce", R"(Announce("Saved"))", Place::Platform},
      {request::PerfMonitor{true}, "PerfMonitor", "PerfMonitor(true)", Place::Platform},
      {request::ImageInfo{5, "a.png"}, "ImageInfo", R"(ImageInfo { id: 5, uri: "a.png" })",
       Place::Platform},
      {request::AccessibilityFocus{}, "AccessibilityFocus", "AccessibilityFocus", Place::View},
      {request::Measure{8}, "Measure", "Measure { call: 8 }", Place::Platform},
      {request::MeasureScrollPosition{9}, "MeasureScrollPosition",
       "MeasureScrollPosition { call: 9 }", Place::Platform},
      {request::SetClipboard{"copy"}, "SetClipboard", R"(SetClipboard("copy"))", Place::Platform},
      {request::ReadClipboard{2, true}, "ReadClipboard", "ReadClipboard { id: 2, has_only: true }",
       Place::Platform},
      {request::SetClipboardImage{"data:image/png;base64,AA"}, "SetClipboardImage",
       R"(SetClipboardImage("data:image/png;base64,AA"))", Place::Platform},
      {request::ReadClipboardImage{3, false}, "ReadClipboardImage",
       "ReadClipboardImage { id: 3, has_only: false }", Place::Platform},
      {request::ReadClipboardFiles{4}, "ReadClipboardFiles", "ReadClipboardFiles { id: 4 }",
       Place::Platform},
      {request::PickImages{5, PickRequest{2, 1024, std::nullopt, PickFormat::Current}},
       "PickImages",
       "PickImages { id: 5, request: PickRequest { limit: 2, max_dimension: Some(1024), quality: "
       "None, format: Current } }",
       Place::Platform},
      {request::PickFiles{6, FilePickRequest{1, {FileFilter{"Text", {"txt", "md"}}}}}, "PickFiles",
       R"(PickFiles { id: 6, request: FilePickRequest { limit: 1, filters: [FileFilter { name: )"
       R"("Text", extensions: ["txt", "md"] }] } })",
       Place::Platform},
      {request::OpenUrl{7, "https://a.test/"}, "OpenUrl",
       R"(OpenUrl { id: 7, url: "https://a.test/" })", Place::Platform},
      {request::PickScreenColor{8}, "PickScreenColor", "PickScreenColor { id: 8 }",
       Place::Platform},
      {request::FileRequest{9, OpenDialog{components::OpenDialogKind::Folders, false, {},
                                          std::nullopt, "Pick", std::nullopt}},
       "FileRequest",
       R"(FileRequest { id: 9, request: OpenDialog(OpenDialog { kind: Folders, multiple: false, )"
       R"(filters: [], title: None, button_label: Some("Pick"), directory: None }) })",
       Place::Platform},
      {request::Speech{components::speech::Stop{7}}, "Speech", "Speech(Stop { id: 7 })",
       Place::Platform},
      {request::Audio{audio::Play{3, 0.5f, 1.0f}}, "Audio",
       "Audio(Play { id: 3, volume: 0.5, rate: 1 })", Place::Platform},
      {request::Notification{notification::SetBadge{4}}, "Notification",
       "Notification(SetBadge(4))", Place::Platform},
      {request::Haptic{haptic::Impact{HapticStyle::Heavy}}, "Haptic", "Haptic(Impact(Heavy))",
       Place::Platform},
      {request::Desktop{desktop::Request{window_command::SetMode{element::WindowMode::Maximized}}},
       "Desktop", "Desktop(Request(SetMode(Maximized)))", Place::Window},
      {request::HostCall{11, "share", JsonArgs(json{{"title", "x"}})}, "HostCall",
       R"(HostCall { id: 11, name: "share", args: {"title":"x"} })", Place::Platform},
      {request::HostPost{"log", JsonArgs(json::array({1, 2}))}, "HostPost",
       R"(HostPost { name: "log", args: [1,2] })", Place::Platform},
      {request::Native{base::SharedStr::copy("play"), JsonArgs()}, "Native",
       R"(Native { name: "play", args: null })", Place::NativeView},
      {request::OpenEditMenu{Bounds{{1, 2}, {30, 40}},
                             {EditMenuAction::Cut, EditMenuAction::Paste}},
       "OpenEditMenu",
       "OpenEditMenu { bounds: Bounds { origin: Point { x: 1pt, y: 2pt }, size: Size { width: "
       "30pt, height: 40pt } }, actions: [Cut, Paste] }",
       Place::Platform},
      {request::CloseEditMenu{}, "CloseEditMenu", "CloseEditMenu", Place::Platform},
  };
}

TEST(PlatformRequest, every_variant_in_tag_order_copies_prints_and_is_addressed) {
  const std::vector<Case> cases = all_requests();
  ASSERT_EQ(cases.size(), std::variant_size_v<PlatformRequest>);
  for (std::size_t tag = 0; tag < cases.size(); ++tag) {
    const Case& c = cases[tag];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.request.index(), tag) << "listed out of tag order";
    EXPECT_EQ(request_name(c.request), c.name);
    const PlatformRequest copy = c.request;
    EXPECT_EQ(copy, c.request);
    EXPECT_EQ(debug_form(copy), c.debug);
    EXPECT_EQ(fmt::format("{}", c.request), c.debug);
    EXPECT_EQ(request_place(c.request, 7), c.place);
  }
}

TEST(PlatformRequest, copies_own_their_records_and_share_the_shared_parts) {
  request::Dialog dialog{Dialog{1, "Title", std::nullopt, {}, false, false}};
  request::Dialog copied = dialog;
  copied.dialog->title = "Changed";
  EXPECT_EQ(dialog.dialog->title, "Title") << "a boxed record is copied, not shared";
  EXPECT_NE(PlatformRequest(dialog), PlatformRequest(copied));

  request::HostCall call{1, "f", JsonArgs(json{{"n", 1}})};
  request::HostCall call_copy = call;
  EXPECT_NE(&call.args.value(), &call_copy.args.value());
  EXPECT_EQ(call, call_copy);

  const request::Tokens tokens{std::make_shared<const components::Tokens>()};
  const PlatformRequest tokens_copy = tokens;
  EXPECT_EQ(std::get<request::Tokens>(tokens_copy).tokens.get(), tokens.tokens.get());

  const request::Native native{base::SharedStr::copy("seek"), JsonArgs(json(3))};
  const PlatformRequest native_copy = native;
  EXPECT_EQ(std::get<request::Native>(native_copy).name.data(), native.name.data())
      << "the native request's name is shared";

  const auto items = [](uint32_t id) {
    MenuAction action;
    action.id = id;
    action.label = base::SharedStr::copy("Open");
    return std::make_shared<const std::vector<DesktopMenuItem>>(
        std::vector<DesktopMenuItem>{{menu_item::Action{action}}, {menu_item::Separator{}}});
  };
  const SharedMenu menu = items(7);
  const PlatformRequest popup = request::Desktop{desktop::PopupMenu{menu, std::nullopt}};
  const PlatformRequest popup_copy = popup;
  const auto& shared_copy = std::get<desktop::PopupMenu>(*std::get<request::Desktop>(popup_copy).request);
  EXPECT_EQ(shared_copy.items.get(), menu.get()) << "a copy shares the menu";
  EXPECT_EQ(popup, PlatformRequest(request::Desktop{desktop::PopupMenu{items(7), std::nullopt}}))
      << "menus compare by their entries";
  EXPECT_NE(popup, PlatformRequest(request::Desktop{desktop::PopupMenu{items(8), std::nullopt}}));

  PlatformRequest moved_from = request::Desktop{desktop::Quit{}};
  const PlatformRequest moved = std::move(moved_from);
  EXPECT_EQ(debug_form(moved), "Desktop(Quit)");
}

// sample_menu: an action with a shortcut and a role, a separator, and a
// disabled submenu whose action has a tinted icon.
SharedMenu sample_menu() {
  MenuAction copy;
  copy.id = 1;
  copy.label = base::SharedStr::copy("Copy");
  copy.shortcut = Shortcut{char_key(U'c'), true};
  copy.role = MenuRole::Copy;
  MenuAction next;
  next.id = 2;
  next.shortcut = Shortcut{shortcut_key::PageDown{}};
  next.checked = true;
  next.icon = DesktopMenuIcon::from_source(base::SharedStr::copy("asset:/star.png"), true);
  menu_item::Submenu more{base::SharedStr::copy("More"), false, {{menu_item::Action{next}}}, {}};
  return std::make_shared<const std::vector<DesktopMenuItem>>(std::vector<DesktopMenuItem>{
      {menu_item::Action{copy}}, {menu_item::Separator{}}, {std::move(more)}});
}

TEST(PlatformRequest, nested_records_print_under_their_names) {
  const struct {
    PlatformRequest request;
    std::string debug;
  } cases[] = {
      {request::LayoutAnimation{}, "LayoutAnimation(LayoutAnimation { create: None, update: None, "
                                   "delete: None })"},
      {request::SetStatusBar{StatusBarSetting{StatusBarStyle::Light, std::nullopt, false}},
       "SetStatusBar(StatusBarSetting { style: Some(Light), hidden: None, animated: "
       "Some(false) })"},
      {request::SendInput{input_action::Key{InputKey::Escape}}, "SendInput(Key(Escape))"},
      {request::SendInput{input_action::Text{"hi"}}, R"(SendInput(Text("hi")))"},
      {request::Desktop{desktop::Request{window_command::SetBounds{
           WindowFrame{10, std::nullopt, 300, std::nullopt, true}}}},
       "Desktop(Request(SetBounds(WindowFrame { x: Some(10pt), y: None, width: Some(300pt), "
       "height: None, animated: Some(true) })))"},
      {request::Desktop{desktop::RegisterGlobalShortcut{3, Shortcut{char_key(U'K'), true, false, true, false}}},
       R"(Desktop(RegisterGlobalShortcut { id: 3, shortcut: Shortcut { key: Char('k'), ctrl: true, )"
       R"(alt: false, shift: true, meta: false } }))"},
      {request::Desktop{desktop::RegisterGlobalShortcut{4, Shortcut{shortcut_key::F{11}}}},
       "Desktop(RegisterGlobalShortcut { id: 4, shortcut: Shortcut { key: F(11), ctrl: false, "
       "alt: false, shift: false, meta: false } })"},
      {request::Desktop{desktop::UnregisterGlobalShortcut{3}},
       "Desktop(UnregisterGlobalShortcut(3))"},
      {request::FileRequest{2, file_command::MoveToTrash{"/tmp/a.txt"}},
       R"(FileRequest { id: 2, request: MoveToTrash("/tmp/a.txt") })"},
      {request::Audio{audio::Open{1, "a.mp3", PlayerSettings{0.25f, 2.0f, true}}},
       R"(Audio(Open { id: 1, src: "a.mp3", settings: PlayerSettings { volume: 0.25, rate: 2, )"
       R"(looped: true } }))"},
      {request::Notification{notification::Show{5, Notification{"n1", "T", "", true}}},
       R"(Notification(Show { id: 5, notification: Notification { id: "n1", title: "T", )"
       R"(body: "", silent: true } }))"},
      {request::Haptic{haptic::Selection{}}, "Haptic(Selection)"},
      {request::Desktop{desktop::SetMenu{}}, "Desktop(SetMenu(None))"},
      {request::Desktop{desktop::SetMenu{sample_menu()}},
       R"(Desktop(SetMenu(Some([Action(MenuAction { id: 1, label: Some("Copy"), shortcut: )"
       R"(Some(Shortcut { key: Char('c'), ctrl: true, alt: false, shift: false, meta: false }), )"
       R"(enabled: true, checked: None, role: Some(Copy), when: None, icon: None }), Separator, )"
       R"(Submenu { label: "More", enabled: false, items: [Action(MenuAction { id: 2, label: None, )"
       R"(shortcut: Some(Shortcut { key: PageDown, ctrl: false, alt: false, shift: false, )"
       R"(meta: false }), enabled: true, checked: Some(true), role: None, when: None, icon: )"
       R"(DesktopMenuIcon { source: "asset:/star.png", tint: true } })], icon: None }]))))"},
      {request::Desktop{desktop::PopupMenu{std::make_shared<const std::vector<DesktopMenuItem>>(
                            std::vector<DesktopMenuItem>{{menu_item::Separator{}}}),
                        Point{5, 6}}},
       "Desktop(PopupMenu { items: [Separator], at: Some(Point { x: 5pt, y: 6pt }) })"},
      {request::Desktop{desktop::SetTray{}}, "Desktop(SetTray(None))"},
      {request::Desktop{desktop::SetTray{Tray{DesktopMenuIcon{}, base::SharedStr::copy("Reader"),
                                              {TrayTitleRun{base::SharedStr::copy("3"), 0xFF0000FFu}},
                                              TrayTitlePlacement::Left, nullptr, 9}}},
       R"(Desktop(SetTray(Some(Tray { icon: None, tooltip: "Reader", title: [TrayTitleRun { )"
       R"(text: "3", color: Some(4278190335) }], title_placement: Left, menu: None, click: 9 }))))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(debug_form(c.request), c.debug);
  }
}

TEST(PlatformRequest, desktop_requests_concern_the_app_on_node_one_and_a_window_elsewhere) {
  const PlatformRequest quit = request::Desktop{desktop::Quit{}};
  EXPECT_EQ(request_place(quit, 1), Place::Platform);
  EXPECT_EQ(request_place(quit, 2), Place::Window);
  // Other requests do not depend on the node.
  EXPECT_EQ(request_place(request::Focus{}, 1), Place::View);
  EXPECT_EQ(request_place(request::ImageInfo{1, "a"}, 1), Place::Platform);
}

// --- Through the tree -------------------------------------------------------

TEST(PlatformRequestQueue, typed_requests_reach_the_platform_queue_unchanged) {
  ComponentTree tree;
  create(tree, 1, 0);
  create(tree, 4, 0);

  const std::pair<uint32_t, PlatformRequest> queued[] = {
      {1, request::SetClipboard{"copied"}},
      {1, request::ReadClipboard{3, true}},
      {4, request::Native{base::SharedStr::copy("play"), JsonArgs(json{{"at", 2}})}},
      {4, request::ScrollToIndex{9, true, 0.5f, 8.0f}},
      {1, request::Desktop{desktop::Quit{}}},
      {4, request::Desktop{desktop::Request{window_command::Minimize{}}}},
      {1, request::HostCall{77, "share", JsonArgs(json::array({"a"}))}},
  };
  for (const auto& [node, request] : queued) {
    ASSERT_TRUE(tree.apply(op::Request{request, node}).has_value()) << debug_form(request);
  }
  ASSERT_EQ(tree.platform_requests.size(), std::size(queued));
  for (std::size_t i = 0; i < std::size(queued); ++i) {
    SCOPED_TRACE(debug_form(queued[i].second));
    EXPECT_EQ(tree.platform_requests[i].first, queued[i].first);
    EXPECT_EQ(tree.platform_requests[i].second, queued[i].second);
  }
  EXPECT_TRUE(desktop_windows(tree).windows.empty());

  // Opening a window, setting attributes and the window command of kind 11
  // are the tree's own; unknown nodes refuse them. Attributes wait in the
  // window's pending patch for the pass; the command goes out as it is.
  element::WindowAttributes attributes;
  attributes.title = "Doc";
  ASSERT_TRUE(tree.apply(op::Request{request::Desktop{desktop::SetAttributes{attributes}}, 4})
                  .has_value());
  EXPECT_EQ(tree.platform_requests.size(), std::size(queued));
  EXPECT_EQ(desktop_windows(tree).windows.at(4).state.pending.title, "Doc");
  const PlatformRequest attention =
      request::Desktop{desktop::Request{window_command::RequestAttention{true}}};
  ASSERT_TRUE(tree.apply(op::Request{attention, 4}).has_value());
  ASSERT_EQ(tree.platform_requests.size(), std::size(queued) + 1);
  EXPECT_EQ(tree.platform_requests.back().first, 4u);
  EXPECT_EQ(tree.platform_requests.back().second, attention);
  const TreeResult refused = tree.apply(op::Request{request::Desktop{desktop::OpenWindow{}}, 9});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().debug(), "UnknownNode(9)");
  EXPECT_EQ(tree.platform_requests.size(), std::size(queued) + 1);
}

TEST(PlatformRequestQueue, a_status_bar_setting_changes_only_its_present_fields) {
  const struct {
    const char* what;
    StatusBarSetting setting;
    bool hidden;
    bool animated;
    uint8_t style;
  } cases[] = {
      {"all absent: nothing changes", StatusBarSetting{}, false, true, 1},
      {"style only", StatusBarSetting{StatusBarStyle::Dark, {}, {}}, false, true, 2},
      {"hidden and animated", StatusBarSetting{{}, true, false}, true, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComponentTree tree;
    tree.status_bar = {false, true, 1};
    ASSERT_TRUE(tree.apply(op::Request{request::SetStatusBar{c.setting}, 1}).has_value());
    EXPECT_EQ(tree.status_bar.hidden, c.hidden);
    EXPECT_EQ(tree.status_bar.animated, c.animated);
    EXPECT_EQ(tree.status_bar.style, c.style);
    EXPECT_TRUE(tree.platform_requests.empty());
  }
}

TEST(PlatformRequestQueue, a_new_scroll_request_replaces_the_pending_ones_of_its_node) {
  ComponentTree tree;
  create(tree, 3, 0);
  create(tree, 5, 0);
  const PlatformRequest queued[] = {
      request::ScrollTo{0, 10, false}, request::Focus{}, request::ScrollToIndex{2, false, 0, 0},
      request::ScrollToEnd{true},
  };
  ASSERT_TRUE(tree.apply(op::Request{request::ScrollToIndex{4, true, 0, 0}, 5}).has_value());
  for (const PlatformRequest& request : queued) {
    ASSERT_TRUE(tree.apply(op::Request{request, 3}).has_value()) << debug_form(request);
  }
  using Queued = std::pair<uint32_t, PlatformRequest>;
  const std::vector<Queued> expected = {
      {5, request::ScrollToIndex{4, true, 0, 0}},  // another node's scroll request stays
      {3, request::Focus{}},
      {3, request::ScrollToEnd{true}},
  };
  EXPECT_EQ(tree.platform_requests, expected);
}

}  // namespace
}  // namespace kiz_core::core::testing
