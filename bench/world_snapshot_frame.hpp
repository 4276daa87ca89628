/*
 * Builds one JSON message by appending its arrays in turn to a single string. The records made in
 * loops take their varying values from the loop index alone, so each call returns the same bytes
 * and runs can be compared. The index remainders mix nulls, flags and names between neighbouring
 * records.
 */
#pragma once
// A ~150 KB "world_snapshot" frame (64 operators, 256 mobs, 64 corpses, 128
// ground items), shared by the benchmarks that decode or relay it.
#include <string>

#include <fmt/format.h>

namespace talvo::bench {

// The loops below index this with i % 7, so a shorter list would be read past its end and added
// names would go unused until that 7 changes too.
inline constexpr const char* kMobKinds[] = {"desert_snake", "large_rat", "desert_scorpion", "giant_rat", "crystal_spider",
                                     "grotto_beetle", "saltwater_caiman"};

inline std::string make_world_snapshot() {
  std::string s = R"({"type":"world_snapshot","operators":[)";
  for (int i = 0; i < 64; ++i) {
    // JSON allows no trailing comma, so the separator goes before each record except the first.
    if (i) s += ',';
    // Doubled braces print as single ones, and arguments fill the placeholders by position, so a
    // new field needs its argument at the same place. The id product wraps at 32 bits: i = 2 gives
    // op-3c6ef362. Optional strings bring their own quotes, so that null stays bare.
    s += fmt::format(
        R"({{"operator_id":"op-{:08x}-4c1d-9a7e","alias":"Drifter{}","client_kind":"desktop","x":{:.3f},"y":{:.3f},)"
        R"("z":{:.3f},"yaw":{:.5f},"vx":{:.3f},"vz":{:.3f},"sitting":false,"skiff_id":{},"skiff_seat":0,"hp":{},)"
        R"("max_hp":{},"level":{},"xp":{},"attack_seq":{},"kick_seq":{},"is_linkdead":false,"is_afk":{},)"
        R"("class_id":"conduit","mana":{},"max_mana":80,"phase_ward_secs":0,"poisoned_secs":{},)"
        R"("casting_ability":{},"cast_progress":{:.3f},"cast_complete_seq":{},"heal_effect_seq":{},"in_arena":false,)"
        R"("equipped_chest_id":"padded_vest","ducking":false,"combat_target_mob_id":{}}})",
        static_cast<unsigned>(i) * 2654435761u, i, 100.0 + i * 1.37, 2.0 + i * 0.01, 1800.0 - i * 2.11, i * 0.123,
        0.5, -0.25, i % 5 ? "null" : "1", 100 + i, 200, 1 + i % 60, i * 1234, i * 7, i * 3,
        i % 2 ? "true" : "false", 50 + i % 7, i % 4, i % 3 ? "null" : "\"mend\"", (i % 10) / 10.0, i, i * 2,
        i % 4 ? "null" : "10007");
  }
  s += R"(],"mobs":[)";
  for (int i = 0; i < 256; ++i) {
    if (i) s += ',';
    // Both aggro and the target hang on i % 3: mobs 0, 3, 6 and so on are aggressive with a
    // target, the others have false and null.
    s += fmt::format(
        R"({{"mob_id":{},"kind":"{}","level":{},"x":{:.3f},"z":{:.3f},"yaw":{:.4f},"vx":{:.3f},"vz":{:.3f},)"
        R"("hp":{},"max_hp":{},"aggro":{},"target_operator_id":{},"sandworm_phase":null,)"
        R"("sandworm_phase_t":0.0,"sandworm_exposure":0.0}})",
        10000 + i, kMobKinds[i % 7], 1 + i % 12, -50.0 + i * 0.77, 900.0 + i * 1.9, i * 0.31, 0.1 * (i % 3),
        -0.05 * (i % 4), 20 + i % 9, 40, i % 3 ? "false" : "true",
        i % 3 ? "null" : "\"op-00000007-4c1d-9a7e\"");
  }
  s += R"(],"corpses":[)";
  for (int i = 0; i < 64; ++i) {
    if (i) s += ',';
    // The kind is passed twice, for the key and for the name. Ages stop at 94.5, below the 300
    // second decay.
    s += fmt::format(
        R"({{"corpse_id":{},"mob_kind":"{}","mob_name":"a {} corpse","level":{},"x":{:.3f},"y":{:.3f},"z":{:.3f},)"
        R"("yaw":{:.4f},"age_secs":{:.2f},"decay_secs":300.0,"locked_by_operator_id":{},"has_loot":true,)"
        R"("is_player_corpse":false,"owner_operator_id":null,"rezzed":false}})",
        500000 + i, kMobKinds[i % 7], kMobKinds[i % 7], 1 + i % 12, 10.0 + i, 1.25, 700.0 + i * 3.5, i * 0.2,
        i * 1.5, i % 5 ? "null" : "\"op-00000003-4c1d-9a7e\"");
  }
  s += R"(],"ground_items":[)";
  for (int i = 0; i < 128; ++i) {
    if (i) s += ',';
    // Odd items are bandages with empty contents, even ones satchels with four slots, two of them
    // null.
    s += fmt::format(
        R"({{"ground_id":{},"x":{:.3f},"y":{:.3f},"z":{:.3f},"yaw":{:.3f},"id_key":"{}","count":{},)"
        R"("contents":{}}})",
        900000 + i, -20.0 + i * 0.5, 0.75, 1200.0 + i * 0.9, i * 0.05, i % 2 ? "bandage" : "small_satchel",
        1 + i % 5, i % 2 ? "[]" : R"([["bandage",2],null,["rat_tail",1],null])");
  }
  // Appended without formatting, so braces are single here. Only the third skiff carries pilot
  // fields, and the last brace closes the whole message.
  s += R"(],"skiffs":[{"skiff_id":0,"kind":"mk1","x":1.0,"z":2.0,"yaw":0.0},)"
       R"({"skiff_id":1,"kind":"mk1","x":3.0,"z":4.0,"yaw":0.5},)"
       R"({"skiff_id":2,"kind":"tandem","x":5.0,"z":6.0,"yaw":1.0,"pilot_id":"op-1","pilot_alias":"Drifter1"}],)"
       R"("guards":[{"guard_id":0,"name":"Warden Ilse","x":0.0,"z":0.0,"yaw":0.0},)"
       R"({"guard_id":1,"name":"Warden Oru","x":9.0,"z":9.0,"yaw":3.1}],)"
       R"("npcs":[{"npc_id":"kraa_vek","home_yaw":0.0,"facing_yaw":0.5,"convo_reset_timer":0.0}]})";
  return s;
}

}  // namespace talvo::bench
