// combat_event lines, sounds and health; skiff_mount_ack seats.
#include <fmt/format.h>

#include "events_fixture.hpp"

namespace talvo::test {
namespace {

// A blow worded from both sides. The two JSON fields bring their own quotes, so an empty one means
// the member is left out of the frame, not sent as an empty string.
struct VerbCase {
  std::string_view verb_field;  // JSON text after "verb": or empty for none
  std::string_view weapon;      // JSON weapon_skill value or empty
  std::string_view own_line;    // the local attacker's hit line
  std::string_view taken_line;  // the same blow against the local operator
};

// A sent verb is trimmed and used; without one the weapon skill picks it, and with neither it is
// slash. The last row shows that case matters: "Bite" is printed as sent in the attacker's line,
// but has no known third-person form, so the other line falls back to "hits".
constexpr VerbCase VERB_CASES[] = {
    {"", R"("one_hand_blunt")", "[COMBAT] // You crush rat for 3 damage! (7/10 HP)",
     "[COMBAT] // rat crushes YOU for 3 damage! (7/10 HP)"},
    {"", "", "[COMBAT] // You slash rat for 3 damage! (7/10 HP)", "[COMBAT] // rat slashes YOU for 3 damage! (7/10 HP)"},
    {R"(" bite ")", "", "[COMBAT] // You bite rat for 3 damage! (7/10 HP)",
     "[COMBAT] // rat bites YOU for 3 damage! (7/10 HP)"},
    {R"("hit")", "", "[COMBAT] // You hit rat for 3 damage! (7/10 HP)", "[COMBAT] // rat hits YOU for 3 damage! (7/10 HP)"},
    {R"("Bite")", "", "[COMBAT] // You Bite rat for 3 damage! (7/10 HP)",
     "[COMBAT] // rat hits YOU for 3 damage! (7/10 HP)"},
};

// Damage 3 and health 7 of 10 are fixed to match the table's texts. Each optional member starts
// with its own comma, and extra must do the same, because all of them are added straight after the
// killed member.
std::string blow(std::string_view attacker, std::string_view target, const VerbCase& c, std::string_view extra) {
  std::string fields;
  if (!c.verb_field.empty()) fields += fmt::format(R"(,"verb":{})", c.verb_field);
  if (!c.weapon.empty()) fields += fmt::format(R"(,"weapon_skill":{})", c.weapon);
  return fmt::format(
      R"({{"type":"combat_event","attacker_alias":"{}","target_name":"{}","damage":3,"missed":false,"target_hp":7,"target_max_hp":10,"killed":false{}{}}})",
      attacker, target, fields, extra);
}

using CombatTest = EventsTest;

TEST_F(CombatTest, VerbTableFormsTheLinesBothWays) {
  for (const VerbCase& c : VERB_CASES) {
    const std::size_t mark = lines().size();
    // The attacker is sent as "vex" and must still be taken for the local Vex.
    apply(blow("vex", "rat", c, ""));
    // The same blow turned round. Here the target's operator id comes along as well as its name.
    apply(blow("rat", "Vex", c, fmt::format(R"(,"target_operator_id":"{}")", LOCAL_ID)));
    EXPECT_EQ(lines_since(mark), (std::vector<std::string>{std::string(c.own_line), std::string(c.taken_line)}))
        << c.verb_field << c.weapon;
  }
}

TEST_F(CombatTest, KillingBlowClearsTheTargetAndNeverStoresNegativeHp) {
  // The mob has to be in the world first, or there would be no stored health to check and nothing
  // for mob_id 7 to match.
  apply(R"({"type":"world_snapshot","operators":[],"mobs":[{"mob_id":7,"kind":"large_rat","level":2,"x":1,"z":1,"yaw":0,"hp":10,"max_hp":10,"aggro":true}]})");
  state.world->target = target::Mob{7};
  state.world->auto_attack = true;
  const std::size_t mark = lines().size();
  // The log prints the relay's -2 as it came, while the mob's stored health stops at 0. Since the
  // dead mob was also the target, the target and auto-attack are dropped with it.
  apply(R"({"type":"combat_event","attacker_alias":"Vex","target_name":"rat","damage":12,"missed":false,"target_hp":-2,"target_max_hp":10,"killed":true,"mob_id":7})");
  EXPECT_EQ(lines_since(mark), (std::vector<std::string>{"[COMBAT] // You slash rat for 12 damage! (-2/10 HP)",
                                                         "[COMBAT] // rat has been slain!"}));
  EXPECT_EQ(state.world->relay_mobs[0].hp, 0);
  EXPECT_FALSE(state.world->target.has_value());
  EXPECT_FALSE(state.world->auto_attack);
  EXPECT_EQ(sound_kinds(), std::vector<u8>{0});
}

TEST_F(CombatTest, MissAndDodgeAgainstTheLocalOperator) {
  const std::string to_me = fmt::format(R"(,"target_operator_id":"{}")", LOCAL_ID);
  const std::size_t mark = lines().size();
  // No verb is sent, so the miss line uses slash, the same fallback as for a hit. A miss must not
  // start the hurt flash.
  apply(fmt::format(R"({{"type":"combat_event","attacker_alias":"rat","target_name":"Vex","damage":0,"missed":true,"target_hp":7,"target_max_hp":10,"killed":false{}}})", to_me));
  EXPECT_FLOAT_EQ(state.world->hurt_flash, 0.0f);
  // A dodge arrives with missed false, so the dodged flag has to be looked at on its own, or this
  // would read as a hit for 0.
  apply(fmt::format(R"({{"type":"combat_event","attacker_alias":"rat","target_name":"Vex","damage":0,"missed":false,"dodged":true,"verb":"claw","target_hp":7,"target_max_hp":10,"killed":false{}}})", to_me));
  EXPECT_EQ(lines_since(mark), (std::vector<std::string>{"[COMBAT] // rat tries to slash YOU, but misses!",
                                                         "[COMBAT] // rat tries to claw YOU, but YOU dodge!"}));
  // Both frames together leave one cue.
  EXPECT_EQ(sound_kinds(), std::vector<u8>{3});
}

TEST_F(CombatTest, BlowFortyUnitsAwayWithoutThePartyIsSilentAtThirtyItShows) {
  // The event names only a mob, so its distance is taken from here: mob 7 is 40 units from the
  // avatar, mob 8 is 30.
  apply(R"({"type":"world_snapshot","operators":[],"mobs":[{"mob_id":7,"kind":"large_rat","level":2,"x":40,"z":0,"yaw":0,"hp":10,"max_hp":10,"aggro":true},{"mob_id":8,"kind":"large_rat","level":2,"x":30,"z":0,"yaw":0,"hp":10,"max_hp":10,"aggro":true}]})");
  state.world->avatar_x = 0.0f;
  state.world->avatar_z = 0.0f;
  const std::size_t mark = lines().size();
  apply(R"({"type":"combat_event","attacker_alias":"Ora","target_name":"rat","damage":4,"missed":false,"target_hp":6,"target_max_hp":10,"killed":false,"mob_id":7})");
  EXPECT_TRUE(lines_since(mark).empty());
  EXPECT_TRUE(state.sound_cues.empty());
  // The death line follows the killed flag, not the health, which is still 6. A blow between
  // others also leaves out the health figures.
  apply(R"({"type":"combat_event","attacker_alias":"Ora","target_name":"rat","damage":4,"missed":false,"target_hp":6,"target_max_hp":10,"killed":true,"mob_id":8})");
  // The mark was taken before the first blow, so finding just these two lines proves again that
  // the far one logged nothing.
  EXPECT_EQ(lines_since(mark), (std::vector<std::string>{"[COMBAT] // Ora slashes rat for 4 damage!",
                                                         "[COMBAT] // rat has been slain by Ora!"}));
  // A party member's blow shows at any distance.
  state.world->party_members.push_back(PartyMemberState{"op-ora", "ora", 1, 1, 1, std::nullopt, 0, 0, 0, 0});
  // The far blow from before, word for word. Only the party list has changed, and its "ora" must
  // match the frame's "Ora".
  apply(R"({"type":"combat_event","attacker_alias":"Ora","target_name":"rat","damage":4,"missed":false,"target_hp":6,"target_max_hp":10,"killed":false,"mob_id":7})");
  EXPECT_EQ(lines_since(mark).size(), 3u);
}

TEST_F(CombatTest, LocalDefeatRefillsAndMovesToTheCrystalCave) {
  // Both pools start low so that the refill can be seen.
  state.sheet->hp = 3;
  state.sheet->src = 0;
  // Being defeated must also end the following, and that line comes before the blow itself.
  state.world->auto_follow_alias = "ora";
  const std::size_t mark = lines().size();
  // The numbered {0} puts the one id in both places: the local operator is the one struck and the
  // one respawned.
  apply(fmt::format(
      R"({{"type":"combat_event","attacker_alias":"rat","target_name":"Vex","damage":9,"missed":false,"target_hp":0,"target_max_hp":30,"killed":true,"target_operator_id":"{0}","respawned_operator_id":"{0}"}})",
      LOCAL_ID));
  EXPECT_EQ(lines_since(mark),
            (std::vector<std::string>{"You are no longer auto-following.", "[COMBAT] // rat slashes YOU for 9 damage! (0/30 HP)",
                                      "[COMBAT] // You have been defeated by rat. Your spirit coalesces among the "
                                      "resonant crystals of the cave."}));
  // The new maximum is the event's target_max_hp of 30, and hp is filled to it. src is filled to
  // the maximum the sheet already had.
  EXPECT_EQ(state.sheet->max_hp, 30);
  EXPECT_EQ(state.sheet->hp, 30);
  EXPECT_EQ(state.sheet->src, state.sheet->max_src);
  // The frame carries no position, so the client supplies the cave's coordinates itself.
  EXPECT_FLOAT_EQ(state.world->avatar_x, -98.0f);
  EXPECT_FLOAT_EQ(state.world->avatar_z, 150.2f);
  EXPECT_EQ(sound_kinds(), std::vector<u8>{14});
}

TEST_F(CombatTest, MountAckSeatOneForSkiffZeroIsThePilotSeat) {
  apply(R"({"type":"skiff_mount_ack","skiff_id":0,"seat":1,"x":10,"z":12,"yaw":7})");
  EXPECT_TRUE(state.world->piloting);
  EXPECT_FALSE(state.world->riding_aft);
  EXPECT_EQ(state.world->seat_skiff, std::optional<u8>(0));
  EXPECT_FLOAT_EQ(state.world->avatar_x, 10.0f);
  // A heading of 7 is more than a full turn, so one turn is taken off: 7 - 6.2831855 is about
  // 0.7168.
  EXPECT_NEAR(state.world->skiffs[0].yaw, 7.0f - 6.2831855f, 1e-5f);
  // The same slot again changes only the pending seat.
  state.world->avatar_x = 11.0f;
  // This ack says x 50, so boarding a second time would pull the avatar away from 11.
  apply(R"({"type":"skiff_mount_ack","skiff_id":3,"seat":0,"x":50,"z":12,"yaw":1})");
  EXPECT_FLOAT_EQ(state.world->avatar_x, 11.0f);
  EXPECT_FALSE(state.world->seat_take_grace.has_value());
}

TEST_F(CombatTest, MountAckAftSeatOnTheTandem) {
  // Seat 1 means something else on this skiff: on skiff 0 it made the rider the pilot, here it is
  // the aft seat and the local id is entered as passenger.
  apply(R"({"type":"skiff_mount_ack","skiff_id":2,"seat":1,"x":10,"z":12,"yaw":0})");
  EXPECT_TRUE(state.world->riding_aft);
  EXPECT_EQ(state.world->skiffs[2].passenger_id, std::optional<std::string>(LOCAL_ID));
  // The aft seat lies 0.82 behind the acknowledged point. At yaw 0 that is all along z, giving
  // 11.18.
  EXPECT_FLOAT_EQ(state.world->avatar_z, 12.0f - 0.82f);
}

}  // namespace
}  // namespace talvo::test
