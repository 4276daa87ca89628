// The typed-streams property over many seeds: random streams in every
// scene of the world view and every form, each split every way, against
// the same keys typed slowly. TALVO_TYPED_STREAM_SEEDS sets how many seeds
// (500 by default); TALVO_TYPED_STREAM_FIRST_SEED where they start.
#include <cstdlib>
#include <string>

#include "ui/input/typed_streams.hpp"

namespace talvo::test::typed_streams {
namespace {

std::uint32_t env_number(const char* name, std::uint32_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == 0) return fallback;
  return static_cast<std::uint32_t>(std::stoul(v, nullptr, 0));
}

TEST_F(TypedStreams, RandomStreamsOverManySeedsGiveWhatSlowTypingGives) {
  const std::uint32_t seeds = env_number("TALVO_TYPED_STREAM_SEEDS", 500);
  const std::uint32_t first = env_number("TALVO_TYPED_STREAM_FIRST_SEED", 0x1000u);
  for (std::uint32_t seed = first; seed < first + seeds; ++seed) {
    // Each seed is one stream in every scene.
    random_streams(seed, kWorldScenes, 1, 2, true);
    random_streams(seed ^ 0x5eed0000u, kFormScenes, 1, 2, true);
    if (HasFailure()) {
      ADD_FAILURE() << "first failing seed " << fmt::format("{:#x}", seed)
                    << " (TALVO_TYPED_STREAM_FIRST_SEED picks it again)";
      return;
    }
  }
}

}  // namespace
}  // namespace talvo::test::typed_streams
