#pragma once
// The in-world screen: once per frame while the VIEWPORT tab shows the
// world, it runs the world view in the central panel, hands the frame's
// sound to the audio thread, applies the frame's world events, closes what
// the operator walked away from, and hosts the chat deck and the game
// windows over the world, in a fixed order (see in_world_screen.cpp).
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "client/chat/chat_windows.hpp"
#include "client/input/chat_focus.hpp"
#include "client/sheet/window_placement.hpp"
#include "client/world/world_frame.hpp"
#include "ui/chat/chat_line_cache.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/imgui_layout.hpp"
#include "ui/vector_world/viewport_host.hpp"

namespace talvo {

enum class CharacterTab : u8;
struct OperatorSheet;

// The frame's steps in the order they run. A modal (the game running or the
// class prompt) skips the macro tick to the hotbutton bar; the backdrop ends
// the frame after the sound.
enum class InWorldStep : u8 {
  Keyboard, CombatSnapshot, SectorFlag, OverheadLines, WorldView, Sound, Backdrop, WorldViewRequests,
  WorldEvents, WalkAway, WindowRects, AvoidList, ExchangeFocus, TargetName, ChatDeck, OccupiedList,
  CharacterWindow, ScribeRequest, WindowRequests, MacroTick, ClassAbilities, FieldBook, PalsDrawer, Hotbuttons,
  BandagesMerchantTrade, PortalLootTrade, InspectWindow, LedgerWindow, DropConfirmation, CursorItem,
  ClassChoice, ResurrectionPrompt, InvitationPrompt, ReleaseLists,
};

// Kept from frame to frame: the world view's pointer tracking (mouse-look),
// its drawing lists, and where the inspect window stands (kept across views).
struct InWorldScreenState {
  WorldPointerState pointer;
  WorldViewScene scene;
  WindowPlacement inspect_placement;
  // The chat windows' lines as laid out, kept so a frame lays out only new lines.
  ChatViewCache chat_view;
  // Told each step as the frame reaches it (tests record the order).
  std::function<void(InWorldStep)> step_recorder;
};

// What the frame update decides for the screen each frame.
struct InWorldFrameEnv {
  ClientApp& app;
  FrameIo& io;
  bool backdrop_only = false;        // only the world shows (the account panel covers it)
  bool class_choice_needed = false;  // the class prompt is due
  bool game_running = false;         // the arena game started from the portal runs
  bool window_minimised = false;
};

// The HUD's fixed places the chat deck keeps clear of, in this order: the
// target panel (taller with a target), the hotbutton bar, the top-right column.
std::array<ChatRect, 3> hud_avoid_rects(const ChatRect& viewport, bool has_target);

// The open game windows' rectangles in the order the lists below take them:
// character, merchant, corpse loot, trade, inspect, ledger.
using GameWindowRects = std::array<std::optional<SnapRect>, 6>;
inline constexpr std::size_t kCharacterRect = 0, kMerchantRect = 1, kLootRect = 2, kTradeRect = 3, kInspectRect = 4,
                             kLedgerRect = 5;
// The chat deck keeps clear of the HUD places, then of the open windows.
std::vector<ChatRect> chat_avoid_list(const std::array<ChatRect, 3>& hud, const GameWindowRects& windows);
// What the character window snaps to: the chat deck's windows, the target
// panel and the hotbutton bar, then the open windows but itself.
std::vector<SnapRect> character_occupied_list(std::span<const ChatRect> deck, const std::array<ChatRect, 3>& hud,
                                              const GameWindowRects& windows);

// What the windows after the character window snap to. The merchant: the
// chat deck's windows, the target panel, then the character, inspect and
// ledger windows. The corpse loot, trade, inspect and ledger windows: the
// character window's list without themselves.
struct WindowSnapLists {
  std::vector<SnapRect> merchant, loot, trade, inspect, ledger;
};
WindowSnapLists window_snap_lists(std::span<const ChatRect> deck, const std::array<ChatRect, 3>& hud,
                                  const GameWindowRects& windows);

// The world's sound plays only while this holds.
bool world_sound_allowed(const ClientApp& app, const InWorldFrameEnv& env);

// Opens the character window on `tab`, or closes it when it already shows
// that tab (the HUD's INV and SKILLS requests).
void toggle_character_window(OperatorSheet& sheet, CharacterTab tab);

// One frame of the screen, below the top bar. Returns what the chat deck's
// windows reported, for the end of the chat's frame.
ChatFocusReport render_in_world_screen(const InWorldFrameEnv& env);

// Ends mouse-look if the world view holds the pointer: the cursor is
// unlocked, shown and put back where the look began.
void release_world_pointer(ClientApp& app);

}  // namespace talvo
