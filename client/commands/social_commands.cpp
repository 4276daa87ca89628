/*
 * Turns requests from the pals drawer and the ledger into relay messages, chat deck actions or a
 * background fetch. A pal answer goes one of two ways: a typed message when the relay is online,
 * the chat deck's own pal action when it is not. An alias has to pass usable_relay_alias before it
 * reaches a tell window, a pal answer or a pre-filled tell. Pal data sits both in the chat deck
 * and in the drawer's state, so clearing an account has to empty the two together.
 */
#include "client/commands/social_commands.hpp"

#include <type_traits>

#include "client/accounts/relay_endpoint.hpp"
#include "client/chat/chat_commands.hpp"
#include "client/chat/chat_words.hpp"
#include "client/input/chat_window_ops.hpp"
#include "client/session/relay_control.hpp"
#include "client/session/settings_actions.hpp"
#include "client/social/ledger_fetch.hpp"
#include "client/social/ledger_window.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/world_lists.hpp"
#include "proto/text_helpers.hpp"

namespace talvo {

namespace {

// Online the relay hears the answer (dropped without a queue); offline the
// chat answers it as /pal would.
template <class Msg>
void answer_pal(ClientState& s, PalAction action, const std::string& alias) {
  if (!usable_relay_alias(alias)) return;
  if (relay_online(s)) {
    (void)push_relay_msg(s, Msg{alias});
    // The return holds even when the push is refused, so an online answer never runs a second time
    // through the chat deck.
    return;
  }
  pal_action(s.chat_deck, action, alias, s.now());
}

void open_pal_tell(ClientState& s, ChatPrompts& prompts, FocusPort& gui, const std::string& alias) {
  if (!usable_relay_alias(alias)) return;
  // Spellings that normalize alike build the same filter; an alias that normalizes to nothing
  // opens no window.
  const std::string key = normalize_alias(alias);
  if (key.empty()) return;
  const ChatWindowFilter filter = ChatFilterTell{key};
  // Opens or brings back the window and makes its prompt the compose target.
  apply_chat_deck_action(s.chat_deck, prompts, ChatActionBreakOut{filter}, s.now());
  // The widget id comes from the same filter as the window, so the keyboard goes to the prompt
  // just opened.
  gui.request_focus(prompt_widget_id(WindowPrompt{filter}));
}

}  // namespace

// [SECTION] Pals drawer

void toggle_pals_drawer(ClientState& s) { s.pals.drawer_open = !s.pals.drawer_open; }

void close_pals_drawer(ClientState& s) { s.pals.drawer_open = false; }

void apply_pal_drawer_actions(ClientState& s, ChatPrompts& prompts, FocusPort& gui,
                              const std::vector<PalDrawerAction>& actions) {
  for (const PalDrawerAction& action : actions) {
    // An action type with no branch below still compiles and does nothing, so a new one needs its
    // own branch.
    std::visit(
        [&](const auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, pal_drawer_action::OpenTell>) {
            open_pal_tell(s, prompts, gui, a.alias);
          } else if constexpr (std::is_same_v<A, pal_drawer_action::Accept>) {
            answer_pal<client_msg::PalAccept>(s, PalAction::Accept, a.alias);
          } else if constexpr (std::is_same_v<A, pal_drawer_action::Decline>) {
            answer_pal<client_msg::PalDecline>(s, PalAction::Decline, a.alias);
          } else if constexpr (std::is_same_v<A, pal_drawer_action::Remove>) {
            answer_pal<client_msg::PalRemove>(s, PalAction::Remove, a.alias);
          } else if constexpr (std::is_same_v<A, pal_drawer_action::SetLinkPulse>) {
            s.settings.pal_link_pulse_enabled = a.on;
            (void)save_settings(s);  // the value stays in memory for the next save
          }
        },
        action);
  }
}

// The hooks capture s by reference, so the state must outlive them.
void fill_pal_hotkey_hooks(HotkeyHooks& hooks, ClientState& s) {
  hooks.pals_drawer_open = [&s] { return s.pals.drawer_open; };
  hooks.pals_drawer_has_rows = [&s] { return !s.pals.pals.empty() || !s.pals.incoming.empty() || !s.pals.outgoing.empty(); };
  hooks.close_pals_drawer = [&s] { close_pals_drawer(s); };
}

// [SECTION] Engraved Ledger

void close_ledger_window(ClientState& s) {
  // The open flag lives with the world actions and the drag with the ledger, so closing touches
  // both.
  s.world_actions.ledger.open = false;
  forget_ledger_drag(s.ledger);
}

void apply_ledger_row_click(ClientState& s, ChatPrompts& prompts, std::string_view alias) {
  s.ledger.highlight_alias = std::string(alias);
  // The distance serves only as a test of presence: a distance of 0 still counts as found.
  if (operator_distance(s.world, alias)) lists_of(*s.world).target = target::Operator{std::string(alias)};
  if (usable_relay_alias(alias)) apply_chat_deck_action(s.chat_deck, prompts, ChatActionTell{std::string(alias)}, s.now());
}

// True means that a fetch was started, not that it brought any boards.
bool spawn_ledger_task(ClientState& s) {
  if (!s.runtime || normalize_base_url(s.relay_base).empty()) return false;
  s.runtime->spawn(
      fetch_ledger_boards(LedgerFetchContext{s.task_result_tx, s.repaint}, ledger_boards_url(s.relay_base)));
  return true;
}

// [SECTION] Per-account state

void clear_social_state(ClientState& s) {
  s.chat_deck->pals.clear();
  s.chat_deck->pending_pal_request.reset();
  replace_pal_state(s.pals, {}, {}, {});
  s.pals.drawer_open = false;
  s.ledger.rows.clear();
  s.ledger.boards_loaded = false;
  s.ledger.highlight_alias.reset();
  close_ledger_window(s);
}

// The rows go before the spawn, so when no fetch can start the ledger stays empty and keeps no old
// rows.
void refetch_ledger(ClientState& s) {
  s.ledger.rows.clear();
  s.ledger.boards_loaded = false;
  (void)spawn_ledger_task(s);
}

}  // namespace talvo
