/*
 * Checks the decisions behind the chat deck and its breakout windows: which tab shows a line,
 * which window takes a line away from the tabs, where things are placed, and what the tray says.
 * The tests fill a plain ChatDeck, then query it or hand it to functions that change it. Most of
 * them share deck.breakout_windows: the order of its entries is also the tray order, and the
 * minimised flags decide which windows become pills and count unread lines.
 */
#include <gtest/gtest.h>

#include "client/chat/chat_windows.hpp"

namespace talvo {
namespace {

// Builds a line outside a deck, for checks that depend on its kind and peer.
ChatLine line_of(ChatLineTag tag, std::string peer = {}) {
  return ChatLine{"[00:00:00]", "text", std::nullopt, ChatLineKind{tag, std::move(peer), 0}};
}

// Unlike line_of, this goes through push_chat_line, so unread counts and automatically opened tell
// windows follow as side effects.
void push(ChatDeck& deck, ChatLineTag tag, std::string peer = {}, std::optional<std::string> sender = std::nullopt) {
  push_chat_line(deck, "[00:00:00]", ChatLineKind{tag, std::move(peer), 0}, std::move(sender), "text", 0.0);
}

TEST(DeckTabs, LabelsShortenBelowBodyWidth435) {
  struct Case {
    u8 tab;
    const char* at_434;
    const char* at_435;
  };
  const Case cases[] = {{0, "ALL", "ALL"},       {1, "#OOC", "#OOC"},         {2, "GRP", "GROUP"},
                        {3, "#ARENA", "#ARENA"}, {4, "HMG", "HMG_FEED"},      {5, ">_SYS", ">_ SYS"}};
  // 434 is the last width with short labels and 435 the first with full ones; deck_tab_name takes
  // no width and equals the full label.
  for (const Case& c : cases) {
    EXPECT_EQ(deck_tab_label(c.tab, 434.0f), c.at_434);
    EXPECT_EQ(deck_tab_label(c.tab, 435.0f), c.at_435);
    EXPECT_EQ(deck_tab_name(c.tab), c.at_435);
  }
  EXPECT_FALSE(deck_tab_filter(0).has_value());  // ALL cannot be broken out
  EXPECT_EQ(chat_window_id(*deck_tab_filter(4)), "chan_hmg");
}

TEST(DeckTabs, WhichKindsEachTabShows) {
  // Rows: tab; columns: kinds 0..11.
  const char* shown[kDeckTabCount] = {
      "111111111111",  // ALL
      "111100011111",  // #OOC: not #arena, feed, notice
      "000100000100",  // GROUP: group, reply
      "000010000100",  // #ARENA
      "000001000100",  // HMG_FEED
      "000000100111",  // >_ SYS
  };
  // Column k is cast straight to ChatLineTag, so the rows depend on the order of that enum. A tab
  // added without a row would leave a null pointer in shown, and this loop would read through it.
  for (u8 tab = 0; tab < kDeckTabCount; ++tab)
    for (u8 k = 0; k < 12; ++k)
      EXPECT_EQ(deck_tab_shows(tab, line_of(static_cast<ChatLineTag>(k))), shown[tab][k] == '1')
          << "tab " << int(tab) << " kind " << int(k);
}

TEST(DeckTabs, BrokenOutLinesLeaveEveryTabEvenWhileMinimised) {
  ChatDeck deck;
  open_breakout_window(deck, ChatFilterGroup{});
  deck.breakout_windows[0].minimised = true;
  EXPECT_TRUE(line_captured(deck, line_of(ChatLineTag::Group)));
  // Replies stay: only a Sys window takes them.
  EXPECT_FALSE(line_captured(deck, line_of(ChatLineTag::Reply)));
  // Removing the window is what gives its lines back to the tabs; minimising it did not.
  deck.breakout_windows.clear();
  EXPECT_FALSE(line_captured(deck, line_of(ChatLineTag::Group)));
}

// The peer is compared as a whole name without regard to case, for tells in both directions.
TEST(DeckTabs, TellWindowCapturesItsPeerInAnyCaseButNotAPrefix) {
  ChatDeck deck;
  open_breakout_window(deck, ChatFilterTell{"kaz"});
  EXPECT_TRUE(line_captured(deck, line_of(ChatLineTag::TellIn, "KaZ")));
  EXPECT_TRUE(line_captured(deck, line_of(ChatLineTag::TellOut, "kaz")));
  EXPECT_FALSE(line_captured(deck, line_of(ChatLineTag::TellIn, "kazimir")));
  EXPECT_FALSE(line_captured(deck, line_of(ChatLineTag::Ooc)));
}

TEST(ChatPlacement, DeckDefaultPlace) {
  struct Case {
    ChatRect vp;
    ChatPos want;
  };
  // First case: x is the centre 640 - 125 - 397 = 118, y is 720 - 195 - 10 = 515. In the last, y
  // is first raised to 50 + 36 = 86, then lowered to 250 - 195 = 55 so that the bottom edge still
  // fits.
  const Case cases[] = {
      {{0, 0, 1280, 720}, {118, 515}},
      // Too narrow for w + 122: the lower bound drops to x0 + 10.
      {{0, 0, 500, 400}, {10, 195}},
      // Very short: y is raised to y0 + 36, then lowered to fit.
      {{100, 50, 1380, 250}, {100 + 640 - 125 - 397, 55}},
  };
  for (const Case& c : cases) {
    const ChatPos p = deck_default_place(c.vp, 397, 195);
    EXPECT_FLOAT_EQ(p.x, c.want.x);
    EXPECT_FLOAT_EQ(p.y, c.want.y);
  }
}

// A returned position overrides the GUI and an empty result leaves the window where the user put
// it. After a drag the override comes back only for a pending move or a window outside the
// viewport.
TEST(ChatPlacement, DeckPinnedUntilDraggedThenPulledBackIntoAShrunkViewport) {
  DeckPlacement p;
  EXPECT_EQ(deck_forced_position(p, {0, 0, 1280, 720}, 397, 195), (ChatPos{118, 515}));
  p.placed = true;
  p.pos = ChatPos{800, 500};
  EXPECT_FALSE(deck_forced_position(p, {0, 0, 1280, 720}, 397, 195).has_value());  // the GUI keeps it
  p.drag_from = ChatPos{1, 1};
  // The right and bottom limits are 1000 - 397 = 603 and 600 - 195 = 405. The corrected place is
  // stored as well, and the drag in progress is dropped.
  EXPECT_EQ(deck_forced_position(p, {0, 0, 1000, 600}, 397, 195), (ChatPos{603, 405}));
  EXPECT_EQ(p.pos, (ChatPos{603, 405}));
  EXPECT_FALSE(p.drag_from.has_value());
  // Half a point out is not written back.
  p.pos = ChatPos{603.5f, 405};
  // 603.5 + 397 ends at 1000.5, half a point past the right edge, which is tolerated.
  EXPECT_FALSE(deck_forced_position(p, {0, 0, 1000, 600}, 397, 195).has_value());
  EXPECT_EQ(p.pos, (ChatPos{603.5f, 405}));
  // A pending move is taken once.
  p.move_to = ChatPos{20, 30};
  EXPECT_EQ(deck_forced_position(p, {0, 0, 1000, 600}, 397, 195), (ChatPos{20, 30}));
  EXPECT_FALSE(p.move_to.has_value());
}

TEST(ChatPlacement, CascadeSlots) {
  EXPECT_EQ(breakout_cascade_pos(0, {0, 0, 1280, 720}), (ChatPos{48, 44}));
  // Each slot moves 24 points right and down: 48 + 5 * 24 = 168 and 44 + 5 * 24 = 164.
  EXPECT_EQ(breakout_cascade_pos(5, {0, 0, 1280, 720}), (ChatPos{168, 164}));
  // In a viewport this narrow the slots share the left margin of 8, so x no longer tells them
  // apart.
  for (u64 k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(breakout_cascade_pos(k, {0, 0, 400, 720}).x, 8.0f);
  ChatDeck deck;
  for (const char* a : {"a", "b", "c", "d", "e", "f", "g"}) open_breakout_window(deck, ChatFilterTell{a});
  std::vector<u64> slots;
  for (const BreakoutWindow& w : deck.breakout_windows) slots.push_back(w.cascade_slot);
  // There are six slots, so the seventh window starts again at slot 0.
  EXPECT_EQ(slots, (std::vector<u64>{0, 1, 2, 3, 4, 5, 0}));
}

// Both minimums are inclusive, and falling one point short in either direction is enough to fail.
TEST(ChatPlacement, ViewportGate) {
  EXPECT_FALSE(chat_fits_viewport({0, 0, 199, 400}));
  EXPECT_FALSE(chat_fits_viewport({0, 0, 400, 159}));
  EXPECT_TRUE(chat_fits_viewport({0, 0, 200, 160}));
}

TEST(LedTray, PillLabels) {
  struct Case {
    ChatWindowFilter filter;
    u64 unread;
    const char* label;
  };
  const Case cases[] = {
      {ChatFilterArena{}, 0, "#arena"},
      {ChatFilterArena{}, 3, "#arena (3)"},
      {ChatFilterSys{}, 12, ">_ sys (12)"},
      {ChatFilterTell{"kaz"}, 0, "[ >_ kaz ]"},
      {ChatFilterTell{"@kaz"}, 3, "[ >_ kaz \u00b7 3 ]"},
  };
  // A count of zero is left out of the label, and a tell alias loses its leading at-sign.
  for (const Case& c : cases) EXPECT_EQ(tray_pill_label(TrayPill{c.filter, c.unread}), c.label);
}

TEST(LedTray, MinimisedWindowsCountUnreadLinesOfTheirFilterOnly) {
  ChatDeck deck;
  open_breakout_window(deck, ChatFilterArena{});
  open_breakout_window(deck, ChatFilterGroup{});
  deck.breakout_windows[0].minimised = true;
  push(deck, ChatLineTag::Arena);
  push(deck, ChatLineTag::Arena);
  push(deck, ChatLineTag::Group);  // the group window is open: nothing counted
  push(deck, ChatLineTag::Ooc);
  const std::vector<TrayPill> pills = tray_pills(deck);
  ASSERT_EQ(pills.size(), 1u);
  EXPECT_EQ(pills[0].unread, 2u);
  EXPECT_EQ(deck.breakout_windows[1].unread, 0u);
  // Restoring clears the count.
  open_breakout_window(deck, ChatFilterArena{});
  // Opening a filter that already has a window restores that window, so index 0 is still the arena
  // one.
  EXPECT_EQ(deck.breakout_windows[0].unread, 0u);
  EXPECT_TRUE(tray_pills(deck).empty());
}

TEST(LedTray, MovesSwapMinimisedNeighboursAroundOpenWindows) {
  ChatDeck deck;
  for (const char* a : {"a", "b", "c", "d"}) open_breakout_window(deck, ChatFilterTell{a});
  deck.breakout_windows[0].minimised = true;
  deck.breakout_windows[2].minimised = true;
  deck.breakout_windows[3].minimised = true;
  // Lists open windows too, so a move that shifted b would show. std::get throws on another filter
  // type, so this works only while the deck holds tell windows alone.
  auto order = [&] {
    std::string s;
    for (const BreakoutWindow& w : deck.breakout_windows) s += std::get<ChatFilterTell>(w.filter).alias;
    return s;
  };
  EXPECT_FALSE(move_tray_pill(deck, ChatFilterTell{"a"}, PillMove::Left));
  EXPECT_FALSE(move_tray_pill(deck, ChatFilterTell{"d"}, PillMove::Right));
  EXPECT_FALSE(move_tray_pill(deck, ChatFilterTell{"b"}, PillMove::Left));   // open: not a pill
  EXPECT_FALSE(move_tray_pill(deck, ChatFilterTell{"zz"}, PillMove::Left));  // no such window
  EXPECT_EQ(order(), "abcd");
  // The nearest minimised window to the right of a is c, because b is open, so a and c trade
  // places across it.
  EXPECT_TRUE(move_tray_pill(deck, ChatFilterTell{"a"}, PillMove::Right));
  EXPECT_EQ(order(), "cbad");  // b stays where it is
  // From cbad, the nearest pill to the left of d is a. The alias matches in either case.
  EXPECT_TRUE(move_tray_pill(deck, ChatFilterTell{"D"}, PillMove::Left));
  EXPECT_EQ(order(), "cbda");
}

TEST(AutoTellWindow, APalsWhisperOpensAMinimisedWindowCountingIt) {
  ChatDeck deck;
  deck.pals = {"kaz"};
  // The line that opens the window is itself counted, so the pill starts at 1.
  push(deck, ChatLineTag::TellIn, "Kaz", "Kaz");
  ASSERT_EQ(deck.breakout_windows.size(), 1u);
  EXPECT_TRUE(deck.breakout_windows[0].minimised);
  EXPECT_EQ(tray_pill_label(tray_pills(deck)[0]), "[ >_ kaz \u00b7 1 ]");
  push_tell_line(deck, " @KAZ", "local_op", "yo", 0, TellOrigin::Peer, TellMark::None, 0.0);  // the same window
  ASSERT_EQ(deck.breakout_windows.size(), 1u);
  EXPECT_EQ(deck.breakout_windows[0].unread, 2u);
  // Restored by the pill: the count goes, a further tell opens nothing new.
  open_breakout_window(deck, deck.breakout_windows[0].filter);
  push(deck, ChatLineTag::TellIn, "kaz", "kaz");
  EXPECT_FALSE(deck.breakout_windows[0].minimised);
  EXPECT_EQ(deck.breakout_windows[0].unread, 0u);
}

// Being ignored outweighs being a pal, as vel is both, and a tell sent to a pal opens nothing
// either.
TEST(AutoTellWindow, StrangersIgnoredPalsSentTellsAndEmptyAliasesOpenNothing) {
  ChatDeck deck;
  deck.pals = {"kaz", "vel"};
  deck.ignored = {"vel"};
  push(deck, ChatLineTag::TellIn, "stranger", "stranger");
  push(deck, ChatLineTag::TellIn, "vel", "vel");
  push(deck, ChatLineTag::TellOut, "kaz");
  // Both aliases are empty once blanks and at-signs are gone, and an empty name gets no window.
  auto_open_tell_window(deck, "  @ ");
  auto_open_tell_window(deck, "@@");
  EXPECT_TRUE(deck.breakout_windows.empty());
}

TEST(BreakoutHints, ChannelAndTellPrompts) {
  EXPECT_EQ(breakout_prompt_hint(ChatFilterOoc{}), "message channel or /cmd...");
  // The at-signs go, but the name keeps its capitals.
  EXPECT_EQ(breakout_prompt_hint(ChatFilterTell{"@@Kaz"}), "message Kaz or /cmd...");
}

}  // namespace
}  // namespace talvo
