/*
 * Checks the JSON decoding of the world records: operators, mobs, npcs, corpses, skiffs, guards
 * and ground items. Small builders make the expected minimal record, and the tests change copies
 * of it for the fuller cases. An array may leave off fields that have defaults, but it must reach
 * the last required one, and the length in a failure is the index of the first required field that
 * is missing. The closing tests cover lists with one bad element and the index that each key maps
 * to.
 */
#include <gtest/gtest.h>

#include "support/json_decode_helpers.hpp"
#include "wire/world_states.hpp"

namespace talvo {
namespace {

using test::decode;
using test::expect_cases;
using test::failure;

// Holds the eight required fields and no closing brace, so that a test can close it at once or add
// more fields first.
constexpr const char* kOperatorMin =
    R"({"operator_id":"o1","alias":"Ash","client_kind":"desk","x":1,"y":2,"z":3,"yaw":0.5,"level":4)";

// The expected result for kOperatorMin. Fields not set here keep the struct's defaults, so the
// comparison covers those too.
RemoteOperatorState operator_min() {
  RemoteOperatorState r;
  r.operator_id = "o1";
  r.alias = "Ash";
  r.client_kind = "desk";
  r.x = 1.0f;
  r.y = 2.0f;
  r.z = 3.0f;
  r.yaw = 0.5f;
  r.level = 4;
  return r;
}

// Applies `change` to a fresh minimal operator, so a case states just what differs and cases
// cannot affect each other.
template <class F>
RemoteOperatorState operator_with(F&& change) {
  RemoteOperatorState r = operator_min();
  change(r);
  return r;
}

TEST(RemoteOperatorStateWire, Cases) {
  const std::string min = std::string(kOperatorMin) + "}";
  // Adds the comma and the closing brace, so `extra` must hold at least one field and no leading
  // comma.
  auto with = [](std::string_view extra) { return std::string(kOperatorMin) + "," + std::string(extra) + "}"; };
  // Unknown keys are skipped along with their nested values.
  const std::string skiff3 = with(R"("skiff_id":3,"extra":{"a":[1]},"list":[{}])");
  // These three fields are optional, so null leaves the record equal to the minimal one.
  const std::string skiff_null = with(R"("skiff_id":null,"class_id":null,"casting_ability":null)");
  const std::string mend = with(R"("casting_ability":"mend","xp":18446744073709551615,"hp":-3)");
  // The shortest array that decodes, because level is the last required field and sits at index
  // 14. Its fillers repeat the defaults, for instance 24 for both hp and max_hp, which is why it
  // equals the minimal operator.
  const std::string array15 = R"(["o1","Ash","desk",1,2,3,0.5,0,0,false,null,0,24,24,4])";
  // All 33 elements. The ability at index 25 uses the map form of an enum, {"fish":{}}, which
  // gives the same value as the plain string.
  const std::string full33 =
      R"(["o1","Ash","desk",1,2,3,0.5,1.5,-1.5,true,2,1,10,30,4,99,1,2,true,true,"conduit",5,6,7,8,)"
      R"({"fish":{}},0.25,3,4,true,"hide_vest",true,17])";
  // The table takes c_str() pointers, so the strings have to be named locals that outlive the
  // call. The failing inputs are often far from complete: a value of the wrong type or range is
  // reported before any missing field.
  expect_cases<RemoteOperatorState>(
      {
          {min.c_str(), operator_min()},
          {skiff3.c_str(), operator_with([](auto& r) { r.skiff_id = 3; })},
          {skiff_null.c_str(), operator_min()},
          {mend.c_str(), operator_with([](auto& r) {
             r.casting_ability = AbilityId::Mend;
             r.xp = 18446744073709551615u;
             r.hp = -3;
           })},
          {array15.c_str(), operator_min()},
          {full33.c_str(), operator_with([](auto& r) {
             // Each of the 25 fields that have a default gets another value in the full array, so
             // swapped positions are likely to show.
             r.vx = 1.5f;
             r.vz = -1.5f;
             r.sitting = true;
             r.skiff_id = 2;
             r.skiff_seat = 1;
             r.hp = 10;
             r.max_hp = 30;
             r.xp = 99;
             r.attack_seq = 1;
             r.kick_seq = 2;
             r.is_linkdead = true;
             r.is_afk = true;
             r.class_id = "conduit";
             r.mana = 5;
             r.max_mana = 6;
             r.phase_ward_secs = 7;
             r.poisoned_secs = 8;
             r.casting_ability = AbilityId::Fish;
             r.cast_progress = 0.25f;
             r.cast_complete_seq = 3;
             r.heal_effect_seq = 4;
             r.in_arena = true;
             r.equipped_chest_id = "hide_vest";
             r.ducking = true;
             r.combat_target_mob_id = 17;
           })},
      },
      {
          {R"({"operator_id":"o1","alias":"Ash","client_kind":"desk","x":1,"y":2,"z":3,"yaw":0.5})",
           "missing field `level`"},
          {R"({"operator_id":"o1","alias":"Ash","client_kind":"desk","X":1,"y":2,"z":3,"yaw":0.5})",
           "missing field `x`"},  // keys are case-sensitive; x is named before level
          {R"({"alias":"a","alias":"b"})", "duplicate field `alias`"},
          {R"({"x":"12"})", "invalid type: string \"12\", expected f32"},
          {R"({"skiff_id":256})", "invalid value: integer `256`, expected u8"},
          {R"({"skiff_id":-1})", "invalid value: integer `-1`, expected u8"},
          {R"({"level":2147483648})", "invalid value: integer `2147483648`, expected i32"},
          {R"({"xp":-1})", "invalid value: integer `-1`, expected u64"},
          {R"({"hp":null})", "invalid type: null, expected i32"},  // null is not absence
          {R"({"sitting":0})", "invalid type: integer `0`, expected a boolean"},
          {R"({"casting_ability":"meteor"})",
           "unknown variant `meteor`, expected one of `kick`, `taunt`, `mend`, `phase_ward`, `revive_spark`, "
           "`sense_heading`, `bind_wound`, `fish`, `bastion_pulse`, `vector_stride`, `solar_lance`, "
           "`aegis_harmonic`"},
          {R"(["o1","Ash","desk",1,2,3,0.5,0,0,false,null,0,24,24])",
           "invalid length 14, expected struct RemoteOperatorState with 33 elements"},
          // the first missing required field is level (index 14), not the length
          {R"(["o1","Ash","desk",1,2,3,0.5])", "invalid length 14, expected struct RemoteOperatorState with 33 elements"},
          {R"(["o1","Ash"])", "invalid length 2, expected struct RemoteOperatorState with 33 elements"},
          {R"(["o1","Ash","desk",1,2,3,0.5,0,0,false,null,0,null,24,4])", "invalid type: null, expected i32"},
          {"null", "invalid type: null, expected struct RemoteOperatorState"},
          {R"("o1")", "invalid type: string \"o1\", expected struct RemoteOperatorState"},
      });
  // Drops the closing bracket and adds one more element, which makes 34.
  const std::string too_long = full33.substr(0, full33.size() - 1) + ",0]";
  EXPECT_EQ(failure<RemoteOperatorState>(too_long), "invalid length 34, expected 33 elements in sequence");
}

TEST(RemoteOperatorStateWire, Lists) {
  using L = std::vector<RemoteOperatorState>;
  EXPECT_TRUE(decode<L>("[]").value().empty());
  // An empty object is no substitute for an empty list.
  EXPECT_EQ(failure<L>("{}"), "invalid type: map, expected a sequence");
  EXPECT_EQ(failure<L>("null"), "invalid type: null, expected a sequence");
  // the second element lacks yaw: the whole list fails
  const std::string two = std::string("[") + kOperatorMin + "}," +
                          R"({"operator_id":"o2","alias":"B","client_kind":"d","x":1,"y":2,"z":3,"level":1}])";
  // The error is the element's own and carries no index, so it does not tell which element failed.
  EXPECT_EQ(failure<L>(two), "missing field `yaw`");
  // elements may mix the two forms
  const std::string mixed =
      std::string("[") + kOperatorMin + R"(},["o1","Ash","desk",1,2,3,0.5,0,0,false,null,0,24,24,4]])";
  // The object and the 15-element array describe the same operator, so both elements are equal.
  EXPECT_EQ(decode<L>(mixed).value(), (L{operator_min(), operator_min()}));
}

// Sets the nine required fields. The velocities, target and sandworm fields stay at their
// defaults.
WorldMobState mob_min() {
  WorldMobState m;
  m.mob_id = 7;
  m.kind = MobKind::GiantRat;
  m.level = 3;
  m.x = 1.0f;
  m.z = 2.0f;
  m.yaw = 0.5f;
  m.hp = 10;
  m.max_hp = 12;
  m.aggro = true;
  return m;
}

TEST(WorldMobStateWire, Cases) {
  // Limits of the number fields: the largest u32 id, the largest u8 level and an hp below zero.
  WorldMobState edge = mob_min();
  edge.mob_id = 4294967295u;
  edge.level = 255;
  edge.hp = -5;
  // The input for this case says dune_wyrmling, a second wire name for the same kind.
  edge.kind = MobKind::Sandwormling;
  WorldMobState worm = mob_min();
  worm.kind = MobKind::AncientSandworm;
  worm.target_operator_id = "o9";
  // The wire name of this phase is surface_eruption, which does not resemble the enumerator.
  worm.sandworm_phase = SandwormPhase::ApexLoom;
  worm.sandworm_phase_t = 0.5f;
  worm.sandworm_exposure = 1.0f;
  worm.vx = -2.0f;
  // An enum may be a string or a map with one key, as {"dune_wyrmling":null} shows. The array with
  // 7 elements reports length 8: index 7 has a default and is passed over, and the required hp at
  // index 8 is the first one missing. With 10 elements it is aggro, at index 10, that is missing.
  expect_cases<WorldMobState>(
      {
          {R"({"mob_id":7,"kind":"giant_rat","level":3,"x":1,"z":2,"yaw":0.5,"hp":10,"max_hp":12,"aggro":true})",
           mob_min()},
          // y is no field of a mob and is skipped; null optional fields are none
          {R"({"mob_id":7,"kind":"giant_rat","level":3,"x":1,"y":99,"z":2,"yaw":0.5,"hp":10,"max_hp":12,)"
           R"("aggro":true,"sandworm_phase":null,"target_operator_id":null})",
           mob_min()},
          {R"({"mob_id":4294967295,"kind":{"dune_wyrmling":null},"level":255,"x":1,"z":2,"yaw":0.5,"hp":-5,)"
           R"("max_hp":12,"aggro":true})",
           edge},
          {R"([7,"giant_rat",3,1,2,0.5,0,0,10,12,true])", mob_min()},
          {R"([7,"ancient_sandworm",3,1,2,0.5,-2,0,10,12,true,"o9","surface_eruption",0.5,1])", worm},
      },
      {
          {R"({"mob_id":7,"kind":"giant_rat","level":3,"x":1,"z":2,"yaw":0.5,"max_hp":12,"aggro":true})",
           "missing field `hp`"},
          {R"({"mob_id":7,"kind":"giant_rat","level":3,"x":1,"z":2,"yaw":0.5,"hp":1,"max_hp":12})",
           "missing field `aggro`"},
          {R"({"kind":"giant_rat","kind":"giant_rat"})", "duplicate field `kind`"},
          {R"({"level":256})", "invalid value: integer `256`, expected u8"},
          {R"({"level":-1})", "invalid value: integer `-1`, expected u8"},
          {R"({"mob_id":4294967296})", "invalid value: integer `4294967296`, expected u32"},
          {R"({"kind":null})", "invalid type: null, expected string or map"},
          {R"({"kind":"wolf"})",
           "unknown variant `wolf`, expected one of `desert_snake`, `large_snake`, `large_rat`, "
           "`desert_scorpion`, `giant_rat`, `ancient_sandworm`, `a_dune_wyrmling`, `a_sandwormling`, "
           "`dune_wyrmling`, `sandwormling`, `crystal_spider`, `grotto_beetle`, `prismatic_beetle`, "
           "`saltwater_caiman`, `deepwater_crocodile`, `lockjaw_matriarch`"},
          {R"({"aggro":"yes"})", "invalid type: string \"yes\", expected a boolean"},
          {R"([7,"giant_rat",3,1,2,0.5,0,0,10,12])", "invalid length 10, expected struct WorldMobState with 15 elements"},
          {R"([7,"giant_rat",3,1,2,0.5,0])", "invalid length 8, expected struct WorldMobState with 15 elements"},
          {R"([7,"giant_rat",3,1,2,0.5,0,0,10,12,true,null,null,0,0,0])",
           "invalid length 16, expected 15 elements in sequence"},
          {"true", "invalid type: boolean `true`, expected struct WorldMobState"},
      });
}

TEST(WorldNpcStateWire, Cases) {
  // The yaw values are exact in binary, so whole records can be compared with ==.
  const WorldNpcState npc{NpcId::KraaVek, 0.5f, 1.0f, 3.0f};
  // All four fields are required, so the array form has no shorter variant. An id must match in
  // full: "vael" is part of two known names and is still unknown.
  expect_cases<WorldNpcState>(
      {
          {R"({"npc_id":"kraa_vek","home_yaw":0.5,"facing_yaw":1,"convo_reset_timer":3})", npc},
          {R"(["kraa_vek",0.5,1,3])", npc},
      },
      {
          {R"({"npc_id":"kraa_vek","home_yaw":0.5,"facing_yaw":1})", "missing field `convo_reset_timer`"},
          {R"(["kraa_vek",0.5,1])", "invalid length 3, expected struct WorldNpcState with 4 elements"},
          {R"(["kraa_vek",0.5,1,3,4])", "invalid length 5, expected 4 elements in sequence"},
          {R"({"npc_id":"vael"})",
           "unknown variant `vael`, expected one of `emissary_vael_kor`, `ascetic_vael_thun`, `kraa_vek`, "
           "`kael_zir`, `sura_vel`"},
          {"[]", "invalid length 0, expected struct WorldNpcState with 4 elements"},
      });
}

// The required fields of a corpse. Level and y have defaults and are left out here, although both
// stand between required fields in the array form.
WorldCorpseState corpse_min() {
  WorldCorpseState c;
  c.corpse_id = 9;
  c.mob_kind = MobKind::LargeRat;
  c.mob_name = "a large rat";
  c.x = 1.0f;
  c.z = 2.0f;
  c.yaw = 0.25f;
  c.age_secs = 4.0f;
  c.decay_secs = 300.0f;
  return c;
}

TEST(WorldCorpseStateWire, Cases) {
  // Fills the fields that the minimal corpse leaves at their defaults; the id is the largest u64.
  WorldCorpseState player = corpse_min();
  player.corpse_id = 18446744073709551615u;
  player.level = 12;
  player.y = 5.0f;
  player.locked_by_operator_id = "o1";
  player.has_loot = true;
  player.is_player_corpse = true;
  player.owner_operator_id = "o2";
  player.rezzed = true;
  // In the array form level is element 3 and y is element 5. Required fields follow them, so the
  // arrays have to write both, with 0 as the default. The array with 9 elements ends just before
  // decay_secs, the last required field. The two lock and owner ids are optional, but has_loot is
  // a plain boolean and refuses null.
  expect_cases<WorldCorpseState>(
      {
          {R"({"corpse_id":9,"mob_kind":"large_rat","mob_name":"a large rat","x":1,"z":2,"yaw":0.25,)"
           R"("age_secs":4,"decay_secs":300,"owner_operator_id":null})",
           corpse_min()},
          {R"([9,"large_rat","a large rat",0,1,0,2,0.25,4,300])", corpse_min()},
          {R"([18446744073709551615,"large_rat","a large rat",12,1,5,2,0.25,4,300,"o1",true,true,"o2",true])",
           player},
      },
      {
          {R"({"mob_kind":"large_rat","mob_name":"r","z":2,"yaw":0,"age_secs":0,"decay_secs":0})",
           "missing field `corpse_id`"},  // corpse_id and x missing: declaration order
          {R"({"corpse_id":9,"mob_kind":"large_rat","mob_name":"r","z":2,"yaw":0,"age_secs":0,"decay_secs":0})",
           "missing field `x`"},
          {R"({"level":300})", "invalid value: integer `300`, expected u8"},
          {R"({"level":-1})", "invalid value: integer `-1`, expected u8"},
          {R"({"has_loot":1})", "invalid type: integer `1`, expected a boolean"},
          {R"({"has_loot":null})", "invalid type: null, expected a boolean"},
          {R"({"corpse_id":-9})", "invalid value: integer `-9`, expected u64"},
          // level (3) may be left off, but x (4) follows it and is required
          {R"([9,"large_rat","a large rat"])", "invalid length 4, expected struct WorldCorpseState with 15 elements"},
          {R"([9,"large_rat","a large rat",0,1,0,2,0.25,4])",
           "invalid length 9, expected struct WorldCorpseState with 15 elements"},
      });
}

TEST(WorldSkiffStateWire, Cases) {
  // The base for the other two skiffs. The kind is set explicitly because the default is another
  // one.
  WorldSkiffState tandem;
  tandem.skiff_id = 4;
  tandem.kind = SkiffKind::Tandem;
  tandem.x = 10.0f;
  tandem.z = 20.0f;
  tandem.yaw = 1.5f;
  // The expected result when the kind is absent: the object without it decodes as Mk1.
  WorldSkiffState mk1 = tandem;
  mk1.kind = SkiffKind::Mk1;
  // The passenger has an alias but no id, so one may be given without the other.
  WorldSkiffState crewed = tandem;
  crewed.pilot_id = "o1";
  crewed.pilot_alias = "Ash";
  crewed.passenger_alias = "Bo";
  // An absent kind gets the default, but a null or unknown kind is an error and does not fall back
  // to it. The array [4] reports length 2 because kind at index 1 is passed over and x at index 2
  // is required. With two variants the message reads "expected A or B" and not "one of".
  expect_cases<WorldSkiffState>(
      {
          {R"({"skiff_id":4,"x":10,"z":20,"yaw":1.5})", mk1},
          {R"({"skiff_id":4,"kind":"tandem","x":10,"z":20,"yaw":1.5})", tandem},
          {R"([4,"tandem",10.0,20.0,1.5])", tandem},
          {R"([4,"tandem",10,20,1.5,0,0,"o1","Ash",null,"Bo"])", crewed},
      },
      {
          {R"({"skiff_id":4,"kind":"mk3","x":10,"z":20,"yaw":1.5})", "unknown variant `mk3`, expected `mk1` or `tandem`"},
          {R"({"skiff_id":4,"kind":null,"x":10,"z":20,"yaw":1.5})", "invalid type: null, expected string or map"},
          {R"({"skiff_id":256})", "invalid value: integer `256`, expected u8"},
          // kind may be absent, but x is required
          {R"([4])", "invalid length 2, expected struct WorldSkiffState with 11 elements"},
          {R"([4,"tandem",10,20,1.5,0,0,null,null,null,null,null])", "invalid length 12, expected 11 elements in sequence"},
      });
}

TEST(WorldGuardStateWire, Cases) {
  // Velocities and attack_seq are left at their defaults, which the five-element array and the
  // object both rely on.
  WorldGuardState g;
  g.guard_id = 1;
  g.name = "Warden";
  g.x = 1.0f;
  g.z = 2.0f;
  g.yaw = 3.0f;
  WorldGuardState busy = g;
  busy.vx = 0.5f;
  busy.vz = -0.5f;
  busy.attack_seq = 4294967295u;
  // Yaw at index 4 is the last required field, so four elements are too few. Nine are too many for
  // the eight fields.
  expect_cases<WorldGuardState>(
      {
          {R"([1,"Warden",1,2,3])", g},
          {R"({"guard_id":1,"name":"Warden","x":1,"z":2,"yaw":3})", g},
          {R"([1,"Warden",1,2,3,0.5,-0.5,4294967295])", busy},
      },
      {
          {R"([1,"Warden",1,2,3,0,0,0,0])", "invalid length 9, expected 8 elements in sequence"},
          {R"([1,"Warden",1,2])", "invalid length 4, expected struct WorldGuardState with 8 elements"},
          {R"({"guard_id":1,"name":7})", "invalid type: integer `7`, expected a string"},
          {R"({"guard_id":1,"name":"W","x":1,"z":2})", "missing field `yaw`"},
          {R"({"attack_seq":null})", "invalid type: null, expected u32"},
      });
}

TEST(WorldGroundItemStateWire, Cases) {
  // Count, yaw and contents stay at their defaults.
  WorldGroundItemState item;
  item.ground_id = 5;
  item.x = 1.0f;
  item.y = 2.0f;
  item.z = 3.0f;
  item.id_key = "snake_egg";
  // A count of 0 is kept as sent and not raised to the default. The first place in the contents is
  // empty, so the stack sits at index 1.
  WorldGroundItemState bag = item;
  bag.id_key = "reinforced_field_pack";
  bag.count = 0;
  bag.yaw = 1.0f;
  bag.contents = {std::nullopt, ItemStack{"snake_egg", 2}};
  // The short array has to write yaw as 0 to reach id_key behind it. Contents may be absent but
  // not null, and each stack inside must be a full pair of key and count.
  expect_cases<WorldGroundItemState>(
      {
          {R"({"ground_id":5,"x":1,"y":2,"z":3,"id_key":"snake_egg"})", item},
          {R"([5,1,2,3,0,"snake_egg"])", item},
          {R"({"ground_id":5,"x":1,"y":2,"z":3,"yaw":1,"id_key":"reinforced_field_pack","count":0,)"
           R"("contents":[null,["snake_egg",2]]})",
           bag},
      },
      {
          {R"({"count":null})", "invalid type: null, expected u32"},
          {R"({"contents":null})", "invalid type: null, expected a sequence"},
          {R"({"contents":[["snake_egg"]]})", "invalid length 1, expected a tuple of size 2"},
          {R"({"ground_id":5,"x":1,"y":2,"z":3})", "missing field `id_key`"},
          // yaw (4) may be left off, but id_key (5) follows it
          {R"([5,1,2,3])", "invalid length 5, expected struct WorldGroundItemState with 8 elements"},
      });
}

TEST(WorldStateLists, WholeListFailsOnOneBadElement) {
  using Corpses = std::vector<WorldCorpseState>;
  EXPECT_TRUE(decode<Corpses>("[]").value().empty());
  EXPECT_EQ(failure<Corpses>("{}"), "invalid type: map, expected a sequence");
  // The failure is worded for the element's record type, so the same kind of mistake reads
  // differently in each of the lists below.
  EXPECT_EQ(failure<Corpses>("[5]"), "invalid type: integer `5`, expected struct WorldCorpseState");
  EXPECT_EQ(failure<std::vector<WorldSkiffState>>("[null]"), "invalid type: null, expected struct WorldSkiffState");
  EXPECT_EQ(failure<std::vector<WorldGuardState>>(R"(["g"])"),
            "invalid type: string \"g\", expected struct WorldGuardState");
  EXPECT_EQ(failure<std::vector<WorldGroundItemState>>("[1.5]"),
            "invalid type: floating point `1.5`, expected struct WorldGroundItemState");
  EXPECT_EQ(failure<std::vector<WorldNpcState>>("[[]]"), "invalid length 0, expected struct WorldNpcState with 4 elements");
  // 100 mobs, the 57th bad
  std::string mobs = "[";
  // Index 56 is the 57th mob. It differs from the others just in its level of 300, which is above
  // the u8 maximum of 255, so 56 good mobs before it and 43 after it do not save the list.
  for (int i = 0; i < 100; ++i) {
    // JSON allows no comma before the first element or after the last one.
    if (i) mobs += ',';
    mobs += i == 56 ? R"([7,"giant_rat",300,1,2,0.5,0,0,10,12,true])" : R"([7,"giant_rat",3,1,2,0.5,0,0,10,12,true])";
  }
  mobs += "]";
  EXPECT_EQ(failure<std::vector<WorldMobState>>(mobs), "invalid value: integer `300`, expected u8");
  // through the named list decoders
  BufferedDoc doc;
  const auto root = parse_json(R"([[7,"giant_rat",3,1,2,0.5,0,0,10,12,true]])", doc).value();
  // This decoder takes an already parsed value and not text, so the test has to run parse_json
  // itself first.
  EXPECT_EQ(decode_world_mob_state_list(root).value(), std::vector<WorldMobState>{mob_min()});
}

TEST(WorldStateKeyTables, MainKeysAndIgnore) {
  // A known key gives its field's index in declaration order, which is also its position in the
  // array form. An unknown key gives the number of fields, one past the last index: 33 for an
  // operator, whose last field is at 32.
  EXPECT_EQ(match_record_key<RemoteOperatorState>("operator_id"), 0u);
  EXPECT_EQ(match_record_key<RemoteOperatorState>("combat_target_mob_id"), 32u);
  // Matching is case-sensitive, so `X` does not find x.
  EXPECT_EQ(match_record_key<RemoteOperatorState>("X"), 33u);
  EXPECT_EQ(match_record_key<WorldMobState>("sandworm_exposure"), 14u);
  // A mob has no y, so the key gives 15, the number of its fields.
  EXPECT_EQ(match_record_key<WorldMobState>("y"), 15u);
  // The empty key is simply unknown and gives the npc's field count of 4.
  EXPECT_EQ(match_record_key<WorldNpcState>(""), 4u);
  EXPECT_EQ(match_record_key<WorldCorpseState>("rezzed"), 14u);
  EXPECT_EQ(match_record_key<WorldSkiffState>("passenger_alias"), 10u);
  EXPECT_EQ(match_record_key<WorldGuardState>("attack_seq"), 7u);
  EXPECT_EQ(match_record_key<WorldGroundItemState>("contents"), 7u);
  // Keys are not trimmed: the trailing space turns a match at 7 into the unknown result, 8.
  EXPECT_EQ(match_record_key<WorldGroundItemState>("contents "), 8u);
}

}  // namespace
}  // namespace talvo
