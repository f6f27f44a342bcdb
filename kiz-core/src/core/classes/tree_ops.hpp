// The class operations of the component tree: installing a node's classes
// and state styles, its states and the restyles their changes cause, the
// environment, the inherited colour, and the restyle of one node.
//
// Node arguments are node (slab) indexes; a vacant or out-of-range index
// stops the program with "invalid key".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kiz_core/core/classes/model.hpp>
#include <kiz_core/core/components/tokens.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core::classes {

// --- Resolution and installation ------------------------------------------------

// set_classes: replaces the given parts of the node's class list (an absent
// argument keeps the stored one), resolves the key and installs it.
void set_classes(ComponentTree& tree, uint32_t node, std::optional<std::string> text,
                 std::optional<std::vector<std::string>> extra);
// set_class_text: the element's class text for the node with id `id`: a
// text that is not blank is installed with `set_classes`; a blank one
// clears the classes of a node that has a class list. Nodes not in the tree
// are left alone.
void set_class_text(ComponentTree& tree, uint32_t id, std::string_view text);
// set_theme_variables: the app's theme tokens become the theme variables
// that utility classes name; when they changed, every class text is read
// again (the cache is emptied) and installed anew.
void set_theme_variables(ComponentTree& tree, std::shared_ptr<const components::Tokens> tokens);
// install_class_style: `own` merged with the node's state style becomes its
// effective rules; the node is restyled.
void install_class_style(ComponentTree& tree, uint32_t node, SharedClassStyle own);
// set_state_style: one state style slot (0 to 10) or one part style (a part
// key above 10); an empty list clears it.
void set_state_style(ComponentTree& tree, uint32_t node, uint8_t slot, StyleRuleList list);
void set_part_classes(ComponentTree& tree, uint32_t node, uint8_t key, const std::string& text);
void set_part_class_style(ComponentTree& tree, uint32_t node, uint8_t key, SharedClassStyle style);
void restyle_part(ComponentTree& tree, uint32_t node, uint8_t key);
void set_state_names(ComponentTree& tree, uint32_t node, std::vector<std::string> names);

// --- States and restyle triggers ---------------------------------------------------

// set_active_node: moves the touch-held active state to the node with
// element id `element`.
void set_active_node(ComponentTree& tree, std::optional<uint32_t> element);
// set_interaction_states: active, hover and focus from a platform report
// (the low three bits of `bits`).
void set_interaction_states(ComponentTree& tree, uint32_t node, uint8_t bits);
// report_focus: a node without class records gained or lost the focus (as
// the tree's reported states now say): the tree's focus record follows, no
// records are made.
void report_focus(ComponentTree& tree, uint32_t node, bool focused);
void set_disabled(ComponentTree& tree, uint32_t node, bool disabled);
void set_app_states(ComponentTree& tree, uint32_t node, uint16_t bits);
void set_declared_states(ComponentTree& tree, uint32_t node, uint16_t bits);
void update_focus_visible(ComponentTree& tree);
// update_focus_within: the focused node and its ancestors become the chain
// within the focus; those with class records hold the focus-within state,
// and the nodes that left the chain lose it (each change restyles). A
// changed chain sets the tree's `focus_changed`.
void update_focus_within(ComponentTree& tree);
// focus_within: the node holds or contains the focus, as of the last
// update.
bool focus_within(const ComponentTree& tree, uint32_t node);

void restyle_for_state(ComponentTree& tree, uint32_t node);
void restyle_group_members(ComponentTree& tree, uint32_t node);
void restyle_structural_children(ComponentTree& tree, uint32_t parent);
void restyle_after_move(ComponentTree& tree, uint32_t node, uint32_t ancestor);
void restyle_flagged(ComponentTree& tree, uint16_t mask);

void set_environment(ComponentTree& tree, MatchEnvironment environment);
void set_appearance(ComponentTree& tree, uint8_t mode);
// The platform byte of the desktop: none of the platforms that rules name
// (0 iOS, 1 Android, 2 web), so their rules never apply here.
inline constexpr uint8_t kDesktopPlatform = 3;

// WindowEnvironment: what the window reports of its environment.
struct WindowEnvironment {
  uint8_t dark = 0;  // the system's
  uint8_t reduced_motion = 0;
  // Bit 0 fine pointer, bit 1 hover, bit 2 keyboard; 0 when the platform
  // reports none, which keeps the desktop's fine pointer.
  uint8_t input_capabilities = 0;
};

// apply_window_environment: the window's environment as the rules see it:
// the reported dark byte is the system's and an appearance the app set
// overrides it; the pointer follows the input capabilities; the platform is
// the desktop and no terminal. Returns the dark byte the rules now see.
uint8_t apply_window_environment(ComponentTree& tree, const WindowEnvironment& window);
void queue_zero_width_subtree(ComponentTree& tree, uint32_t node);
void propagate_inherited_color(ComponentTree& tree, std::vector<uint32_t> stack,
                               std::optional<uint32_t> color);
void propagate_inherited_color_from(ComponentTree& tree, uint32_t node,
                                    std::optional<uint32_t> color);
// run_class_updates: the class steps of a tree update: re-measured zero
// widths, changed inherited colours, the focus-within and focus-visible
// states, and the code-override marks of changed container codes.
void run_class_updates(ComponentTree& tree);

// --- Restyle of one node -------------------------------------------------------------

void restyle_node(ComponentTree& tree, uint32_t node);
float measure_zero_width(ComponentTree& tree, const FontKey& font);
// node_font_key: the font a node inherits from its ancestors (the tree's
// `font_key` when one is set); none without a text engine.
std::optional<FontKey> node_font_key(ComponentTree& tree, uint32_t node);
void restyle_separator_neighbours(ComponentTree& tree, uint32_t parent,
                                  std::optional<uint32_t> child);
void install_container_style(ComponentTree& tree, uint32_t node, ContainerStyle container);
bool mark_code_overrides(ComponentTree& tree, uint32_t node, uint8_t inherited_code);

// --- Views and child lists ---------------------------------------------------------

// watched_states: the interaction states the node's view reports: its
// kind's own bits, the active, hover and focus states its class rules track
// and those its component style rules read.
uint16_t watched_states(const ComponentTree& tree, uint32_t node);
// send_watched_states: queues the node's watched states for its view, when
// it has one.
void send_watched_states(ComponentTree& tree, uint32_t node);
// child_inserted: after `child` was inserted under `parent`: separators and
// sibling positions of the children, group styles of the moved subtree,
// the inherited colour and zero widths.
void child_inserted(ComponentTree& tree, uint32_t parent, uint32_t child);
// child_detached: after `child` left `parent`'s child list: sibling
// positions and separators of the remaining children, group styles of the
// detached subtree.
void child_detached(ComponentTree& tree, uint32_t parent, uint32_t child);

// ClassServices: the tree's class hooks routed to the class core.
class ClassServices : public TreeServices {
 public:
  void restyle_from_classes(ComponentTree& tree, uint32_t slab) override;
  void reapply_classes(ComponentTree& tree, uint32_t slab) override;
};

}  // namespace kiz_core::core::classes
