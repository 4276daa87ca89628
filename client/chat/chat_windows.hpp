#pragma once
// What the chat windows need beyond drawing: the Base Terminal's tabs and
// which lines it shows, where the Base Terminal and the break-out windows
// sit, the LED tray's pills and labels, and the tell windows that a pal's
// whisper opens by itself. The frontend draws from these; all of it is
// plain state and arithmetic, tested without a window.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/chat/chat_deck.hpp"

namespace talvo {

// [SECTION] Base Terminal tabs

inline constexpr u8 kDeckTabCount = 6;
// Below this body width the tabs take their short labels.
inline constexpr f32 kWideTabBodyWidth = 435.0f;

// The tab's label at a body width; its wide label names it in hover texts.
std::string_view deck_tab_label(u8 tab, f32 body_width);
std::string_view deck_tab_name(u8 tab);
// The window a tab breaks out into; none for ALL.
std::optional<ChatWindowFilter> deck_tab_filter(u8 tab);
bool deck_tab_shows(u8 tab, const ChatLine& line);

// A line some break-out window (open or minimised) shows is not shown in the
// Base Terminal.
bool line_captured(const ChatDeck& deck, const ChatLine& line);

// [SECTION] Placement

inline constexpr ChatPos kDeckDefaultSize{397.0f, 195.0f};
inline constexpr ChatPos kDeckMinSize{310.0f, 140.0f};
inline constexpr ChatPos kBreakoutDefaultSize{380.0f, 220.0f};
inline constexpr ChatPos kBreakoutMinSize{260.0f, 140.0f};
// Nothing of the chat is drawn in a smaller viewport.
inline constexpr ChatPos kChatMinViewport{200.0f, 160.0f};

bool chat_fits_viewport(const ChatRect& viewport);

// Low in the viewport and left of its centre.
ChatPos deck_default_place(const ChatRect& viewport, f32 w, f32 h);

// The position to force on the Base Terminal this frame, if any: its default
// place until it was first dragged, then a pending move, then the
// remembered place pulled back into a viewport that shrank (a move of 0.5 or
// less is not written back).
std::optional<ChatPos> deck_forced_position(DeckPlacement& placement, const ChatRect& viewport, f32 w, f32 h);

// The cascade position of a break-out window's slot.
ChatPos breakout_cascade_pos(u64 slot, const ChatRect& viewport);

// [SECTION] Break-out windows

// The hint of a break-out window's prompt.
std::string breakout_prompt_hint(const ChatWindowFilter& filter);

// A received tell from a pal opens a minimised tell window for the
// normalized alias, unless one exists; an alias that normalizes to nothing
// opens nothing.
void auto_open_tell_window(ChatDeck& deck, std::string_view alias);

// The window of that filter, when there is one.
BreakoutWindow* find_breakout_window(ChatDeck& deck, const ChatWindowFilter& filter);

// [SECTION] LED tray

struct TrayPill {
  ChatWindowFilter filter;
  u64 unread = 0;
};

// The minimised windows in list order.
std::vector<TrayPill> tray_pills(const ChatDeck& deck);

// "#arena", "#arena (3)", "[ >_ kaz ]", "[ >_ kaz · 3 ]".
std::string tray_pill_label(const TrayPill& pill);

// Swaps the minimised window of that filter with the previous (Left) or the
// next (Right) minimised one; windows that are open stay where they are.
// False when there is nothing to swap with.
enum class PillMove : u8 { Left, Right };
bool move_tray_pill(ChatDeck& deck, const ChatWindowFilter& filter, PillMove move);

}  // namespace talvo
