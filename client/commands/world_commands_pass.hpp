#pragma once
// The requests that the chat commands, the deck's menus and the hotkeys
// leave in the chat deck, carried out once per pass in a fixed order, each
// taken (reset) before it acts. The frame update runs a pass after the keys
// and the chat input are routed, the in-world screen runs one after the
// chat deck, and the world events that speak to an NPC run one at once, so
// a command acts in the frame it was typed.
//
//  1 watchlist save   2 fish          3 Field Book     4 pals drawer
//  5 inspect          6 invite        7 follow         8 consider
//  9 loot            10 VIFS editor  11 corpse        12 consent
// 13 deny            14 played       15 assist        16 ability
// 17 hail target     18 NPC dialogue 19 trade         20 /loc
// 21 AFK             22 sit, stand   23 camp
//
// Also here: inspect and trade, which the world events and windows call too,
// and the world action context built from the client state.
#include <string_view>

#include "client/client_state.hpp"
#include "client/input/hotkeys.hpp"
#include "client/session/relay_control.hpp"
#include "client/world/action_context.hpp"

namespace talvo {

struct NameRequest;

inline constexpr f32 kInspectRange = 5.5f;
inline constexpr f32 kPlayerTradeRange = 5.0f;
inline constexpr f32 kArtisanTradeRange = 8.0f;  // the refusal text says 5.0m; her reach is 8
inline constexpr f32 kArtisanX = 414.5f;
inline constexpr f32 kArtisanZ = 2580.0f;
inline constexpr f32 kCampSeconds = 30.0f;
inline constexpr i32 kCampFirstNotice = 25;

inline constexpr std::string_view kCampStartLine = "You are preparing camp and will be logged out in 30 seconds.";
inline constexpr std::string_view kCloakedInspectLine = "Cannot inspect a GHOST cloaked operator.";
inline constexpr std::string_view kInspectNoTargetLine =
    "No target selected. Left-click an operator or use /inspect <alias>.";
inline constexpr std::string_view kInspectNoTargetLineJa =
    "対象が未選択です。オペレーターをクリックするか /inspect <エイリアス> を入力してください。";
inline constexpr std::string_view kTradeNoTargetLine =
    "Target another player or quest artisan within 5.0m (Tab or click) or type /trade <alias>.";
inline constexpr std::string_view kTradeNoDropLine = "NO DROP items cannot be traded.";
inline constexpr std::string_view kTradeArtisanFarLine = "Move closer to Sura'Vel to hand over materials.";
inline constexpr std::string_view kTradeOfflineLine = "Player /trade requires an active TALVO relay connection.";

// The world's actions with the client state around them. `sink` must
// outlive the result.
WorldActionContext world_action_context(ClientState& state, SessionRequestSink& sink, bool world_is_live = true);

void inspect_target(ClientState& state, const NameRequest& request);
void trade_command(ClientState& state, const NameRequest& request, bool offer_cursor_item);

// The camp countdown's start, or its cancel when one runs.
void camp_command(ClientState& state);

// `world_is_live`: sound cues of the answers play (the world is in play).
void run_pending_world_commands(ClientState& state, bool world_is_live = true);

// The hotkeys that land here: C asks for a consider; the chat lines of the
// hotkeys (hail) run as typed on the given tab.
void fill_world_command_hotkeys(HotkeyHooks& hooks, ClientState& state);

}  // namespace talvo
