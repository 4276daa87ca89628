// The relay frame fixture decoded line by line, and a generated check of
// every kind's array form at every length.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "support/relay_frames.hpp"
#include "wire/server_msg.hpp"

namespace talvo {
namespace {

using testing::load_relay_frames;
using testing::RelayFrameCase;

// Gives the position of a tag in kServerWsMsgTags, which is also the variant index expected of a
// decoded message.
std::size_t tag_index(const std::string& tag) {
  for (std::size_t i = 0; i < kServerWsMsgTags.size(); ++i) {
    if (kServerWsMsgTags[i] == tag) return i;
  }
  // One past the last valid index stands for an unknown tag; callers must test for it before using
  // the result.
  return kServerWsMsgKinds;
}

TEST(RelayFrames, FixtureDecodesAsExpected) {
  const auto cases = load_relay_frames();
  // A fixture that failed to load or was cut short would otherwise pass with few or no cases
  // checked.
  ASSERT_GT(cases.size(), 200u);
  for (const auto& c : cases) {
    SCOPED_TRACE("fixture line " + std::to_string(c.line) + ": " + c.frame);
    auto r = decode_server_ws_msg(c.frame);
    // Ok and Full cases both take the other branch: they must decode, and to the variant
    // alternative their tag names. For an error the whole printed text must match, not just the
    // message.
    if (c.expect == RelayFrameCase::Expect::Error) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().to_string(), c.message);
    } else {
      ASSERT_TRUE(r.has_value()) << r.error().to_string();
      // Catches a tag in the fixture that is not in the table and names it, before its index is
      // compared.
      ASSERT_LT(tag_index(c.tag), kServerWsMsgKinds) << c.tag;
      EXPECT_EQ(r->index(), tag_index(c.tag));
    }
  }
}

// A session decodes every frame into one reused doc: each frame, in either
// order, gives what a fresh doc gives.
TEST(RelayFrames, OneReusedDocDecodesLikeAFreshOne) {
  // Held as a non-const copy because the order is reversed between the passes.
  auto cases = load_relay_frames();
  BufferedDoc reused;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& c : cases) {
      SCOPED_TRACE("fixture line " + std::to_string(c.line));
      BufferedDoc fresh;
      // Same frame, two docs: the difference is what earlier frames left behind in the reused one.
      // Going through the cases in both directions gives a frame different predecessors, so
      // leftovers from a longer or failed frame have two chances to show.
      auto a = decode_server_ws_msg(c.frame, reused);
      auto b = decode_server_ws_msg(c.frame, fresh);
      ASSERT_EQ(a.has_value(), b.has_value());
      // Whole errors are compared, not just their messages, so anything else the error's equality
      // covers must also be unaffected by reuse.
      if (a) EXPECT_TRUE(*a == *b);
      else EXPECT_EQ(a.error(), b.error());
    }
    std::reverse(cases.begin(), cases.end());
  }
}

// ArrayFormOfEveryLength builds its frames from these fixture lines, so exactly one per kind is
// required: none leaves nothing to cut down, and with two the later would silently replace the
// earlier.
TEST(RelayFrames, FixtureHasAFullArrayFrameOfEveryKind) {
  std::map<std::string, int> full;
  for (const auto& c : load_relay_frames()) {
    if (c.expect == RelayFrameCase::Expect::Full) ++full[c.tag];
  }
  // Indexing the map creates a zero count for an absent tag, so a missing frame fails as 0 against
  // 1.
  for (auto tag : kServerWsMsgTags) EXPECT_EQ(full[std::string(tag)], 1) << tag;
}

// Field presences written out from the message tables, apart from the
// decoder's own field tables: R required, D has a default (or is optional
// with one), E optional whose array element must be there.
struct KindShape {
  std::string_view tag;
  // The type as the length failures print it. It is not always built from the variant's name:
  // chat_broadcast reports "struct ChatWireEvent".
  std::string_view name;
  // One letter per payload element in array order, without the tag, so the string's size is the
  // full payload length.
  std::string_view presences;
};
// Rows must stand in the order of kServerWsMsgTags, because the row number is used as the kind.
// Adding or reordering a field in a message means editing its letters here as well.
constexpr KindShape kShapes[] = {
    {"welcome", "struct variant ServerWsMsg::Welcome", "RDRRRRDDDDDRRR"},
    {"chat_broadcast", "struct ChatWireEvent", "RRRR"},
    {"group_chat_message", "struct variant ServerWsMsg::GroupChatMessage", "RRR"},
    {"dm_key_bundle", "struct variant ServerWsMsg::DmKeyBundle", "RRDDRR"},
    {"dm_key_unavailable", "struct variant ServerWsMsg::DmKeyUnavailable", "RR"},
    {"encrypted_tell", "struct variant ServerWsMsg::EncryptedTell", "RRDDRRRRRRR"},
    {"world_snapshot", "struct variant ServerWsMsg::WorldSnapshot", "RDDDDDD"},
    {"skiff_mount_ack", "struct variant ServerWsMsg::SkiffMountAck", "RRRRR"},
    {"combat_event", "struct variant ServerWsMsg::CombatEvent", "RRRRDDDDRRRDDD"},
    {"class_selected", "struct variant ServerWsMsg::ClassSelected", "RRRRRRRR"},
    {"skill_up", "struct variant ServerWsMsg::SkillUp", "RRR"},
    {"cast_started", "struct variant ServerWsMsg::CastStarted", "RRRRR"},
    {"cast_interrupted", "struct variant ServerWsMsg::CastInterrupted", "RR"},
    {"ability_result", "struct variant ServerWsMsg::AbilityResult", "RRRDDDDDDDDDDDR"},
    {"xp_gain", "struct variant ServerWsMsg::XpGain", "RRRR"},
    {"death_penalty", "struct variant ServerWsMsg::DeathPenalty", "RRRRDDD"},
    {"party_invite_received", "struct variant ServerWsMsg::PartyInviteReceived", "R"},
    {"party_state_update", "struct variant ServerWsMsg::PartyStateUpdate", "EER"},
    {"operator_left", "struct variant ServerWsMsg::OperatorLeft", "RR"},
    {"who_list", "struct variant ServerWsMsg::WhoList", "R"},
    {"inspect_result", "struct variant ServerWsMsg::InspectResult", "RRRR"},
    {"hmg_announcement", "struct variant ServerWsMsg::HmgAnnouncement", "RR"},
    {"hmg_top10_update", "struct variant ServerWsMsg::HmgTop10Update", "R"},
    {"hmg_boards_update", "struct variant ServerWsMsg::HmgBoardsUpdate", "R"},
    {"loot_awarded", "struct variant ServerWsMsg::LootAwarded", "RRDR"},
    {"merchant_stock_update", "struct variant ServerWsMsg::MerchantStockUpdate", "R"},
    {"merchant_tx_result", "struct variant ServerWsMsg::MerchantTxResult", "RRDDDR"},
    {"bandage_used", "struct variant ServerWsMsg::BandageUsed", "RRDRRR"},
    {"corpse_opened", "struct variant ServerWsMsg::CorpseOpened", "RRRD"},
    {"corpse_updated", "struct variant ServerWsMsg::CorpseUpdated", "RRDDDDDDDR"},
    {"ground_item_picked_up", "struct variant ServerWsMsg::GroundItemPickedUp", "RRRDR"},
    {"corpse_summoned", "struct variant ServerWsMsg::CorpseSummoned", "RRRRR"},
    {"resurrection_offer", "struct variant ServerWsMsg::ResurrectionOffer", "RRRR"},
    {"resurrected", "struct variant ServerWsMsg::Resurrected", "RRRRRRRRR"},
    {"corpse_closed", "struct variant ServerWsMsg::CorpseClosed", "RD"},
    {"trade_state", "struct variant ServerWsMsg::TradeState", "RRRRRRR"},
    {"trade_completed", "struct variant ServerWsMsg::TradeCompleted", "RRRDR"},
    {"trade_aborted", "struct variant ServerWsMsg::TradeAborted", "R"},
    {"arena_writ_status", "struct variant ServerWsMsg::ArenaWritStatus", "RR"},
    {"arena_writ_turn_in_result", "struct variant ServerWsMsg::ArenaWritTurnInResult", "RRRRRRRRDDRRDDR"},
    {"system_notice", "struct variant ServerWsMsg::SystemNotice", "R"},
    {"played_stats", "struct variant ServerWsMsg::PlayedStats", "RRD"},
    {"pal_state_sync", "struct variant ServerWsMsg::PalStateSync", "RD"},
    {"pal_event_notice", "struct variant ServerWsMsg::PalEventNotice", "RD"},
    {"quest_completed", "struct variant ServerWsMsg::QuestCompleted", "R"},
    {"waveform_scribed", "struct variant ServerWsMsg::WaveformScribed", "RRRER"},
    {"pong", "struct variant ServerWsMsg::Pong", "DDD"},
};
// Checks the number of rows at compile time; their order is checked by the test when it runs.
static_assert(std::size(kShapes) == kServerWsMsgKinds);

// What an array frame of `len` payload elements must give: empty for a
// decode, else the failure text.
std::string expected_for_length(const KindShape& shape, std::size_t len) {
  const std::size_t n = shape.presences.size();
  // Elements before len are present, so the scan starts at the first absent one and stops at the
  // first that may not be absent. The failure reports that position, not len: with "RRDDDR" and
  // two elements, positions 2 to 4 have defaults and position 5 is required, giving "invalid
  // length 5" with 6 elements.
  for (std::size_t pos = len; pos < n; ++pos) {
    const char p = shape.presences[pos];
    if (p == 'R' || p == 'E') {
      return "invalid length " + std::to_string(pos) + ", expected " + std::string(shape.name) + " with " +
             std::to_string(n) + (n == 1 ? " element" : " elements");
    }
  }
  // Too many elements is worded differently and does report the actual length. For a kind with one
  // field, two elements give "invalid length 2, expected 1 element in sequence".
  if (len > n) {
    return "invalid length " + std::to_string(len) + ", expected " + std::to_string(n) +
           (n == 1 ? " element in sequence" : " elements in sequence");
  }
  // Nothing required is absent, so the frame must decode. "DDD" gets here even with no elements,
  // and "RD" with just one.
  return "";
}

TEST(RelayFrames, ArrayFormOfEveryLength) {
  std::map<std::string, std::string> full;
  for (const auto& c : load_relay_frames()) {
    if (c.expect == RelayFrameCase::Expect::Full) full[c.tag] = c.frame;
  }
  for (std::size_t kind = 0; kind < kServerWsMsgKinds; ++kind) {
    const KindShape& shape = kShapes[kind];
    // Guards the pairing of row and kind; a misplaced row would otherwise be tested against
    // another message's letters.
    ASSERT_EQ(shape.tag, kServerWsMsgTags[kind]);
    ASSERT_TRUE(full.contains(std::string(shape.tag))) << shape.tag;
    // The full frame's elements, re-written one by one.
    const auto elements = nlohmann::json::parse(full[std::string(shape.tag)]);
    // The extra one is the tag, which stands first in the array. A mismatch means the fixture and
    // the table disagree about the number of fields.
    ASSERT_EQ(elements.size(), shape.presences.size() + 1) << shape.tag;
    // Runs from the bare tag to one element more than the payload has, so missing, defaulted and
    // surplus elements are all covered.
    for (std::size_t len = 0; len <= shape.presences.size() + 1; ++len) {
      std::string frame = "[\"" + std::string(shape.tag) + "\"";
      for (std::size_t i = 0; i < len; ++i) {
        frame += ',';
        // Index 0 holds the tag, so payload element i is at i + 1. Past the end a "0" is added as
        // the surplus element: for pong, with three fields, that happens at length 4. Its value
        // should not matter, since the length is what must be refused.
        frame += i + 1 < elements.size() ? elements[i + 1].dump() : "0";
      }
      frame += ']';
      SCOPED_TRACE(frame);
      // The expectation comes from the letters alone, so it does not depend on the decoder's own
      // idea of which fields may be absent.
      const std::string expected = expected_for_length(shape, len);
      auto r = decode_server_ws_msg(frame);
      if (expected.empty()) {
        ASSERT_TRUE(r.has_value()) << r.error().to_string();
        EXPECT_EQ(r->index(), kind);
      } else {
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().to_string(), expected);
      }
    }
  }
}

// Builds a pong frame nested exactly this many levels deep. The argument must be at least 1,
// because levels - 1 is converted to an unsigned count.
std::string nested_pong(int levels) {
  // The frame's own bracket is one level; the rest nest in an ignored key.
  std::string s = R"({"type":"pong","x":)";
  s += std::string(static_cast<std::size_t>(levels - 1), '[');
  s += std::string(static_cast<std::size_t>(levels - 1), ']');
  s += '}';
  return s;
}

TEST(RelayFrames, NestingLimit) {
  // The two sides of the limit: 127 levels are the object plus 126 lists and still decode, and one
  // more list must fail. The depth counts even though it lies under a key the message ignores.
  EXPECT_TRUE(decode_server_ws_msg(nested_pong(127)).has_value());
  auto deep = decode_server_ws_msg(nested_pong(128));
  ASSERT_FALSE(deep.has_value());
  EXPECT_TRUE(deep.error().message == "recursion limit exceeded") << deep.error().to_string();
  // The same limit holds in the array form, whose bracket counts as well.
  std::string arr = "[\"pong\"," + std::string(127, '[') + std::string(127, ']') + "]";
  // One outer bracket and 127 inner ones make 128 levels, the same depth that fails in object
  // form.
  auto r = decode_server_ws_msg(arr);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "recursion limit exceeded");
}

}  // namespace
}  // namespace talvo
