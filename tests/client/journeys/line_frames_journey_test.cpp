// Lines typed at a low frame rate, over the test relay: a public line and a
// tell typed one after the other land in frames cut anywhere (the Enter of
// the first line and the start of the tell in one frame, the tell's opening
// keys before the line's field holds the keyboard). Every key goes through
// the hotkey routing as the frame loop hands it over; the test plays the
// line's text field, which reads what the routing leaves to the toolkit
// once the field holds the keyboard, a frame after it was asked to. Each
// line goes out whole on its own channel: the tell reaches Bob sealed and
// no part of it goes out on #say.
#include <algorithm>
#include <random>

#include "typed_line_journey.hpp"

namespace talvo::test {
namespace {

class LineFramesJourney : public TypedLineJourney {
 protected:
  static Key key_of(char c) {
    return c == '\n' ? Key::Enter : c == ' ' ? Key::Space : c == '/' ? Key::Slash : letter_key(c);
  }
  // The keys of `line`, each a press, its character (Enter types none) and
  // a release.
  static std::vector<std::vector<InputEventKind>> keys_of(std::string_view line) {
    std::vector<std::vector<InputEventKind>> out;
    for (const char c : line) {
      std::vector<InputEventKind> key{KeyPress{key_of(c), true, false, {}}};
      if (c != '\n') key.emplace_back(TextInput{std::string(1, c)});
      key.emplace_back(KeyPress{key_of(c), false, false, {}});
      out.push_back(std::move(key));
    }
    return out;
  }
  std::vector<std::string> said() const {
    std::vector<std::string> out;
    for (const std::string& f : frames_of(conn, "chat")) out.push_back(json::parse(f).at("text").get<std::string>());
    return out;
  }
};

// "/say hi", then "/tell bob" with a word, typed as one stream and cut into
// three frames at random places (seeded), then into one frame: each time
// #say carries "hi" alone and Bob reads the tell's word. Before, an Enter
// typed with the letters of its line was dropped while the line's field
// was taking the keyboard: the tell went out on #say glued to "hi".
TEST_F(LineFramesJourney, ATellTypedAfterAPublicLineGoesOutSealedHoweverTheFramesFall) {
  enter();
  std::mt19937 rng(0x7e11u);
  std::vector<std::string> words;
  for (int n = 0; n < 8; ++n) {
    const std::string word = fmt::format("secret{}", static_cast<char>('a' + n));
    words.push_back(word);
    const std::vector<std::vector<InputEventKind>> typed = keys_of("/say hi\n/tell bob " + word + "\n");
    std::uniform_int_distribution<std::size_t> at(1, typed.size() - 1);
    std::size_t a = at(rng), b = at(rng);
    if (a > b) std::swap(a, b);
    if (n == 0) a = b = typed.size();  // all in one frame
    SCOPED_TRACE(fmt::format("frames cut before keys {} and {}", a, b));
    std::vector<std::vector<InputEventKind>> frames(3);
    for (std::size_t i = 0; i < typed.size(); ++i)
      for (const InputEventKind& e : typed[i]) frames[i < a ? 0 : i < b ? 1 : 2].push_back(e);
    for (std::vector<InputEventKind>& f : frames) keys(std::move(f));
    keys({});
    keys({});
    ASSERT_EQ(routing.chat.input_text, "") << "a line was not sent";
    ASSERT_FALSE(chat_has_keyboard_focus(state_->chat_deck, routing.chat, gui));
    // Until the tell is out, or a public line that is not "hi" is.
    ASSERT_TRUE(frames_serving_until([&] {
      const std::vector<std::string> public_lines = said();
      return opened_by_bob().size() == words.size() ||
             std::ranges::any_of(public_lines, [](const std::string& t) { return t != "hi"; });
    }));
    EXPECT_EQ(said(), std::vector<std::string>(words.size(), "hi"));
    EXPECT_EQ(opened_by_bob(), words);
  }
}

}  // namespace
}  // namespace talvo::test
