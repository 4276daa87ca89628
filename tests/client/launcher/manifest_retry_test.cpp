// The pauses between the arena portal's own manifest fetches.
#include "client/launcher/manifest_retry.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace talvo {
namespace {

// Checks every half second, each fetch failing at once: the attempts come
// at once, then a pause after the check that saw each fault, doubling to a
// minute.
TEST(ManifestRetry, PausesDoubleAfterEachFaultUpToAMinute) {
  ManifestRetry retry;
  std::vector<f64> attempts;
  bool faulted = false;
  for (f64 t = 0.0; t <= 300.0; t += 0.5) {
    if (!manifest_retry_due(retry, faulted, t)) continue;
    attempts.push_back(t);
    note_manifest_attempt(retry);
    faulted = true;
  }
  EXPECT_EQ(attempts, (std::vector<f64>{0.0, 5.5, 16.0, 36.5, 77.0, 137.5, 198.0, 258.5}));
}

TEST(ManifestRetry, AnEndWithoutAFaultStartsThePausesOver) {
  ManifestRetry retry;
  ASSERT_TRUE(manifest_retry_due(retry, false, 0.0));
  note_manifest_attempt(retry);
  ASSERT_FALSE(manifest_retry_due(retry, true, 0.0));
  ASSERT_TRUE(manifest_retry_due(retry, true, 5.0));
  note_manifest_attempt(retry);
  EXPECT_EQ(retry.pause, 2 * kManifestRetryFirstPause);
  EXPECT_TRUE(manifest_retry_due(retry, false, 6.0));
  EXPECT_EQ(retry.pause, kManifestRetryFirstPause);
  EXPECT_FALSE(manifest_retry_due(retry, true, 6.5));
  EXPECT_TRUE(manifest_retry_due(retry, true, 11.5));
}

// A clock that went backwards starts the pause at the check that saw it,
// rather than holding the fetches off until it catches up.
TEST(ManifestRetry, AClockRunningBackwardsRestartsThePause) {
  ManifestRetry retry;
  ASSERT_TRUE(manifest_retry_due(retry, false, 1000.0));
  note_manifest_attempt(retry);
  ASSERT_FALSE(manifest_retry_due(retry, true, 1000.0));
  EXPECT_FALSE(manifest_retry_due(retry, true, 10.0));
  EXPECT_TRUE(manifest_retry_due(retry, true, 15.0));
}

// The first fetch of an opening is the user's own: it starts at once even
// when the last one (at sign-in, or in an earlier opening) ended in a fault;
// the pauses follow the faults of the fetches it starts.
TEST(ManifestRetry, AnOpeningsFirstFetchWaitsForNoPause) {
  ManifestRetry retry;
  EXPECT_TRUE(manifest_retry_due(retry, true, 100.0));
  note_manifest_attempt(retry);
  EXPECT_FALSE(manifest_retry_due(retry, true, 100.5));
  EXPECT_TRUE(manifest_retry_due(retry, true, 105.5));
}

}  // namespace
}  // namespace talvo
