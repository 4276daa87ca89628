// route_frame_input, in the frame's order:
//   8 the chat gives way to the macro editor; who types the frame's keys,
//     where the frame ends, the characters typed for nobody
//   (an input method's Enter)   5 F11
//   9 the line's text or the world keys          10 controllers
//  11 the pad's Back            13 ping session keys
//  21 inventory key and the pad's B, then the chat's own keys (the in-world
//     screen), the world's E and the pane's keys
//
// [SECTION] Helpers
// [SECTION] World keys
// [SECTION] Controllers, ping, inventory
// [SECTION] route_frame_input
#include "client/input/hotkeys.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/random.hpp"
#include "base/unicode.hpp"
#include "client/chat/chat_commands.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/commands/chat_command_line.hpp"
#include "client/events/event_common.hpp"
#include "client/events/event_handlers.hpp"
#include "client/input/chat_focus.hpp"
#include "client/session/relay_control.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/interaction.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_keys.hpp"
#include "client/world/world_lists.hpp"
#include "client/world/world_looting.hpp"
#include "client/world/world_targeting.hpp"
#include "proto/text_helpers.hpp"

namespace talvo {

namespace {

// [SECTION] Helpers

bool call(const std::function<bool()>& f) { return f && f(); }
void call(const std::function<void()>& f) {
  if (f) f();
}

bool relay_connected(const ClientState& s) { return s.relay.link.connected; }

void sys_line(ClientState& s, std::string_view text) { push_sys_line(s.chat_deck, std::string(text), s.now()); }

// The world's actions with the client's state around them.
template <class F>
void with_world_ctx(ClientState& s, F&& f) {
  SessionRequestSink sink(s);
  WorldActionContext ctx{s.world, s.sheet, s.chat_deck, s.world_actions, thread_random(), *s.clock, &sink, &s.sound_cues, {}};
  ctx.operator_identity = local_operator_identity(s);
  ctx.signed_in = s.account.signed_in;
  ctx.relay_connected = s.relay.link.connected;
  ctx.japanese = s.japanese;
  f(ctx);
}

bool inventory_open(const ClientState& s) {
  return s.sheet->character_window_open && s.sheet->character_tab == CharacterTab::Inventory;
}

bool bio_text_focus(const ClientState& s, const FocusPort& gui) {
  return s.sheet->character_window_open && s.sheet->character_tab == CharacterTab::Bio && gui.has_focus(kBioTextFieldId);
}

// A text field (the BIO tab's or any other being edited) holds the keyboard.
bool text_field_focus(const ClientState& s, const FocusPort& gui) { return gui.wants_keyboard() || bio_text_focus(s, gui); }

bool trade_open(const ClientState& s) { return s.sheet->trade_open || s.trade.open; }

// The modal panes by number: the inventory, the corpse loot, the merchant.
std::array<bool, 3> open_panes(const ClientState& s) {
  return {inventory_open(s), s.world_actions.loot.open, s.sheet->merchant_open};
}

// The pane that holds the Tab focus: `modal_pane` when that pane is open,
// else the first open one in its order (stored); none when none is open.
std::optional<u8> current_pane(InputRouting& routing, const std::array<bool, 3>& open) {
  static constexpr std::array<std::array<u8, 3>, 3> kPaneOrder = {{{0, 1, 2}, {1, 2, 0}, {2, 1, 0}}};
  for (u8 p : kPaneOrder[std::min<u8>(routing.modal_pane, 2)])
    if (open[p]) {
      routing.modal_pane = p;
      return p;
    }
  return std::nullopt;
}

// Opening the corpse loot or a merchant gives it the Tab focus, however it
// opened (a key, a click, the relay), so the focus does not depend on the
// pane a window closed earlier left behind. Seen here, before the frame,
// the window takes keys from the frame after the one it opened in.
void note_pane_openings(const ClientState& s, InputRouting& routing) {
  const std::array<bool, 3> open = open_panes(s);
  for (u8 p : {u8{1}, u8{2}})
    if (open[p] && !routing.panes_open[p]) routing.modal_pane = p;
  routing.panes_open = open;
}

// The loot window closes; the relay hears of it when it made the corpse.
// Escape also sets the corpse aside as the last looted one (the first half
// of the exchange reset); the pad's B only closes the window.
enum class LootClose : u8 { SetAside, Close };
void close_loot_window(ClientState& s, LootClose how) {
  CorpseLootSession& loot = s.world_actions.loot;
  if (loot.corpse_id && !loot.local_sandbox && relay_connected(s))
    (void)push_relay_msg(s, client_msg::CloseCorpse{*loot.corpse_id});
  if (how == LootClose::SetAside) reset_corpse_loot(loot);
  else close_corpse_loot(loot);
}

void close_merchant(ClientState& s) {
  s.sheet->merchant_open = false;
  s.sheet->pending_sale.reset();
}

void close_arena_prompt(ClientState& s) {
  s.world_actions.arena_portal_prompt = false;
  with_world_ctx(s, [](WorldActionContext& ctx) { set_in_arena(ctx, false); });
}

// [SECTION] World keys

// Escape: the front-most thing closes, only that one. A chat prompt or any
// other text field that holds the keyboard comes before every game window
// (only the drop question, whose answer is "no", is in front of it): an
// operator who abandons a line must not close a loot, a trade or a merchant
// with it.
void escape_chain(ClientState& s, ChatPrompts& chat, FocusPort& gui) {
  OperatorSheet& sheet = s.sheet;
  if (sheet.drop_confirm_request) {
    sheet.drop_confirm_request = false;
  } else if (chat_has_keyboard_focus(s.chat_deck, chat, gui)) {
    close_chat_input(chat, gui);
  } else if (text_field_focus(s, gui)) {
    gui.surrender_focus();  // the field keeps its text
  } else if (s.world_actions.loot.open) {
    close_loot_window(s, LootClose::SetAside);
  } else if (s.world_actions.arena_portal_prompt) {
    close_arena_prompt(s);
  } else if (sheet.merchant_open) {
    close_merchant(s);
  } else if (trade_open(s)) {
    end_trade(s);
  } else if (s.inspect_window_open) {
    s.inspect_window_open = false;
  } else if (s.world_actions.ledger.open) {
    s.world_actions.ledger.open = false;
  } else if (sheet.character_window_open) {
    if (gui.any_focus()) gui.surrender_focus();
    sheet.character_window_open = false;
  } else if (lists_of(*s.world).target || avatar_of(*s.world).auto_attack) {
    if (std::optional<std::string> line = auto_attack_off(s.world, s.japanese)) sys_line(s, *line);
  }
}

void reply_key(ClientState& s, ChatPrompts& chat, FocusPort& gui) {
  ChatDeck& deck = s.chat_deck;
  if (!deck.reply_alias || deck.reply_alias->empty()) {
    push_log_line(deck, ChatLineKind::of(ChatLineTag::Reply), std::nullopt, std::string(kNoReplyTargetLine), s.now());
    return;
  }
  chat.input_text = "/tell " + normalize_alias(*deck.reply_alias) + " ";
  const u64 chars = count_chars(chat.input_text);
  gui.request_focus(kChatInputId);
  chat.focused_prompt = BasePrompt{};
  chat.pending_cursor = PendingCursor{BasePrompt{}, CursorAtIndex{chars}};
  gui.request_relayout(kReplyFocusReason);
}

void hail_key(ClientState& s, u8 channel, const HotkeyHooks& hooks) {
  std::optional<std::string> name = target_display_name(s.world);
  if (!hooks.run_slash_command) return;
  if (name) {
    std::string_view n = trim_white_space(*name);
    if (n.starts_with('@')) n.remove_prefix(1);
    hooks.run_slash_command("/hail " + std::string(n), channel);
  } else {
    hooks.run_slash_command("Hail", channel);
  }
}

void glide_key(ClientState& s) {
  VectorWorld& w = s.world;
  if (avatar_of(w).riding_aft) return;
  if (cycle_glide_mode(w)) sys_line(s, kAutoFollowOffLine);
}

// A letter key of the world (Ctrl and Alt not held): the world holds its
// press until the key is released, so it acts once per press, and the
// character the press typed goes with it, in this frame or a later one.
bool take_world_letter(InputFrame& frame, Key key, char letter) {
  if (!no_ctrl_or_alt(frame) || take_presses(frame, key, KeyHolder::World) == 0) return false;
  remove_typed_letter(frame, letter);
  return true;
}

void world_keys(ClientState& s, InputRouting& routing, InputFrame& frame, FocusPort& gui, const FrameGates& gates,
                const HotkeyHooks& hooks) {
  ChatDeck& deck = s.chat_deck;
  ChatPrompts& chat = routing.chat;
  const bool vifs_open = call(hooks.vifs_editor_open);
  bool escape_taken = false;
  chat.enter_focus_blocked = false;
  // 1. The resurrection and invitation prompts never answer to Escape: it
  // is pressed too often for something else (leaving a chat line) to
  // decline an offer that may not come again.
  // 2. The Field Book, then the pals drawer.
  if (!escape_taken && !vifs_open && !chat_has_keyboard_focus(deck, chat, gui) && !text_field_focus(s, gui) &&
      (call(hooks.field_book_open) || call(hooks.pals_drawer_open)) && consume_escape(frame)) {
    if (call(hooks.field_book_open)) call(hooks.close_field_book);
    else call(hooks.close_pals_drawer);
    escape_taken = true;
  }
  // 3. The macro editor has its own Escape.
  if (!escape_taken && vifs_open && consume_escape(frame)) {
    gui.drop_focus(kHotbarFocusId);
    call(hooks.vifs_editor_escape);
    escape_taken = true;
  }
  // 4. The Escape chain. An Escape that makes the chat line, a coin field
  // or another field let the keyboard go (keeping its text) is held by it:
  // its repeats close none of the windows behind. A coin field never gets
  // the toolkit's own Escape, which gives back the amount it held before
  // the typing (another offer).
  if (!escape_taken && !vifs_open && call(hooks.trade_coin_focused) &&
      take_presses(frame, Key::Escape, KeyHolder::Field) > 0) {
    gui.surrender_focus();
    escape_taken = true;
  }
  const bool field_escape = !s.sheet->drop_confirm_request &&
                            (chat_has_keyboard_focus(deck, chat, gui) || text_field_focus(s, gui));
  const auto take_escape = [&] {
    return field_escape ? take_presses(frame, Key::Escape, KeyHolder::Field) > 0 : consume_escape(frame);
  };
  if (!escape_taken && !vifs_open && !call(hooks.trade_coin_focused) && take_escape()) escape_chain(s, chat, gui);

  // 5. Another editor holds the keyboard.
  if (vifs_open || call(hooks.trade_coin_focused) || call(hooks.text_entry_focused)) return;

  // 6. Focus and panes.
  const bool chat_focus = chat_has_keyboard_focus(deck, chat, gui);
  const bool bio_focus = bio_text_focus(s, gui);
  const bool focus_taken = chat_focus || bio_focus;
  const bool captured = keyboard_captured(s, chat, gui, gates.account_overlay, vifs_open);
  const std::array<bool, 3> open = open_panes(s);
  const std::optional<u8> pane = current_pane(routing, open);
  const bool drawer_rows = call(hooks.pals_drawer_open) && call(hooks.pals_drawer_has_rows);
  chat.pals_key_capture = drawer_rows && !focus_taken;
  // The drawer's rows answer Enter (tell, accept); the chat must not open on
  // it. While something else holds the keyboard (the class choice among
  // them) the drawer answers nothing, and Enter is not taken from it.
  chat.enter_focus_blocked = drawer_rows && !captured;
  // Held for the drawer, drawn later in the frame: the toolkit never sees
  // it, or the field the drawer opens would read it held.
  if (chat.enter_focus_blocked && !focus_taken) hold_presses(frame, Key::Enter, KeyHolder::Windows);

  // 8.-9. A text field of the chat or the BIO tab keeps every Tab.
  if (chat_focus || bio_focus) {
    consume_any_tab(frame);
    return;
  }
  // Every key below is the world's own. While something else holds the
  // keyboard (the class choice, the arena portal prompt, only the world
  // showing) none of them acts: tested once here rather than key by key,
  // so a letter never reaches the world past a prompt that is up. Tab goes
  // too: the toolkit's own Tab would put the keyboard into a field behind
  // the prompt.
  if (captured) {
    consume_any_tab(frame);
    return;
  }

  // 7. Interaction, pane focus, dropping the cursor item.
  {
    if (!pane) {
      if (!gui.wants_keyboard() && take_world_letter(frame, Key::L, 'l')) with_world_ctx(s, [](WorldActionContext& ctx) { interact_with_target(ctx); });
    } else {
      const bool back = consume_shift_tab(frame);
      if (back || consume_tab(frame)) {
        gui.request_focus(kModalPaneTabSink);
        routing.modal_pane = next_modal_pane(*pane, back, open[0], open[1], open[2]);
      }
    }
    if (s.sheet->cursor && !gui.wants_keyboard() && consume_backspace(frame))
      with_world_ctx(s, [](WorldActionContext& ctx) { drop_cursor_item_to_ground(ctx); });
  }
  // 10. Targets by distance or in view.
  bool cycled = true;
  if (consume_ctrl_shift_tab(frame)) cycle_target_by_distance(s.world, true);
  else if (consume_ctrl_tab(frame)) cycle_target_by_distance(s.world, false);
  else if (consume_shift_tab(frame)) cycle_target_in_view(s.world, true);
  else if (consume_tab(frame)) cycle_target_in_view(s.world, false);
  else cycled = false;
  if (cycled) gui.request_focus(kWorldTabSink);
  // 11. The nearest target.
  if (take_world_letter(frame, Key::Backtick, '`')) call(hooks.target_nearest);
  // 12. Party members: the highest digit of the frame wins.
  u64 slot = 0;
  for (u8 d = 1; d <= 6; ++d)
    if (consume_key(frame, digit_key(d), {.alt = true}) > 0) slot = d;
  if (slot != 0) target_party_slot(s.world, slot);
  // 13. Reply (Alt and Shift may be held). The press is the world's until
  // R is released: its repeats type nothing into the line it opened.
  if (take_presses(frame, Key::R, KeyHolder::World) > 0) {
    remove_typed_letter(frame, 'r');
    reply_key(s, chat, gui);
  }
  // 14. Consider.
  if (take_world_letter(frame, Key::C, 'c')) call(hooks.request_consider);
  // 15. Hail, unless the inventory or the pals drawer reads the letters.
  // The loot and merchant panes read h, j, k and l as the inventory does.
  // Whether the inventory takes them is asked of the frame as it stands:
  // a Field Book or pals drawer opened a frame ago keeps them from it.
  const bool inventory_keys = pane == 0 && !call(hooks.field_book_open) && !call(hooks.pals_drawer_open);
  const bool letters_taken = inventory_keys || chat.pals_key_capture || (pane && *pane != 0);
  if (!letters_taken && take_world_letter(frame, Key::H, 'h')) hail_key(s, chat.selected_tab, hooks);
  // 16. Glide auto-run.
  if (!gui.wants_keyboard() && take_world_letter(frame, Key::G, 'g')) glide_key(s);
}

// [SECTION] Controllers, ping, inventory

// B closes the front-most game window (an order of its own); true when it
// found something.
bool pad_b_chain(ClientState& s) {
  OperatorSheet& sheet = s.sheet;
  if (trade_open(s)) {
    end_trade(s);
    reset_exchange_state(s);
  } else if (s.world_actions.loot.open) {
    close_loot_window(s, LootClose::Close);
  } else if (s.world_actions.arena_portal_prompt) {
    close_arena_prompt(s);
  } else if (sheet.drop_confirm_request) {
    sheet.drop_confirm_request = false;
  } else if (sheet.merchant_open) {
    close_merchant(s);
  } else if (s.world_actions.ledger.open) {
    s.world_actions.ledger.open = false;
  } else if (s.inspect_window_open) {
    s.inspect_window_open = false;
  } else if (sheet.character_window_open) {
    sheet.character_window_open = false;
  } else {
    return false;
  }
  return true;
}

void ping_keys(ClientState& s, ChatPrompts& chat, InputFrame& frame, FocusPort& gui, KeyRoutingResult& out) {
  ChatDeck& deck = s.chat_deck;
  if (!deck.ping.running) return;
  bool stop_keys_count = true;
  if (chat_has_keyboard_focus(deck, chat, gui)) {
    const std::string* text = composed_text(deck, chat);
    stop_keys_count = text == nullptr || text->empty();
  }
  const f64 now = s.now();
  if (stop_keys_count && (frame.modifiers.ctrl || frame.modifiers.command)) {
    const bool ctrl_c = consume_key(frame, Key::C, {.ctrl = true}) > 0;
    if (ctrl_c || key_pressed(frame, Key::Copy)) (void)finish_ping_session(deck, now);
  }
  const f64 unix_s = s.clock->unix_seconds();
  const u64 unix_us = unix_s > 0.0 ? static_cast<u64>(std::floor(unix_s * 1e6)) : 0;
  if (std::optional<f64> delay = send_ping_probe(deck, now, unix_us)) out.repaint(std::min(*delay, kPingRepaintCap));
}

// E with something in reach to act on (a trader, a corpse, a ground item,
// a Hall NPC, the portal or a plaque, a skiff to board) or aboard a skiff
// is the world's, before any window reads it: the open character window's
// inventory never takes it. A window the world opened with it (the corpse
// loot, the merchant) keeps its own E. The world acts once per press: the
// repeats of its press are spent at the top of the routing, so holding E to
// greet a trader or open a corpse neither greets again nor trades or takes
// in the window it opened.
void route_interact_key(ClientState& s, InputFrame& frame, bool world_reads_keys) {
  if (!world_reads_keys || s.world_actions.loot.open || s.sheet->merchant_open) return;
  const VectorWorld& w = s.world;
  if (w.piloting || w.riding_aft || interaction_candidates(w).any()) hold_presses(frame, Key::E, KeyHolder::World);
}

// The inventory keys of the pane that holds the focus, before anything
// drawn reads the frame: the inventory applies them at once, the corpse
// loot and the merchant find them in `pane_keys` at their window's step.
void route_pane_keys(ClientState& s, InputRouting& routing, InputFrame& frame, const FocusPort& gui) {
  routing.pane_keys = {};
  s.sheet->inventory_focus = routing.key_pane == 0;
  if (!routing.key_pane || gui.wants_keyboard()) return;
  static constexpr std::array<KeyHolder, 3> kPaneHolder = {KeyHolder::Windows, KeyHolder::CorpseLoot,
                                                           KeyHolder::Merchant};
  const KeyHolder pane = kPaneHolder[std::min<u8>(*routing.key_pane, 2)];
  if (*routing.key_pane == 0) apply_inventory_keys(s.sheet, read_inventory_keys(frame, pane));
  else routing.pane_keys = read_inventory_keys(frame, pane);
}

// Who types this frame's keys, as the frame stands before any is read.
Typist frame_typist(ClientState& s, ChatPrompts& chat, const FocusPort& gui, const HotkeyHooks& hooks,
                    bool line_keys) {
  if (line_keys) {
    retarget_chat_focus(s.chat_deck, chat);
    switch (line_keys_owner(s.chat_deck, chat, gui)) {
      case LineKeys::Client: return Typist::Line;
      case LineKeys::Field: return Typist::Field;
      case LineKeys::Closed: break;
    }
  }
  // The macro editor reads its keys itself, in their order, repeats too.
  if (text_field_focus(s, gui) || call(hooks.trade_coin_focused) || call(hooks.text_entry_focused) ||
      call(hooks.vifs_editor_open))
    return Typist::Field;
  return Typist::World;
}

// The drop question stands in front of the line the client types: the
// first Escape answers it "no".
void answer_drop_question(ClientState& s, InputFrame& frame) {
  if (!s.sheet->drop_confirm_request) return;
  for (std::size_t i = 0; i < frame.events.size(); ++i) {
    const InputEvent& e = frame.events[i];
    const KeyPress* kp = std::get_if<KeyPress>(&e.kind);
    if (e.consumed || e.holder != KeyHolder::None || kp == nullptr || !kp->pressed || kp->repeat ||
        kp->key != Key::Escape)
      continue;
    take_press_at(frame, i, KeyHolder::Field);
    s.sheet->drop_confirm_request = false;
    return;
  }
}

}  // namespace

u8 next_modal_pane(u8 current, bool backwards, bool inventory_open, bool loot_open, bool merchant_open) {
  std::array<u8, 3> list{};
  std::size_t n = 0;
  if (loot_open) list[n++] = 1;
  if (merchant_open) list[n++] = 2;
  if (inventory_open) list[n++] = 0;
  if (n == 0) return current;
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (list[i] == current) at = i;
  at = backwards ? (at + n - 1) % n : (at + 1) % n;
  return list[at];
}

bool keyboard_captured(const ClientState& s, const ChatPrompts& chat, const FocusPort& gui, bool account_overlay,
                       bool vifs_editor_open) {
  const bool backdrop_only = account_overlay || !(s.account.signed_in || s.account.offline_chosen);
  return chat_has_keyboard_focus(s.chat_deck, chat, gui) || backdrop_only || class_prompt_due(s, account_overlay) ||
         s.world_actions.arena_portal_prompt || vifs_editor_open;
}

bool class_prompt_due(const ClientState& s, bool account_overlay) {
  // Offline, or online once this connection's character state is in.
  const bool in_play = s.account.offline_chosen || (s.account.signed_in && s.relay.link.state_received);
  return !account_overlay && s.sheet->class_id == ClassId::None && s.sheet->level >= 2 && in_play;
}

// [SECTION] route_frame_input

KeyRoutingResult route_frame_input(ClientState& s, InputRouting& routing, InputFrame& frame, FocusPort& gui,
                                   PadSource* pads, const FrameGates& gates, const HotkeyHooks& hooks) {
  KeyRoutingResult out;
  // 8. The macro editor takes the keyboard from the chat.
  const bool vifs_open = call(hooks.vifs_editor_open);
  ChatPrompts& chat = routing.chat;
  chat.chat_suppressed = vifs_open;
  if (vifs_open) release_chat_focus(s.chat_deck, chat, gui);

  // The frame's keys in the order typed, each read in the state the keys
  // before it left: the frame ends before a key whose reader the keys read
  // so far may have changed (a line opened, a window, the focus), and the
  // rest waits for the next frame, drawn at once.
  const bool world_keys_run = gates.world_view_tab && !s.relay.op.refused && !gates.account_overlay && !gates.game_running;
  const bool in_world_screen = gates.world_view_tab && !character_select_shown(s);
  const bool line_keys = world_keys_run && in_world_screen && !vifs_open;
  const Typist typist = frame_typist(s, chat, gui, hooks, line_keys);
  frame.typist = typist;
  // The line's field takes the keyboard when it is next drawn: the keys
  // after the opener wait that one frame, so the field types, edits and
  // undoes all of them. A field not drawn by then leaves the line to the
  // client, which types it itself. The field a Tab moved to is the same:
  // its keys wait for the frame it takes the keyboard in.
  const bool line_waits = typist == Typist::Line && !routing.line_waited && !frame.events.empty();
  routing.line_waited = line_waits;
  if (line_waits || frame.start.field_tabbed) {
    // The window's events wait too: a loss of the keyboard the toolkit
    // read now would land in the frame the field takes it.
    defer_all_input(frame);
    out.repaint(0.0);
  } else {
    if (cut_at_keyboard_loss(frame)) out.repaint(0.0);
    if (const std::optional<std::size_t> cut = frame_cut(frame, typist)) {
      defer_input_from(frame, *cut);
      out.repaint(0.0);
    }
  }
  // What a key typed while the world had the keyboard goes to no line, in
  // whatever frame it comes; the repeats of a press whose reader is done
  // with it do nothing: the world's (the reply key, whose line is up; E,
  // which acted on what was in reach) and a field's (the Escape that closed
  // it, the Enter that opened or sent the chat line).
  spend_text_for_nobody(frame, typist == Typist::World);
  spend_held_repeats(frame);
  // While an input method composes, Enter is its own (it commits the
  // composition): no prompt opens on it and no field submits.
  if (frame.composing) {
    consume_key(frame, Key::Enter);
    consume_key(frame, Key::Enter, {.ctrl = true});
  }
  // The line's field reads its Enter when it is drawn: no window drawn
  // before it (the pals drawer's rows) takes the press.
  if (typist == Typist::Field && line_keys && line_keys_owner(s.chat_deck, chat, gui) == LineKeys::Field) {
    for (std::size_t i = 0; i < frame.events.size(); ++i) {
      const InputEvent& e = frame.events[i];
      const KeyPress* kp = std::get_if<KeyPress>(&e.kind);
      if (kp != nullptr && kp->key == Key::Enter && kp->pressed && !kp->repeat && !e.consumed &&
          e.holder == KeyHolder::None)
        hold_press_at(frame, i, KeyHolder::Field);
    }
  }
  // 5. F11 everywhere, whatever holds the focus; not consumed.
  out.toggle_fullscreen = count_presses(frame, Key::F11) > 0;

  // 9. World keys, after a pane that opened since the last frame took the
  // Tab focus; while the client types the chat line, its text (nothing
  // else reaches the line before its field holds the keyboard).
  note_pane_openings(s, routing);
  if (typist == Typist::Line) {
    answer_drop_question(s, frame);
    type_into_line(s.chat_deck, chat, frame, gui, [&s, &chat](const PromptRef& prompt, const std::string& line) {
      if (const WindowPrompt* w = std::get_if<WindowPrompt>(&prompt)) run_slash_command(s, line, ChatInputWindow{w->filter});
      else run_slash_command(s, line, ChatInputDeck{chat.selected_tab});
    });
  }
  if (world_keys_run) world_keys(s, routing, frame, gui, gates, hooks);

  // 10. Controllers.
  frame.gamepad = {};
  frame.gamepad_back_unclaimed = false;
  if (!gates.window_unfocused && !gates.window_minimised && !gates.game_running && !gates.account_overlay) {
    const PadPoll poll = poll_gamepads(routing.pads, pads, s.now());
    frame.gamepad = poll.frame;
    if (poll.repaint_now) out.repaint(0.0);
  }
  // 11. The pad's Back toggles the world view.
  if (!gates.account_overlay && !gui.wants_keyboard() && !call(hooks.text_entry_focused) &&
      !chat_has_keyboard_focus(s.chat_deck, chat, gui) && frame.gamepad.back)
    out.toggle_world_view = true;

  // 13. The ping session.
  ping_keys(s, chat, frame, gui, out);

  // 21. On the in-world screen: the inventory key and the pad's B, then the
  // chat's own keys.
  routing.key_pane.reset();
  if (!in_world_screen) {
    routing.keyboard_captured = keyboard_captured(s, chat, gui, gates.account_overlay, vifs_open);
    route_interact_key(s, frame, false);
    route_pane_keys(s, routing, frame, gui);
    return out;
  }
  if (!gates.account_overlay && !class_prompt_due(s, gates.account_overlay) && !vifs_open && !gui.wants_keyboard() &&
      !chat_has_keyboard_focus(s.chat_deck, chat, gui)) {
    // I opens a window of the world: not under the arena portal prompt
    // either. The pad's B closes the front window, the prompt among them.
    const bool captured = keyboard_captured(s, chat, gui, gates.account_overlay, vifs_open);
    if (!captured && (consume_i_key(frame) || frame.gamepad.y)) {
      if (inventory_open(s)) {
        s.sheet->character_window_open = false;
      } else {
        s.sheet->character_tab = CharacterTab::Inventory;
        s.sheet->character_window_open = true;
        routing.modal_pane = 0;
      }
    }
    if (frame.gamepad.b && !pad_b_chain(s)) frame.gamepad_back_unclaimed = true;
  }
  if (world_keys_run) run_chat_frame_keys(s.chat_deck, chat, frame, gui);

  // The frame's keyboard, once, after the chat's keys (which may have opened
  // a prompt): whether the world reads keys, and which pane takes the
  // inventory keys. The Field Book and the pals drawer keep them from all
  // three panes.
  routing.keyboard_captured = keyboard_captured(s, chat, gui, gates.account_overlay, vifs_open);
  if (!routing.keyboard_captured && !call(hooks.field_book_open) && !call(hooks.pals_drawer_open))
    routing.key_pane = current_pane(routing, open_panes(s));
  route_interact_key(s, frame, world_keys_run && !routing.keyboard_captured && !gui.wants_keyboard());
  route_pane_keys(s, routing, frame, gui);
  return out;
}

}  // namespace talvo
