// Character requests and the CharacterResult handlers.
//
// [SECTION] Character requests
// [SECTION] Results
#include "client/session/character_results.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/accounts/character_api.hpp"
#include "client/session/relay_control.hpp"

namespace talvo {

// [SECTION] Character requests

namespace {

// A blank token starts nothing; otherwise busy, error cleared, and the
// trimmed token for the task.
std::optional<std::string> begin_character_request(CharacterRoster& roster, std::string_view session_token) {
  // Copied into a string of its own, since the task outlives this call. A token of three spaces
  // trims to nothing and returns before busy or the error text is touched.
  std::string token(trim_white_space(session_token));
  if (token.empty()) return std::nullopt;
  // Stays set until apply_character_result clears it, so a started task has to post some result,
  // failures included.
  roster.busy = true;
  roster.error_text.reset();
  return token;
}

// The sender given to the task feeds the channel that drain_character_results reads; the repaint
// handle wakes the frame loop that runs the drain.
CharacterTaskContext character_context(const CharacterRoster& roster, const RepaintHandle& repaint) {
  return CharacterTaskContext{roster.result_tx, repaint};
}

}  // namespace

// require_choice travels with the task and comes back in CharacterListLoaded, where it decides
// whether the creation form is offered and whether the relay session may be held back.
void spawn_character_list_task(CharacterRoster& roster, Runtime& runtime, const RepaintHandle& repaint,
                               std::string_view relay_base, std::string_view session_token, bool require_choice) {
  std::optional<std::string> token = begin_character_request(roster, session_token);
  if (!token) return;
  runtime.spawn(fetch_character_list(character_context(roster, repaint), characters_url(relay_base),
                                     std::move(*token), require_choice));
}

void spawn_character_create_task(CharacterRoster& roster, Runtime& runtime, const RepaintHandle& repaint,
                                 std::string_view relay_base, std::string_view session_token, std::string alias,
                                 std::string class_word) {
  std::optional<std::string> token = begin_character_request(roster, session_token);
  if (!token) return;
  runtime.spawn(create_character_request(character_context(roster, repaint), characters_url(relay_base),
                                         std::move(*token), std::move(alias), std::move(class_word)));
}

void spawn_character_delete_task(CharacterRoster& roster, Runtime& runtime, const RepaintHandle& repaint,
                                 std::string_view relay_base, std::string_view session_token,
                                 std::string confirm_alias, std::string char_id) {
  std::optional<std::string> token = begin_character_request(roster, session_token);
  if (!token) return;
  // Built in a statement of its own because char_id is moved into the task below. The order in
  // which arguments are evaluated is not fixed, so building it inside the call could read an id
  // already moved away.
  std::string url = character_delete_url(relay_base, char_id);
  runtime.spawn(delete_character_request(character_context(roster, repaint), std::move(url), std::move(*token),
                                         std::move(confirm_alias), std::move(char_id)));
}

// The state must have a runtime, which is dereferenced here. A missing session token becomes an
// empty one, which begin_character_request turns away without starting anything.
void request_character_creation(ClientState& s, std::string alias, std::string class_word) {
  spawn_character_create_task(s.characters, *s.runtime, s.repaint, s.relay_base,
                              s.identity.session_token.value_or(""), std::move(alias), std::move(class_word));
}

// Same preconditions as request_character_creation: a runtime in place, and no task without a
// usable token.
void request_character_deletion(ClientState& s, std::string confirm_alias, std::string char_id) {
  spawn_character_delete_task(s.characters, *s.runtime, s.repaint, s.relay_base,
                              s.identity.session_token.value_or(""), std::move(confirm_alias), std::move(char_id));
}

// [SECTION] Results

namespace {

// Orders by slot index, so 2, 0, 1 becomes 0, 1, 2. The sort is stable: entries with the same
// index keep the order they arrived in.
void sort_slots(std::vector<CharacterSlotSummary>& slots) {
  std::stable_sort(slots.begin(), slots.end(), [](const CharacterSlotSummary& a, const CharacterSlotSummary& b) {
    return a.slot_index < b.slot_index;
  });
}

// Of the handlers, only the one for a loaded list writes arrival; creations, deletions and
// failures therefore never trigger the closing step.
struct CharacterResultHandler {
  CharacterRoster& r;
  ListArrival& arrival;
  UiNotices& notices;

  void operator()(CharacterListLoaded& loaded) {
    sort_slots(loaded.characters);
    r.slots = std::move(loaded.characters);
    // The length is read from r.slots because loaded.characters has just been moved from. A second
    // list in the same frame overwrites the first: after lists of 1 and then 3, the closing step
    // sees 3.
    arrival = ListArrival{true, r.slots.size(), loaded.require_choice};
    notices.push_back(CharacterSlotsChanged{});
    // At sign-in a choice is required: an empty list then keeps the form closed.
    if (!loaded.require_choice) notices.push_back(OfferCharacterCreation{});
  }

  void operator()(CharacterCreated& created) {
    // Copied before the slot is moved into the roster, as the status text and the notice still
    // need it.
    std::string alias = created.slot.alias;
    r.slots.push_back(std::move(created.slot));
    sort_slots(r.slots);
    r.error_text.reset();
    r.status_text = fmt::format("Operator {} initialized.", alias);
    notices.push_back(SelectCreatedCharacter{std::move(alias)});
  }

  void operator()(CharacterDeleted& deleted) {
    // Matches by id, not by alias or position. Erasing keeps the order of the rest, so no new sort
    // is needed.
    std::erase_if(r.slots, [&](const CharacterSlotSummary& c) { return c.char_id == deleted.char_id; });
    r.error_text.reset();
    r.status_text = "Operator slot cleared.";
    notices.push_back(CloseDeleteConfirm{});
    notices.push_back(CharacterSlotsChanged{});
    notices.push_back(OfferCharacterCreation{});
  }

  // The slots and the status text stay as they were, so a failed request does not empty the list
  // on screen.
  void operator()(CharacterRequestFailed& failed) { r.error_text = std::move(failed.text); }
};

}  // namespace

void apply_character_result(ClientState& state, CharacterResult result, ListArrival& arrival, UiNotices& notices) {
  // Cleared ahead of the visit so that every kind of result, a failure too, ends the busy state.
  state.characters.busy = false;
  std::visit(CharacterResultHandler{state.characters, arrival, notices}, result);
}

void finish_character_drain(ClientState& state, const ListArrival& arrival, bool world_view_shown) {
  // Without a list this frame there is nothing to decide, and no repaint is asked for.
  if (!arrival.arrived) return;
  // A choice among two or more characters holds the relay session back until
  // the operator picks one on the select screen (unless already in the world).
  if (arrival.length >= 2 && arrival.require_choice && !world_view_shown && !state.relay.op.camped) {
    // With three characters, a required choice and the world view hidden, the session stops here.
    // A single character goes on without a stop, and so does an operator who has camped.
    stop_relay_session(state);
    // The same flag camp_out sets to make the next session wait for a character choice.
    state.relay.op.refused = true;
  }
  // Asked for whether or not the session was stopped, since the new list itself has to be drawn.
  state.repaint.request_repaint();
}

UiNotices drain_character_results(ClientState& state, bool world_view_shown) {
  UiNotices notices;
  // Fresh on every call, so the closing step acts only on lists that arrived in this drain.
  ListArrival arrival;
  while (std::optional<CharacterResult> r = state.characters.result_rx.try_recv())
    apply_character_result(state, std::move(*r), arrival, notices);
  // Runs once after the channel is empty, so the relay decision rests on the last list and not on
  // one already replaced.
  finish_character_drain(state, arrival, world_view_shown);
  return notices;
}

}  // namespace talvo
