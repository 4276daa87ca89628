// The client message encoder: golden texts for every kind, the text layout
// of each value type, and randomised messages read back by our reader and
// by python's json.tool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include <unistd.h>

#include "base/json_decode.hpp"
#include "base/random.hpp"
#include "wire/character_skills.hpp"
#include "wire/client_msg.hpp"
#include "wire/item_shapes.hpp"
#include "wire/skills_encoding.hpp"

namespace talvo {
namespace {

namespace cm = client_msg;

struct Golden {
  ClientWsMsg msg;
  const char* text;
};

// Each row holds a message and the exact text it must encode to. The texts also fix that "type"
// comes first, that an unset optional is written as null and not dropped, and that a kind without
// members is its type alone.
TEST(ClientMsg, GoldenTextOfEveryKind) {
  // Built with id_key before count, but the expected text has count first, because trees are
  // written in key order.
  JsonValue bags = JsonValue::array({nullptr, JsonValue::object({{"id_key", "bandage"}, {"count", 2}})});
  const Golden cases[] = {
      {cm::Chat{"#say", "hi"}, R"({"type":"chat","channel":"#say","text":"hi"})"},
      {cm::GroupChat{"yo"}, R"({"type":"group_chat","text":"yo"})"},
      {cm::RegisterDmKey{"aa", "bb", "cc"},
       R"({"type":"register_dm_key","signer_pubkey_hex":"aa","ephem_x25519_pubkey_hex":"bb","ephem_sig_hex":"cc"})"},
      {cm::RequestDmKey{"Bo"}, R"({"type":"request_dm_key","target_alias":"Bo"})"},
      {cm::EncryptedTell{"Bo", "s1", "r1", "n1", "c1"},
       R"({"type":"encrypted_tell","target_alias":"Bo","sender_ephem_x25519_pubkey_hex":"s1","recipient_ephem_x25519_pubkey_hex":"r1","nonce_hex":"n1","ciphertext_hex":"c1"})"},
      {cm::Move{12.5f, 0.0f, -3.25f, 1.0f, 0.0f, 0.0f, false, false, std::nullopt},
       R"({"type":"move","x":12.5,"y":0.0,"z":-3.25,"yaw":1.0,"vx":0.0,"vz":0.0,"sitting":false,"ducking":false,"skiff_id":null})"},
      {cm::AttackMob{4294967295u}, R"({"type":"attack_mob","mob_id":4294967295})"},
      {cm::SelectClass{"conduit"}, R"({"type":"select_class","class_id":"conduit"})"},
      {cm::UseAbility{AbilityId::AegisHarmonic, false, "Bo", 7, std::nullopt},
       R"({"type":"use_ability","ability":"aegis_harmonic","target_self":false,"target_alias":"Bo","target_mob_id":7,"target_corpse_id":null})"},
      {cm::CancelCast{}, R"({"type":"cancel_cast"})"},
      {cm::CancelCastDuck{}, R"({"type":"cancel_cast_duck"})"},
      {cm::RecordFishingCast{}, R"({"type":"record_fishing_cast"})"},
      {cm::ToggleAfk{}, R"({"type":"toggle_afk"})"},
      {cm::MountSkiff{0}, R"({"type":"mount_skiff","skiff_id":0})"},
      {cm::DismountSkiff{-1.5f, 2.0f, 0.5f}, R"({"type":"dismount_skiff","x":-1.5,"z":2.0,"yaw":0.5})"},
      {cm::PartyInvite{"Bo"}, R"({"type":"party_invite","target_alias":"Bo"})"},
      {cm::PartyAccept{}, R"({"type":"party_accept"})"},
      {cm::PartyDecline{}, R"({"type":"party_decline"})"},
      {cm::PartyLeave{}, R"({"type":"party_leave"})"},
      {cm::PartyDisband{}, R"({"type":"party_disband"})"},
      {cm::Who{}, R"({"type":"who"})"},
      {cm::Inspect{"Bo"}, R"({"type":"inspect","target_alias":"Bo"})"},
      {cm::UpdateProfile{}, R"({"type":"update_profile","bio":null,"privacy_mode":null})"},
      {cm::SyncOasisState{5, -12, 3, JsonValue::object({{"items", JsonValue::array()}}), bags, 10.5f, std::nullopt,
                          -20.0f, 0.25f, JsonValue::object({{"kick", 2}}), ItemStack{"satchel", 1},
                          {std::nullopt, ItemStack{"bandage", 3}}, {"mend", "kick"}},
       R"({"type":"sync_oasis_state","level":5,"xp":-12,"fishing_skill":3,"equipped_json":{"items":[]},)"
       R"("bags_json":[null,{"count":2,"id_key":"bandage"}],"last_x":10.5,"pos_y":null,"last_z":-20.0,"yaw":0.25,)"
       R"("skills_json":{"kick":2},"cursor_item":["satchel",1],"cursor_contents":[null,["bandage",3]],)"
       R"("scribed_waveforms":["mend","kick"]})"},
      {cm::PalRequest{"Bo"}, R"({"type":"pal_request","target_alias":"Bo"})"},
      {cm::PalAccept{}, R"({"type":"pal_accept","target_alias":null})"},
      {cm::PalDecline{"Bo"}, R"({"type":"pal_decline","target_alias":"Bo"})"},
      {cm::PalRemove{"Bo"}, R"({"type":"pal_remove","target_alias":"Bo"})"},
      {cm::PalListRequest{}, R"({"type":"pal_list_request"})"},
      {cm::ScribeWaveformItem{"scroll_mend", 3, 1},
       R"({"type":"scribe_waveform_item","id_key":"scroll_mend","bag_slot":3,"sub_slot":1})"},
      {cm::SelectCharacter{"c-1"}, R"({"type":"select_character","char_id":"c-1"})"},
      {cm::RequestMerchantStock{}, R"({"type":"request_merchant_stock"})"},
      {cm::MerchantBuy{"bandage", true}, R"({"type":"merchant_buy","id_key":"bandage","is_dynamic":true})"},
      {cm::MerchantSell{"rat_tail", 2, std::nullopt, 5},
       R"({"type":"merchant_sell","id_key":"rat_tail","bag_slot":2,"sub_slot":null,"count":5})"},
      {cm::UseBandage{7, 0}, R"({"type":"use_bandage","bag_slot":7,"sub_slot":0})"},
      {cm::OpenCorpse{9}, R"({"type":"open_corpse","corpse_id":9})"},
      {cm::LootCorpseItem{9, 2, true}, R"({"type":"loot_corpse_item","corpse_id":9,"slot_idx":2,"auto_slot":true})"},
      {cm::LootAllCorpse{9}, R"({"type":"loot_all_corpse","corpse_id":9})"},
      {cm::CloseCorpse{9}, R"({"type":"close_corpse","corpse_id":9})"},
      {cm::SummonCorpse{}, R"({"type":"summon_corpse","corpse_id":null})"},
      {cm::ConsentCorpse{"Bo"}, R"({"type":"consent_corpse","target_alias":"Bo"})"},
      {cm::DenyCorpse{"Bo"}, R"({"type":"deny_corpse","target_alias":"Bo"})"},
      {cm::RequestPlayed{}, R"({"type":"request_played"})"},
      {cm::RespondResurrection{9, false}, R"({"type":"respond_resurrection","corpse_id":9,"accept":false})"},
      {cm::TradeInitiate{"Bo", true}, R"({"type":"trade_initiate","target_alias":"Bo","offer_cursor_item":true})"},
      {cm::DropCursorItem{"satchel", 1, {ItemStack{"a", 1}, std::nullopt}},
       R"({"type":"drop_cursor_item","id_key":"satchel","count":1,"contents":[["a",1],null]})"},
      {cm::PickupGroundItem{11}, R"({"type":"pickup_ground_item","ground_id":11})"},
      {cm::TradeSetItem{0, 4, std::nullopt}, R"({"type":"trade_set_item","trade_slot":0,"bag_slot":4,"sub_slot":null})"},
      {cm::TradeRemoveItem{3}, R"({"type":"trade_remove_item","trade_slot":3})"},
      {cm::TradeSetCoins{1, 0, 0, -5}, R"({"type":"trade_set_coins","vepp":1,"vegp":0,"vesp":0,"vecp":-5})"},
      {cm::TradeSetAccepted{true}, R"({"type":"trade_set_accepted","accepted":true})"},
      {cm::TradeCancel{}, R"({"type":"trade_cancel"})"},
      {cm::SetArenaState{true}, R"({"type":"set_arena_state","in_arena":true})"},
      {cm::RequestArenaWrits{}, R"({"type":"request_arena_writs"})"},
      {cm::ClaimArenaWrits{ArenaFaction::Crimson}, R"({"type":"claim_arena_writs","track":"crimson"})"},
      {cm::CampLogout{}, R"({"type":"camp_logout"})"},
      {cm::Ping{0, 18446744073709551615u}, R"({"type":"ping","seq":0,"client_ts_us":18446744073709551615})"},
  };
  // Together with the index check below, this makes a new kind fail the test until it has a row at
  // its own place in the variant. The ASSERT stops before rows are compared under shifted indices.
  ASSERT_EQ(std::size(cases), kClientWsMsgKinds);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].msg.index(), i) << "cases follow the kind order";
    EXPECT_EQ(encode_client_ws_msg(cases[i].msg), cases[i].text);
  }
}

TEST(ClientMsg, FloatTexts) {
  // The rows sit on both sides of each change of form: 1e-6 is still written out while 1e-7 takes
  // an exponent, and likewise 1e12 and 1e13. Whole values keep a ".0". The digits are the short
  // ones that identify the f32, so 0.1f gives 0.1 and not the longer digits of its value as a
  // double. JSON has no form for NaN or infinity, which become null.
  struct Case {
    f32 v;
    const char* text;
  };
  const Case cases[] = {
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {1.0f, "1.0"},
      {0.1f, "0.1"},
      {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e+13"},
      {std::numeric_limits<f32>::max(), "3.4028235e+38"},
      {std::numeric_limits<f32>::quiet_NaN(), "null"},
      {std::numeric_limits<f32>::infinity(), "null"},
      {-std::numeric_limits<f32>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_client_ws_msg(cm::DismountSkiff{c.v, 0.0f, 0.0f}),
              std::string(R"({"type":"dismount_skiff","x":)") + c.text + R"(,"z":0.0,"yaw":0.0})");
  }
}

TEST(ClientMsg, StringEscapes) {
  const std::string text = std::string("q\" b\\ t\t u\x1f e\xc3\xa9 /\x7f") + '\0';
  EXPECT_EQ(encode_client_ws_msg(cm::GroupChat{text}),
            "{\"type\":\"group_chat\",\"text\":\"q\\\" b\\\\ t\\t u\\u001f e\xc3\xa9 /\x7f\\u0000\"}");
}

TEST(ClientMsg, OptionalAndListForms) {
  EXPECT_EQ(encode_client_ws_msg(cm::SummonCorpse{42}), R"({"type":"summon_corpse","corpse_id":42})");
  EXPECT_EQ(encode_client_ws_msg(cm::Move{0, 0, 0, 0, 0, 0, true, true, 255}),
            R"({"type":"move","x":0.0,"y":0.0,"z":0.0,"yaw":0.0,"vx":0.0,"vz":0.0,"sitting":true,"ducking":true,"skiff_id":255})");
  EXPECT_EQ(encode_client_ws_msg(cm::DropCursorItem{"rock", 3, {}}),
            R"({"type":"drop_cursor_item","id_key":"rock","count":3,"contents":[]})");
  // The lowest i64 has no positive counterpart, so a writer that negates first and then prints
  // digits would go wrong here.
  EXPECT_EQ(encode_client_ws_msg(cm::TradeSetCoins{std::numeric_limits<i64>::min(), 0, 0, 0}),
            R"({"type":"trade_set_coins","vepp":-9223372036854775808,"vegp":0,"vesp":0,"vecp":0})");
  // A skills tree built in any order is written in key order.
  JsonValue skills = JsonValue::object();
  skills["taunt"] = 1u;
  skills["bind_wound"] = 2u;
  // Only the skills are set, so the two other trees stay null and must be written as null. The
  // text is searched instead of compared whole, as the remaining members are not the point.
  cm::SyncOasisState sync;
  sync.skills_json = skills;
  const std::string text = encode_client_ws_msg(sync);
  EXPECT_NE(text.find(R"("skills_json":{"bind_wound":2,"taunt":1})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("equipped_json":null,"bags_json":null)"), std::string::npos) << text;
}

// [SECTION] Randomised messages read back

std::string random_text(Random& rng) {
  // The multi-byte characters are whole pieces of two, three and four bytes, so any sequence of
  // pieces is valid UTF-8. The rest are JSON's own punctuation and control bytes that need
  // escaping.
  static const char* const kPieces[] = {"a", "Z", "0", " ", "\"", "\\", "/", "\t", "\n", "\x01", "\x1f", "\x7f",
                                        "\xc3\xa9", "\xe2\x80\x94", "\xf0\x9f\x98\x80", "{", "]", ":"};
  std::string s;
  // d(n) is used throughout as a roll from 1 to n, so this gives 0 to 11 pieces, the empty string
  // included.
  const u32 n = rng.d(12) - 1;
  for (u32 i = 0; i < n; ++i) s += kPieces[rng.d(std::size(kPieces)) - 1];
  return s;
}

// Draws raw bit patterns, so very small and very large values turn up as well as ordinary ones.
// NaN and the infinities are drawn again, because they are written as null and could not read back
// as a float.
f32 random_f32(Random& rng) {
  for (;;) {
    const f32 v = std::bit_cast<f32>(static_cast<u32>(rng.next_u64()));
    if (std::isfinite(v)) return v;
  }
}

// Rolls of 7 and 8 build an array or an object and are possible only while depth is above 0. Each
// level passes depth - 1, so the recursion ends in plain values at the latest when depth reaches
// 0.
JsonValue random_tree(Random& rng, int depth) {
  switch (rng.d(depth > 0 ? 8 : 6)) {
    case 1: return nullptr;
    case 2: return rng.coin(0.5);
    case 3: return rng.next_u64();
    // The shift leaves at most 2^62 - 1, so the cast cannot overflow and the result lies between
    // -2^62 and -1. Integers from zero up come from the unsigned case above.
    case 4: return -static_cast<i64>(rng.next_u64() >> 2) - 1;
    // The exponent runs from -99 to 100, which spreads the magnitudes widely but stays far inside
    // the range of a double.
    case 5: return std::ldexp(rng.u() - 0.5, static_cast<int>(rng.d(200)) - 100);
    case 6: return random_text(rng);
    case 7: {
      JsonValue a = JsonValue::array();
      for (u32 i = rng.d(4) - 1; i > 0; --i) a.push_back(random_tree(rng, depth - 1));
      return a;
    }
    default: {
      JsonValue o = JsonValue::object();
      // A key drawn twice replaces the earlier member, so an object can end up smaller than the
      // number rolled.
      for (u32 i = rng.d(4) - 1; i > 0; --i) o[random_text(rng)] = random_tree(rng, depth - 1);
      return o;
    }
  }
}

// One overload for each type a message member can have. They take non-const references, so nothing
// converts silently, and a member of a new type fails to compile until it gets an overload. The
// plain ones must stay above the templates, which for built-in types such as u32 can call only
// what is declared before them.
void randomise(Random& rng, std::string& v) { v = random_text(rng); }
void randomise(Random& rng, bool& v) { v = rng.coin(0.5); }
void randomise(Random& rng, u8& v) { v = static_cast<u8>(rng.next_u64()); }
void randomise(Random& rng, u32& v) { v = static_cast<u32>(rng.next_u64()); }
void randomise(Random& rng, u64& v) { v = rng.next_u64(); }
void randomise(Random& rng, i32& v) { v = static_cast<i32>(rng.next_u64()); }
void randomise(Random& rng, i64& v) { v = static_cast<i64>(rng.next_u64()); }
void randomise(Random& rng, f32& v) { v = random_f32(rng); }
void randomise(Random& rng, JsonValue& v) { v = random_tree(rng, 3); }
void randomise(Random& rng, ItemStack& v) {
  v.id_key = random_text(rng);
  v.count = static_cast<u32>(rng.next_u64());
}
// Covers the values 0 to 11. If the enum grows, the roll has to grow with it, or the new abilities
// are left out of the random messages.
void randomise(Random& rng, AbilityId& v) { v = static_cast<AbilityId>(rng.d(12) - 1); }
void randomise(Random& rng, ArenaFaction& v) { v = static_cast<ArenaFaction>(rng.d(2) - 1); }
// A null tree in an optional field is written as null and reads back as
// none: the two cannot be told apart on the wire, so senders never hold one.
void randomise(Random& rng, std::optional<JsonValue>& v) {
  // Being no template, this overload is preferred to the one for any optional below, which could
  // store a null tree. A tree that rolls null leaves the field empty, so none comes up somewhat
  // more often than the 0.3.
  v.reset();
  if (rng.coin(0.3)) return;
  JsonValue t = random_tree(rng, 3);
  if (!t.is_null()) v = std::move(t);
}
template <class T>
void randomise(Random& rng, std::optional<T>& v) {
  if (rng.coin(0.3)) {
    v.reset();
  } else {
    T t{};
    randomise(rng, t);
    v = std::move(t);
  }
}
template <class T>
void randomise(Random& rng, std::vector<T>& v) {
  // Gives 0 to 3 elements. For a list of optional stacks the call below lands in the optional
  // template, which therefore has to be declared above this one.
  v.resize(rng.d(4) - 1);
  for (auto& e : v) randomise(rng, e);
}

ClientWsMsg random_msg(Random& rng, std::size_t kind) {
  ClientWsMsg out;
  // The kind is known only at run time, but emplace needs it as a constant, so the fold walks
  // every index and acts on the one that matches. A kind out of range would match none and leave
  // the variant's first alternative in place.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((I == kind ? void(out.emplace<I>()) : void()), ...);
  }(std::make_index_sequence<kClientWsMsgKinds>{});
  // members() is a tuple of entries, each with a key and a member pointer. Going through that
  // table means a member added to it is randomised, and later checked by reads_back, with no
  // change here.
  std::visit([&](auto& k) { std::apply([&](const auto&... m) { (randomise(rng, k.*(m.ptr)), ...); }, k.members()); },
             out);
  return out;
}

// Reads an encoded message back with our reader: "type" first, then every
// member in table order, each decoding to the value it was written from.
template <class K>
::testing::AssertionResult reads_back(const std::string& text, const K& kind) {
  BufferedDoc doc;
  auto root = parse_json(text, doc);
  if (!root) return ::testing::AssertionFailure() << "reader refused: " << root.error().to_string();
  if (root->kind() != JsonKind::Object) return ::testing::AssertionFailure() << "not an object";
  // The expected count comes from the member table, plus one for "type". An extra or missing
  // member is caught here, before anything is read by position.
  constexpr std::size_t n = std::tuple_size_v<decltype(K::members())>;
  if (root->size() != n + 1) return ::testing::AssertionFailure() << "member count " << root->size();
  if (root->key(0) != "type" || root->value(0).text() != K::tag) return ::testing::AssertionFailure() << "tag";
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  // Position 0 is the type tag, so the members start at 1.
  u32 i = 1;
  std::apply(
      [&](const auto&... m) {
        (
            [&] {
              using M = typename std::remove_cvref_t<decltype(m)>::Member;
              // A mismatch does not stop the walk; it overwrites the result, so the failure shown
              // is that of the last member that went wrong.
              if (root->key(i) != m.key) result = ::testing::AssertionFailure() << "key " << m.key;
              auto v = JsonDecode<M>::read(root->value(i), {});
              // The error has to be ruled out before the value is compared, as an expected without
              // a value must not be dereferenced.
              if (!v) result = ::testing::AssertionFailure() << m.key << ": " << v.error().to_string();
              else if (!(*v == kind.*(m.ptr))) result = ::testing::AssertionFailure() << m.key << " differs";
              ++i;
            }(),
            ...);
      },
      K::members());
  return result;
}

TEST(ClientMsg, RandomisedMessagesReadBack) {
  // The seed is fixed, so every run sends the same messages and a failure can be repeated.
  Xoshiro256 rng(0x5eed'c11e'47u);
  // The process id keeps test processes that run at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("talvo_client_msg_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto lines_path = dir / "frames.jsonl";
  {
    // The inner block closes the stream, and so flushes it, before python opens the file. Without
    // it the last lines could still be in the buffer.
    std::ofstream lines(lines_path, std::ios::binary);
    for (int round = 0; round < 40; ++round) {
      for (std::size_t kind = 0; kind < kClientWsMsgKinds; ++kind) {
        const ClientWsMsg msg = random_msg(rng, kind);
        const std::string text = encode_client_ws_msg(msg);
        // The file holds one message a line, so a raw newline would split a message in two. The
        // random texts contain newlines, which must come out escaped.
        ASSERT_EQ(text.find('\n'), std::string::npos);
        std::visit([&](const auto& k) { EXPECT_TRUE(reads_back(text, k)) << text; }, msg);
        lines << text << '\n';
      }
    }
  }
  // python's own JSON parser accepts every line.
  const std::string cmd = "python3 -m json.tool --json-lines " + lines_path.string() + " > /dev/null 2>&1";
  // The exit status is all that is checked, since the command's output is thrown away. It is also
  // nonzero when python3 cannot be run, so the test needs it on the path.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::filesystem::remove_all(dir);
}

// [SECTION] Skills

TEST(SkillsEncoding, KeysInByteOrderWithEveryMember) {
  CharacterSkills all_one;
  // Every field is set, because the defaults are a mix of 0 and 1.
  for (auto f : SKILL_FIELDS) all_one.*f = 1;
  EXPECT_EQ(write_json_value(encode_character_skills(all_one)),
            R"({"bind_wound":1,"channeling":1,"defense":1,"dodge":1,"fishing":1,"hand_to_hand":1,"kick":1,)"
            R"("meditation":1,"one_hand_blunt":1,"one_hand_slashing":1,"sense_heading":1,"swimming":1,"taunt":1})");
  CharacterSkills zero;
  for (auto f : SKILL_FIELDS) zero.*f = 0;
  zero.fishing = 4294967295u;
  // Zeros are written like other values, so the tree still has all 13 members. The largest u32
  // must stay an unsigned number and not turn into -1.
  const JsonValue v = encode_character_skills(zero);
  EXPECT_EQ(v.size(), 13u);
  EXPECT_EQ(v.at("kick").get<u64>(), 0u);
  EXPECT_EQ(v.at("fishing").get<u64>(), 4294967295u);
  EXPECT_TRUE(v.at("fishing").is_number_unsigned());
}

TEST(SkillsEncoding, DecodesBackToTheSameRecord) {
  CharacterSkills s;
  u32 n = 3;
  // Gives the 13 fields 21, 28 and so on up to 105. No two are equal and none is a default, so a
  // swapped or skipped field shows up in the comparison.
  for (auto f : SKILL_FIELDS) s.*f = n++ * 7;
  const std::string text = write_json_value(encode_character_skills(s));
  BufferedDoc doc;
  auto root = parse_json(text, doc);
  ASSERT_TRUE(root.has_value());
  auto back = decode_record<CharacterSkills>(*root);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, s);
}

}  // namespace
}  // namespace talvo
