// Index
//   [SECTION] Texts and small helpers
//   [SECTION] The E and X keys
//   [SECTION] Primary click
//   [SECTION] Secondary click
//   [SECTION] The second half of the frame
//
// The second half of a frame, after the drawing, in this order:
//  14. the Hall's E actions (Hall pass only), the primary click, the
//      secondary click, the end of the press records
//  15. the interaction prompt
//  16. sound values
//  17. output: the effects collected since the last full frame
#include "client/world/click_targeting.hpp"

#include "client/world/skiff_piloting.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "base/float.hpp"
#include "client/world/action_context.hpp"
#include "client/world/frame_sound.hpp"
#include "client/world/hud_texts.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/rider_seat.hpp"
#include "client/world/skiff_seats.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_keys.hpp"
#include "client/world/world_targeting.hpp"

namespace talvo {

namespace {

// [SECTION] Texts and small helpers


constexpr std::string_view kEmissaryTooFar = "Move within 4.0m of Emissary Vael'Kor to speak with him.";
constexpr std::string_view kAsceticTooFar = "Move within 4.0m of Ascetic Vael'Thun to speak with him.";
constexpr std::string_view kCorpseTooFar = "You are too far away to loot that corpse.";
constexpr std::string_view kPortalTooFar =
    "Move within 4.5m of the Red Pyramid to enter the Hall of Morrowgale Arena.";
constexpr std::string_view kKraaVekTooFar = "You must move closer to Kraa'Vek to trade.";
constexpr std::string_view kKaelZirTooFar = "You must move closer to Kael'Zir to trade.";
constexpr std::string_view kGroundItemTooFar = "Move closer to pick up that item from the ground.";
constexpr std::string_view kSkiffTooFar = "Move closer to board that Sand Skiff.";
constexpr std::string_view kSkiffNoSeat = "[SKIFF] // That Sand Skiff has no open seats.";
constexpr std::string_view kAftMounted =
    "[SKIFF] // Mounted SAND_SKIFF // MK-II TANDEM aft seat (passenger). [SPACE / E] Dismount.";

// The vitals panel spans 52 points above the viewport's bottom margin; the
// party rows stand on it.
constexpr f32 kPartyRowHeight = 17.0f;
constexpr f32 kPartyGap = 6.0f;
constexpr f32 kPartyMargin = 3.0f;


std::string with_name(std::string_view pattern, std::string_view name) {
  std::string out(pattern);
  if (const std::size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, name);
  return out;
}

// A target chosen by hand from a panel, a key or a click: the fight stops.
void target_calmly(VectorWorld& w, WorldTarget t) {
  w.target = std::move(t);
  w.auto_attack = false;
}

const WorldCorpse* find_corpse(const VectorWorld& w, u64 id) {
  for (const WorldCorpse& c : w.corpses)
    if (c.corpse_id == id) return &c;
  return nullptr;
}

const GroundItem* find_ground_item(const VectorWorld& w, u64 id) {
  for (const GroundItem& g : w.ground_items)
    if (g.ground_id == id) return &g;
  return nullptr;
}

// The pointer, when the GUI or a touch of this frame says where it is.
std::optional<ScreenPoint> pointer_position(const PointerFrame& p) {
  if (p.gui_pointer) return p.gui_pointer;
  if (p.touch_event || p.touches_down) return p.touch_position;
  return std::nullopt;
}

const FigureClickPick* pick_at(std::span<const FigureClickPick> picks, ScreenPoint p) {
  return region_at_point(picks, p.x, p.y);
}

std::string_view operator_id(const FigureClickPick& pick) {
  if (const auto* op = std::get_if<target::Operator>(&pick.target)) return op->alias;
  return {};
}

bool is_self_pick(const FigureClickPick& pick) { return operator_id(pick) == SELF_PLAYER_ID; }

// The avatar's distance to a picked operator, to where its figure was drawn:
// 0 for the local one; a skiff rider at its seat's height and a drone at its
// hover, not on the ground under them (the sea bed, for a rider at sea); any
// other as the operator lists give it (none for one no longer listed).
std::optional<f32> operator_pick_distance(const VectorWorld& w, const FigureClickPick& pick) {
  if (is_self_pick(pick)) return 0.0f;
  if (const std::optional<f32> d = figure_distance_off_the_ground(w, operator_id(pick))) return d;
  return operator_distance(w, operator_id(pick));
}

void push_world_click(std::vector<WorldEvent>& events, std::optional<f32> distance,
                      std::optional<WorldTarget> target) {
  events.emplace_back(world_event::GiveItemToNpc{distance.has_value(), distance.value_or(0.0f), std::move(target)});
}

}  // namespace

// [SECTION] The E and X keys

InteractKeys run_interact_keys(VectorWorld& w, const InteractionCandidates& c, InteractKeys keys, Instant now,
                               bool japanese, std::vector<WorldEvent>& events) {
  const bool e = keys.interact;
  if (w.piloting) {
    if (!e && !keys.step_off) return keys;
    const std::string_view name = skiff_name(w.seat_skiff);
    leave_pilot_seat(w, now);
    log_line(events, with_name(japanese ? "[スキフ] // {} から降車 — ホバー待機中。"
                                        : "[SKIFF] // Stepped off {} — repulsorlift holding standby.",
                               name));
    keys.step_off = false;
    return keys;
  }
  if (w.riding_aft) {
    if (!e && !keys.step_off) return keys;
    leave_passenger_seat(w, now);
    log_line(events, japanese ? "[スキフ] // SAND_SKIFF // MK-II TANDEM 後部座席から降車。"
                              : "[SKIFF] // Stepped off SAND_SKIFF // MK-II TANDEM aft seat.");
    keys.step_off = false;
    return keys;
  }
  if (c.skiff_near) {
    if (!e && !(keys.fishing && w.fishing_state == FishingState::Idle)) return keys;
    if (stop_auto_follow(w)) log_line(events, kNoLongerFollowingLine);
    // Asked again: the seats may have changed since the candidates were taken.
    if (const std::optional<BoardCandidate> b = nearest_boardable_skiff(w)) board_skiff(w, b->skiff_slot, now);
    keys.fishing = false;
    return keys;
  }
  if (!e) return keys;
  if (c.kraa_vek_near) {
    target_calmly(w, target::KraaVek{});
    events.emplace_back(world_event::GreetKraaVek{});
  } else if (c.kael_zir_near) {
    target_calmly(w, target::KaelZir{});
    events.emplace_back(world_event::GreetKaelZir{});
  } else if (c.emissary_near) {
    target_calmly(w, target::EmissaryVaelKor{});
    events.emplace_back(world_event::SpeakEmissary{});
  } else if (c.ascetic_near) {
    target_calmly(w, target::AsceticVaelThun{});
    events.emplace_back(world_event::SpeakAscetic{});
  } else if (c.corpse) {
    target_calmly(w, target::Corpse{c.corpse->corpse_id});
    events.emplace_back(world_event::LootCorpse{c.corpse->expires_locally, c.corpse->corpse_id});
  } else if (c.ground_item) {
    target_calmly(w, target::GroundItem{c.ground_item->ground_id});
    events.emplace_back(world_event::PickUpGroundItem{c.ground_item->local, c.ground_item->ground_id});
  }
  return keys;
}

namespace {

// The Hall pass's E and F: the portal first, then the plaque in reach unless
// one of the Hall's NPCs took the E.
void hall_keys(const InteractionCandidates& c, bool e, bool f, std::vector<WorldEvent>& events) {
  if (e && c.portal_near) {
    events.emplace_back(world_event::OpenArenaPortal{});
    return;
  }
  if (!c.emissary_near && !c.ascetic_near && (e || f) && c.nearest_monument)
    events.emplace_back(world_event::InspectPlaque{*c.nearest_monument});
}

// [SECTION] Primary click

bool inside(f32 x0, f32 y0, f32 x1, f32 y1, ScreenPoint p) { return x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1; }

// The vitals panel or a party row above it: true when the click landed
// there (and so is used up).
bool click_on_hud_panels(VectorWorld& w, const ViewportRect& viewport, ScreenPoint p, std::vector<WorldEvent>& events) {
  const HudColumn col = hud_column(viewport);
  if (inside(col.left, col.vitals_top, col.right, col.vitals_bottom, p)) {
    target_calmly(w, target::SelfOperator{});
    return true;
  }
  if (w.party_members.size() < 2) return false;
  const std::vector<const PartyMemberState*> others = other_party_members(w);
  if (others.empty()) return false;
  const f32 bottom = col.vitals_top - kPartyGap;
  const f32 top = bottom - (kPartyRowHeight * static_cast<f32>(others.size()) + kPartyGap);
  for (std::size_t k = 0; k < others.size(); ++k) {
    const f32 y0 = top + kPartyMargin + kPartyRowHeight * static_cast<f32>(k);
    if (!inside(col.left, y0, col.right, y0 + kPartyRowHeight, p)) continue;
    std::string alias = clean_alias(others[k]->alias);
    const std::optional<f32> d = operator_distance(w, alias);
    target_calmly(w, target::Operator{alias});
    push_world_click(events, d, target::Operator{std::move(alias)});
    return true;
  }
  return false;
}

// Guards, the five NPCs, corpses and ground items are not fought: picking one
// ends the fight; self, operators, creatures, mobs and skiffs leave it.
bool pick_stops_the_fight(const WorldTarget& t) {
  return std::holds_alternative<target::Sentinel>(t) || std::holds_alternative<target::KraaVek>(t) ||
         std::holds_alternative<target::KaelZir>(t) || std::holds_alternative<target::SuraVel>(t) ||
         std::holds_alternative<target::EmissaryVaelKor>(t) || std::holds_alternative<target::AsceticVaelThun>(t) ||
         std::holds_alternative<target::Corpse>(t) || std::holds_alternative<target::GroundItem>(t);
}

void click_in_world(VectorWorld& w, const ClickMaterial& m, const InteractionCandidates& c, ScreenPoint p,
                    std::vector<WorldEvent>& events) {
  if (m.hall_pass) {
    if (const std::optional<PickBox> box = front_box_at_point(m.monument_boxes, p.x, p.y);
        box && (c.nearest_monument || box->rank <= kNearMonumentBoxDepth)) {
      events.emplace_back(world_event::InspectPlaque{box->target});
      return;
    }
  }
  const FigureClickPick* f = pick_at(m.figure_picks, p);
  const FigureClickPick* o = pick_at(m.operator_picks, p);
  if (f && o && !total_order_less(f->rank, o->rank)) f = nullptr;
  if (f) {
    if (pick_stops_the_fight(f->target)) w.auto_attack = false;
    w.target = f->target;
    push_world_click(events, interactable_distance(w, f->target), f->target);
    return;
  }
  if (o) {
    const std::optional<f32> d = operator_pick_distance(w, *o);
    EntityTargetPick picked = set_target_by_entity_id(w, operator_id(*o), d.value_or(0.0f));
    push_world_click(events, d ? std::optional<f32>(picked.distance) : std::nullopt, std::move(picked.target));
    return;
  }
  push_world_click(events, std::nullopt, std::nullopt);
}

// Returns true when the click was used up by the HUD panels, so the
// secondary click of the frame is skipped.
bool primary_click(VectorWorld& w, const WorldFrameInput& in, const ClickMaterial& m, const InteractionCandidates& c,
                   std::vector<WorldEvent>& events) {
  const PointerFrame& ptr = in.pointer;
  const std::optional<ScreenPoint> p = pointer_position(ptr);
  if (in.world_input_suspended || !ptr.primary_released || !(w.drag_distance < kPrimaryClickTravel) || !p)
    return false;
  // Only a press that began on the viewport clicks here, on the HUD panels
  // too: a window dragged and dropped over them must not retarget.
  if (!w.pointer_press) return false;
  if (click_on_hud_panels(w, in.viewport, *p, events)) return true;
  if (ptr.hovered) click_in_world(w, m, c, *p, events);
  return false;
}

// [SECTION] Secondary click

// Speaks to one of the Hall's NPCs when in reach, else says how near to come.
void speak_with(VectorWorld& w, WorldTarget who, InteractionPlace at, WorldEvent speak, std::string_view too_far,
                std::vector<WorldEvent>& events) {
  target_calmly(w, std::move(who));
  if (place_in_reach(w, at, kHallNpcReach)) {
    events.push_back(std::move(speak));
  } else {
    log_line(events, too_far);
  }
}

void open_corpse(VectorWorld& w, u64 id, std::vector<WorldEvent>& events) {
  target_calmly(w, target::Corpse{id});
  const std::optional<f32> d = corpse_distance(w, id);
  const WorldCorpse* corpse = find_corpse(w, id);
  if (d && *d <= kCorpseReach && corpse) {
    events.emplace_back(world_event::LootCorpse{corpse->sandbox_made, id});
  } else {
    log_line(events, kCorpseTooFar);
  }
}

// The Emissary, the Ascetic or a corpse: the same wherever they are clicked.
bool speak_or_loot(VectorWorld& w, const WorldTarget& t, std::vector<WorldEvent>& events) {
  if (std::holds_alternative<target::EmissaryVaelKor>(t)) {
    speak_with(w, t, kEmissaryPlace, world_event::SpeakEmissary{}, kEmissaryTooFar, events);
  } else if (std::holds_alternative<target::AsceticVaelThun>(t)) {
    speak_with(w, t, kAsceticPlace, world_event::SpeakAscetic{}, kAsceticTooFar, events);
  } else if (const auto* k = std::get_if<target::Corpse>(&t)) {
    open_corpse(w, k->corpse_id, events);
  } else {
    return false;
  }
  return true;
}

void inspect_operator(VectorWorld& w, const FigureClickPick& o, WorldFrameOutput& out) {
  const std::string id(operator_id(o));
  target_calmly(w, target::Operator{id});
  out.inspect = std::pair<WorldTarget, f32>{target::Operator{id}, operator_pick_distance(w, o).value_or(0.0f)};
}

void secondary_in_hall(VectorWorld& w, const ClickMaterial& m, const InteractionCandidates& c, ScreenPoint p,
                       WorldFrameOutput& out) {
  std::vector<WorldEvent>& events = out.events;
  const bool portal_hit = m.portal_rect && m.portal_rect->contains(p);
  const FigureClickPick* f = pick_at(m.figure_picks, p);
  const std::optional<PickBox> hot = front_box_at_point(m.monument_boxes, p.x, p.y);
  const FigureClickPick* o = pick_at(m.operator_picks, p);
  if (o && is_self_pick(*o)) o = nullptr;
  if (f && speak_or_loot(w, f->target, events)) return;
  // A right click anywhere in the Hall opens the portal while it is in reach.
  if (!hot && !o && c.portal_near) {
    events.emplace_back(world_event::OpenArenaPortal{});
  } else if (portal_hit) {
    if (c.portal_near) {
      events.emplace_back(world_event::OpenArenaPortal{});
    } else {
      log_line(events, kPortalTooFar);
    }
  } else if (hot) {
    // A far box counts only with a monument in reach.
    if (c.nearest_monument || !(hot->rank > kNearMonumentBoxDepth))
      events.emplace_back(world_event::InspectPlaque{hot->target});
  } else if (o) {
    inspect_operator(w, *o, out);
  }
}

// Whether the local operator may take a seat of the skiff in this slot.
bool skiff_has_open_seat(const VectorWorld& w, u8 slot) {
  const SkiffSlot& s = w.skiffs[slot];
  const bool pilot_free = !pilot_seat_held(s) || pilot_seat_mine(w, s);
  if (slot != TANDEM_SLOT) return pilot_free;
  return pilot_free || !aft_seat_held(s) || aft_seat_mine(w, s);
}

// Boarding by right click announces the seat at once, in English whatever
// the client language.
void board_by_click(VectorWorld& w, u8 tag, Instant now, std::vector<WorldEvent>& events) {
  if (w.piloting || w.riding_aft) return;
  const u8 slot = static_cast<u8>(tag % SKIFF_COUNT);
  const bool live_in_piloted = slot == 0 && !w.relay_mode;
  const f32 x = live_in_piloted ? w.piloted_skiff.x : w.skiffs[slot].x;
  const f32 z = live_in_piloted ? w.piloted_skiff.z : w.skiffs[slot].z;
  if (!(plane_distance_from_avatar(w, x, z) <= kSkiffBoardReach)) {
    log_line(events, kSkiffTooFar);
    return;
  }
  if (!skiff_has_open_seat(w, slot)) {
    log_line(events, kSkiffNoSeat);
    return;
  }
  if (stop_auto_follow(w)) log_line(events, kNoLongerFollowingLine);
  board_skiff(w, slot, now);
  if (w.pending_mount) {
    events.emplace_back(world_event::MountSkiffRequest{*w.pending_mount});
    w.pending_mount.reset();
  }
  if (w.announce_pilot) {
    w.announce_pilot = false;
    log_line(events, with_name("[SKIFF] // Repulsorlift online — {} helm engaged. [SPACE / E] Dismount.",
                               skiff_name(w.seat_skiff)));
  }
  if (w.announce_aft) {
    w.announce_aft = false;
    log_line(events, kAftMounted);
  }
}

// Outdoors only the traders, the coast's nomad, the Emissary, corpses and
// ground items answer a right click on their figure.
bool answers_outdoors(const WorldTarget& t) {
  return std::holds_alternative<target::KraaVek>(t) || std::holds_alternative<target::KaelZir>(t) ||
         std::holds_alternative<target::SuraVel>(t) || std::holds_alternative<target::EmissaryVaelKor>(t) ||
         std::holds_alternative<target::Corpse>(t) || std::holds_alternative<target::GroundItem>(t);
}

void trade_with(VectorWorld& w, WorldTarget who, InteractionPlace at, WorldEvent greet, std::string_view too_far,
                std::vector<WorldEvent>& events) {
  target_calmly(w, std::move(who));
  if (place_in_reach(w, at, kTraderPromptReach)) {
    events.push_back(std::move(greet));
  } else {
    log_line(events, too_far);
  }
}

void pick_up(VectorWorld& w, u64 id, std::vector<WorldEvent>& events) {
  target_calmly(w, target::GroundItem{id});
  const std::optional<f32> d = ground_item_distance(w, id);
  const GroundItem* item = find_ground_item(w, id);
  if (d && *d <= kGroundItemReach && item) {
    events.emplace_back(world_event::PickUpGroundItem{item->sandbox_made, id});
  } else {
    log_line(events, kGroundItemTooFar);
  }
}

void secondary_outdoors(VectorWorld& w, const ClickMaterial& m, ScreenPoint p, Instant now, WorldFrameOutput& out) {
  std::vector<WorldEvent>& events = out.events;
  const FigureClickPick* f = pick_at(m.figure_picks, p);
  if (f && !answers_outdoors(f->target)) f = nullptr;
  std::optional<PickBox> s = front_box_at_point(m.skiff_boxes, p.x, p.y);
  if (f && s) {
    if (total_order_less(s->rank, f->rank))
      f = nullptr;
    else
      s.reset();
  }
  if (f) {
    const WorldTarget& t = f->target;
    if (std::holds_alternative<target::KraaVek>(t)) {
      trade_with(w, t, kKraaVekPlace, world_event::GreetKraaVek{}, kKraaVekTooFar, events);
    } else if (std::holds_alternative<target::KaelZir>(t)) {
      trade_with(w, t, kKaelZirPlace, world_event::GreetKaelZir{}, kKaelZirTooFar, events);
    } else if (std::holds_alternative<target::SuraVel>(t)) {
      target_calmly(w, t);
    } else if (const auto* g = std::get_if<target::GroundItem>(&t)) {
      pick_up(w, g->ground_id, events);
    } else {
      speak_or_loot(w, t, events);
    }
    return;
  }
  if (s) {
    board_by_click(w, s->target, now, events);
    return;
  }
  if (const FigureClickPick* o = pick_at(m.operator_picks, p); o && !is_self_pick(*o)) inspect_operator(w, *o, out);
}

bool secondary_click_counts(const VectorWorld& w, const WorldPointerState& ps, const WorldFrameInput& in,
                            ScreenPoint origin) {
  f32 moved = w.drag_distance_alt;
  if (const std::optional<ScreenPoint> at = pointer_position(in.pointer))
    moved = std::fmax(std::hypot(at->x - origin.x, at->y - origin.y), moved);
  bool quick = true;
  if (w.pointer_press_instant) {
    // Whole milliseconds, as the clock would count them.
    const f64 elapsed = std::max(in.now - *w.pointer_press_instant, 0.0);
    quick = std::floor(elapsed * 1000.0 + 1e-6) < kQuickSecondaryClick * 1000.0;
  }
  return moved <= kSecondaryClickTravel || (quick && !ps.secondary_dragging);
}

void secondary_click(VectorWorld& w, const WorldPointerState& ps, const WorldFrameInput& in, const ClickMaterial& m,
                     const InteractionCandidates& c, WorldFrameOutput& out) {
  if (in.world_input_suspended || !in.pointer.secondary_released || !w.pointer_drag_origin) return;
  const ScreenPoint p = *w.pointer_drag_origin;
  if (!secondary_click_counts(w, ps, in, p)) return;
  if (m.hall_pass) {
    secondary_in_hall(w, m, c, p, out);
  } else {
    secondary_outdoors(w, m, p, in.now, out);
  }
}

// [SECTION] The second half of the frame

void fill_sound_values(WorldFrameOutput& out, const FrameSoundValues& s) {
  out.source_count = s.source_count;
  out.sources = s.sources;
  out.source_tandem = s.source_tandem;
  out.listener_position = {s.listener_position[0], s.listener_position[1], s.listener_position[2]};
  out.listener_right = {s.listener_right[0], s.listener_right[1], s.listener_right[2]};
  out.body_motion = s.body_motion;
  out.skiff_audio_factors = s.skiff_audio_factors;
  out.listener_depth = s.listener_depth;
  out.sandworm_rumble = s.sandworm_rumble;
  out.in_hall = s.in_hall;
  out.aboard = s.aboard;
  out.aboard_tandem = s.aboard_tandem;
  out.sandworm_present = s.sandworm_present;
  out.sandworm_phase = s.sandworm_phase;
}

}  // namespace

void finish_world_frame(WorldFrameOutput& out, VectorWorld& w, WorldPointerState& ps, const WorldFrameInput& in,
                        const ClickMaterial& m) {
  // A frame too small to run keeps its empty output; a release still ends
  // its press.
  if (!out.camera) {
    end_press_records(w, ps, in.pointer);
    return;
  }

  // 14. The Hall's E actions, then the clicks.
  InteractionCandidates c = out.candidates;
  if (m.hall_pass) {
    c.nearest_monument = m.nearest_monument;
    hall_keys(c, out.interact_pressed, out.fishing_pressed, out.events);
  }
  if (!primary_click(w, in, m, c, out.events)) secondary_click(w, ps, in, m, c, out);
  end_press_records(w, ps, in.pointer);

  // 15. The prompt.
  out.prompt = choose_interaction_prompt(w, c, m.hall_pass, in.viewport_palette, in.ui_language_japanese);

  // 16. Sound values, at the Hall test that chose the pass.
  fill_sound_values(out, frame_sound_values(w, out.in_hall));

  // 17. Output.
  out.effects = std::move(w.frame_effects);
  w.frame_effects.clear();
}

}  // namespace talvo
