/*
 * Lets the sandbox's NPCs hear the operator: one part picks whom a hail is aimed at, the other
 * answers lines the operator has said. choose_hail_target may change the target and hands back its
 * name. answer_said_lines empties the queue and passes each line to answer_line, which lets at
 * most one NPC reply, chosen by distance and by the topic found in the line. A reply turns the
 * NPC, makes it the target and posts its words, and may also change the operator's sheet through a
 * lesson or a turn-in.
 */
#include "client/world/npc_hail.hpp"

#include <cmath>
#include <numbers>
#include <optional>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/sandbox_quests.hpp"
#include "client/world/world_events.hpp"
#include "client/world/world_lists.hpp"
#include "client/world/world_targeting.hpp"
#include "proto/dialogue.hpp"
#include "proto/landscape_tables.hpp"

namespace talvo {

namespace {

// Measured on the ground plane to the fixed place in NPC_POSITIONS, which is indexed by NpcId, so
// the order of the two must agree.
f32 distance_to(const VectorWorld& w, NpcId npc) {
  const PlanarPoint p = NPC_POSITIONS[static_cast<std::size_t>(npc)];
  return std::hypot(avatar_of(w).avatar_x - p.x, avatar_of(w).avatar_z - p.z);
}

// auto_attack is cleared together with the change of target, so an attack begun on the old target
// is not carried over to the NPC.
void make_target(WorldActionContext& ctx, WorldTarget t) {
  lists_of(ctx.world).target = std::move(t);
  avatar_of(ctx.world).auto_attack = false;
}

void say(WorldActionContext& ctx, std::string_view speaker, std::string line) {
  if (!line.empty()) post_say_line(ctx, std::string(speaker), std::move(line));
}

// `japanese_twin`: this road has a Japanese line for the language flag.
void post_level_up(WorldActionContext& ctx, bool japanese_twin) {
  // Reads level and max_hp from the sheet, so it has to come after the turn-in that was given the
  // same sheet.
  post_system_line(ctx, level_up_line(japanese_twin && ctx.japanese, ctx.sheet.level, ctx.sheet.max_hp));
}

// The Ascetic's answer: the line and, when the operator learns, the second line.
struct AsceticAnswer {
  std::string line;
  std::optional<std::string> second;
};

AsceticAnswer ascetic_answer(WorldActionContext& ctx, u8 topic) {
  OperatorSheet& sheet = ctx.sheet;
  const std::string_view cls = class_display_name(sheet.class_id);
  const std::string too_restless = fmt::format(
      "Still your breath, {}. Your mind is yet too restless for the deep silence. Return to me when you have "
      "endured the eighth circle of discipline.",
      cls);
  // The level gate stands before the topics, so at level 7 even a greeting gets the refusal and no
  // skill can be learned.
  if (sheet.level < 8) return {too_restless, std::nullopt};
  if (topic == MEDITATION_GREETING)
    return {fmt::format("While I am no {}, I am a monk and I can always teach the [ways of meditation].", cls),
            std::nullopt};
  // Without this return a later lesson would set a trained skill back to 1; a skill of 40 stays at
  // 40.
  if (sheet.skills.meditation > 0) return {meditation_known_line(sheet.class_id), std::nullopt};
  sheet.skills.meditation = 1;
  sheet.sync_needed = true;
  lists_of(ctx.world).frame_effects.push_back(WorldEffect{kSkillLearnedEffect, false, std::nullopt});
  return {meditation_lesson_line(sheet.class_id), std::string(kMeditationAwakensLine)};
}

// Matches in any letter case at the start of the line or after a space. "All hail" and "hailstorm"
// count, "inhail" does not.
bool is_hail(std::string_view line) {
  const std::string lower = ascii_lowered(line);
  return lower.starts_with("hail") || lower.find(" hail") != std::string::npos;
}

void answer_line(WorldActionContext& ctx, std::string_view line, std::string_view shown) {
  VectorWorld& w = ctx.world;
  // The Hall's two NPCs first.
  if (distance_to(w, NpcId::AsceticVaelThun) <= kNpcEarshot) {
    const u8 topic = meditation_topic(line);
    // A line without a topic for the Ascetic falls through to the Emissary and then to the outdoor
    // NPCs, so standing near one NPC does not silence the rest.
    if (topic != MEDITATION_NO_TOPIC) {
      turn_npc_toward_avatar(w, NpcId::AsceticVaelThun);
      AsceticAnswer answer = ascetic_answer(ctx, topic);
      make_target(ctx, target::AsceticVaelThun{});
      say(ctx, "Ascetic Vael'Thun", std::move(answer.line));
      if (answer.second) post_skill_line(ctx, std::move(*answer.second));
      return;
    }
  }
  if (distance_to(w, NpcId::EmissaryVaelKor) <= kNpcEarshot) {
    const u8 topic = sanctum_topic(line);
    if (topic != SANCTUM_NO_TOPIC) {
      turn_npc_toward_avatar(w, NpcId::EmissaryVaelKor);
      std::string npc_line;
      std::optional<TributeOutcome> award;
      switch (topic) {
        case SANCTUM_GREETING: npc_line = sanctum_greeting(shown, avatar_of(w).veskar_standing); break;
        case SANCTUM_PYRAMID: npc_line = red_pyramid_line(shown); break;
        case SANCTUM_WORK: npc_line = proving_ground_line(shown); break;
        // Every remaining topic is a turn-in, and the flag tells the crimson one from the others.
        // A refused one still gives a spoken line, but no system line or level-up follows.
        default: {
          award = veskar_faction_turn_in(w, topic == SANCTUM_CRIMSON, shown, ctx.sheet, ctx.random);
          npc_line = award->npc_line;
        }
      }
      make_target(ctx, target::EmissaryVaelKor{});
      say(ctx, "Emissary Vael'Kor", std::move(npc_line));
      if (award && award->accepted) {
        // The coin cue already went out with the turn-in's frame effects.
        if (award->levelled_up) push_cue(ctx, SoundKind::LevelUp);
        if (!award->system_line.empty()) post_system_line(ctx, award->system_line);
        if (award->levelled_up) post_level_up(ctx, true);
      }
      return;
    }
  }
  // Wayfarer's Post and the Oasis.
  const bool hail = is_hail(line);
  // speaker is set by whichever branch answers, while who already names Sura'Vel, which is why her
  // branch does not assign it.
  std::string_view speaker;
  WorldTarget who = target::SuraVel{};
  std::string npc_line;
  std::optional<std::string> notice;
  bool levelled = false;
  // Out of earshot the topic is forced to none, which opens the way to the two traders. Sura'Vel
  // answers to a topic alone; Kael'Zir and Kraa'Vek need a hail.
  const u8 shoals = distance_to(w, NpcId::SuraVel) <= kNpcEarshot ? shoals_topic(line) : SHOALS_NO_TOPIC;
  if (shoals != SHOALS_NO_TOPIC) {
    turn_npc_toward_avatar(w, NpcId::SuraVel);
    speaker = "Sura'Vel";
    switch (shoals) {
      case SHOALS_GREETING: npc_line = shoals_greeting(shown); break;
      case SHOALS_GROTTO: npc_line = grotto_hint_line(shown); break;
      case SHOALS_CARAPACE: npc_line = cuirass_offer_line(shown); break;
      default: {
        CuirassOutcome out = carapace_quest_turn_in(w, shown, ctx.sheet);
        npc_line = std::move(out.npc_line);
        notice = std::move(out.system_line);
        levelled = out.levelled_up;
      }
    }
  } else if (hail && distance_to(w, NpcId::KaelZir) <= kNpcEarshot) {
    turn_npc_toward_avatar(w, NpcId::KaelZir);
    speaker = "Kael'Zir";
    who = target::KaelZir{};
    npc_line = wayfarer_post_welcome(shown);
  } else if (hail && distance_to(w, NpcId::KraaVek) <= kNpcEarshotKraaVek) {
    turn_npc_toward_avatar(w, NpcId::KraaVek);
    speaker = "Kraa'Vek";
    who = target::KraaVek{};
    npc_line = std::string(kKraaVekLagoonLine);
  } else {
    // Nobody answers, so the target and auto_attack stay as they were.
    return;
  }
  make_target(ctx, std::move(who));
  say(ctx, speaker, std::move(npc_line));
  // The notice follows the spoken line and comes before the level-up, so the log reads in the
  // order of events.
  if (notice && !notice->empty()) post_system_line(ctx, std::move(*notice));
  if (levelled) {
    push_cue(ctx, SoundKind::LevelUp);
    post_level_up(ctx, false);  // English on this road, whatever the language
  }
}

}  // namespace

void turn_npc_toward_avatar(VectorWorld& w, NpcId npc) {
  for (WorldNpcState& n : lists_of(w).npcs) {
    if (n.npc_id != npc) continue;
    const PlanarPoint p = NPC_POSITIONS[static_cast<std::size_t>(npc)];
    const f32 dx = avatar_of(w).avatar_x - p.x;
    const f32 dz = avatar_of(w).avatar_z - p.z;
    // With the avatar on the very spot there is no direction to take, so the old facing stays. The
    // conversation timer below restarts either way.
    if (std::hypot(dx, dz) > 0.0001f) {
      constexpr f32 kTwoPi = 2.0f * std::numbers::pi_v<f32>;
      // Heading 0 looks along +z and a quarter turn along +x. An avatar at dx -1, dz 0 gives
      // -pi/2, which is brought up to 3pi/2 to stay within one positive turn.
      f32 yaw = std::fmod(std::atan2(dx, dz), kTwoPi);
      if (yaw < 0.0f) yaw += kTwoPi;
      n.facing_yaw = yaw;
    }
    n.convo_reset_timer = kNpcConversationSecs;
    return;
  }
}

void choose_hail_target(WorldActionContext& ctx, const NameRequest& request, std::string& target_name) {
  VectorWorld& w = ctx.world;
  WorldLists& lists = lists_of(w);
  // A name given with the hail counts only when nothing is targeted; an existing target is not
  // replaced by it.
  if (request.name && !lists.target) (void)target_by_name(w, *request.name);
  // The argument is passed only for its type; its value is not looked at.
  const auto targeted = [&lists](auto kind) { return lists.target && std::holds_alternative<decltype(kind)>(*lists.target); };
  std::optional<WorldTarget> chosen;
  if (in_hall_rect(avatar_of(w).avatar_x, avatar_of(w).avatar_z)) {
    const f32 da = distance_to(w, NpcId::AsceticVaelThun);
    const f32 de = distance_to(w, NpcId::EmissaryVaelKor);
    // On equal distances the Ascetic wins, and once targeted he keeps the hail while in range,
    // even with the Emissary nearer. Inside the Hall this choice replaces a target of any other
    // kind.
    if (da <= kHailPickRange && (de >= da || targeted(target::AsceticVaelThun{}))) {
      chosen = target::AsceticVaelThun{};
    } else if (de <= kHailPickRange) {
      chosen = target::EmissaryVaelKor{};
    }
  } else if (!lists.target || targeted(target::KraaVek{}) || targeted(target::KaelZir{}) || targeted(target::SuraVel{})) {
    // Reached only with no target or with one of these three, so a targeted creature outdoors is
    // kept and hailed by its own name.
    const f32 ds = distance_to(w, NpcId::SuraVel);
    const f32 dk = distance_to(w, NpcId::KaelZir);
    const f32 dr = distance_to(w, NpcId::KraaVek);
    // If this fails because Kael'Zir is nearer, he is in range too and the next test takes him.
    // Kraa'Vek is tried only when neither of them is in range.
    if (ds <= kHailPickRange && (dk >= ds || targeted(target::SuraVel{}))) {
      chosen = target::SuraVel{};
    } else if (dk <= kHailPickRange) {
      chosen = target::KaelZir{};
    } else if (dr <= kHailPickRangeKraaVek) {
      chosen = target::KraaVek{};
    }
  }
  if (chosen) make_target(ctx, std::move(*chosen));
  // Read after the target may have changed, so the name belongs to the new one; it is empty when
  // there is no name to show.
  target_name = target_display_name(w).value_or(std::string());
}

void answer_said_lines(WorldActionContext& ctx, std::deque<std::string>& lines) {
  // The swap empties the caller's queue even when online, where the lines are then dropped
  // unanswered here. Lines added during the replies wait for the next call and do not disturb the
  // loop.
  std::deque<std::string> taken;
  taken.swap(lines);
  if (taken.empty() || ctx.online()) return;
  const std::string shown = ctx.operator_identity;
  for (const std::string& line : taken) answer_line(ctx, line, shown);
}

}  // namespace talvo
