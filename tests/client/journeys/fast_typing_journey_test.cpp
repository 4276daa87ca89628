// A tell typed fast, over the test relay: the Enter that opens the chat line
// and the first words of the line arrive in one frame (a loaded machine, a
// quick hand). Every key goes through the hotkey routing as the frame loop
// hands it over; the test plays the line's text field, which reads what the
// routing leaves to the toolkit once the field holds the keyboard, a frame
// after it was asked to. The words of the tell reach Bob sealed, and nothing
// goes out on a public channel.
#include <string>
#include <string_view>
#include <vector>

#include "client/world/vector_world.hpp"
#include "client/world/world_target.hpp"
#include "typed_line_journey.hpp"

namespace talvo::test {
namespace {

class FastTypingJourney : public TypedLineJourney {
 protected:
  static std::vector<InputEventKind> typed(std::string_view line) {
    std::vector<InputEventKind> out;
    for (const char c : line) {
      out.emplace_back(KeyPress{c == ' ' ? Key::Space : c == '/' ? Key::Slash : letter_key(c), true, false, {}});
      out.emplace_back(TextInput{std::string(1, c)});
      out.emplace_back(KeyPress{c == ' ' ? Key::Space : c == '/' ? Key::Slash : letter_key(c), false, false, {}});
    }
    return out;
  }
  static std::vector<InputEventKind> enter_then(std::string_view line) {
    std::vector<InputEventKind> out{KeyPress{Key::Enter, true, false, {}}, KeyPress{Key::Enter, false, false, {}}};
    for (InputEventKind& e : typed(line)) out.push_back(std::move(e));
    return out;
  }
};

// Enter and "/tell bob " in one frame, "race on" in the next, then Enter:
// the relay receives the tell sealed to Bob and no chat line; Bob reads
// "race on". Before, the first frame's words were lost and "race on" went
// out on #say.
TEST_F(FastTypingJourney, ATellTypedInTheFrameOfItsEnterNeverGoesOutOnAPublicChannel) {
  enter();
  keys(enter_then("/tell bob "));
  keys(typed("race on"));
  EXPECT_EQ(routing.chat.input_text, "/tell bob race on");
  keys({KeyPress{Key::Enter, true, false, {}}, KeyPress{Key::Enter, false, false, {}}});
  const auto sent = [&](std::size_t tells) {
    return frames_of(conn, "encrypted_tell").size() == tells || !frames_of(conn, "chat").empty();
  };
  ASSERT_TRUE(frames_serving_until([&] { return sent(1); }));
  EXPECT_EQ(frames_of(conn, "chat"), std::vector<std::string>{});
  EXPECT_EQ(opened_by_bob(), std::vector<std::string>{"race on"});
  // The whole line in the Enter's frame, with the Enter that sends it.
  std::vector<InputEventKind> all = enter_then("/tell bob second one");
  all.emplace_back(KeyPress{Key::Enter, true, false, {}});
  all.emplace_back(KeyPress{Key::Enter, false, false, {}});
  keys(all);
  ASSERT_TRUE(frames_serving_until([&] { return sent(2); }));
  EXPECT_EQ(frames_of(conn, "chat"), std::vector<std::string>{});
  EXPECT_EQ(opened_by_bob(), (std::vector<std::string>{"race on", "second one"}));
}

// The reply key and the tell's words in one frame, with a target selected
// and a corpse in reach: the relay receives the tell sealed to Bob and
// nothing else; no hail goes out, nothing is looted. Before, the letters
// after the reply key acted in the world: "h" sent a public hail.
TEST_F(FastTypingJourney, TheReplyKeyAndItsWordsInOneFrameSendOnlyTheTell) {
  enter();
  ClientState& s = *state_;
  hooks.run_slash_command = [&s](std::string_view line, u8 channel) {
    run_command_line(s, std::string(line), channel);
  };
  s.chat_deck->reply_alias = "bob";
  s.world->target = target::Operator{"bob"};
  const std::size_t before = types(conn).size();
  std::vector<InputEventKind> all = typed("rhello");
  all.emplace_back(KeyPress{Key::Enter, true, false, {}});
  all.emplace_back(KeyPress{Key::Enter, false, false, {}});
  keys(all);
  ASSERT_TRUE(frames_serving_until([&] {
    return frames_of(conn, "encrypted_tell").size() == 1 || !frames_of(conn, "chat").empty();
  }));
  // Every frame the relay received since the keys: Bob's key asked for and
  // the tell, besides the position the frames send on their own.
  std::vector<std::string> received = types(conn);
  received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(before));
  std::erase(received, "move");
  EXPECT_EQ(received, (std::vector<std::string>{"request_dm_key", "encrypted_tell"}))
      << "a public hail, a loot, a consider";
  EXPECT_EQ(opened_by_bob(), std::vector<std::string>{"hello"});
  EXPECT_FALSE(routing.chat.focused_prompt.has_value());
}

}  // namespace
}  // namespace talvo::test
