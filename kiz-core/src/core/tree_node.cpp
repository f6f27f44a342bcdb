#include <kiz_core/core/tree_node.hpp>

#include <kiz_core/canvas/drawing.hpp>

namespace kiz_core::core {

TreeNode TreeNode::make(uint32_t id, TreeNodeKind kind) {
  TreeNode node;
  node.id = id;
  node.kind = kind;
  switch (kind) {
    case TreeNodeKind::Image:
      node.image = std::make_unique<ImageState>();
      break;
    case TreeNodeKind::ScrollView:
      node.scroll = std::make_unique<ScrollState>();
      break;
    case TreeNodeKind::List:
      node.scroll = std::make_unique<ScrollState>();
      node.list = std::make_unique<ListState>();
      break;
    case TreeNodeKind::TextInput:
      node.text_input = std::make_unique<TextInputState>();
      node.view_flags = 4;
      break;
    case TreeNodeKind::Page:
    case TreeNodeKind::DesktopWindow:
    case TreeNodeKind::Root11:
    case TreeNodeKind::Root12:
    case TreeNodeKind::Overlay:
      node.overlay = std::make_unique<OverlayState>();
      break;
    case TreeNodeKind::WebView:
      node.embed = std::make_unique<EmbedState>(EmbedState{WebViewState{}});
      break;
    case TreeNodeKind::Video:
      node.embed = std::make_unique<EmbedState>(EmbedState{VideoState{}});
      break;
    case TreeNodeKind::Kind16:
      node.measured_leaf = std::make_unique<MeasuredLeafState>();
      break;
    case TreeNodeKind::Shader:
      node.shader = std::make_unique<ShaderState>();
      break;
    default:
      break;
  }
  return node;
}

}  // namespace kiz_core::core
