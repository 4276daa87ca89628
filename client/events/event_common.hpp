#pragma once
// What the relay-event handlers share: the log entries, the gated sound
// cues, who the local operator is, the class names and SRC pair of the
// sheet, and the yaw and skiff rules of the snapshot that the combat and
// seat handlers reuse.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"
#include "client/client_state.hpp"
#include "client/world/world_event.hpp"

namespace talvo {

struct OperatorSheet;

// ASCII case-insensitive equality (false for different byte lengths).
bool str_eq_ignore_case(std::string_view a, std::string_view b);

// The part of "the world is in play" the client state knows: signed in or
// offline, no recovery key notice waiting, the arena game not running. The
// frontend adds what only it knows (the world view on top, no account
// panel) when it hands the cues to the audio ring.
bool events_world_in_play(const ClientState& state);

// At most this many cues wait for the frontend; more are dropped.
inline constexpr std::size_t SOUND_CUE_LIMIT = 64;

// A sound cue for the audio ring, pushed only while the world is in play.
void push_world_sound(ClientState& state, SoundKind kind, bool variant = false,
                      std::optional<WorldPoint> position = std::nullopt);

// A line without sender: a group line when it begins "[GRP] //", else a notice.
void log_sys_line(ClientState& state, std::string text);
// The same for a text of the relay: an empty text logs nothing.
void log_relay_text(ClientState& state, std::string text);

// Whether a name is the local operator's: its shown name, the session alias
// or (with `stored_alias`) the stored identity's alias, ASCII case ignored.
bool is_local_name(const ClientState& state, std::string_view name, bool stored_alias = true);


// Items the relay hands over. One that finds no room is lost here, and the
// line says so: no sync can keep it on the relay (the next one, whatever
// raises it, is built from the sheet), so none is held back for it.
void note_no_room(ClientState& state, const InventoryItem& item);
// give_item; false (with the line) when the item found no room.
bool give_or_report(ClientState& state, const InventoryItem& item);
// Onto the cursor; a held item is stowed in the packs first, or, when it
// cannot move, the new item goes to the packs. What is placed is synced.
void receive_on_cursor(ClientState& state, InventoryItem item);

// Items the relay took from a slot it names. The slot may hold something
// else by now (moved here since the request went out): then nothing is
// taken from it, and this line says so.
bool slot_holds(const OperatorSheet& sheet, u64 slot, std::optional<u64> sub, std::string_view key);
std::string slot_changed_text(std::string_view key, u64 slot, std::optional<u64> sub);

// Makes the movement sender report the avatar at its next turn.
void mark_move_stale(ClientState& state);
// Stops a running camp countdown; true when one ran.
bool stop_camp_countdown(ClientState& state);

// Closes the trade window and forgets the sheet's trade picks and offer;
// an accept the relay held open for the peer is held no longer.
void close_trade(ClientState& state);
// Ends the trade here, whatever the way (the window's CANCEL, Escape, the
// pad's B, /camp): the trade closes as above and, while the link is up,
// the relay hears trade_cancel. The way out never waits for the relay.
void end_trade(ClientState& state);

// The class names the lines show, by class byte 0 to 2.
inline constexpr std::array<std::string_view, 3> CLASS_DISPLAY_NAMES = {"GUARDIAN", "CONDUIT", "EXPLORER"};

// One SRC pair on the sheet: the maximum at least 1, the value within it.
void set_source(OperatorSheet& sheet, i32 mana, i32 max_mana);

// [0, 2pi): the remainder of yaw / 2pi, plus 2pi when negative.
f32 normalize_yaw(f32 yaw);
// The height a skiff hull floats at over (x, z).
f32 skiff_hover_height(f32 x, f32 z);

}  // namespace talvo
