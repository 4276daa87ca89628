/*
 * Carries out the macro grid, the Field Book and the VIFS editor on the client state. A started
 * slot becomes the running macro, each tick of it yields actions, and apply_macro_actions turns
 * those into ability use, target changes, command lines and log lines. The slots, the running
 * macro and the editor share s.macros. load_macro_profile has to run before a save, because the
 * save writes under the key the load stored. A slot changed by a drop, a finished memorise or an
 * editor write is saved at once.
 */
#include "client/commands/macro_commands.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/commands/chat_command_line.hpp"
#include "client/commands/exchange_commands.hpp"
#include "client/commands/world_commands_pass.hpp"
#include "client/macros/macro_notice.hpp"
#include "client/macros/macro_profile.hpp"
#include "client/session/relay_control.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/ability_use.hpp"
#include "client/world/fishing.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/sandbox_melee.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_events.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_targeting.hpp"
#include "proto/classes.hpp"
#include "wire/client_msg.hpp"

namespace talvo {

// [SECTION] Profile

std::string macro_profile_key(const ClientState& s) {
  // Signing in decides this, not the connection: a dropped link does not switch a signed-in
  // operator to the offline profile.
  if (!s.account.signed_in) return sanitize_profile_key(kOfflineProfileKey);
  if (s.relay.op.session_operator_id) return sanitize_profile_key(*s.relay.op.session_operator_id);
  if (s.identity.operator_id) return sanitize_profile_key(*s.identity.operator_id);
  return sanitize_profile_key(kOnlineFallbackProfileKey);
}

void load_macro_profile(ClientState& s) {
  std::string key = macro_profile_key(s);
  const ClassId class_id = s.sheet->class_id;
  MacroGridState& grid = s.macros;
  // The class is compared too because the loader takes it: a class change under the same key reads
  // the profile again.
  if (key == grid.profile_key && class_id == grid.profile_class) return;
  // Key and class are stored whatever the load returns, so a load that ends in a notice is not
  // repeated on the next call. The local key is moved from here on; use grid.profile_key after
  // this.
  grid.profile_key = std::move(key);
  grid.profile_class = class_id;
  const i64 unix_secs = static_cast<i64>(std::floor(s.clock->unix_seconds()));
  LoadedProfile loaded = load_profile_file(macro_profile_path(s.data_dir, grid.profile_key), class_id, unix_secs);
  grid.slots = loaded.slots;
  if (loaded.notice) post_status_line(s, std::move(*loaded.notice));
}

void save_macro_profile(ClientState& s) {
  // Uses the key of the last load and not a fresh macro_profile_key, so slots loaded for one
  // operator are not written under another's key between a sign-in change and the next load.
  const std::optional<std::filesystem::path> path = macro_profile_path(s.data_dir, s.macros.profile_key);
  if (!path) return;
  // A failed write is not reported: the slots in memory stay as they are and
  // the next change tries again.
  (void)save_profile_file(*path, s.macros.slots);
}

// The slots and the profile key stay as they are; the next load_macro_profile replaces them once
// the key differs.
void reset_macro_windows(ClientState& s) {
  close_field_book(s.field_book);
  s.macros.editor.reset();
  s.macros.running.reset();
  s.macros.dragged_ability = MACRO_NO_ABILITY;
}

// [SECTION] Macros

bool operator_seated(const VectorWorld& world) { return world.sitting || world.sit_blend >= 0.5f; }

// Cooldowns are kept per group, so abilities of one group report the same time. An ability id of
// 12 or more, or a group past the array, reports 0, the same as a ready one. A group at 3.5 gives
// 3.5, one at -0.1 gives 0.
f32 ability_cooldown_left(const VectorWorld& world, u8 ability, i32 level) {
  if (ability >= 12) return 0.0f;
  const u8 group = cast_cost(ability, level).cooldown_group;
  if (group >= world.ability_cooldowns.size()) return 0.0f;
  return std::max(world.ability_cooldowns[group], 0.0f);
}

// Gathers the facts from the current target, the sheet and the world. A distance means something
// only together with its friendly or hostile flag; without a target both stay at their defaults.
AbilityReadiness ability_readiness(const ClientState& s) {
  const VectorWorld& w = s.world;
  AbilityReadiness r;
  if (w.target) {
    std::visit(
        [&](const auto& t) {
          using T = std::decay_t<decltype(t)>;
          std::optional<f32> creature;
          if constexpr (std::is_same_v<T, target::SelfOperator>) {
            r.friendly_target = true;
            r.friendly_distance = 0.0f;
          } else if constexpr (std::is_same_v<T, target::Operator>) {
            // An operator whose distance cannot be found does not count as a friendly target.
            if (const std::optional<f32> d = operator_distance(w, t.alias)) {
              r.friendly_target = true;
              r.friendly_distance = *d;
            }
          } else if constexpr (std::is_same_v<T, target::SandboxDesertSnake>) {
            creature = sidewinder_distance(w, t.slot);
          } else if constexpr (std::is_same_v<T, target::SandboxLargeSnake>) {
            creature = sandbox_creature_distance_lo(w, t.slot);
          } else if constexpr (std::is_same_v<T, target::SandboxScorpion>) {
            creature = sandbox_creature_distance_hi(w, t.index);
          } else if constexpr (std::is_same_v<T, target::Mob>) {
            creature = mob_distance(w, t.mob_id);
          } else if constexpr (std::is_same_v<T, target::Corpse>) {
            for (const WorldCorpse& c : w.corpses) {
              if (c.corpse_id != t.corpse_id) continue;
              // The distance is taken on the ground plane, height left out, and 25 itself still
              // counts: a corpse 15 away on x and 20 on z is exactly in reach.
              r.revive_target = c.is_player_corpse && !c.rezzed &&
                                std::hypot(c.x - w.avatar_x, c.z - w.avatar_z) <= 25.0f;
              break;
            }
          }
          // The sandbox creatures and the mobs meet here; one without a distance is not reported
          // as hostile.
          if (creature) {
            r.hostile_target = true;
            r.hostile_distance = *creature;
          }
        },
        *w.target);
  }
  r.target_name = target_display_name(w);
  r.level = s.sheet->level;
  r.src = s.sheet->src;
  r.endurance = w.endurance;
  r.can_fish = fishing_spot_ahead(w);
  // The operator itself was given distance 0 above and so is in range. The flag is tested first so
  // that a default distance cannot pass for a near friend.
  r.friendly_in_range = r.friendly_target && r.friendly_distance <= 25.0f;
  return r;
}

std::vector<MacroAction> start_macro_slot(ClientState& s, std::size_t slot) {
  // Returns before the running macro is touched, so an empty or out-of-range slot does not stop
  // one in progress.
  if (slot >= MACRO_SLOTS || macro_button_is_empty(s.macros.slots[slot])) return {};
  s.macros.running = RunningMacro{s.macros.slots[slot].lines, 0, 0.0f};
  // A step of zero time yields the first actions at once. They are only returned: the caller must
  // hand them to apply_macro_actions.
  return tick_running_macro(s, 0.0f);
}

std::vector<MacroAction> tick_running_macro(ClientState& s, f32 dt) {
  // Held in a local because run_macro gets a view into this string, which must live through the
  // call.
  const std::optional<std::string> name = target_display_name(s.world);
  return run_macro(s.macros.running, clamp_macro_step(dt),
                   name ? std::optional<std::string_view>(*name) : std::nullopt);
}

void apply_macro_actions(ClientState& s, const std::vector<MacroAction>& actions, bool world_is_live, u8 channel) {
  // The order matters: an ability after a target action in the same list is used with the new
  // target.
  for (const MacroAction& a : actions) {
    switch (a.kind) {
      case MacroActionKind::UseAbility: {
        SessionRequestSink sink(s);
        WorldActionContext ctx = world_action_context(s, sink, world_is_live);
        activate_ability(ctx, a.ability);
        break;
      }
      case MacroActionKind::TargetSelf:
        s.world->target = target::SelfOperator{};
        // Without this an attack begun on the former target would stay on with the operator as its
        // own target.
        s.world->auto_attack = false;
        break;
      case MacroActionKind::TargetName: {
        // Leading @ signs are dropped, so "@@Rook" looks for "Rook"; a text of nothing but @ signs
        // looks for an empty name.
        const std::size_t first = a.text.find_first_not_of('@');
        const std::string name = first == std::string::npos ? std::string() : a.text.substr(first);
        if (!target_by_name(s.world, name))
          push_log_line(s.chat_deck, ChatLineKind::of(ChatLineTag::System), std::nullopt,
                        fmt::format("Unable to find target '{}'.", name), s.now());
        break;
      }
      case MacroActionKind::SlashLine:
        run_command_line(s, a.text, channel);
        break;
      case MacroActionKind::Notice:
        push_log_line(s.chat_deck, ChatLineKind::of(ChatLineTag::System), std::nullopt, a.text, s.now());
        break;
    }
  }
}

void drop_ability_on_slot(ClientState& s, std::size_t slot, u8 ability) {
  if (slot >= MACRO_SLOTS) return;
  s.macros.slots[slot] = macro_preset_button(ability);
  save_macro_profile(s);
}

// [SECTION] Field Book

void post_book_line(ClientState& s, std::string text) { push_sys_line(s.chat_deck, std::move(text), s.now()); }

namespace {
// Queues the cue; while the world is not live it is dropped, not kept for later.
void play_chime(ClientState& s, bool world_is_live) {
  if (world_is_live) s.sound_cues.push_back(WorldEffect{static_cast<u8>(SoundKind::SpellRelease), true, std::nullopt, 0.0f});
}
}  // namespace

void scribe_schematic(ClientState& s, bool world_is_live) {
  // Taken out before any check, so a request that fails is not tried again. The reset is needed
  // because a moved-from optional still holds a value.
  std::optional<PendingScribe> rq = std::move(s.sheet->pending_scribe);
  s.sheet->pending_scribe.reset();
  if (!rq) return;
  // A signed-in operator without a connection falls through to the local rule.
  if (s.account.signed_in && s.relay.link.connected) {
    client_msg::ScribeWaveformItem msg;
    msg.id_key = rq->id_key;
    msg.bag_slot = rq->place.slot;
    if (rq->place.sub) msg.sub_slot = *rq->place.sub;
    (void)send_listing_request(s, ClientWsMsg{std::move(msg)}, ListingRequest::Scribe);
    return;
  }
  const std::optional<AbilityId> ability = schematic_ability(rq->id_key);
  if (!ability) return;
  const u8 a = static_cast<u8>(*ability);
  const std::string_view name = WAVEFORMS[a].display_name;
  // Tested before the item is taken, so a second schematic of a known waveform is not used up.
  if (s.sheet->scribed.contains(a)) {
    post_book_line(s, fmt::format("[BOOK] // {} is already scribed in your Field Book.", name));
    return;
  }
  // The waveform is added after one item has left the slot; if the take fails, nothing is scribed
  // and no line is posted.
  if (!take_from_slot(s.sheet, rq->place.slot, rq->place.sub.has_value(), rq->place.sub.value_or(0), 1)) return;
  s.sheet->scribed.insert(a);
  s.sheet->sync_needed = true;
  play_chime(s, world_is_live);
  post_book_line(s, fmt::format("[BOOK] // You scribe [{}] into your Field Book!", name));
}

bool step_vifs_memorize(ClientState& s, f32 dt, bool world_is_live) {
  const bool seated = operator_seated(s.world);
  VifsRig& rig = s.field_book.rig;
  // Read before the step gets the rig to change, so the save below is decided by the slot the
  // memorise ran for.
  const u8 slot = rig.slot;
  const MemorizeStep step = step_memorize_rig(rig, clamp_macro_step(dt), seated);
  // The dereference relies on the step setting a status text whenever it reports an abort.
  if (step.aborted) {
    post_book_line(s, *rig.status);
    return false;
  }
  if (step.finished) {
    std::string line = finish_memorize_into(s.macros.slots, *step.finished, slot);
    if (slot < MACRO_SLOTS) save_macro_profile(s);
    play_chime(s, world_is_live);
    // Copied before the line is moved into the log.
    rig.status = line;
    post_book_line(s, std::move(line));
  }
  return seated;
}

// Only adds: waveforms already in the book stay, and a repeated call changes nothing.
void add_class_waveforms(OperatorSheet& sheet) {
  for (AbilityId a : class_abilities(sheet.class_id, sheet.level)) sheet.scribed.insert(static_cast<u8>(a));
}

// [SECTION] VIFS editor and hooks

void open_vifs_editor_on(ClientState& s, std::size_t slot) {
  // A valid slot replaces an editor that is already open, along with what was not written from it.
  if (slot >= MACRO_SLOTS) return;
  s.macros.editor = open_vifs_editor(static_cast<u8>(slot), s.macros.slots[slot]);
}

void apply_vifs_result(ClientState& s, const VifsInputResult& result) {
  if (!s.macros.editor) return;
  // Refers into the optional, so the reset for a close has to come last.
  VifsEditor& ed = *s.macros.editor;
  if (result.written) {
    const MacroButton button = vifs_written_button(ed);
    ed.working = button;
    ed.saved = button;
    s.macros.slots[ed.slot] = button;
    save_macro_profile(s);
  }
  if (result.close) s.macros.editor.reset();
}

// The hooks hold a reference to the state, which must outlive them.
void fill_macro_hotkey_hooks(HotkeyHooks& hooks, ClientState& s) {
  hooks.field_book_open = [&s] { return s.field_book.open; };
  hooks.close_field_book = [&s] { close_field_book(s.field_book); };
  hooks.vifs_editor_open = [&s] { return s.macros.editor.has_value(); };
  hooks.vifs_editor_escape = [&s] {
    if (!s.macros.editor) return;
    s.macros.editor->label_focused = false;
    (void)vifs_editor_input(*s.macros.editor, VifsKey::Escape, std::nullopt);
  };
}

// These hooks are stored in the very state they refer to: a copied or moved state would carry
// hooks that still point at the old one, and needs this call again.
void fill_macro_world_hooks(ClientState& s) {
  s.world_command_hooks.toggle_field_book = [&s] { toggle_field_book(s.field_book); };
  s.world_command_hooks.open_vifs_editor = [&s](u64 slot) { open_vifs_editor_on(s, static_cast<std::size_t>(slot)); };
}

}  // namespace talvo
