/*
 * Carries out the slash commands for inviting, following, corpse consent, corpse summoning and
 * assisting. Invite, consent, deny and corpse requests are queued for the relay when online and
 * answered locally otherwise, while follow and assist work on the world state in both modes. A
 * typed name generally goes first and the current target fills in when there is none. Assist
 * resolves its subject to a WorldTarget, then passes through assist_done, which changes the target
 * and refreshes the displayed name together. Refusals post a line and leave the target as it was.
 */
#include "client/world/party_commands.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/vector_world.hpp"
#include "proto/aliases.hpp"
#include "proto/terrain.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_targeting.hpp"
#include "proto/class_id.hpp"
#include "wire/character_skills.hpp"

namespace talvo {

namespace {

// [SECTION] Helpers

bool same_alias(std::string_view a, std::string_view b) { return ascii_ieq(strip_leading_at(a), strip_leading_at(b)); }

// An absent name and one that cleans down to nothing both come back empty, so callers need a
// single test for "no name given".
std::string request_name(const NameRequest& request) {
  return request.name ? clean_alias(*request.name) : std::string();
}

void reply(WorldActionContext& ctx, std::string_view text) {
  push_log_line(ctx.deck, ChatLineKind::of(ChatLineTag::Reply), std::nullopt, std::string(text),
                ctx.clock.monotonic_seconds());
}

// Null unless the target is an operator. The pointer leads into w.target, so copy the alias out
// before assigning a new target.
const std::string* target_operator_alias(const VectorWorld& w) {
  if (!w.target) return nullptr;
  const auto* op = std::get_if<target::Operator>(&*w.target);
  return op ? &op->alias : nullptr;
}

f32 clamp01(f32 v) { return std::clamp(v, 0.0f, 1.0f); }
// Eases in and out between 0 and 1: 0.25 becomes about 0.156, 0.5 stays 0.5, and input outside the
// range is clamped.
f32 clamped_smooth(f32 u) {
  const f32 t = clamp01(u);
  return t * t * (3.0f - 2.0f * t);
}

// Floor of an elliptical bowl centred on x -103, z 1722, with half-axes 15 and 14. The rim and
// everything outside lie at -6, the flat middle at about -8.24. At x -95.5, z 1722, q is 0.25, t
// about 0.58 and p about 0.59, which gives a height near -7.32.
f32 oasis_basin_height(f32 x, f32 z) {
  const f32 qx = (x + 103.0f) / 15.0f;
  const f32 qz = (z - 1722.0f) / 14.0f;
  const f32 q = qx * qx + qz * qz;
  if (q >= 1.0f) return -6.0f;
  const f32 t = clamp01((1.0f - std::sqrt(q)) / 0.86f);
  // The slope profile is a straight run with a parabola at each end. The pieces meet at t 0.08 and
  // 0.92 with equal value and slope, so a change to one constant needs matching changes in the
  // others or the floor gets a step.
  f32 p = 0.0f;
  if (t < 0.08f) {
    p = t * t / 0.1472f;
  } else if (t <= 0.92f) {
    p = (t - 0.04f) / 0.92f;
  } else {
    p = 1.0f - (1.0f - t) * (1.0f - t) / 0.1472f;
  }
  return -6.0f - 2.2399998f * p;
}

// Follows a winding strip: its centre and half-width depend on z, and both formulas give centre
// 166 and half-width 21 at z 2030, so the halves join. At z 2085 the centre is 178 and the
// half-width 44.5, so with the margin of 2 it spans x 131.5 to 224.5.
bool in_pass_corridor(f32 x, f32 z) {
  f32 cx = 0.0f;
  f32 w = 0.0f;
  if (z <= 2030.0f) {
    const f32 s = clamped_smooth((z - 1760.0f) / 270.0f);
    cx = 364.0f * s - 198.0f;
    w = 2.0f * s + 19.0f;
  } else {
    const f32 s = clamped_smooth((z - 2030.0f) / 110.0f);
    cx = 24.0f * s + 166.0f;
    w = 47.0f * s + 21.0f;
  }
  return std::fabs(x - cx) <= w + 2.0f;
}

// [SECTION] Assist

struct Assisted {
  // What gets selected; `name` below serves only the "Assisting" message.
  WorldTarget target;
  std::string name;
};

constexpr std::string_view kAssistNotEngaged = "Your current target is not engaged in combat.";

// A slot waiting to respawn may not count as a fighter, so the timer is tested along with hit
// points and aggro.
bool slot_fighting(i32 hp, f32 respawn_timer, bool aggro) { return hp > 0 && respawn_timer <= 0.0f && aggro; }

// Who is attacking the local operator.
std::optional<Assisted> attacker_of_self(const VectorWorld& w) {
  // Online the nearest living mob aimed at the operator wins. Offline distance plays no part: the
  // first fighting slot is taken, sidewinders before large snakes before scorpions.
  if (w.relay_mode) {
    // Without this check an unset id would equal the unset target of an idle mob, and that mob
    // would pass for an attacker.
    if (!w.local_operator_id) return std::nullopt;
    const RelayMob* best = nullptr;
    f32 best_d = std::numeric_limits<f32>::infinity();
    for (const RelayMob& m : w.relay_mobs) {
      if (m.hp <= 0 || m.target_operator_id != w.local_operator_id) continue;
      const f32 d = std::hypot(m.x - w.avatar_x, m.z - w.avatar_z);
      if (d < best_d) {
        best = &m;
        best_d = d;
      }
    }
    if (!best) return std::nullopt;
    return Assisted{target::Mob{best->mob_id}, std::string(mob_kind_name(best->kind))};
  }
  for (u64 i = 0; i < w.sidewinders.size(); ++i) {
    const SidewinderSlot& s = w.sidewinders[i];
    if (slot_fighting(s.hp, s.respawn_timer, s.aggro)) return Assisted{target::SandboxDesertSnake{i}, "a_desert_snake"};
  }
  for (u64 i = 0; i < 6; ++i) {
    const CreatureSlot& s = w.creature_slots[i];
    if (slot_fighting(s.hp, s.respawn_timer, s.aggro)) return Assisted{target::SandboxLargeSnake{i}, "a_large_snake"};
  }
  // Creature slots 0 to 5 hold large snakes and the rest scorpions, whose targets count from zero
  // again: slot 9 is scorpion 3.
  for (u64 i = 6; i < w.creature_slots.size(); ++i) {
    const CreatureSlot& s = w.creature_slots[i];
    if (slot_fighting(s.hp, s.respawn_timer, s.aggro))
      return Assisted{target::SandboxScorpion{i - 6}, "a_desert_scorpion"};
  }
  return std::nullopt;
}

// What the named operator fights; `missing` when that operator is not here.
struct OperatorFight {
  // Empty with `missing` false means the operator is here but has no foe, which earns a different
  // message from an absent one.
  std::optional<Assisted> found;
  bool missing = false;
};

OperatorFight foe_of_operator(const VectorWorld& w, std::string_view alias) {
  if (w.relay_mode) {
    const RemoteOperator* op = nullptr;
    for (const RemoteOperator& r : w.remote_operators) {
      if (same_alias(r.alias, alias)) {
        op = &r;
        break;
      }
    }
    if (!op) return {std::nullopt, true};
    // The operator's own combat target takes precedence as long as that mob is present and alive;
    // otherwise the search below looks for mobs attacking the operator.
    if (op->combat_target_mob_id) {
      for (const RelayMob& m : w.relay_mobs)
        if (m.mob_id == *op->combat_target_mob_id && m.hp > 0)
          return {Assisted{target::Mob{m.mob_id}, std::string(mob_kind_name(m.kind))}, false};
    }
    const RelayMob* best = nullptr;
    f32 best_d = std::numeric_limits<f32>::infinity();
    for (const RelayMob& m : w.relay_mobs) {
      if (m.hp <= 0 || !m.aggro || m.target_operator_id != op->operator_id) continue;
      // Distance is taken from the assisted operator, not from the avatar, so the result is the
      // foe closest to the one being helped.
      const f32 d = std::hypot(m.x - op->x, m.z - op->z);
      if (d < best_d) {
        best = &m;
        best_d = d;
      }
    }
    if (!best) return {};
    return {Assisted{target::Mob{best->mob_id}, std::string(mob_kind_name(best->kind))}, false};
  }
  // Offline only the sandbox operators can be found, so a party member under any other name is
  // reported as missing.
  const bool sandbox_op = std::ranges::any_of(SANDBOX_OPERATOR_NAMES, [&](std::string_view n) { return same_alias(n, alias); });
  const std::optional<OperatorPosition> p = sandbox_op ? operator_position(w, alias) : std::nullopt;
  if (!p) return {std::nullopt, true};
  std::optional<u64> best;
  f32 best_d = std::numeric_limits<f32>::infinity();
  for (u64 i = 0; i < w.sidewinders.size(); ++i) {
    const SidewinderSlot& s = w.sidewinders[i];
    if (s.hp <= 0 || s.respawn_timer > 0.0f) continue;
    const f32 d = std::hypot(s.x - p->x, s.z - p->z);
    // An idle sidewinder within reach counts as this operator's foe, and an aggressive one counts
    // at any distance; the nearest of them is chosen.
    if ((d <= kAssistSidewinderReach || s.aggro) && d < best_d) {
      best = i;
      best_d = d;
    }
  }
  if (!best) return {};
  return {Assisted{target::SandboxDesertSnake{*best}, "a_desert_snake"}, false};
}

void assist_done(WorldActionContext& ctx, Assisted a, bool set_recall, std::string& target_name) {
  // The recall copy must be taken before the move on the next line empties a.target. The display
  // name is then read from the world, so it has to follow the assignment.
  if (set_recall) ctx.world.recall_target = a.target;
  ctx.world.target = std::move(a.target);
  target_name = target_display_name(ctx.world).value_or(std::string());
  post_system_line(ctx, fmt::format("Assisting -> {}.", a.name));
}

void assist_self(WorldActionContext& ctx, std::string& target_name) {
  std::optional<Assisted> a = attacker_of_self(ctx.world);
  if (!a) return post_system_line(ctx, "That target is not currently engaged in combat.");
  assist_done(ctx, std::move(*a), true, target_name);
}

void assist_operator(WorldActionContext& ctx, std::string_view alias, std::string& target_name) {
  OperatorFight fight = foe_of_operator(ctx.world, alias);
  if (fight.missing) return post_system_line(ctx, "That operator is out of range to /assist.");
  if (!fight.found) return post_system_line(ctx, "That operator is not currently engaged with a hostile target.");
  assist_done(ctx, std::move(*fight.found), true, target_name);
}

// Whom the targeted creature fights.
void assist_creature(WorldActionContext& ctx, const WorldTarget& t, std::string& target_name) {
  VectorWorld& w = ctx.world;
  // The new target here is the creature's victim, not an enemy, so auto-attack is switched off
  // first and the recall target is left alone.
  const auto victim = [&](WorldTarget who, std::string name) {
    w.auto_attack = false;
    assist_done(ctx, Assisted{std::move(who), std::move(name)}, false, target_name);
  };
  if (const auto* m = std::get_if<target::Mob>(&t)) {
    if (!w.relay_mode) return post_system_line(ctx, std::string(kAssistNotEngaged));
    const RelayMob* mob = nullptr;
    for (const RelayMob& r : w.relay_mobs)
      if (r.mob_id == m->mob_id && r.hp > 0) mob = &r;
    // Ruling out an unset target here also keeps the next comparison from matching two empty ids,
    // and makes the dereference in the loop valid.
    if (!mob || !mob->target_operator_id) return post_system_line(ctx, "That creature is not engaged in combat.");
    if (mob->target_operator_id == w.local_operator_id) return victim(target::SelfOperator{}, w.local_alias);
    for (const RemoteOperator& r : w.remote_operators)
      if (r.operator_id == *mob->target_operator_id) return victim(target::Operator{r.alias}, r.alias);
    return post_system_line(ctx, "That creature's target is out of range.");
  }
  bool fighting = false;
  if (!w.relay_mode) {
    // The index is bounded before the slot is read. Scorpion indices are shifted past the six
    // large snakes, so index 13 reads creature slot 19. In relay mode these sandbox targets are
    // skipped and end in the "not engaged" line.
    if (const auto* s = std::get_if<target::SandboxDesertSnake>(&t); s && s->slot < 6) {
      const SidewinderSlot& slot = w.sidewinders[s->slot];
      fighting = slot_fighting(slot.hp, slot.respawn_timer, slot.aggro);
    } else if (const auto* l = std::get_if<target::SandboxLargeSnake>(&t); l && l->slot < 6) {
      const CreatureSlot& slot = w.creature_slots[l->slot];
      fighting = slot_fighting(slot.hp, slot.respawn_timer, slot.aggro);
    } else if (const auto* c = std::get_if<target::SandboxScorpion>(&t); c && c->index < 14) {
      const CreatureSlot& slot = w.creature_slots[6 + c->index];
      fighting = slot_fighting(slot.hp, slot.respawn_timer, slot.aggro);
    }
  }
  // In the sandbox only the local operator is ever attacked.
  if (!fighting) return post_system_line(ctx, std::string(kAssistNotEngaged));
  victim(target::SelfOperator{}, w.local_alias);
}

}  // namespace

// [SECTION] Invite, follow, consent

void invite_command(WorldActionContext& ctx, const NameRequest& request) {
  std::string name;
  // A typed name wins over the target even when it is blank: the target is used only if no name
  // was given at all, and a name that cleans to nothing ends the command silently below.
  if (request.name) {
    name = *request.name;
  } else if (const std::string* alias = target_operator_alias(ctx.world)) {
    name = *alias;
  } else {
    return post_system_line(ctx, std::string(ctx.japanese ? kInviteHintLineJa : kInviteHintLine));
  }
  name = clean_alias(name);
  if (name.empty()) return;
  if (ctx.online()) {
    (void)queue_request(ctx, client_msg::PartyInvite{std::move(name)});
  } else {
    post_system_line(ctx, std::string(kInviteOfflineLine));
  }
}

void follow_command(WorldActionContext& ctx, const NameRequest& request) {
  VectorWorld& w = ctx.world;
  std::string name = request_name(request);
  // Repeating the command, bare or with the followed name, switches following off. This precedes
  // the mounted check so that it still works while piloting or riding.
  if (w.auto_follow_alias && (name.empty() || same_alias(name, *w.auto_follow_alias))) {
    w.auto_follow_alias.reset();
    return reply(ctx, kFollowOffLine);
  }
  if (w.piloting || w.riding_aft) return reply(ctx, kFollowMountedLine);
  if (name.empty()) {
    const std::string* alias = target_operator_alias(w);
    if (alias) name = std::string(strip_leading_at(*alias));
    if (name.empty()) return reply(ctx, kFollowNeedMemberLine);
  }
  const PartyMemberState* member = nullptr;
  for (const PartyMemberState& m : w.party_members) {
    // The operator's own entry is skipped by id and then by alias, since the id may not be set;
    // otherwise one could follow oneself.
    if (w.local_operator_id && m.operator_id == *w.local_operator_id) continue;
    if (same_alias(m.alias, w.local_alias)) continue;
    if (same_alias(m.alias, name)) {
      member = &m;
      break;
    }
  }
  if (!member) return reply(ctx, kFollowNeedMemberLine);
  const std::string alias(strip_leading_at(member->alias));
  const std::optional<OperatorPosition> at = operator_position(w, alias);
  if (!at) return reply(ctx, kFollowNeedMemberLine);
  // A member exactly at kFollowRange is already refused.
  if (plane_distance_from_avatar(w, at->x, at->z) >= kFollowRange) return reply(ctx, kFollowOutOfRangeLine);
  // State changes start here, after the last refusal, so a failed attempt leaves movement, posture
  // and target untouched.
  w.auto_follow_alias = member->alias;
  w.auto_run_mode = 0;
  w.auto_run = false;
  w.sitting = false;
  w.target = target::Operator{member->alias};
  reply(ctx, fmt::format("Following {}.", member->alias));
}

void consent_command(WorldActionContext& ctx, const std::string& name) {
  // The name goes out exactly as handed in, for consent and denial alike; no alias cleaning
  // happens here.
  if (ctx.online()) {
    (void)queue_request(ctx, client_msg::ConsentCorpse{name});
  } else {
    post_system_line(ctx, fmt::format("[SYS] // You have granted {} consent to drag your corpse.", name));
  }
}

void deny_command(WorldActionContext& ctx, const std::string& name) {
  if (ctx.online()) {
    (void)queue_request(ctx, client_msg::DenyCorpse{name});
  } else {
    post_system_line(ctx, fmt::format("[SYS] // You have revoked {}'s consent to drag your corpse.", name));
  }
}

// [SECTION] Corpse

f32 corpse_summon_height(const VectorWorld& w) {
  // Picks the height for the corpse by region, and the first match wins: pier, coast, oasis, pass,
  // Hall, then the avatar's own height. The regions are tested in this order because they are not
  // all exclusive; the pier, for example, lies within the coast's z range.
  const f32 x = w.avatar_x;
  const f32 z = w.avatar_z;
  const f32 a = avatar_height(w);
  if (std::fabs(x - 440.0f) <= 3.2f) {
    if (z >= 2636.0f && z < 2650.0f) {
      // The ramp up to the pier, taken as it stands: a rest height below the
      // avatar puts the corpse on the deck.
      const f32 c = coast_height(x, z);
      const f32 r = c + clamped_smooth((z - 2636.0f) / 14.0f) * (2.18f - c) - 0.32f;
      if (r <= a) return 2.18f;
    } else if (z >= 2650.0f && z <= 2764.0f) {
      if (1.86f <= a) return 2.18f;
    }
  }
  // An avatar beneath the pier fails the height tests above and lands here, so the corpse goes to
  // the coast floor instead of the deck.
  if (z >= 2140.0f) return coast_height(x, z);
  // Covers a circle of radius 26.6 (707.56 is its square) and a narrow strip to the west. Both
  // reach beyond the bowl, and there oasis_basin_height returns its flat -6.
  const f32 bx = x + 104.0f;
  const f32 bz = z - 1722.0f;
  if (bx * bx + bz * bz <= 707.56f || (x >= -182.0f && x <= -128.0f && std::fabs(z - 1720.0f) <= 2.45f))
    return oasis_basin_height(x, z);
  // Height falls smoothly as z grows: at z 2017.5 the eased value is 0.5, giving 2.375 - 0.7125 =
  // 1.6625, and it nears 0.95 towards z 2140.
  if (z > 1920.0f && z < 2140.0f && in_pass_corridor(x, z))
    return 2.375f - 1.425f * clamped_smooth((z - 1895.0f) / 245.0f);
  if (in_hall_rect(x, z)) return 22.0f;
  if (w.piloting || w.riding_aft) return a - 0.6f;
  return a;
}

void corpse_command(WorldActionContext& ctx) {
  VectorWorld& w = ctx.world;
  // Stays null unless the target is a player corpse that is still in the world's list.
  WorldCorpse* chosen = nullptr;
  if (w.target) {
    if (const auto* t = std::get_if<target::Corpse>(&*w.target)) {
      for (WorldCorpse& c : w.corpses)
        if (c.corpse_id == t->corpse_id && c.is_player_corpse) {
          chosen = &c;
          break;
        }
    }
  }
  // Online the chosen id, or none, is sent and the command ends; the spacing, the nearest-corpse
  // search and the range check below apply offline.
  if (ctx.online()) {
    (void)queue_request(ctx, client_msg::SummonCorpse{chosen ? std::optional<u64>(chosen->corpse_id) : std::nullopt});
    return;
  }
  const f64 now = ctx.clock.monotonic_seconds();
  // The first summon has no earlier time and passes; later ones pass once the full spacing has
  // gone by, the exact limit included.
  if (w.last_corpse_summon && !(now - *w.last_corpse_summon >= kCorpseSummonSpacing))
    return post_system_line(ctx, std::string(kCorpseWaitLine));
  // With no player corpse targeted, the nearest one in the plane is taken; a tie keeps the earlier
  // entry.
  if (!chosen) {
    f32 best = std::numeric_limits<f32>::infinity();
    for (WorldCorpse& c : w.corpses) {
      if (!c.is_player_corpse) continue;
      const f32 d = plane_distance_from_avatar(w, c.x, c.z);
      if (d < best) {
        best = d;
        chosen = &c;
      }
    }
  }
  if (!chosen) return post_system_line(ctx, std::string(kCorpseNoneLine));
  const f32 h = corpse_summon_height(w);
  const f32 d = plane_distance_from_avatar(w, chosen->x, chosen->z);
  // A corpse exactly at the range limit may still be summoned. The distance ignores height, and a
  // targeted corpse is held to the same limit as one found by the search.
  if (d > kCorpseSummonRange)
    return post_system_line(
        ctx, fmt::format("That corpse is too far away to summon ({:.1f}m > {:.1f}m).", d, kCorpseSummonRange));
  chosen->x = w.avatar_x;
  chosen->y = h;
  chosen->z = w.avatar_z;
  // Stamped only on success, so a refusal for range or for lack of a corpse does not start the
  // wait.
  w.last_corpse_summon = now;
  w.target = target::Corpse{chosen->corpse_id};
  post_system_line(ctx, fmt::format("You summon {} to your feet.", chosen->name));
}

// [SECTION] Assist

void assist_command(WorldActionContext& ctx, const NameRequest& request, std::string& target_name) {
  VectorWorld& w = ctx.world;
  const std::string name = request_name(request);
  // Unlike an invite, a blank name counts as none here and falls through to the current target.
  if (!name.empty()) {
    if (same_alias(name, w.local_alias)) return assist_self(ctx, target_name);
    if (w.relay_mode) {
      for (const RemoteOperator& r : w.remote_operators)
        if (same_alias(r.alias, name)) return assist_operator(ctx, r.alias, target_name);
    }
    // A party member absent from the remote list is still recognised here, so the answer becomes
    // "out of range" rather than "cannot find".
    for (const PartyMemberState& m : w.party_members)
      if (same_alias(m.alias, name)) return assist_operator(ctx, m.alias, target_name);
    if (!w.relay_mode) {
      for (std::string_view n : SANDBOX_OPERATOR_NAMES)
        if (same_alias(n, name)) return assist_operator(ctx, n, target_name);
    }
    return post_system_line(ctx, "Cannot find that operator in range to /assist.");
  }
  if (!w.target) return post_system_line(ctx, "Select a group member or combatant first (or use /assist <name>).");
  // Copied because the helpers replace w.target while they still hold a reference to this value.
  const WorldTarget t = *w.target;
  if (std::holds_alternative<target::SelfOperator>(t)) return assist_self(ctx, target_name);
  if (const auto* op = std::get_if<target::Operator>(&t)) return assist_operator(ctx, op->alias, target_name);
  if (std::holds_alternative<target::SandboxDesertSnake>(t) || std::holds_alternative<target::SandboxLargeSnake>(t) ||
      std::holds_alternative<target::SandboxScorpion>(t) || std::holds_alternative<target::Mob>(t))
    return assist_creature(ctx, t, target_name);
  // Reached by the remaining target kinds, such as a corpse, which have no fight to join.
  post_system_line(ctx, std::string(kAssistNotEngaged));
}

}  // namespace talvo
