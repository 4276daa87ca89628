// Decoded values of the server kinds: defaults, none against null against a
// value, texts and trees kept as received. The failure texts live in the
// frame fixture (relay_frames.txt).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "wire/server_msg.hpp"

namespace talvo {
namespace {

namespace sm = server_msg;

// Decodes `frame`, which must give kind K.
template <class K>
K decode_as(std::string_view frame) {
  // The result holds either a variant of server kinds or an error. Both failure paths below report
  // with ADD_FAILURE, which records the failure and lets the test go on, because a fatal ASSERT
  // cannot be used in a function that returns a value. The caller then gets a default K, so its
  // own checks may fail as well; the first message is the one to read.
  auto r = decode_server_ws_msg(frame);
  if (!r) {
    ADD_FAILURE() << frame << ": " << r.error().to_string();
    return K{};
  }
  // This check must come before std::get, which would throw on another alternative and hide the
  // frame. The number reported is the position of the decoded kind in the variant.
  if (!std::holds_alternative<K>(*r)) {
    ADD_FAILURE() << frame << ": decoded as kind " << r->index();
    return K{};
  }
  return std::get<K>(std::move(*r));
}

// A complete oasis_state object that welcome() splices in as a value. Its level of 5 is read back
// in WelcomeDefaultsAndCharId.
constexpr std::string_view kOasis =
    R"({"level":5,"xp":1200,"fishing_skill":3,"vepp_balance":0,"equipped_json":{"items":[]},"bags_json":[null,null],"last_x":10.0,"last_z":-20.0})";

// Builds a welcome frame with the closing brace added last, so `extra` must be empty or start with
// a comma. For example, `,"pos_x":12` lands right after the oasis_state value and gives
// `...},"pos_x":12}`. The negative server_unix_ms is deliberate input for the signed field.
std::string welcome(std::string_view extra) {
  std::string s = R"({"type":"welcome","operator_id":"op1","zvid":"zv1","alias":"Me","server_unix_ms":-5,)"
                  R"("online_count":3,"recent_chat":[],"hmg_top":[],"oasis_state":)";
  s += kOasis;
  s += extra;
  s += '}';
  return s;
}

TEST(ServerKinds, PongFieldsInBothForms) {
  // The tag alone is a complete pong: each of the three numbers falls back to 0.
  const auto empty = decode_as<sm::Pong>(R"({"type":"pong"})");
  EXPECT_EQ(empty, (sm::Pong{0, 0, 0}));
  // The tag is found even when another key comes before it.
  EXPECT_EQ(decode_as<sm::Pong>(R"({"seq":5,"type":"pong"})").seq, 5u);
  // In the array form the kind is element 0 and the fields follow by position, so 5 is seq, 1000
  // is client_ts_us and 2 is the third field. Trailing fields may be left off, down to the bare
  // tag in the next check.
  EXPECT_EQ(decode_as<sm::Pong>(R"(["pong",5,1000,2])"), (sm::Pong{5, 1000, 2}));
  EXPECT_EQ(decode_as<sm::Pong>(R"(["pong"])"), (sm::Pong{}));
  // 2^64-1 has no exact double, so this value survives only if the integer is read as an integer.
  EXPECT_EQ(decode_as<sm::Pong>(R"({"type":"pong","client_ts_us":18446744073709551615})").client_ts_us,
            std::numeric_limits<u64>::max());
}

TEST(ServerKinds, WelcomeDefaultsAndCharId) {
  const auto w = decode_as<sm::Welcome>(welcome(""));
  EXPECT_EQ(w.operator_id, "op1");
  EXPECT_FALSE(w.char_id.has_value());
  EXPECT_EQ(w.server_unix_ms, -5);
  EXPECT_EQ(w.online_count, 3u);
  // From here to yaw the frame has no such keys, so the values are the struct's defaults.
  EXPECT_EQ(w.self_xp, 0u);
  EXPECT_EQ(w.pos_x, 0.0f);
  EXPECT_EQ(w.yaw, 0.0f);
  EXPECT_EQ(w.oasis_state.level, 5);
  EXPECT_TRUE(w.recent_chat.empty());

  // For char_id, null and a missing key both mean none, while the empty string in the next check
  // is a value of its own.
  EXPECT_FALSE(decode_as<sm::Welcome>(welcome(R"(,"char_id":null)")).char_id.has_value());
  EXPECT_EQ(decode_as<sm::Welcome>(welcome(R"(,"char_id":"")")).char_id, std::optional<std::string>(""));
  // A float field takes a JSON integer as well.
  EXPECT_EQ(decode_as<sm::Welcome>(welcome(R"(,"pos_x":12)")).pos_x, 12.0f);
  // 1e300 fits a double but not a float. Narrowing gives infinity, and the frame still decodes.
  EXPECT_TRUE(std::isinf(decode_as<sm::Welcome>(welcome(R"(,"pos_z":1e300)")).pos_z));
  // A key of another kind is only an unknown key here.
  EXPECT_EQ(decode_as<sm::Welcome>(welcome(R"(,"seq":4,"text":"x")")).alias, "Me");
}

TEST(ServerKinds, WorldSnapshotListsAndSkiffSeat) {
  // Operators is given as an empty list, while mobs and npcs are absent and come out empty too.
  const auto snap = decode_as<sm::WorldSnapshot>(R"({"type":"world_snapshot","operators":[]})");
  EXPECT_TRUE(snap.operators.empty() && snap.mobs.empty() && snap.npcs.empty());
  const auto ack = decode_as<sm::SkiffMountAck>(
      R"({"type":"skiff_mount_ack","skiff_id":2,"seat":1,"x":10,"z":-3.5,"yaw":7})");
  EXPECT_EQ(ack, (sm::SkiffMountAck{2, 1, 10.0f, -3.5f, 7.0f}));  // the heading is not wrapped
}

TEST(ServerKinds, ChatBroadcastCarriesTheChatRecord) {
  // The chat fields sit flat beside the tag in the frame, but they land in the nested `event`
  // record, not in the message itself.
  const auto b = decode_as<sm::ChatBroadcast>(
      R"({"type":"chat_broadcast","channel":"a","from_alias":"b","text":"c\u00e9","ts_unix_ms":1})");
  EXPECT_EQ(b.event.channel, "a");
  EXPECT_EQ(b.event.from_alias, "b");
  EXPECT_EQ(b.event.text, "c\xc3\xa9");
  EXPECT_EQ(b.event.ts_unix_ms, 1);
}

TEST(ServerKinds, TellTextsAreCarriedUnchecked) {
  // The key text has an odd length and upper-case digits, and the signature text is not hex at
  // all; both must arrive unchanged.
  const auto bundle = decode_as<sm::DmKeyBundle>(
      R"({"type":"dm_key_bundle","alias":"Bo","operator_id":"op2","ephem_x25519_pubkey_hex":"ABC","ephem_sig_hex":"zz"})");
  // The frame leaves out both of these keys. They are plain strings, so absence reads as empty
  // text and cannot be told from a key sent empty.
  EXPECT_EQ(bundle.signer_pubkey_hex, "");
  EXPECT_EQ(bundle.root_pubkey_hex, "");
  EXPECT_EQ(bundle.ephem_x25519_pubkey_hex, "ABC");
  EXPECT_EQ(bundle.ephem_sig_hex, "zz");
  // Counting the kind as element 0, nonce_hex is element 9 and the time is element 11. A single
  // hex digit and a negative time are both accepted.
  const auto tell = decode_as<sm::EncryptedTell>(
      R"(["encrypted_tell","Bo","op2","aa","bb","cc","dd","Me","ee","f","0011",-1])");
  EXPECT_EQ(tell.nonce_hex, "f");
  EXPECT_EQ(tell.ts_unix_ms, -1);
}

TEST(ServerKinds, CombatEventOptionalsAndDefaults) {
  // The object is left open, so each case appends its extra fields together with the closing
  // brace.
  const std::string base =
      R"({"type":"combat_event","attacker_alias":"Bo","target_name":"a rat","damage":-3,"missed":false,"target_hp":3,"target_max_hp":10,"killed":false)";
  const auto plain = decode_as<sm::CombatEvent>(base + "}");
  EXPECT_EQ(plain.damage, -3);
  EXPECT_FALSE(plain.dodged || plain.grazed);
  // These are optionals, so the test is for presence, not for a zero value. A mob_id of 0 would
  // count as present here, as the later case with that id shows.
  EXPECT_FALSE(plain.weapon_skill || plain.mob_id || plain.target_operator_id || plain.respawned_operator_id);
  EXPECT_EQ(plain.verb, "");
  // An explicit null gives the same none as the missing key above.
  EXPECT_FALSE(decode_as<sm::CombatEvent>(base + R"(,"weapon_skill":null})").weapon_skill.has_value());
  EXPECT_EQ(decode_as<sm::CombatEvent>(base + R"(,"weapon_skill":"one_hand_blunt"})").weapon_skill,
            WeaponSkill::OneHandBlunt);
  EXPECT_EQ(decode_as<sm::CombatEvent>(base + R"(,"mob_id":0})").mob_id, std::optional<u32>(0));
  // Position decides the field: elements 4 to 6 are missed, dodged and grazed. The null at 7 holds
  // the place of an optional so that the verb can follow at 8. The array stops after killed at 11,
  // which leaves the later optionals, mob_id among them, as none.
  const auto arr = decode_as<sm::CombatEvent>(R"(["combat_event","Bo","a rat",5,true,false,true,null,"bite",3,10,true])");
  EXPECT_TRUE(arr.missed && arr.grazed && arr.killed);
  EXPECT_EQ(arr.verb, "bite");
  EXPECT_FALSE(arr.mob_id.has_value());
}

TEST(ServerKinds, CastAndAbilityValues) {
  // The ability text becomes an enum value, while the cast time is taken as sent, even below zero.
  // -1.5 is exact in binary, so comparing with EXPECT_EQ holds.
  const auto cast = decode_as<sm::CastStarted>(
      R"({"type":"cast_started","caster_operator_id":"op1","caster_alias":"Me","ability":"mend","target_name":"Bo","cast_time_secs":-1.5})");
  EXPECT_EQ(cast.ability, AbilityId::Mend);
  EXPECT_EQ(cast.cast_time_secs, -1.5f);
  // A negative heal amount is kept too. The ward, mana, taunt and target fields are absent and
  // show their defaults.
  const auto result = decode_as<sm::AbilityResult>(
      R"({"type":"ability_result","ability":"phase_ward","caster_alias":"Me","target_name":"Bo","message":"","heal_amount":-5})");
  EXPECT_EQ(result.ability, AbilityId::PhaseWard);
  EXPECT_EQ(result.heal_amount, -5);
  EXPECT_EQ(result.ward_duration_secs, 0u);
  EXPECT_EQ(result.caster_max_mana, 0);
  EXPECT_FALSE(result.taunted);
  EXPECT_FALSE(result.target_operator_id.has_value());
}

TEST(ServerKinds, ClassSelectedKeepsTreesAsReceived) {
  // class_id stays free text, so its capital letter survives. The unknown `extra` inside skills is
  // skipped even though its value is a boolean and not a number.
  const auto c = decode_as<sm::ClassSelected>(
      R"({"type":"class_selected","class_id":"Guardian","skills":{"kick":7,"extra":true},"hp":-1,"max_hp":20,"mana":0,"max_mana":0,"equipped_json":"{\"items\":[]}","bags_json":null})");
  EXPECT_EQ(c.class_id, "Guardian");
  EXPECT_EQ(c.skills.kick, 7u);
  // A skill missing from the object takes its own default, which is 1 for fishing but 0 for dodge,
  // so the defaults cannot be replaced by zeroing the record.
  EXPECT_EQ(c.skills.fishing, 1u);
  EXPECT_EQ(c.skills.dodge, 0u);
  EXPECT_TRUE(c.equipped_json.is_string());  // JSON text inside a string is not parsed
  // bags_json here is a plain tree and not an optional, so null is kept as a null value.
  EXPECT_TRUE(c.bags_json.is_null());
  const auto up = decode_as<sm::SkillUp>(R"({"type":"skill_up","skill":"fishing","new_value":12,"skills":{"fishing":3}})");
  EXPECT_EQ(up.skill, SkillId::Fishing);
  EXPECT_EQ(up.new_value, 12u);
  EXPECT_EQ(up.skills.fishing, 3u);  // not reconciled with new_value
}

TEST(ServerKinds, DeathPenaltyNoneAgainstValues) {
  // The array ends after deleveled, which leaves the three trailing optionals as none. new_xp is
  // signed and may go below zero.
  const auto bare = decode_as<sm::DeathPenalty>(R"(["death_penalty",100,-1100,5,true])");
  EXPECT_EQ(bare.new_xp, -1100);
  EXPECT_FALSE(bare.new_equipped_json || bare.new_bags_json || bare.new_coin_cp);
  const auto given = decode_as<sm::DeathPenalty>(
      R"({"type":"death_penalty","xp_lost":1,"new_xp":1,"new_level":1,"deleveled":false,"new_coin_cp":0,"new_bags_json":"[]","new_equipped_json":null})");
  // A balance of 0 is a value that was sent, and must stay distinct from a balance that was not
  // sent.
  EXPECT_EQ(given.new_coin_cp, std::optional<i64>(0));
  // Stops the test before the dereference on the next line, which would be undefined on an empty
  // optional.
  ASSERT_TRUE(given.new_bags_json.has_value());
  // The expected tree is the two-character string "[]", not an empty array.
  EXPECT_EQ(*given.new_bags_json, JsonValue("[]"));
  EXPECT_FALSE(given.new_equipped_json.has_value());  // null is none here, not a null tree
  const auto scribed = decode_as<sm::WaveformScribed>(R"(["waveform_scribed",false,"mend",["a","b"],null,"no"])");
  EXPECT_EQ(scribed.scribed_waveforms, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(scribed.new_bags_json.has_value());
}

TEST(ServerKinds, PartyAndPalValues) {
  // The null in element 1 holds the place of party_id, so that leader_id can follow it.
  const auto party = decode_as<sm::PartyStateUpdate>(R"(["party_state_update",null,"op1",[]])");
  EXPECT_FALSE(party.party_id.has_value());
  EXPECT_EQ(party.leader_id, std::optional<std::string>("op1"));
  const auto inspect = decode_as<sm::InspectResult>(
      R"({"type":"inspect_result","alias":"Bo","level":4,"bio":"","equipped_json":null})");
  // Unlike the optional new_equipped_json of a death penalty, this field is a bare tree, so null
  // is stored as a null tree.
  EXPECT_TRUE(inspect.equipped_json.is_null());
  // An outer array may hold inner objects: each record picks its form separately. The pending list
  // is left off the end and comes out empty.
  const auto pals = decode_as<sm::PalStateSync>(R"(["pal_state_sync",[{"alias":"Bo","online":true}]])");
  ASSERT_EQ(pals.pals.size(), 1u);
  EXPECT_TRUE(pals.pals[0].online);
  EXPECT_TRUE(pals.pending.empty());
  EXPECT_FALSE(decode_as<sm::PalEventNotice>(R"(["pal_event_notice","x"])").pulse_online_alias.has_value());
}

TEST(ServerKinds, CorpseValues) {
  const auto opened = decode_as<sm::CorpseOpened>(
      R"({"type":"corpse_opened","corpse_id":18446744073709551615,"corpse_name":"a rat","items":["a",null,"b"],"slot_contents":[[],[null,["c",2]]]})");
  // Ids use the full unsigned 64-bit range.
  EXPECT_EQ(opened.corpse_id, std::numeric_limits<u64>::max());
  // A null item keeps its position, so "b" stays at index 2.
  EXPECT_EQ(opened.items, (std::vector<std::optional<std::string>>{"a", std::nullopt, "b"}));
  ASSERT_EQ(opened.slot_contents.size(), 2u);  // not matched against items
  EXPECT_TRUE(opened.slot_contents[0].empty());
  // Each inner element is either null for an empty place or a pair of key and count.
  EXPECT_EQ(opened.slot_contents[1], (ItemContents{std::nullopt, ItemStack{"c", 2}}));

  const auto updated = decode_as<sm::CorpseUpdated>(
      R"({"type":"corpse_updated","corpse_id":9,"items":[],"message":"","new_bags_json":null})");
  // new_bags_json is sent as null and the other three are absent; all four read as none.
  EXPECT_FALSE(updated.new_bags_json || updated.new_equipped_json || updated.cursor_item || updated.cursor_count);
  EXPECT_TRUE(updated.cursor_contents.empty() && updated.slot_contents.empty());
  EXPECT_EQ(updated.looted_count, 0u);

  const auto offer = decode_as<sm::ResurrectionOffer>(
      R"({"type":"resurrection_offer","caster_name":"Bo","corpse_id":9,"exp_restore_pct":250,"corpse_pos":[1,2.5,-3]})");
  // A percentage above 100 is not clamped.
  EXPECT_EQ(offer.exp_restore_pct, 250u);
  EXPECT_EQ(offer.corpse_pos, (Pos3{1.0f, 2.5f, -3.0f}));
  // A missing reason is none, but an empty reason is a value; the next check pins the difference.
  EXPECT_FALSE(decode_as<sm::CorpseClosed>(R"(["corpse_closed",9])").reason.has_value());
  EXPECT_EQ(decode_as<sm::CorpseClosed>(R"(["corpse_closed",9,""])").reason, std::optional<std::string>(""));
}

TEST(ServerKinds, LootAndBandageValues) {
  // The second number is the lowest value an i64 can hold, and it must arrive without overflow.
  const auto loot = decode_as<sm::LootAwarded>(R"(["loot_awarded",-5,-9223372036854775808,["bandage"],""])");
  EXPECT_EQ(loot.coin_delta_cp, -5);
  EXPECT_EQ(loot.new_coin_cp, std::numeric_limits<i64>::min());
  EXPECT_EQ(loot.items, (std::vector<std::string>{"bandage"}));
  const auto picked = decode_as<sm::GroundItemPickedUp>(
      R"({"type":"ground_item_picked_up","ground_id":11,"id_key":"satchel","count":1,"contents":[null,["bandage",2],null],"message":""})");
  // The trailing null counts too: the contents keep three places, so their size still tells how
  // many were sent.
  EXPECT_EQ(picked.contents, (ItemContents{std::nullopt, ItemStack{"bandage", 2}, std::nullopt}));
  // sub_slot cannot simply be left out of the array form because later fields follow it; null
  // marks it as none.
  EXPECT_FALSE(decode_as<sm::BandageUsed>(R"(["bandage_used",true,3,null,18,20,""])").sub_slot.has_value());
  EXPECT_EQ(decode_as<sm::BandageUsed>(R"(["bandage_used",true,3,2,18,20,""])").sub_slot, std::optional<u64>(2));
}

TEST(ServerKinds, MerchantAndTradeValues) {
  // sold_slot is a triple of bag slot, optional sub slot and count, so [3,null,2] reads as two
  // items from bag slot 3 itself. The empty bought_id_key is still a value.
  const auto tx = decode_as<sm::MerchantTxResult>(
      R"({"type":"merchant_tx_result","ok":true,"new_coin_cp":90,"bought_id_key":"","sold_slot":[3,null,2],"message":""})");
  EXPECT_EQ(tx.bought_id_key, std::optional<std::string>(""));
  ASSERT_TRUE(tx.sold_slot.has_value());
  EXPECT_EQ(tx.sold_slot->bag_slot, 3u);
  EXPECT_FALSE(tx.sold_slot->sub_slot.has_value());
  EXPECT_EQ(tx.sold_slot->count, 2u);
  EXPECT_TRUE(tx.dynamic_stock.empty());
  // Both offers have exactly four places, with null for an empty one. The item here is an object
  // inside an array frame and gives just its key, so its count falls back to 1.
  const auto trade = decode_as<sm::TradeState>(
      R"(["trade_state","Bo",[null,null,null,null],[{"id_key":"bandage"},null,null,null],0,15,false,true])");
  EXPECT_FALSE(trade.my_items[0].has_value());
  ASSERT_TRUE(trade.peer_items[0].has_value());
  EXPECT_EQ(trade.peer_items[0]->count, 1u);
  const auto done = decode_as<sm::TradeCompleted>(
      R"({"type":"trade_completed","peer_alias":"Bo","new_coin_cp":140,"new_bags_json":"x","message":""})");
  // A tree may be any JSON value, including a bare string.
  EXPECT_EQ(done.new_bags_json, JsonValue("x"));
  EXPECT_FALSE(done.new_cursor_item.has_value());
}

TEST(ServerKinds, ArenaValues) {
  // The two nulls are optionals and read as none. Both faction fields checked below are missing
  // from the frame and read as 0.
  const auto r = decode_as<sm::ArenaWritTurnInResult>(
      R"({"type":"arena_writ_turn_in_result","ok":true,"track":"crimson","writs_claimed":1,"xp_gained":1,"new_xp":1,"new_level":1,"coin_delta_cp":-1,"new_coin_cp":-1,"awarded_item_id":null,"new_bags_json":null,"ashen_unclaimed":0,"crimson_unclaimed":3,"message":""})");
  EXPECT_EQ(r.track, ArenaFaction::Crimson);
  EXPECT_FALSE(r.awarded_item_id || r.new_bags_json);
  EXPECT_EQ(r.veskar_empire_faction, 0);
  EXPECT_EQ(r.faction_delta, 0);
  EXPECT_EQ(r.crimson_unclaimed, 3u);
  const auto top = decode_as<sm::HmgTop10Update>(R"(["hmg_top10_update",[{"rank":1,"display_name":"Bo","score":9,"detail":"w3"}]])");
  ASSERT_EQ(top.entries.size(), 1u);
  // The wire key is `detail`, but the member it fills is wave_or_metric.
  EXPECT_EQ(top.entries[0].wave_or_metric, "w3");
}

TEST(ServerKinds, DecodedMessageOutlivesTheFrameText) {
  std::string frame = R"({"type":"system_notice","text":"kept after the frame is gone"})";
  auto r = decode_server_ws_msg(frame);
  // Overwrites the text in place with the same length, so no new buffer is needed. A decoded field
  // that still pointed into the frame would now read as a run of x, so the check below proves that
  // the message owns its text.
  frame.assign(frame.size(), 'x');
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(std::get<sm::SystemNotice>(*r).text, "kept after the frame is gone");
}

}  // namespace
}  // namespace talvo
