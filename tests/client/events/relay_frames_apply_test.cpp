// Every frame of the relay fixture that decodes goes through the
// application on a fresh client state: each of the 47 kinds has a frame,
// and none of them trips the sanitizers or throws.
#include <array>

#include "events_fixture.hpp"
#include "support/relay_frames.hpp"

namespace talvo::test {
namespace {

TEST(RelayFramesApply, EveryKindOfTheFixtureApplies) {
  std::array<int, kServerWsMsgKinds> applied{};
  for (const testing::RelayFrameCase& c : testing::load_relay_frames()) {
    if (c.expect == testing::RelayFrameCase::Expect::Error) continue;
    auto msg = decode_server_ws_msg(c.frame);
    ASSERT_TRUE(msg.has_value()) << "fixture line " << c.line;
    const std::size_t kind = msg->index();
    StandaloneEvents fresh;
    EXPECT_NO_THROW(apply_server_ws_msg(fresh.state, std::move(*msg))) << "fixture line " << c.line;
    ++applied[kind];
  }
  for (std::size_t k = 0; k < kServerWsMsgKinds; ++k) EXPECT_GT(applied[k], 0) << kServerWsMsgTags[k];
}

}  // namespace
}  // namespace talvo::test
