// The pending world commands, inspect, trade and the camp start.
#include "client/commands/world_commands_pass.hpp"

#include "client/commands/macro_commands.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/random.hpp"
#include "client/world/vector_world.hpp"
#include "proto/civic_clock.hpp"
#include "client/commands/chat_command_line.hpp"
#include "client/commands/exchange_commands.hpp"
#include "client/commands/social_commands.hpp"
#include "client/commands/relay_state_sync.hpp"
#include "client/events/event_common.hpp"
#include "client/events/event_handlers.hpp"
#include "client/session/frame_upkeep.hpp"
#include "client/session/relay_control.hpp"
#include "client/session/settings_actions.hpp"
#include "client/sheet/inspect_view.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/sheet/trade_session.hpp"
#include "client/world/ability_use.hpp"
#include "client/world/npc_hail.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/party_commands.hpp"
#include "client/world/posture.hpp"
#include "client/world/skiff_seats.hpp"
#include "client/world/world_commands.hpp"
#include "client/world/world_looting.hpp"

namespace talvo {

namespace {

constexpr u8 kFishAbility = 7;

void sys(ClientState& s, std::string text) { push_sys_line(s.chat_deck, std::move(text), s.now()); }

// The field is already empty when the command runs, so a command that raises the same request
// again leaves it for the next pass instead of having it wiped afterwards.
template <class T>
T take(T& field, T empty) {
  return std::exchange(field, std::move(empty));
}

// The pointer leads into w.target, so callers copy the name before they assign a new target.
const std::string* target_operator_alias(const VectorWorld& w) {
  if (!w.target) return nullptr;
  const auto* op = std::get_if<target::Operator>(&*w.target);
  return op ? &op->alias : nullptr;
}

// The first match wins, with ASCII case ignored. The pointer leads into remote_operators and is
// good only until that list changes.
const RemoteOperator* find_remote(const VectorWorld& w, std::string_view alias) {
  for (const RemoteOperator& r : w.remote_operators)
    if (ascii_ieq(r.alias, alias)) return &r;
  return nullptr;
}

// Height is left out: 3 along x and 4 along z is a distance of 5 whatever the difference in y.
f32 plane_distance(const VectorWorld& w, f32 x, f32 z) { return std::hypot(w.avatar_x - x, w.avatar_z - z); }

std::string inspect_range_line(const ClientState& s, std::string_view name, f32 distance) {
  const std::string_view sentence = s.japanese ? "対象が遠すぎます (5.5m以内に接近してください)。"
                                               : "Target is too far away to inspect (move within 5.5m).";
  return fmt::format("{} ({}: {:.1f}m)", sentence, name, distance);
}

// The prefixes are matched with their case: "GHOST-7" counts as cloaked, "ghost-7" does not.
bool cloaked_name(std::string_view name) {
  return name.starts_with("GHOST-") || name.starts_with("REDACTED-") || name.starts_with("[");
}

void played_command(ClientState& s) {
  if (relay_online(s) && s.relay_session) {
    (void)push_relay_msg(s, client_msg::RequestPlayed{});
    return;
  }
  // Offline, the whole seconds since the mark are added to the base: a base of 100 and a mark 12.9
  // seconds old give 112. A mark ahead of the clock adds 0. Both the conversion and the sum stop
  // at the largest u64, since a double of 2^64 or more cannot be converted and the sum would
  // otherwise wrap to a small number.
  u64 secs = s.played_base_secs;
  if (s.played_mark) {
    const f64 elapsed = std::floor(std::max(s.now() - *s.played_mark, 0.0));
    const u64 whole = elapsed >= 18446744073709551616.0 ? std::numeric_limits<u64>::max() : static_cast<u64>(elapsed);
    secs = secs > std::numeric_limits<u64>::max() - whole ? std::numeric_limits<u64>::max() : secs + whole;
  }
  sys(s, operator_log_text(local_operator_identity(s), secs));
}

void save_watchlist(ClientState& s) {
  // The whole list is replaced, so names taken off the deck's watchlist leave the settings too.
  s.settings.friends_watchlist.assign(s.chat_deck->watchlist.begin(), s.chat_deck->watchlist.end());
  (void)save_settings(s);  // the list stays in the settings either way
}

template <class F>
void call_hook(const F& hook, auto&&... args) {
  if (hook) hook(std::forward<decltype(args)>(args)...);
}

}  // namespace

// The account, relay and identity fields are copies taken now and do not follow later changes,
// while the hooks reach the live state through s, which must outlive the context.
WorldActionContext world_action_context(ClientState& s, SessionRequestSink& sink, bool world_is_live) {
  WorldActionContext ctx{s.world, s.sheet, s.chat_deck, s.world_actions, thread_random(), *s.clock, &sink, &s.sound_cues, {}};
  ctx.operator_identity = local_operator_identity(s);
  ctx.signed_in = s.account.signed_in;
  ctx.relay_connected = s.relay.link.connected;
  ctx.japanese = s.japanese;
  ctx.world_is_live = world_is_live;
  // Builds its own sink and context when called. Capturing ctx by reference would dangle, as it is
  // a local of this function. The nesting does not run away, because building a context only
  // stores this hook and does not call it.
  ctx.hooks.consider_target = [&s, world_is_live] {
    SessionRequestSink inner(s);
    WorldActionContext c = world_action_context(s, inner, world_is_live);
    consider_target(c);
  };
  ctx.hooks.trade_command = [&s](std::string_view name, bool offer) {
    trade_command(s, NameRequest::named(std::string(name)), offer);
  };
  ctx.hooks.reset_trade_window = [&s] { close_trade(s); };
  ctx.hooks.abandon_camp = [&s] { return cancel_camp_countdown(s.camp); };
  ctx.hooks.force_move_sync = [&s] { s.relay.link.move_stale = true; };
  ctx.hooks.run_command_line = [&s](std::string_view line) { run_command_line(s, line); };
  return ctx;
}

// [SECTION] Inspect

void inspect_target(ClientState& s, const NameRequest& request) {
  VectorWorld& w = s.world;
  std::string name;
  if (request.name) {
    name = *request.name;
  } else if (const std::string* alias = target_operator_alias(w)) {
    name = *alias;
  } else {
    return sys(s, std::string(s.japanese ? kInspectNoTargetLineJa : kInspectNoTargetLine));
  }
  name = clean_alias(name);
  // Tested on the cleaned name and ahead of every lookup, so a cloaked name neither becomes the
  // target nor goes out to the relay.
  if (cloaked_name(name)) return sys(s, std::string(kCloakedInspectLine));
  // Signed in, the relay answers. Only an operator found in the world is measured and targeted
  // here; any other name is sent on without a range test.
  if (s.account.signed_in) {
    if (const RemoteOperator* op = find_remote(w, name)) {
      // A phone is nowhere in the world: always within reach.
      const f32 d = ascii_ieq(op->client_kind, COMMS_MOBILE_KIND) ? 0.0f : plane_distance(w, op->x, op->z);
      // Exactly 5.5 is still in range. A refusal here leaves the current target as it was.
      if (d > kInspectRange) return sys(s, inspect_range_line(s, name, d));
      w.target = target::Operator{op->alias};
    }
    (void)push_relay_msg(s, client_msg::Inspect{name});
    return;
  }
  // The offline path needs both a place in the world and a sandbox profile; with either missing
  // the operator counts as unknown.
  const std::optional<f32> d = operator_distance(w, name);
  const SandboxProfile* profile = find_sandbox_profile(name);
  if (!d || !profile) return sys(s, "Unknown operator " + name + ".");
  w.target = target::Operator{std::string(profile->alias)};
  if (*d > kInspectRange) return sys(s, inspect_range_line(s, name, *d));
  // The old view is dropped before the window opens, so nothing from an earlier inspection stands
  // under the new alias.
  s.inspect_view.reset();
  s.inspect_target_alias = std::string(profile->alias);
  s.inspect_window_open = true;
  push_log_line(s.chat_deck, ChatLineKind::of(ChatLineTag::Reply), std::nullopt,
                s.japanese ? fmt::format("{} の装備と公開経歴を調査しました。", profile->alias)
                           : fmt::format("You inspect {}.", profile->alias),
                s.now());
}

// [SECTION] Trade

void trade_command(ClientState& s, const NameRequest& request, bool offer_cursor_item) {
  VectorWorld& w = s.world;
  std::string name;
  if (request.name) {
    name = *request.name;
  } else if (w.target && std::holds_alternative<target::SuraVel>(*w.target)) {
    name = "Sura'Vel";
  } else if (const std::string* alias = target_operator_alias(w)) {
    name = *alias;
  } else {
    return sys(s, std::string(kTradeNoTargetLine));
  }
  name = clean_alias(name);
  if (name.empty()) return;
  // Checked before anything changes, and only when the cursor item is to be offered: a plain trade
  // may start with a NO DROP item in hand.
  if (offer_cursor_item && s.sheet->cursor && s.sheet->cursor->no_drop) return sys(s, std::string(kTradeNoDropLine));

  // Decided by name, so a typed "SURA'VEL" takes the same path as having her targeted.
  const bool artisan = ascii_ieq(name, "sura'vel");
  if (artisan) {
    // Measured to her fixed spot, not to a tracked position: an avatar at x 414.5, z 2587 is 7
    // away and passes the limit of 8.
    if (plane_distance(w, kArtisanX, kArtisanZ) > kArtisanTradeRange) return sys(s, std::string(kTradeArtisanFarLine));
    w.target = target::SuraVel{};
    w.auto_attack = false;
    // Without the relay her trade runs entirely on the local sheet, and the return keeps it clear
    // of the relay messages below.
    if (!relay_online(s)) {
      s.sheet->merchant_open = false;
      if (s.world_actions.loot.open) close_corpse_loot(s.world_actions.loot);
      const bool offer = offer_cursor_item && s.sheet->cursor.has_value();
      if (s.world_command_hooks.open_artisan_trade) s.world_command_hooks.open_artisan_trade(offer);
      else start_artisan_trade(s, offer);
      s.sheet->trade_open = true;
      // The picks are read from s.trade, so this has to follow the opening of the trade.
      s.sheet->trade_picks = trade_picks_of(s.trade);
      return;
    }
  } else {
    if (!relay_online(s)) return sys(s, std::string(kTradeOfflineLine));
    // An operator not found in the world skips the range test, and the name goes to the relay as
    // given. One that is found is targeted under the spelling the world holds.
    if (const RemoteOperator* op = find_remote(w, name)) {
      const f32 d = plane_distance(w, op->x, op->z);
      if (d > kPlayerTradeRange)
        return sys(s, fmt::format("{} is too far away to trade ({:.1f}m > {:.1f}m).", name, d, kPlayerTradeRange));
      w.target = target::Operator{op->alias};
      w.auto_attack = false;
    }
  }
  // The relay offers the cursor its copy holds: while a pick-up is out its
  // cursor may be an item the relay gave and has not said so, and the offer
  // waits.
  if (s.relay_session && offer_cursor_item && !s.sheet->requests.pickups.empty() && hold_refuses(s.sheet))
    return sys(s, std::string(ITEMS_AWAIT_RELAY_TEXT));
  // The merchant and loot windows close only once every refusal above has been passed, so a
  // refused trade leaves them open.
  s.sheet->merchant_open = false;
  CorpseLootSession& loot = s.world_actions.loot;
  if (loot.open) {
    // The corpse id is read before close_corpse_loot touches the session. A sandbox corpse is
    // local, so the relay is not told of it.
    if (!loot.local_sandbox && loot.corpse_id && s.relay_session)
      (void)push_relay_msg(s, client_msg::CloseCorpse{*loot.corpse_id});
    close_corpse_loot(loot);
  }
  if (!s.relay_session) return;
  // The sheet is queued ahead of the trade message, so the relay's copy holds the cursor item by
  // the time it is asked to offer it.
  if (offer_cursor_item) (void)push_offer_sync(s);
  (void)push_relay_msg(s, client_msg::TradeInitiate{name, offer_cursor_item});
}

// [SECTION] Camp

void camp_command(ClientState& s) {
  // A running countdown makes this call a cancel and nothing else: the trade, loot and posture are
  // left alone.
  if (cancel_camp_countdown(s.camp)) return sys(s, std::string(kCampAbandonLine));
  // The loot window is looked at before the trade reset closes it with the rest.
  CorpseLootSession& loot = s.world_actions.loot;
  const bool loot_open = loot.open;
  const bool relay_corpse = !loot.local_sandbox && loot.corpse_id.has_value();
  const std::optional<u64> corpse_id = loot.corpse_id;
  if (s.sheet->trade_open || s.trade.open) {
    end_trade(s);
    reset_exchange_state(s);
  }
  if (loot_open) {
    // Reading *corpse_id is allowed because relay_corpse is true only when the id was present.
    if (relay_corpse && s.relay.link.connected) (void)push_relay_msg(s, client_msg::CloseCorpse{*corpse_id});
    close_corpse_loot(loot);
    loot.text.reset();
  }
  VectorWorld& w = s.world;
  const Instant now = s.now();
  if (w.piloting) {
    leave_pilot_seat(w, now);
  } else if (w.riding_aft) {
    leave_passenger_seat(w, now);
  }
  // Walking, following, jumping and speed are cleared together, so the countdown begins with the
  // avatar seated on the ground and nothing left to carry it on.
  w.moving = false;
  w.auto_attack = false;
  w.auto_run = false;
  w.auto_follow_alias.reset();
  w.grounded = true;
  w.sitting = true;
  w.auto_run_mode = 0;
  w.jump_height = 0.0f;
  w.jump_velocity = 0.0f;
  w.avatar_vx = 0.0f;
  w.avatar_vz = 0.0f;
  w.fishing_state = FishingState::Idle;
  // Uses the same instant as leaving the seat, so both start from one reading of the clock.
  s.camp = CampCountdown{true, kCampSeconds, kCampFirstNotice, now};
  s.relay.link.move_stale = true;
  sys(s, std::string(kCampStartLine));
}

// [SECTION] The pass

void run_pending_world_commands(ClientState& s, bool world_is_live) {
  ChatDeck& deck = s.chat_deck;
  // A reference to the live requests, not a copy. A command may raise a request for a later step,
  // which then runs in this same pass; one raised for an earlier step waits for the next pass.
  ChatDeckRequests& rq = deck.requests;
  // Most frames find nothing to do: no context is built for them.
  if (rq == ChatDeckRequests{} && deck.said_lines.empty()) return;
  // Declared before the context, which keeps a pointer to it, and so destroyed after it.
  SessionRequestSink sink(s);
  WorldActionContext ctx = world_action_context(s, sink, world_is_live);

  if (take(rq.watchlist_dirty, false)) save_watchlist(s);                                          // 1
  if (take(rq.fish_request, false)) activate_ability(ctx, kFishAbility);                           // 2
  if (take(rq.book_request, false)) {                                                              // 3
    // A hook that is set replaces the built-in toggle; running both would open the book and close
    // it again.
    if (s.world_command_hooks.toggle_field_book) s.world_command_hooks.toggle_field_book();
    else toggle_field_book(s.field_book);
  }
  if (take(rq.pals_request, false)) {                                                              // 4
    if (s.world_command_hooks.toggle_pals_drawer) s.world_command_hooks.toggle_pals_drawer();
    else toggle_pals_drawer(s);
  }
  if (NameRequest r = take(rq.inspect_request, NameRequest{})) inspect_target(s, r);               // 5
  if (NameRequest r = take(rq.invite_request, NameRequest{})) invite_command(ctx, r);              // 6
  if (NameRequest r = take(rq.follow_request, NameRequest{})) follow_command(ctx, r);              // 7
  if (take(rq.consider_request, false)) consider_target(ctx);                                      // 8
  if (take(rq.loot_request, false)) loot_command(ctx);                                             // 9
  // Slots 0 to 7 open the editor. A slot of 8 or more is still taken, so it is dropped and does
  // not come back each pass.
  if (std::optional<u64> slot = take(rq.vifs_slot_request, std::optional<u64>{}); slot && *slot < 8) {  // 10
    if (s.world_command_hooks.open_vifs_editor) s.world_command_hooks.open_vifs_editor(*slot);
    else open_vifs_editor_on(s, static_cast<std::size_t>(*slot));
  }
  if (take(rq.corpse_request, false)) corpse_command(ctx);                                         // 11
  if (std::optional<std::string> n = take(rq.consent_request, std::optional<std::string>{})) consent_command(ctx, *n);  // 12
  if (std::optional<std::string> n = take(rq.deny_request, std::optional<std::string>{})) deny_command(ctx, *n);        // 13
  if (take(rq.played_request, false)) played_command(s);                                           // 14
  if (NameRequest r = take(rq.assist_request, NameRequest{})) assist_command(ctx, r, deck.target_name);  // 15
  // No request is marked by kNoAbilityRequest, so the test is against that value and not against
  // zero.
  if (const u8 a = take(rq.ability_request, kNoAbilityRequest); a != kNoAbilityRequest) activate_ability(ctx, a);  // 16
  // The hail picks its target before the said lines are answered, so the dialogue that follows
  // finds that target in place.
  if (NameRequest r = take(rq.hail_request, NameRequest{})) choose_hail_target(ctx, r, deck.target_name);  // 17
  if (!deck.said_lines.empty()) {                                                                  // 18
    // Read again because the context was built at the start of the pass and earlier commands may
    // have changed the state since.
    ctx.operator_identity = local_operator_identity(s);
    answer_said_lines(ctx, deck.said_lines);
  }
  // A typed trade passes false and so never offers the cursor item by itself.
  if (NameRequest r = take(rq.trade_request, NameRequest{})) trade_command(s, r, false);           // 19
  if (take(rq.loc_request, false)) location_command(ctx);                                          // 20
  if (take(rq.afk_request, false)) afk_command(ctx);                                               // 21
  if (const u8 p = take(rq.posture_request, kNoPostureRequest); p != kNoPostureRequest)            // 22
    posture_command(ctx, p == kPostureSit);
  // Camp comes last, so its seated, motionless state is not undone by a follow, ability or posture
  // request taken in the same pass.
  if (take(rq.camp_request, false)) camp_command(s);                                               // 23
}

// Consider only sets a request and waits for the next pass, while a slash command runs at once.
// Both hooks hold s by reference.
void fill_world_command_hotkeys(HotkeyHooks& hooks, ClientState& s) {
  hooks.request_consider = [&s] { s.chat_deck->requests.consider_request = true; };
  hooks.run_slash_command = [&s](std::string_view line, u8 tab) { run_slash_command(s, line, ChatInputDeck{tab}); };
}

}  // namespace talvo
