#pragma once
// A client state signed in as the operator "op-local" (alias Vex) in relay
// mode, with a manual clock, and the way frames reach it: decoded from their
// text, then applied, as the frame update does.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/client_state.hpp"
#include "client/events/server_msg_apply.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/vector_world.hpp"
#include "support/temp_dir.hpp"
#include "wire/server_msg.hpp"

namespace talvo::test {

inline constexpr std::string_view LOCAL_ID = "op-local";
inline constexpr std::string_view LOCAL_ALIAS = "Vex";

class EventsTest : public ::testing::Test {
 public:
  EventsTest() {
    state.clock = &clock;
    state.data_dir = dir.path();  // the welcome saves identity.json there
    state.world = make_vector_world(0.0);
    state.sheet = new_operator_sheet("");
    state.account.signed_in = true;
    state.identity.operator_id = std::string(LOCAL_ID);
    state.identity.alias = std::string(LOCAL_ALIAS);
    refresh_local_operator(state);
  }

  void apply(std::string_view frame) {
    auto msg = decode_server_ws_msg(frame);
    ASSERT_TRUE(msg.has_value()) << frame;
    apply_server_ws_msg(state, std::move(*msg));
  }

  // The message log's texts, oldest first.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const ChatLine& l : state.chat_deck->lines) out.push_back(l.text);
    return out;
  }
  // The texts logged since `mark` (a count taken from `lines().size()`).
  std::vector<std::string> lines_since(std::size_t mark) const {
    std::vector<std::string> all = lines();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
  }
  std::vector<u8> sound_kinds() const {
    std::vector<u8> out;
    for (const WorldEffect& e : state.sound_cues) out.push_back(e.sound_kind);
    return out;
  }

  testing::TempDir dir;
  ManualClock clock{1'700'000'000.0};
  ClientState state;
};

// The same state on its own, for a test that needs a second one.
struct StandaloneEvents : EventsTest {
  void TestBody() override {}
};

}  // namespace talvo::test
