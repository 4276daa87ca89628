// What the inspect window shows: the relay's answer first, else the
// built-in profile of a sandbox operator, else nothing.
#include "client/sheet/inspect_view.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace talvo::test {
namespace {

// One expected built-in profile. The headline is compared with the view's level_text, the field
// that carries the level line in a relay answer.
struct ExpectedProfile {
  std::string alias;
  std::string headline;
  std::string bio;
  std::vector<InspectWornRow> worn;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. The order of the worn rows counts, because vectors compare element by element:
// those of dune_scout run 1, 5, 4, 17, and a view sorted by that number would fail.
const std::vector<ExpectedProfile>& expected_profiles() {
  static const std::vector<ExpectedProfile> profiles = {
      {"night_owl",
       "VALIDATOR RECON // SECTOR PATROL",
       "Nocturnal dune scout & replay hash verifier.\n"
       "Follow the NW ridge past WRECK_09 to find the subterranean Abyss Cavern.",
       {{2, "*OPT", "[SONAR_OPTIC_VISOR]", "WORN FACE // NIGHT-VISION WIREFRAME AMPLIFIER"},
        {8, "*CLK", "[TALVO_CLOAK]", "WORN BACK // THERMAL & RADAR DAMPENING"},
        {17, "*DGR", "[PHASE_STILETTO]", "PRIMARY // ULTRA-LOW LATENCY STRIKER"},
        {19, "*BCN", "[SECTOR_BEACON_04]", "RANGE // CLOUD RUN REPLAY UPLINK"}}},
      {"dune_scout",
       "OASIS DUELIST // RED WASTELAND",
       "砂漠のオアシス東岸でパリィ硬直を検証中。\nTesting parry windows under the Veskar Sun -- /tell 歓迎！",
       {{1, "*ONI", "[ONI_WIRE_MASK]", "LORE // ORLEM PROTOTYPE // 鬼面ワイヤーマスク"},
        {5, "*TTN", "[TITAN_SHARD_PAULDRON]", "SHOULDERS // SALVAGED FROM WRECK_09"},
        {4, "*TLS", "[OASIS_TALISMAN]", "NECK // MIRAGE SANCTUARY CHARM"},
        {17, "*ODC", "[CRIMSON_ODACHI]", "PRIMARY // 紅蓮大太刀 // HEAVY COUNTER BLADE"}}},
      {"oasis_warden",
       "SANCTUARY SENTINEL // OASIS WATCH",
       "Guardian of the Oasis shoreline.\n"
       "Frame-perfect parry discipline. Ping me on /tell before ascending to the Hall of Morrowgale.",
       {{1, "*CRN", "[CROWN_OF_PARITY]", "LORE // +12 DETERMINISTIC_LOCK // ARENA IV TROPHY"},
        {9, "*AGS", "[AEGIS_WEAVE_COAT]", "WORN CHEST // ZERO-JITTER CARBON WEAVE"},
        {7, "*CHR", "[CHRONO_BRACER]", "WORN WRIST // 4-FRAME PARRY TELEMETRY"},
        {17, "*KTN", "[VOID_KATANA_MK4]", "PRIMARY // ED25519 VERIFIED EDGE"}}},
  };
  return profiles;
}

TEST(InspectView, EachSandboxOperatorHasItsBuiltInProfile) {
  for (const ExpectedProfile& e : expected_profiles()) {
    SCOPED_TRACE(e.alias);
    // Without a relay result the alias alone decides, which forces the lookup of the built-in
    // profile.
    const InspectView* v = shown_inspect_view(std::nullopt, e.alias);
    // Stops the test before a null pointer is read. It also ends the loop, so the aliases after a
    // missing profile are not checked in that run.
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->alias, e.alias);
    EXPECT_EQ(v->level_text, e.headline);
    EXPECT_EQ(v->bio, e.bio);
    EXPECT_EQ(v->worn, e.worn);
  }
}

TEST(InspectView, TheRelayResultComesFirstThenTheSandboxProfileElseNothing) {
  InspectView relay;
  // Uses the alias of a sandbox operator on purpose, with a different level line, bio and worn
  // list. Equal aliases cannot tell the two sources apart, so the comparison of the whole view
  // does.
  relay.alias = "night_owl";
  relay.level_text = "OPERATOR // LVL 07";
  relay.bio = "Online bio.";
  relay.worn = {{9, "*TTUN", "Tattered_Tunic", "WEARABLE CHEST"}};
  struct Case {
    const char* name;
    std::optional<InspectView> result;
    std::optional<std::string> alias;
    std::optional<std::string> shown;  // the alias of what shows, none for nothing
    bool relay_shown;
  };
  // The rows cover the order of the sources and the alias match. A relay result shows with or
  // without an alias. Otherwise case is ignored, so "NIGHT_OWL" finds night_owl, but blanks are
  // not trimmed, so "night_owl " finds nothing.
  const Case cases[] = {
      {"relay result for a sandbox name", relay, "night_owl", "night_owl", true},
      {"relay result without an alias", relay, std::nullopt, "night_owl", true},
      {"capitals", std::nullopt, "NIGHT_OWL", "night_owl", false},
      {"mixed case", std::nullopt, "Dune_Scout", "dune_scout", false},
      {"oasis_warden", std::nullopt, "oasis_WARDEN", "oasis_warden", false},
      {"unknown alias", std::nullopt, "zed", std::nullopt, false},
      {"a sandbox name with a blank", std::nullopt, "night_owl ", std::nullopt, false},
      {"no alias", std::nullopt, std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InspectView* v = shown_inspect_view(c.result, c.alias);
    // Checks both directions at once: a view where none is expected fails, and so does a missing
    // one. Rows that expect nothing then skip the rest.
    ASSERT_EQ(v != nullptr, c.shown.has_value());
    if (!v) continue;
    EXPECT_EQ(v->alias, *c.shown);
    EXPECT_EQ(*v == relay, c.relay_shown);
    if (c.relay_shown) {
      // The returned pointer leads into the caller's optional, so it is valid only as long as that
      // result lives and is not replaced.
      EXPECT_EQ(v, &*c.result);  // the relay's own answer, not a copy
    }
  }
}

}  // namespace
}  // namespace talvo::test
