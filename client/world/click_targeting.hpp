#pragma once
// The operator's interactions in the world view: the E and X keys (step off
// a skiff, board one, trade, speak, loot, pick up), a primary click (select
// what is under the pointer) and a secondary click (interact with it), and
// the second half of the frame that runs them after the drawing.
//
// Nothing here writes the log or the relay queue: every effect is a change
// of the target (mostly with auto-attack off), a `WorldEvent` pushed in
// order, the inspect request of the output, or a seat operation.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "client/world/camera_input.hpp"
#include "client/world/interaction.hpp"
#include "client/world/pick_boxes.hpp"
#include "client/world/viewport_rect.hpp"
#include "client/world/world_event.hpp"
#include "client/world/world_frame.hpp"
#include "client/world/world_instant.hpp"
#include "client/world/world_target.hpp"

namespace talvo {

struct VectorWorld;

inline constexpr f32 kPrimaryClickTravel = 5.0f;     // points; a press travelling this far is no click
inline constexpr f32 kSecondaryClickTravel = 14.0f;  // points a right click may move, bounds included
inline constexpr f64 kQuickSecondaryClick = 0.221;   // seconds: a quicker right click counts when not dragged
inline constexpr f32 kNearMonumentBoxDepth = 18.0f;  // a monument box this near counts without reach

// [SECTION] The E and X keys

// The keys of the frame that the seat-and-interact block reads: E (with the
// controller's X when it counts as E), X (the sit key) and F.
struct InteractKeys {
  bool interact = false;
  bool step_off = false;
  bool fishing = false;
  friend bool operator==(const InteractKeys&, const InteractKeys&) = default;
};

// Steps off the skiff on E or X, boards the skiff in reach on E (or F with
// no line out), else acts on the first candidate on E. Returns the keys
// left for the rest of the frame: X and F are used up where they acted.
InteractKeys run_interact_keys(VectorWorld& world, const InteractionCandidates& candidates, InteractKeys keys,
                               Instant now, bool japanese, std::vector<WorldEvent>& events);

// [SECTION] After the drawing

// A pick on an operator's figure: an `Operator` target holding the alias, or
// SELF_PLAYER_ID for the local operator.
using FigureClickPick = ScreenPick<WorldTarget>;

// What the frame's drawing leaves for the clicks, valid until the next
// drawing: the pick lists, the Hall's monument boxes, portal rectangle and
// monument in reach.
struct ClickMaterial {
  bool hall_pass = false;
  std::span<const FigureClickPick> figure_picks;    // creatures, corpses, items, guards, NPCs
  std::span<const FigureClickPick> operator_picks;  // operators, the local one included
  std::span<const PickBox> skiff_boxes;             // tag: the skiff slot
  std::span<const PickBox> monument_boxes;          // tag: the monument id
  std::optional<ViewportRect> portal_rect;
  std::optional<u8> nearest_monument;
};

// The second half of the frame, after the drawing: the Hall's E actions, the
// primary and secondary clicks, the end of the press records, the prompt,
// the sound values and the rest of the output. A frame too small to run
// (no camera) only ends the press records.
void finish_world_frame(WorldFrameOutput& out, VectorWorld& world, WorldPointerState& pointer_state,
                        const WorldFrameInput& in, const ClickMaterial& material);

}  // namespace talvo
