// The typed-streams property over many seeds: random streams in every
// scene of the world view and every form, each split every way, against
// the same keys typed slowly. TALVO_TYPED_STREAM_SEEDS sets how many seeds
// (500 by default); TALVO_TYPED_STREAM_FIRST_SEED where they start. The run
// stops at the first failing seed unless TALVO_TYPED_STREAM_KEEP_GOING is
// set, when it names every failing seed at the end.
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/ranges.h>

#include "ui/input/typed_streams.hpp"

namespace talvo::test::typed_streams {
namespace {

std::uint32_t env_number(const char* name, std::uint32_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == 0) return fallback;
  return static_cast<std::uint32_t>(std::stoul(v, nullptr, 0));
}

// The test's failures so far.
int failures() {
  const ::testing::TestResult* r = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  int n = 0;
  for (int i = 0; i < r->total_part_count(); ++i) n += r->GetTestPartResult(i).failed() ? 1 : 0;
  return n;
}

TEST_F(TypedStreams, RandomStreamsOverManySeedsGiveWhatSlowTypingGives) {
  const std::uint32_t seeds = env_number("TALVO_TYPED_STREAM_SEEDS", 500);
  const std::uint32_t first = env_number("TALVO_TYPED_STREAM_FIRST_SEED", 0x1000u);
  const bool keep_going = env_number("TALVO_TYPED_STREAM_KEEP_GOING", 0) != 0;
  std::vector<std::string> failing;
  for (std::uint32_t seed = first; seed < first + seeds; ++seed) {
    // Each seed is one stream in every scene.
    const int before = failures();
    random_streams(seed, kWorldScenes, 1, 2, !keep_going);
    random_streams(seed ^ 0x5eed0000u, kFormScenes, 1, 2, !keep_going);
    if (failures() > before) {
      failing.push_back(fmt::format("{:#x}", seed));
      if (!keep_going) break;
    }
  }
  if (!failing.empty())
    ADD_FAILURE() << failing.size() << " failing seeds, first " << failing.front()
                  << " (TALVO_TYPED_STREAM_FIRST_SEED picks it again): " << fmt::format("{}", fmt::join(failing, " "));
}

}  // namespace
}  // namespace talvo::test::typed_streams
