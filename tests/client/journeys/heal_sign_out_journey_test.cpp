// Sign-out while the games deck heals the installed build: the heal stops,
// and no request carries the old token afterwards.
#include "held_heal_fixture.hpp"

namespace talvo::test {
namespace {

class HealSignOutJourney : public HeldHealJourney {};

TEST_F(HealSignOutJourney, SignOutStopsTheHealAndTheOldTokenGoesNowhere) {
  // The sign-in's check finds the build missing; the deck's button heals.
  ASSERT_NO_FATAL_FAILURE(sign_in_with_build_missing());
  ClientState& s = *state_;
  ASSERT_TRUE(spawn_manifest_task(s, true));
  ASSERT_TRUE(frames_until([&] { return requests_to("/chunks/") >= 1; }));
  ASSERT_TRUE(std::holds_alternative<PhaseHealing>(s.launcher_phase));

  const std::size_t requests_at_sign_out = relay_.request_count();
  (void)sign_out(s);
  EXPECT_TRUE(std::holds_alternative<PhaseIdle>(s.launcher_phase));
  EXPECT_FALSE(s.build_manifest || s.install_scan);
  // The stopped run reports nothing (no fault); the next account's own
  // check runs to its end meanwhile.
  sign_in("op-B", "Kestrel", "tok-B");
  ASSERT_TRUE(frames_until([&] { return std::holds_alternative<PhaseUpdateAvailable>(s.launcher_phase); }));
  EXPECT_FALSE(log_has(s, "FAULT // PATCH_FAULT: Heal cancelled"));
  EXPECT_EQ(requests_to("/chunks/"), 1u);
  const std::vector<testing::RecordedRequest> all = relay_.requests();
  for (std::size_t i = requests_at_sign_out; i < all.size(); ++i) {
    EXPECT_EQ(all[i].target.find("tok-A"), std::string::npos) << all[i].target;
    EXPECT_NE(all[i].header("authorization"), std::optional<std::string>("Bearer tok-A")) << all[i].target;
  }
}

}  // namespace
}  // namespace talvo::test
