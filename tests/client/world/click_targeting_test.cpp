// Clicks and the E and X keys as whole frames run them: the first half of the
// frame, a drawing's click material made by hand, then the second half.
#include "client/world/click_targeting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "client/world/hud_texts.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/skiff_seats.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_heights.hpp"
#include "proto/terrain.hpp"

namespace talvo {
namespace {

// Below the portal rectangle of the Hall test, which ends at y 120, so a click here does not hit
// the portal.
constexpr ScreenPoint kAt{400.0f, 250.0f};  // where the tests click in the world

// A box of 40 by 80 points centred on the given place. Where boxes overlap, the smaller depth is
// nearer and wins.
FigureClickPick figure(WorldTarget t, f32 depth, ScreenPoint at = kAt) {
  return {std::move(t), at.x - 20.0f, at.y - 40.0f, at.x + 20.0f, at.y + 40.0f, depth};
}
FigureClickPick operator_figure(std::string id, f32 depth, ScreenPoint at = kAt) {
  return figure(target::Operator{std::move(id)}, depth, at);
}
// A box of 60 by 30 points. The tag says which skiff or monument it belongs to.
PickBox box(u8 tag, f32 depth, ScreenPoint at = kAt) {
  return {tag, at.x - 30.0f, at.y - 15.0f, at.x + 30.0f, at.y + 15.0f, depth};
}

// The world, the pointer state and the drawing's lists last through a whole test, so one frame
// sees what the frame before left behind. A click helper only prepares the input; nothing happens
// until frame() runs.
class ClickFrames : public ::testing::Test {
 protected:
  ScopedWorldTime pinned{0.0};
  VectorWorld w = make_fixture_world(true);
  WorldPointerState ps;
  SimpleFocus gui;
  OperatorFrameStats stats;
  WorldFrameOutput out;
  WorldFrameInput in;
  Instant now = 50.0;
  // The drawing's lists, made by each test.
  bool hall_pass = false;
  std::vector<FigureClickPick> figures, operators;
  std::vector<PickBox> skiff_boxes, monument_boxes;
  std::optional<ViewportRect> portal_rect;
  std::optional<u8> nearest_monument;

  void SetUp() override {
    // The skiffs are parked far away, so that neither E nor a click finds one unless a test brings
    // it close.
    for (u8 s = 0; s < SKIFF_COUNT; ++s) place_skiff(w, s, -900.0f - 50.0f * s, -900.0f, 0.0f);
    stand_at(200.0f, 100.0f);
    w.camera_distance = 5.0f;
    in.viewport = {0.0f, 0.0f, 800.0f, 600.0f};
  }

  void stand_at(f32 x, f32 z) {
    w.avatar_x = x;
    w.avatar_z = z;
  }

  void frame(InputFrame keys = {}) {
    // Time advances before the frame runs. right_click counts on this same step when it works out
    // when its press began.
    now += 1.0 / 60.0;
    in.now = now;
    run_world_frame(out, w, ps, in, keys, gui, stats);
    ClickMaterial m;
    m.hall_pass = hall_pass;
    m.figure_picks = figures;
    m.operator_picks = operators;
    m.skiff_boxes = skiff_boxes;
    m.monument_boxes = monument_boxes;
    m.portal_rect = portal_rect;
    m.nearest_monument = nearest_monument;
    finish_world_frame(out, w, ps, in, m);
    // Pointer input lasts for one frame, so a release is not seen twice. Other input, such as the
    // pad, stays until a test changes it.
    in.pointer = PointerFrame{};
  }

  static InputFrame pressing(Key k) {
    // A new carry for each call means the key has no history, so pressing E twice in a test gives
    // two separate presses.
    InputCarry carry;
    InputFrame f = start_input_frame(carry);
    add_input_event(f, carry, KeyPress{k, true, false, {}}, 0);
    return f;
  }
  void press(Key k) { frame(pressing(k)); }

  // A left press that began at `at` over the viewport and travelled this
  // far, released this frame.
  void left_click(ScreenPoint at, f32 travel = 0.0f) {
    w.pointer_press = at;
    w.drag_distance = travel;
    in.pointer.gui_pointer = at;
    in.pointer.hovered = true;
    in.pointer.primary_released = true;
  }
  // A right press that began at `at`, held for `held` seconds and moved
  // `travel` points, released this frame.
  void right_click(ScreenPoint at, f32 travel = 0.0f, f64 held = 0.1, bool dragging = false) {
    w.pointer_drag_origin = at;
    // Counted from the time of the coming frame. With now at 50 and held at 0.1, the press is at
    // about 49.917 and the frame at 50.017, so the release is seen after 0.1 s.
    w.pointer_press_instant = now + 1.0 / 60.0 - held;
    w.drag_distance_alt = travel;
    ps.secondary_dragging = dragging;
    in.pointer.gui_pointer = at;
    in.pointer.hovered = true;
    in.pointer.secondary_released = true;
  }

  template <class T>
  std::vector<T> events_of() const {
    std::vector<T> got;
    for (const WorldEvent& e : out.events)
      if (const T* t = std::get_if<T>(&e)) got.push_back(*t);
    return got;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> got;
    for (const auto& l : events_of<world_event::LogLine>()) got.push_back(l.text);
    return got;
  }
  // Keeps the order of the events, so comparing the list also checks that nothing else was
  // emitted.
  std::vector<WorldEventKind> kinds() const {
    std::vector<WorldEventKind> got;
    for (const WorldEvent& e : out.events) got.push_back(world_event_kind(e));
    return got;
  }
};

// [SECTION] Primary click

TEST_F(ClickFrames, APrimaryClickSelectsBelowFivePointsOfTravel) {
  struct Case {
    f32 travel;
    bool selects;
  };
  for (const Case c : {Case{0.0f, true}, Case{4.9f, true}, Case{5.0f, false}, Case{30.0f, false}}) {
    SCOPED_TRACE(c.travel);
    w.target.reset();
    figures = {figure(target::Mob{7}, 10.0f)};
    left_click(kAt, c.travel);
    frame();
    EXPECT_EQ(w.target == std::optional<WorldTarget>(target::Mob{7}), c.selects);
    EXPECT_EQ(events_of<world_event::GiveItemToNpc>().size(), c.selects ? 1u : 0u);
    EXPECT_FALSE(w.pointer_press.has_value()) << "the release ends the press record, click or not";
    EXPECT_EQ(w.drag_distance, 0.0f);
  }
}

TEST_F(ClickFrames, APrimaryClickNeedsThePointerOverTheViewportAndAPressThatBeganThere) {
  figures = {figure(target::Mob{7}, 10.0f)};
  left_click(kAt);
  in.pointer.hovered = false;
  frame();
  EXPECT_FALSE(w.target.has_value());
  EXPECT_TRUE(out.events.empty());
  // The first frame used up the pointer input and the press record, so the click is prepared again
  // before its press origin is taken away.
  left_click(kAt);
  w.pointer_press.reset();
  frame();
  EXPECT_FALSE(w.target.has_value());
  EXPECT_TRUE(out.events.empty());
}

TEST_F(ClickFrames, AClickOnNothingLeavesTheTargetAndSaysSo) {
  w.target = target::Mob{7};
  // This box covers 80 to 120 across and 60 to 140 down, so the click at (400, 250) misses it.
  figures = {figure(target::Mob{9}, 10.0f, {100.0f, 100.0f})};
  left_click(kAt);
  frame();
  EXPECT_EQ(w.target, std::optional<WorldTarget>(target::Mob{7}));
  // A click that hits nothing still sends its event, with no target and no distance. The old
  // target stays selected.
  const auto clicks = events_of<world_event::GiveItemToNpc>();
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_FALSE(clicks[0].target.has_value());
  EXPECT_FALSE(clicks[0].distance_known);
  EXPECT_EQ(kinds(), std::vector<WorldEventKind>{WorldEventKind::GiveItemToNpc});
}

TEST_F(ClickFrames, AFigureClickCarriesItsInteractionDistanceAndStopsTheFightOnlyForTheCalm) {
  struct Case {
    const char* what;
    WorldTarget target;
    bool fight_stops;
    // An empty value means that the distance must be unknown, except for the Sentinel, whose
    // distance is not checked.
    std::optional<f32> distance;
  };
  // Kraa'Vek stands at (8.5, -15), so the offsets are 3 and 4 and the distance is 5.
  stand_at(11.5f, -11.0f);  // 5 from Kraa'Vek
  // A living mob in reach, so the frame's swing keeps the fight going.
  add_relay_mob(w, 3, MobKind::DesertSnake, 1, 12.0f, -11.0f);
  const Case cases[] = {
      {"Kraa'Vek", target::KraaVek{}, true, 5.0f},
      {"a Sentinel", target::Sentinel{1}, true, std::nullopt},
      {"a relay mob", target::Mob{3}, false, std::nullopt},
      {"a skiff", target::Skiff{1}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts in a fight with the mob, so a fight that has stopped can only come from
    // this click.
    w.target = target::Mob{3};
    w.auto_attack = true;
    figures = {figure(c.target, 10.0f)};
    left_click(kAt);
    frame();
    EXPECT_EQ(w.target, std::optional<WorldTarget>(c.target));
    EXPECT_EQ(w.auto_attack, !c.fight_stops);
    const auto clicks = events_of<world_event::GiveItemToNpc>();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].target, std::optional<WorldTarget>(c.target));
    if (c.distance) {
      EXPECT_TRUE(clicks[0].distance_known);
      EXPECT_NEAR(clicks[0].distance, *c.distance, 1e-4f);
    } else if (!std::holds_alternative<target::Sentinel>(c.target)) {
      EXPECT_FALSE(clicks[0].distance_known);
    }
  }
}

// Operators and figures come in separate lists, so a tie needs a rule: at depth 10 for both the
// operator wins, while a figure at 9.99 is nearer and is taken. Choosing the operator ends the
// fight; choosing the mob already being fought does not.
TEST_F(ClickFrames, AnOperatorBeatsAFigureAtEqualDepth) {
  add_remote_operator(w, "kay", 203.0f, 104.0f);
  add_relay_mob(w, 3, MobKind::DesertSnake, 1, 200.5f, 100.0f);
  struct Case {
    f32 figure_depth;
    bool operator_wins;
  };
  for (const Case c : {Case{10.0f, true}, Case{9.99f, false}}) {
    SCOPED_TRACE(c.figure_depth);
    w.target = target::Mob{3};
    w.auto_attack = true;
    figures = {figure(target::Mob{3}, c.figure_depth)};
    operators = {operator_figure("kay", 10.0f)};
    left_click(kAt);
    frame();
    const auto clicks = events_of<world_event::GiveItemToNpc>();
    ASSERT_EQ(clicks.size(), 1u);
    if (c.operator_wins) {
      EXPECT_EQ(w.target, std::optional<WorldTarget>(target::Operator{"kay"}));
      EXPECT_FALSE(w.auto_attack);
      EXPECT_TRUE(clicks[0].distance_known);
      EXPECT_EQ(clicks[0].distance, operator_distance(w, "kay"));
    } else {
      EXPECT_EQ(w.target, std::optional<WorldTarget>(target::Mob{3}));
      EXPECT_TRUE(w.auto_attack);
    }
  }
}

TEST_F(ClickFrames, OnesOwnFigureSelectsSelfAtDistanceZeroAndAnswersNoRightClick) {
  add_remote_operator(w, "kay", 203.0f, 104.0f);
  // The avatar's own figure is listed among the operators under SELF_PLAYER_ID. A click on it has
  // to give the self target, not an operator with that id.
  operators = {operator_figure(std::string(SELF_PLAYER_ID), 10.0f)};
  left_click(kAt);
  frame();
  EXPECT_EQ(w.target, std::optional<WorldTarget>(target::SelfOperator{}));
  const auto clicks = events_of<world_event::GiveItemToNpc>();
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_TRUE(clicks[0].distance_known);
  EXPECT_EQ(clicks[0].distance, 0.0f);
  EXPECT_EQ(clicks[0].target, std::optional<WorldTarget>(target::SelfOperator{}));

  // Another target is set first, to show that the right click leaves the selection as it was.
  w.target = target::Mob{3};
  right_click(kAt);
  frame();
  EXPECT_EQ(w.target, std::optional<WorldTarget>(target::Mob{3}));
  EXPECT_TRUE(out.events.empty());
  EXPECT_FALSE(out.inspect.has_value());

  // Another operator's figure is inspected.
  operators.push_back(operator_figure("kay", 9.0f));
  right_click(kAt);
  frame();
  EXPECT_EQ(w.target, std::optional<WorldTarget>(target::Operator{"kay"}));
  ASSERT_TRUE(out.inspect.has_value());
  EXPECT_EQ(out.inspect->first, WorldTarget(target::Operator{"kay"}));
  EXPECT_EQ(out.inspect->second, operator_distance(w, "kay"));
}

// A clicked operator is measured to where its figure was drawn: a skiff
// rider at its seat's height over the skiff, a drone at its bobbing hover.
// Over the sea the ground under a rider is the sea bed, six units down.
TEST_F(ClickFrames, AClickedOperatorIsMeasuredWhereItsFigureIs) {
  struct Case {
    const char* what;
    std::optional<u8> skiff;  // the skiff slot the operator rides
    u8 seat = 0;
    bool drone = false;
    f32 seat_lift = 0.0f;  // the seat above the hull's hover height
  };
  const Case cases[] = {
      {"on foot", std::nullopt},
      {"single skiff at sea", 0, 0, false, 0.1f},
      {"tandem helm at sea", 2, 0, false, 0.1f},
      {"tandem aft seat at sea", 2, 1, false, 0.18f},
      {"recon drone", std::nullopt, 0, true},
  };
  constexpr f32 kSkiffX = 440.0f, kSkiffZ = 2800.0f, kHover = 1.8f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.remote_operators.clear();
    w.target.reset();
    stand_at(440.0f, 2760.0f);  // on the pier head
    add_remote_operator(w, "ahead", 445.0f, 2790.0f);  // a drone's list position is part of its bob
    // The operator's own position differs from the skiff's on purpose. Over the ground it is about
    // 35.2 from the avatar and the skiff is 40, so measuring a rider at the wrong one of the two
    // would show.
    RemoteOperator& op = add_remote_operator(w, "kay", 436.0f, 2795.0f);
    if (c.drone) op.client_kind = "comms_mobile";
    if (c.skiff) {
      op.skiff_id = *c.skiff;
      op.skiff_seat = c.seat;
      SkiffSlot& s = place_skiff(w, *c.skiff, kSkiffX, kSkiffZ, 0.0f);
      s.height = s.server_height = s.hover_height = kHover;
      s.pitch = 0.0f;
    }
    operators = {operator_figure("kay", 10.0f)};
    left_click(kAt);
    frame();

    // From the avatar's feet, as the world stands at the click.
    auto expected = [&]() -> f32 {
      const f32 feet = ground_height(w.avatar_x, w.avatar_z) + w.jump_height;
      if (c.skiff) {
        const SkiffSlot& s = w.skiffs[*c.skiff];
        // These two checks guard the setup: over shallow ground, or with a bobbing hull, the
        // height below would not be the drawn one.
        EXPECT_LT(ground_height(s.x, s.z), -3.0f) << "the skiff rides over the sea";
        EXPECT_EQ(skiff_bob_weight(s.hover_height, s.x, s.z), 0.0f) << "high enough not to bob";
        return std::hypot(s.x - w.avatar_x, s.hover_height + c.seat_lift - feet, s.z - w.avatar_z);
      }
      if (c.drone) {
        // The second operator in the list, after the one added ahead of it. The phase of 1.37 goes
        // with this position; another place in the list would put the drone at another point of
        // its bob.
        const RemoteOperator& kay = w.remote_operators[1];
        const f32 hover = ground_height(kay.x, kay.z) + 12.0f + 0.32f * std::sin(2.15f * w.world_clock + 1.37f);
        return std::hypot(kay.x - w.avatar_x, hover - feet, kay.z - w.avatar_z);
      }
      return *operator_distance(w, "kay");
    };
    const auto clicks = events_of<world_event::GiveItemToNpc>();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(w.target, std::optional<WorldTarget>(target::Operator{"kay"}));
    EXPECT_TRUE(clicks[0].distance_known);
    EXPECT_NEAR(clicks[0].distance, expected(), 1e-3f);

    // The inspect request of a right click carries the same distance.
    right_click(kAt);
    frame();
    ASSERT_TRUE(out.inspect.has_value());
    EXPECT_NEAR(out.inspect->second, expected(), 1e-3f);
  }
}

TEST_F(ClickFrames, TheVitalsPanelSelectsSelfAndUsesUpBothClicks) {
  const HudColumn col = hud_column(in.viewport);
  w.target = target::Mob{3};
  w.auto_attack = true;
  const ScreenPoint panel{col.left + 1.0f, col.vitals_bottom};  // edges count
  // Kraa'Vek's figure lies under the same point and the avatar stands 3 from him, so a right click
  // that got through the panel would greet him.
  figures = {figure(target::KraaVek{}, 10.0f, panel)};
  stand_at(8.5f, -12.0f);
  // The two helpers set different fields, so both buttons are released in the same frame.
  left_click(panel);
  right_click(panel);
  frame();
  EXPECT_EQ(w.target, std::optional<WorldTarget>(target::SelfOperator{}));
  EXPECT_FALSE(w.auto_attack);
  EXPECT_TRUE(out.events.empty()) << "no world click and no trade";
  EXPECT_FALSE(w.pointer_drag_origin.has_value());
}

TEST_F(ClickFrames, PartyRowsSelectTheirMember) {
  add_party_member(w, "op-local", "local_op");
  // The spaces and the @ signs have to be stripped, since the click must select plain "kay". The
  // local operator is in the party too but gets no row, which leaves two rows for three members.
  add_party_member(w, "op-kay", "  @@kay ");
  add_party_member(w, "op-zed", "zed");
  add_remote_operator(w, "kay", 203.0f, 104.0f);
  const HudColumn col = hud_column(in.viewport);
  // Two rows of 17 above a 6-point gap, in an area with 3-point margins.
  const f32 area_top = col.vitals_top - 6.0f - (2.0f * 17.0f + 6.0f);
  struct Case {
    const char* what;
    f32 y;
    std::optional<std::string> member;
  };
  const Case cases[] = {
      {"the first row", area_top + 3.0f + 8.0f, "kay"},
      {"the shared edge goes to the first", area_top + 3.0f + 17.0f, "kay"},
      {"the second row", area_top + 3.0f + 25.0f, "zed"},
      {"the top margin", area_top + 1.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.target.reset();
    w.auto_attack = true;
    left_click({col.left + 50.0f, c.y});
    right_click({col.left + 50.0f, c.y});
    frame();
    // Exactly one event, although both buttons were released: the right click on a row adds
    // nothing.
    const auto clicks = events_of<world_event::GiveItemToNpc>();
    ASSERT_EQ(clicks.size(), 1u);
    if (c.member) {
      EXPECT_EQ(w.target, std::optional<WorldTarget>(target::Operator{*c.member}));
      EXPECT_FALSE(w.auto_attack);
      EXPECT_EQ(clicks[0].target, w.target);
      // Only an operator present in the world's list can be measured. A party member who is not in
      // it is still selected.
      EXPECT_EQ(clicks[0].distance_known, *c.member == "kay") << "zed is in no operator list";
    } else {
      EXPECT_FALSE(w.target.has_value()) << "a margin click goes on to the world";
      EXPECT_FALSE(clicks[0].target.has_value());
    }
  }
}

// A window dragged over the HUD and dropped there: the press began on the
// window, so the release is no click on the vitals panel or a party row.
TEST_F(ClickFrames, AReleaseOverTheHudAfterAPressElsewhereClicksNothing) {
  add_party_member(w, "op-local", "local_op");
  add_party_member(w, "op-kay", "kay");
  add_remote_operator(w, "kay", 203.0f, 104.0f);
  const HudColumn col = hud_column(in.viewport);
  struct Case {
    const char* what;
    ScreenPoint at;
  };
  // With one row the area begins 29 above the vitals panel, and the click 11 below that top falls
  // inside the row.
  const Case cases[] = {
      {"the vitals panel", {col.left + 1.0f, col.vitals_bottom}},
      {"a party row", {col.left + 50.0f, col.vitals_top - 6.0f - (17.0f + 6.0f) + 3.0f + 8.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.target = target::Mob{3};
    left_click(c.at);
    w.pointer_press.reset();  // the press began on a window
    frame();
    EXPECT_EQ(w.target, std::optional<WorldTarget>(target::Mob{3}));
    EXPECT_TRUE(out.events.empty()) << "no world click reaches a cursor item";
    // The same release after a press on the viewport still clicks.
    left_click(c.at);
    frame();
    EXPECT_NE(w.target, std::optional<WorldTarget>(target::Mob{3}));
  }
}

// [SECTION] Secondary click

TEST_F(ClickFrames, ASecondaryClickCountsByMovementOrAQuickUndraggedRelease) {
  struct Case {
    const char* what;
    f32 travel;
    f64 held;
    bool dragging;
    bool counts;
  };
  const Case cases[] = {
      {"14.0 points, slow and dragged", 14.0f, 2.0, true, true},
      {"14.1 points, quick", 14.1f, 0.1, false, true},
      {"14.1 points, 220 ms", 14.1f, 0.2205, false, true},
      {"14.1 points, 221 ms", 14.1f, 0.2215, false, false},
      {"14.1 points, quick but dragged", 14.1f, 0.1, true, false},
  };
  // 3 from Kraa'Vek, well within reach, so a missing greeting can only mean that the release was
  // no click.
  stand_at(8.5f, -12.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.target.reset();
    figures = {figure(target::KraaVek{}, 10.0f)};
    right_click(kAt, c.travel, c.held, c.dragging);
    frame();
    EXPECT_EQ(events_of<world_event::GreetKraaVek>().size(), c.counts ? 1u : 0u);
    // The records end with the release whether or not it counted. A leftover one would add its
    // travel or its start time to the next press.
    EXPECT_FALSE(w.pointer_drag_origin.has_value());
    EXPECT_FALSE(w.pointer_press_instant.has_value());
    EXPECT_EQ(w.drag_distance_alt, 0.0f);
    EXPECT_FALSE(ps.secondary_dragging);
  }
}

// The reach is at least 6, as the E test shows, and less than 7. A right click out of reach still
// selects him and stops the fight, and only the trade is refused; E out of reach has no effect at
// all and shows no prompt.
TEST_F(ClickFrames, KraaVekFromSevenMetresRefusesAndEDoesNothing) {
  stand_at(8.5f, -8.0f);
  w.auto_attack = true;
  figures = {figure(target::KraaVek{}, 10.0f)};
  right_click(kAt);
  frame();
  EXPECT_EQ(w.target, std::optional<WorldTarget>(target::KraaVek{}));
  EXPECT_FALSE(w.auto_attack);
  EXPECT_EQ(lines(), std::vector<std::string>{"You must move closer to Kraa'Vek to trade."});
  // The right click left him selected, so the target is cleared to show that E does not select
  // him.
  w.target.reset();
  stand_at(8.5f, -8.0f);
  press(Key::E);
  EXPECT_FALSE(w.target.has_value());
  EXPECT_TRUE(events_of<world_event::GreetKraaVek>().empty());
  EXPECT_FALSE(out.prompt.has_value());
}

TEST_F(ClickFrames, NpcBeatsASkiffAtEqualDepth) {
  stand_at(8.5f, -10.0f);
  place_skiff(w, 1, 10.5f, -10.0f, 0.0f);
  struct Case {
    f32 skiff_depth;
    bool boards;
  };
  // The refusing case has to come first: the second one boards the skiff, and the avatar then
  // stays seated.
  for (const Case c : {Case{10.0f, false}, Case{9.9f, true}}) {
    SCOPED_TRACE(c.skiff_depth);
    figures = {figure(target::KraaVek{}, 10.0f)};
    skiff_boxes = {box(1, c.skiff_depth)};
    right_click(kAt);
    frame();
    EXPECT_EQ(events_of<world_event::GreetKraaVek>().size(), c.boards ? 0u : 1u);
    EXPECT_EQ(w.piloting, c.boards);
  }
}

// An item can be picked up within 4.8: the one at 4.79 is taken and the one at 4.9 gets a message.
// A figure that answers is selected even when the action is refused or its corpse is gone, but a
// creature is not selected at all.
TEST_F(ClickFrames, RightClickOutdoorsOnlyForTheFiguresThatAnswer) {
  stand_at(200.0f, 100.0f);
  add_corpse(w, 5, "a_corpse", 203.0f, 100.0f).sandbox_made = true;
  add_corpse(w, 6, "far", 210.0f, 100.0f);
  add_ground_item(w, 8, "bandage", 204.79f, 100.0f);
  add_ground_item(w, 9, "bandage", 204.9f, 100.0f);
  struct Case {
    const char* what;
    WorldTarget target;
    std::vector<WorldEventKind> kinds;
    std::optional<WorldTarget> targeted;
  };
  using K = WorldEventKind;
  const Case cases[] = {
      {"a corpse in reach", target::Corpse{5}, {K::LootCorpse}, target::Corpse{5}},
      {"a corpse too far", target::Corpse{6}, {K::LogLine}, target::Corpse{6}},
      {"a corpse gone", target::Corpse{99}, {K::LogLine}, target::Corpse{99}},
      {"an item within 4.8", target::GroundItem{8}, {K::PickUpGroundItem}, target::GroundItem{8}},
      {"an item at 4.9", target::GroundItem{9}, {K::LogLine}, target::GroundItem{9}},
      {"Sura'Vel", target::SuraVel{}, {}, target::SuraVel{}},
      {"a creature does not answer", target::Mob{3}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.target.reset();
    figures = {figure(c.target, 10.0f)};
    right_click(kAt);
    frame();
    EXPECT_EQ(kinds(), c.kinds);
    EXPECT_EQ(w.target, c.targeted);
  }
  // The loot event is a request and the corpse is still in the world after the table, so it can be
  // looted again here to check the event's fields.
  figures = {figure(target::Corpse{5}, 10.0f)};
  right_click(kAt);
  frame();
  const auto loot = events_of<world_event::LootCorpse>();
  ASSERT_EQ(loot.size(), 1u);
  EXPECT_TRUE(loot[0].sandbox);
  EXPECT_EQ(loot[0].corpse_id, 5u);
  figures = {figure(target::Corpse{6}, 10.0f)};
  right_click(kAt);
  frame();
  EXPECT_EQ(lines(), std::vector<std::string>{"You are too far away to loot that corpse."});
  figures = {figure(target::GroundItem{9}, 10.0f)};
  right_click(kAt);
  frame();
  EXPECT_EQ(lines(), std::vector<std::string>{"Move closer to pick up that item from the ground."});
}

TEST_F(ClickFrames, TheEmissaryAtFiveMetresSpeaksThoughHisLineSaysFour) {
  struct Case {
    f32 distance;
    bool speaks;
  };
  // He stands at (55, 141.5). The reach lies between 5.0 and 5.6 and is separate from the 4.0
  // printed in the message, so changing one does not change the other.
  for (const Case c : {Case{5.0f, true}, Case{5.6f, false}}) {
    SCOPED_TRACE(c.distance);
    stand_at(55.0f, 141.5f + c.distance);
    hall_pass = true;
    figures = {figure(target::EmissaryVaelKor{}, 10.0f)};
    right_click(kAt);
    frame();
    EXPECT_EQ(w.target, std::optional<WorldTarget>(target::EmissaryVaelKor{}));
    if (c.speaks) {
      EXPECT_EQ(kinds(), std::vector<WorldEventKind>{WorldEventKind::SpeakEmissary});
    } else {
      EXPECT_EQ(lines(), std::vector<std::string>{"Move within 4.0m of Emissary Vael'Kor to speak with him."});
    }
  }
  // The Ascetic stands at (43.8, 140.2), so this is 6 away from him.
  stand_at(43.8f + 6.0f, 140.2f);
  figures = {figure(target::AsceticVaelThun{}, 10.0f)};
  right_click(kAt);
  frame();
  EXPECT_EQ(lines(), std::vector<std::string>{"Move within 4.0m of Ascetic Vael'Thun to speak with him."});
}

// Within 4.5 of the portal a right click on empty floor opens it, but a monument box under the
// pointer goes first. Farther away only the portal's own rectangle answers, and then with a
// message.
TEST_F(ClickFrames, HallRightClicksOpenThePortalOrToggleAMonument) {
  hall_pass = true;
  portal_rect = ViewportRect{350.0f, 50.0f, 450.0f, 120.0f};
  using K = WorldEventKind;
  struct Case {
    const char* what;
    f32 portal_distance;
    ScreenPoint at;
    bool monument_box;
    std::vector<K> kinds;
  };
  const Case cases[] = {
      {"empty floor 4.0 m from the portal", 4.0f, kAt, false, {K::OpenArenaPortal}},
      {"a monument box 4.0 m from the portal", 4.0f, kAt, true, {K::InspectPlaque}},
      {"the portal itself from afar", 8.0f, {400.0f, 80.0f}, false, {K::LogLine}},
      {"the portal itself within reach", 4.0f, {400.0f, 80.0f}, false, {K::OpenArenaPortal}},
      {"empty floor from afar", 8.0f, kAt, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The portal is at (52, 169.5), so the avatar stands straight in front of it at the wanted
    // distance.
    stand_at(52.0f, 169.5f - c.portal_distance);
    monument_boxes.clear();
    if (c.monument_box) monument_boxes = {box(2, 10.0f)};
    right_click(c.at);
    frame();
    EXPECT_EQ(kinds(), c.kinds);
  }
  // Back to 8 from the portal. The monument clicks below rely on this, because near the portal an
  // empty click would open it.
  stand_at(52.0f, 161.5f);
  right_click({400.0f, 80.0f});
  frame();
  EXPECT_EQ(lines(),
            std::vector<std::string>{"Move within 4.5m of the Red Pyramid to enter the Hall of Morrowgale Arena."});
  const auto plaques = [&] { return events_of<world_event::InspectPlaque>(); };
  monument_boxes = {box(3, 18.5f)};
  right_click(kAt);
  frame();
  EXPECT_TRUE(plaques().empty()) << "a far box with no monument in reach";
  // With some monument in reach the deep box is accepted. The board in the event comes from the
  // box's tag, 3, and not from the nearest monument, 1.
  nearest_monument = 1;
  right_click(kAt);
  frame();
  ASSERT_EQ(plaques().size(), 1u);
  EXPECT_EQ(plaques()[0].board, 3u);
}

// A box counts up to a depth of 18.0, or deeper if a monument is in reach. The nearest monument of
// 0 in the last case is a real index, so the code must test whether a value is present, not
// whether it is nonzero.
TEST_F(ClickFrames, AHallPrimaryClickOnAMonumentBox) {
  hall_pass = true;
  stand_at(52.0f, 150.0f);
  // Lies behind each of the boxes, so it is selected only when the box is passed over.
  figures = {figure(target::EmissaryVaelKor{}, 30.0f)};
  struct Case {
    f32 depth;
    std::optional<u8> nearest;
    bool toggles;
  };
  for (const Case c : {Case{18.0f, std::nullopt, true}, Case{18.1f, std::nullopt, false}, Case{25.0f, 0, true}}) {
    SCOPED_TRACE(c.depth);
    w.target.reset();
    monument_boxes = {box(1, c.depth)};
    nearest_monument = c.nearest;
    left_click(kAt);
    frame();
    EXPECT_EQ(events_of<world_event::InspectPlaque>().size(), c.toggles ? 1u : 0u);
    EXPECT_EQ(w.target.has_value(), !c.toggles) << "a deeper box falls through to the figures";
  }
}

// [SECTION] Boarding

TEST_F(ClickFrames, RightClickBoardingChecksReachAndSeats) {
  struct Case {
    const char* what;
    u8 slot;
    f32 distance;
    const char* pilot;
    const char* aft;
    bool piloting, riding;
    std::vector<std::string> lines;
  };
  const std::string helm = "[SKIFF] // Repulsorlift online — SAND_SKIFF // MK-I helm engaged. [SPACE / E] Dismount.";
  const std::string aft =
      "[SKIFF] // Mounted SAND_SKIFF // MK-II TANDEM aft seat (passenger). [SPACE / E] Dismount.";
  const std::string no_seat = "[SKIFF] // That Sand Skiff has no open seats.";
  const Case cases[] = {
      {"a free single seat", 1, 3.2f, nullptr, nullptr, true, false, {helm}},
      {"too far", 1, 3.3f, nullptr, nullptr, false, false, {"Move closer to board that Sand Skiff."}},
      {"a single seat piloted by another", 1, 2.0f, "op-b", nullptr, false, false, {no_seat}},
      {"the tandem piloted by another", 2, 2.0f, "op-b", nullptr, false, true, {aft}},
      {"the tandem with both seats held", 2, 2.0f, "op-b", "op-c", false, false, {no_seat}},
      {"the tandem with only the aft seat held", 2, 2.0f, nullptr, "op-c", true, false,
       {"[SKIFF] // Repulsorlift online — SAND_SKIFF // MK-II TANDEM helm engaged. [SPACE / E] Dismount."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Boarding leaves the avatar seated, so each case needs a new world, and the skiffs have to be
    // parked again because SetUp did that for the old one.
    w = make_fixture_world(true);
    for (u8 s = 0; s < SKIFF_COUNT; ++s) place_skiff(w, s, -900.0f - 50.0f * s, -900.0f, 0.0f);
    stand_at(200.0f, 100.0f);
    SkiffSlot& s = place_skiff(w, c.slot, 200.0f + c.distance, 100.0f, 0.0f);
    if (c.pilot) s.pilot_id = c.pilot;
    if (c.aft) s.passenger_id = c.aft;
    in.ui_language_japanese = true;  // these notes stay English
    // Slot 1 gets tag 4 and slot 2 gets tag 5; modulo 3 they lead back to 1 and 2.
    skiff_boxes = {box(static_cast<u8>(c.slot + 3), 10.0f)};  // the tag counts modulo 3
    right_click(kAt);
    frame();
    EXPECT_EQ(w.piloting, c.piloting);
    EXPECT_EQ(w.riding_aft, c.riding);
    EXPECT_EQ(lines(), c.lines);
    const auto mounts = events_of<world_event::MountSkiffRequest>();
    // The same frame that boards also sends the request and clears the pending mount, so a later
    // frame does not send it again.
    EXPECT_EQ(mounts.size(), c.piloting || c.riding ? 1u : 0u);
    if (!mounts.empty()) EXPECT_EQ(mounts[0].skiff_id, c.slot);
    EXPECT_FALSE(w.pending_mount.has_value()) << "announced once";
  }
}

TEST_F(ClickFrames, RightClickBoardingEndsAFollowAndNeverWhileSeated) {
  place_skiff(w, 1, 202.0f, 100.0f, 0.0f);
  // Following a party member who stands close by, so the walk keeps it.
  add_party_member(w, "op-local", "local_op");
  add_party_member(w, "op-kay", "kay");
  add_remote_operator(w, "kay", 200.5f, 100.5f);
  w.auto_follow_alias = "kay";
  skiff_boxes = {box(1, 10.0f)};
  right_click(kAt);
  frame();
  ASSERT_TRUE(w.piloting);
  EXPECT_FALSE(w.auto_follow_alias.has_value());
  ASSERT_FALSE(lines().empty());
  // The note about the follow comes before the boarding note, hence index 0.
  EXPECT_EQ(lines()[0], "You are no longer auto-following.");
  // The skiff box is still under the pointer and the avatar is now at the helm, so this click must
  // not ask for a second mount.
  right_click(kAt);
  frame();
  EXPECT_TRUE(events_of<world_event::MountSkiffRequest>().empty());
}

TEST_F(ClickFrames, OfflineTheFirstSkiffIsWhereThePilotedPoseHoldsIt) {
  w = make_fixture_world(false);
  for (u8 s = 0; s < SKIFF_COUNT; ++s) place_skiff(w, s, -900.0f - 50.0f * s, -900.0f, 0.0f);
  stand_at(200.0f, 100.0f);
  place_skiff(w, 0, 202.0f, 100.0f, 0.0f);
  // At 700 away the slot's position would refuse boarding. Success shows that offline the reach to
  // slot 0 is measured to the piloted pose, 2 away.
  w.skiffs[0].x = -500.0f;  // a stale slot pose
  skiff_boxes = {box(0, 10.0f)};
  right_click(kAt);
  frame();
  EXPECT_TRUE(w.piloting);
}

// [SECTION] The E and X keys

TEST_F(ClickFrames, EPrefersTheSkiffAndTheCorpse) {
  stand_at(8.5f, -11.0f);
  place_skiff(w, 1, 10.5f, -11.0f, 0.0f);
  press(Key::E);
  EXPECT_TRUE(w.piloting) << "the skiff before Kraa'Vek";
  EXPECT_TRUE(events_of<world_event::GreetKraaVek>().empty());
  EXPECT_EQ(events_of<world_event::MountSkiffRequest>().size(), 1u) << "announced later in the frame";

  // The first part left the avatar at the helm, so the second part starts from a new world.
  w = make_fixture_world(true);
  stand_at(200.0f, 100.0f);
  for (u8 s = 0; s < SKIFF_COUNT; ++s) place_skiff(w, s, -900.0f - 50.0f * s, -900.0f, 0.0f);
  add_ground_item(w, 8, "bandage", 201.0f, 100.0f).sandbox_made = true;
  add_corpse(w, 5, "a_corpse", 203.0f, 100.0f);
  w.auto_attack = true;
  press(Key::E);
  EXPECT_EQ(kinds(), std::vector<WorldEventKind>{WorldEventKind::LootCorpse});
  EXPECT_EQ(w.target, std::optional<WorldTarget>(target::Corpse{5}));
  EXPECT_FALSE(w.auto_attack);
  w.corpses.clear();
  press(Key::E);
  const auto picked = events_of<world_event::PickUpGroundItem>();
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_TRUE(picked[0].sandbox);
  EXPECT_EQ(picked[0].ground_id, 8u);
}

// Kraa'Vek is 6 away here, the Emissary 4.5 and the Ascetic 3.2. E both selects the one it talks
// to and sends exactly one event.
TEST_F(ClickFrames, ETalksToTheFirstNpcInReach) {
  struct Case {
    const char* what;
    f32 x, z;
    WorldEventKind kind;
    WorldTarget target;
  };
  const Case cases[] = {
      {"Kraa'Vek", 8.5f, -9.0f, WorldEventKind::GreetKraaVek, target::KraaVek{}},
      {"Kael'Zir", 401.5f, 2570.0f, WorldEventKind::GreetKaelZir, target::KaelZir{}},
      {"the Emissary", 55.0f, 146.0f, WorldEventKind::SpeakEmissary, target::EmissaryVaelKor{}},
      {"the Ascetic", 47.0f, 140.2f, WorldEventKind::SpeakAscetic, target::AsceticVaelThun{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stand_at(c.x, c.z);
    press(Key::E);
    EXPECT_EQ(kinds(), std::vector<WorldEventKind>{c.kind});
    EXPECT_EQ(w.target, std::optional<WorldTarget>(c.target));
  }
}

TEST_F(ClickFrames, StepOffNotesFollowTheLanguage) {
  struct Case {
    const char* what;
    bool japanese;
    bool aft;
    Key key;
    std::string line;
  };
  const Case cases[] = {
      {"pilot, English, E", false, false, Key::E,
       "[SKIFF] // Stepped off SAND_SKIFF // MK-I — repulsorlift holding standby."},
      {"pilot, Japanese, X", true, false, Key::X, "[スキフ] // SAND_SKIFF // MK-I から降車 — ホバー待機中。"},
      {"aft seat, English, X", false, true, Key::X, "[SKIFF] // Stepped off SAND_SKIFF // MK-II TANDEM aft seat."},
      {"aft seat, Japanese, E", true, true, Key::E, "[スキフ] // SAND_SKIFF // MK-II TANDEM 後部座席から降車。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w = make_fixture_world(true);
    for (u8 s = 0; s < SKIFF_COUNT; ++s) place_skiff(w, s, -900.0f - 50.0f * s, -900.0f, 0.0f);
    place_skiff(w, c.aft ? 2 : 1, 200.0f, 100.0f, 0.0f);
    if (c.aft) {
      // With the helm held by someone else, boarding the tandem puts the avatar in the aft seat.
      w.skiffs[2].pilot_id = "op-b";
      board_skiff(w, 2, now);
      ASSERT_TRUE(w.riding_aft);
    } else {
      mount_skiff_as_pilot(w, 1, now);
      ASSERT_TRUE(w.piloting);
    }
    // Drops what boarding still had to announce. Otherwise a boarding note could come first, and
    // the check of the first line would fail.
    w.pending_mount.reset();
    w.announce_pilot = w.announce_aft = false;
    in.ui_language_japanese = c.japanese;
    press(c.key);
    EXPECT_FALSE(w.piloting || w.riding_aft);
    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(lines()[0], c.line);
    EXPECT_FALSE(w.sitting) << "X is used up by stepping off";
  }
}

TEST_F(ClickFrames, TheControllersXIsEOnlyWithSomethingOnOffer) {
  add_corpse(w, 5, "a_corpse", 203.0f, 100.0f);
  in.pad.active = true;
  // frame() does not reset the pad, so X is down in both frames and only the missing corpse makes
  // the second one differ.
  in.pad.x = true;
  frame();
  EXPECT_EQ(events_of<world_event::LootCorpse>().size(), 1u);
  w.corpses.clear();
  w.target.reset();
  frame();
  EXPECT_TRUE(events_of<world_event::LootCorpse>().empty());
  EXPECT_FALSE(w.target.has_value());
  // Nothing on offer and nothing to fight or fish: the fishing cast, never E.
  EXPECT_FALSE(w.auto_attack);
}

TEST_F(ClickFrames, HallKeysOpenThePortalAndToggleTheMonumentInReach) {
  hall_pass = true;
  // 3.5 from the portal, inside its reach of 4.5. The next position is 11.5 away, so the key goes
  // to the monument instead.
  stand_at(52.0f, 166.0f);
  press(Key::E);
  EXPECT_EQ(kinds(), std::vector<WorldEventKind>{WorldEventKind::OpenArenaPortal});
  stand_at(52.0f, 158.0f);
  nearest_monument = 1;
  press(Key::F);
  const auto plaques = events_of<world_event::InspectPlaque>();
  ASSERT_EQ(plaques.size(), 1u);
  // No box is clicked here, so the board comes from the nearest monument.
  EXPECT_EQ(plaques[0].board, 1u);
  ASSERT_TRUE(out.prompt.has_value());
  EXPECT_EQ(out.prompt->text, "E / CLICK · INSPECT PLAQUE");
  // The Emissary in reach takes the E.
  stand_at(55.0f, 145.0f);
  nearest_monument = 2;
  press(Key::E);
  EXPECT_EQ(kinds(), std::vector<WorldEventKind>{WorldEventKind::SpeakEmissary});
}

// [SECTION] The frame's second half

TEST_F(ClickFrames, BlockedInputClearsThePressRecordsAndClicksNothing) {
  in.world_input_suspended = true;
  figures = {figure(target::KraaVek{}, 10.0f)};
  stand_at(8.5f, -12.0f);
  left_click(kAt);
  right_click(kAt);
  // Set after right_click(), which writes this flag itself.
  ps.secondary_dragging = true;
  // Everything a click needs is there: a release, a press record and a figure within reach. The
  // suspended input is the only thing that stops it, and the records still have to be cleared so
  // that no old press is left when input returns.
  frame();
  EXPECT_TRUE(out.events.empty());
  EXPECT_FALSE(w.target.has_value());
  EXPECT_FALSE(w.pointer_press.has_value());
  EXPECT_FALSE(w.pointer_drag_origin.has_value());
  EXPECT_FALSE(w.pointer_press_instant.has_value());
  EXPECT_EQ(w.drag_distance, 0.0f);
  EXPECT_EQ(w.drag_distance_alt, 0.0f);
  EXPECT_FALSE(ps.secondary_dragging);
}

// A viewport 10 points wide ends the frame's second half early, after the press records are
// cleared. The queued effect stays in the world and is not handed out, and the listener position
// keeps the value it has before the sound step fills it.
TEST_F(ClickFrames, ATinyViewportStillEndsThePressRecords) {
  in.viewport = {0.0f, 0.0f, 10.0f, 600.0f};
  w.frame_effects.push_back(WorldEffect{4, false, std::nullopt});
  left_click({5.0f, 5.0f});
  frame();
  EXPECT_FALSE(w.pointer_press.has_value());
  EXPECT_TRUE(out.events.empty());
  EXPECT_TRUE(out.effects.empty());
  EXPECT_EQ(w.frame_effects.size(), 1u) << "kept for the next full frame";
  EXPECT_EQ(out.listener_position.z, -13.4f);
}

TEST_F(ClickFrames, ThePromptNamesWhatIsOnOffer) {
  add_corpse(w, 5, "a_corpse", 203.0f, 100.0f);
  frame();
  ASSERT_TRUE(out.prompt.has_value());
  EXPECT_EQ(out.prompt->text, "E / RMB: LOOT CORPSE");
  w.frame_effects.push_back(WorldEffect{4, false, std::nullopt});
  // With the corpse gone nothing is on offer, so the prompt of the frame before must not linger.
  // This full frame also hands over the queued effect.
  w.corpses.clear();
  frame();
  EXPECT_FALSE(out.prompt.has_value());
  EXPECT_EQ(out.effects.size(), 1u);
  EXPECT_NE(out.listener_position.z, -13.4f) << "the sound values are filled";
}

}  // namespace
}  // namespace talvo
