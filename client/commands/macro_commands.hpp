#pragma once
// The macro grid, the Field Book and the VIFS editor on the client state:
// loading and saving the operator's macro profile, starting and stepping
// macros and carrying out their actions, the abilities' readiness facts,
// scribing a field schematic, memorising into the rig, the drop of a
// dragged ability, and the editor's write and close. The frontend's windows
// call these; nothing here draws.
//
// [SECTION] Profile
// [SECTION] Macros
// [SECTION] Field Book
// [SECTION] VIFS editor and hooks
#include <optional>
#include <vector>

#include "client/client_state.hpp"
#include "client/input/hotkeys.hpp"
#include "client/macros/field_book.hpp"
#include "client/macros/macro_grid.hpp"

namespace talvo {

struct OperatorSheet;
struct VectorWorld;

// [SECTION] Profile

// The operator key of the profile: the relay's operator id while signed in
// (else the stored one, else "online_operator"), "offline_sandbox" otherwise;
// sanitised.
std::string macro_profile_key(const ClientState& state);

// Reloads the slots when the key or the class changed; cheap otherwise.
void load_macro_profile(ClientState& state);
// Writes the eight slots; a failure leaves the slots in memory as they are.
void save_macro_profile(ClientState& state);

// Sign-out: the book closes (cancelling a memorise), the editor and a
// running macro of the signed-out operator end, a drag is dropped.
void reset_macro_windows(ClientState& state);

// [SECTION] Macros

bool operator_seated(const VectorWorld& world);
// Seconds of cooldown left for an ability, never negative.
f32 ability_cooldown_left(const VectorWorld& world, u8 ability, i32 level);
AbilityReadiness ability_readiness(const ClientState& state);

// Starts a non-empty slot (replacing a running macro) and returns the
// actions of its first step.
std::vector<MacroAction> start_macro_slot(ClientState& state, std::size_t slot);
// One frame's step of the running macro (dt clamped to 0..0.25 s).
std::vector<MacroAction> tick_running_macro(ClientState& state, f32 dt);
// `world_is_live`: the sound cues of the actions play. A plain line is said
// as the main chat input would say it, on the deck's `channel`.
void apply_macro_actions(ClientState& state, const std::vector<MacroAction>& actions, bool world_is_live = true,
                         u8 channel = 0);

// Replaces slot `slot` by the preset of `ability` and saves.
void drop_ability_on_slot(ClientState& state, std::size_t slot, u8 ability);

// [SECTION] Field Book

// The pending scribe: online a relay request, offline the local rule.
void scribe_schematic(ClientState& state, bool world_is_live = true);
// Advances a running memorise; returns whether the operator is seated.
bool step_vifs_memorize(ClientState& state, f32 dt, bool world_is_live = true);
// The class's waveforms are always in the book.
void add_class_waveforms(OperatorSheet& sheet);
// Writes a line that begins "[GRP] //" as a group line, others as notices.
void post_book_line(ClientState& state, std::string text);

// [SECTION] VIFS editor and hooks

void open_vifs_editor_on(ClientState& state, std::size_t slot);
// A write stores the working button into its slot and saves; a close drops
// the editor (after the write when both are set).
void apply_vifs_result(ClientState& state, const VifsInputResult& result);

// The hooks of the hotkey routing and of the pending world commands that
// open, close and feed the Field Book and the editor.
void fill_macro_hotkey_hooks(HotkeyHooks& hooks, ClientState& state);
void fill_macro_world_hooks(ClientState& state);

}  // namespace talvo
