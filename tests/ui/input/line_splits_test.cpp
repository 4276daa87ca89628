// Chat lines typed as one key stream through the real input layer and split
// into frames every way the frame loop can hand them over: what goes out
// must not depend on where the frames fall. Lines of each kind (say, tell,
// a slash command, reply, the ":" shortcut), each opened by Enter or "/";
// short streams split every way, a long one at random cuts (fixed seed).
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "client/chat/chat_deck.hpp"
#include "client/input/chat_focus.hpp"
#include "client/input/focus_port.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_looting.hpp"
#include "ui/input/routed_frame_test.hpp"

namespace talvo::test::line_splits {
namespace {

// A line of the log the stream made: its channel (tag, and the peer of a
// tell) and its text.
struct LogLine {
  ChatLineTag tag = ChatLineTag::System;
  std::string peer;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

std::ostream& operator<<(std::ostream& os, const LogLine& l) {
  return os << "[" << int(l.tag) << (l.peer.empty() ? "" : " " + l.peer) << "] " << l.text;
}

// What the world's letters would change.
struct WorldMark {
  f32 x = 0.0f, z = 0.0f;
  u8 glide = 0;
  bool auto_attack = false, sitting = false, ducking = false;
  bool character_window = false, field_book = false, loot = false;
  std::optional<WorldTarget> target;
  bool operator==(const WorldMark&) const = default;
};

std::ostream& operator<<(std::ostream& os, const WorldMark& m) {
  return os << "at " << m.x << "," << m.z << " glide " << int(m.glide) << " attack " << m.auto_attack << " sit "
            << m.sitting << " duck " << m.ducking << " window " << m.character_window << " book " << m.field_book
            << " loot " << m.loot << " target " << m.target.has_value();
}

// Everything a run of the stream leaves.
struct Outcome {
  std::vector<LogLine> lines;
  WorldMark world;
  std::string line_text;
  bool line_open = false;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "lines:";
  for (const LogLine& l : o.lines) os << "\n  " << l;
  return os << "\nworld: " << o.world << "\nline '" << o.line_text << "' open " << o.line_open;
}

// A stream of keys: each key's press, text and release.
std::vector<std::vector<SDL_Event>> keys_of(std::string_view stream) {
  std::vector<std::vector<SDL_Event>> out;
  for (const char c : stream) out.push_back(typed_line(std::string_view(&c, 1)));
  return out;
}

std::string shown(std::string_view stream) {
  std::string out;
  for (const char c : stream) out += c == '\n' ? std::string("⏎") : std::string(1, c);
  return out;
}

class LineSplits : public RoutedFrameTest {
 protected:
  void SetUp() override {
    UiFrameTest::SetUp();
    env_["TALVO_SKIP_SELF_UPDATE"] = "1";
    ClientApp& app = make_app();
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    corpse_in_reach(app, true);  // e opens it
    idle();
  }
  // No line, no window, the avatar standing still; the letters given
  // something to act on (a target for c, l and q, someone to reply to for
  // r, the corpse in reach for e).
  void reset() {
    ClientApp& app = *app_;
    release_chat_focus(app.chat_deck, app.input_routing.chat, app.gui_focus);
    app.gui_focus.surrender_focus();
    app.input_routing.chat.input_text.clear();
    app.world_actions.loot = {};
    app.sheet->character_window_open = false;
    app.field_book.open = false;
    VectorWorld& w = app.world;
    w.avatar_x = 30.0f;
    w.avatar_z = 30.0f;
    w.auto_run_mode = 0;
    w.auto_run = false;
    w.auto_attack = false;
    w.sitting = false;
    w.ducking = false;
    w.target = target::SelfOperator{};
    ChatDeck& deck = app.chat_deck;
    deck.reply_alias = "kes";
    deck.scheduled_lines.clear();        // the sandbox's answers to tells
    deck.ambient_next_at = 1e12;         // and its chatter stay out of the log
    idle(3);
    deck.lines.clear();
  }
  WorldMark mark() const {
    const ClientApp& app = *app_;
    const VectorWorld& w = app.world;
    return {w.avatar_x,       w.avatar_z, w.auto_run_mode, w.auto_attack, w.sitting, w.ducking,
            app.sheet->character_window_open, app.field_book.open, app.world_actions.loot.open, w.target};
  }
  // The stream handed over in these frames, then idle frames.
  Outcome run(const std::vector<std::vector<SDL_Event>>& frames) {
    reset();
    const WorldMark before = mark();
    for (const std::vector<SDL_Event>& f : frames) routed_frame(f);
    idle(3);
    Outcome out;
    // Per channel, in order: a command answered in the log answers in the
    // frame's world step, after lines the routing sent in that frame.
    for (const ChatLine& l : app_->chat_deck->lines)
      if (l.kind.tag != ChatLineTag::TellIn && !l.text.starts_with("[COMBAT]"))
        out.lines.push_back({l.kind.tag, l.kind.peer, l.text});
    std::ranges::stable_sort(out.lines, [](const LogLine& a, const LogLine& b) {
      return std::tie(a.tag, a.peer) < std::tie(b.tag, b.peer);
    });
    out.world = mark();
    if (out.world == before) out.world = {};
    out.line_text = app_->input_routing.chat.input_text;
    out.line_open = chat_has_keyboard_focus(app_->chat_deck, app_->input_routing.chat, app_->gui_focus) ||
                    app_->gui_focus.wants_keyboard();
    return out;
  }
  // Typed at a hand's pace: each key in a frame of its own, the line's
  // field holding the keyboard before the next.
  Outcome typed_slowly(std::string_view stream) {
    std::vector<std::vector<SDL_Event>> frames;
    for (const std::vector<SDL_Event>& key : keys_of(stream)) {
      frames.push_back(key);
      frames.emplace_back();
      frames.emplace_back();
    }
    return run(frames);
  }
  // The keys in frames, a new frame starting at each key whose bit is set
  // in `cuts` (bit i: before key i + 1).
  static std::vector<std::vector<SDL_Event>> split(const std::vector<std::vector<SDL_Event>>& keys, std::uint64_t cuts) {
    std::vector<std::vector<SDL_Event>> frames(1);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i > 0 && (cuts >> (i - 1) & 1u) != 0) frames.emplace_back();
      frames.back().insert(frames.back().end(), keys[i].begin(), keys[i].end());
    }
    return frames;
  }

};

struct Stream {
  const char* text;
  std::vector<LogLine> lines;  // what goes out, in order
};

LogLine say(std::string text) { return {ChatLineTag::Say, {}, std::move(text)}; }
LogLine tell(std::string peer, std::string text) { return {ChatLineTag::TellOut, std::move(peer), std::move(text)}; }

// Every split of each short stream between its keys (one key a frame, the
// opening key included, and all in one frame among them) sends the same
// lines on the same channels as typing it slowly, leaves the line empty
// and closed, and acts in the world nowhere.
TEST_F(LineSplits, EverySplitOfAShortLineSendsTheSame) {
  const std::vector<Stream> streams = {
      {"\nhi\n", {say("hi")}},                    // say, opened by Enter
      {"\n/t k x\n", {tell("k", "x")}},           // tell, opened by Enter
      {"/r ok\n", {tell("kes", "ok")}},           // reply, opened by "/"
      {":wave\n", {say(":wave")}},                // the ":" shortcut
      {"/ooc o\n", {{ChatLineTag::Ooc, {}, "o"}}},  // a channel command, opened by "/"
      {"/loc\n", {}},                             // a command answered in the log
  };
  u64 runs = 0;
  for (const Stream& s : streams) {
    SCOPED_TRACE(shown(s.text));
    const Outcome slow = typed_slowly(s.text);
    if (!s.lines.empty()) {
      EXPECT_EQ(slow.lines, s.lines);
    } else {
      ASSERT_EQ(slow.lines.size(), 1u);  // /loc says where the avatar stands
    }
    EXPECT_EQ(slow.world, WorldMark{});
    EXPECT_EQ(slow.line_text, "");
    EXPECT_FALSE(slow.line_open);
    const std::vector<std::vector<SDL_Event>> keys = keys_of(s.text);
    for (std::uint64_t cuts = 0; cuts < (std::uint64_t{1} << (keys.size() - 1)); ++cuts) {
      const std::vector<std::vector<SDL_Event>> frames = split(keys, cuts);
      const Outcome got = run(frames);
      ++runs;
      ASSERT_EQ(got, slow) << frames.size() << " frames, cuts " << cuts;
    }
  }
  EXPECT_EQ(runs, 8u + 128u + 32u + 32u + 64u + 16u);
}

// A long stream of lines of every kind, one after the other, cut into
// frames at random between any two of its events (a key's press, its text
// and its release may fall in different frames), one key a frame, and all
// in one frame.
TEST_F(LineSplits, RandomSplitsOfManyLinesSendTheSame) {
  constexpr std::string_view kStream =
      "\nhi gxqbz there\n/tell kim secret\n/r back\n:wave\n/ooc on ooc\n\n/loc\n\n:q\n/say done\n";
  const Outcome slow = typed_slowly(kStream);
  ASSERT_EQ(slow.lines.size(), 8u) << slow;
  EXPECT_EQ(slow.lines[0], (LogLine{ChatLineTag::Ooc, {}, "on ooc"}));
  EXPECT_EQ(slow.lines[1], say("hi gxqbz there"));
  EXPECT_EQ(slow.lines[2], say(":wave"));
  EXPECT_EQ(slow.lines[3], say(":q"));
  EXPECT_EQ(slow.lines[4], say("done"));
  EXPECT_EQ(slow.lines[5].tag, ChatLineTag::System);  // where the avatar stands
  EXPECT_EQ(slow.lines[6], tell("kim", "secret"));
  EXPECT_EQ(slow.lines[7], tell("kim", "back"));
  EXPECT_EQ(slow.world, WorldMark{});

  std::vector<SDL_Event> events;
  for (const std::vector<SDL_Event>& key : keys_of(kStream)) events.insert(events.end(), key.begin(), key.end());
  const std::vector<std::vector<SDL_Event>> keys = keys_of(kStream);
  EXPECT_EQ(run({events}), slow) << "all in one frame";
  EXPECT_EQ(run(keys), slow) << "one key a frame";
  std::mt19937 rng(0x5b117u);
  std::bernoulli_distribution cut(0.3);
  for (int n = 0; n < 24; ++n) {
    std::vector<std::vector<SDL_Event>> frames(1);
    std::string where;
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (i > 0 && cut(rng)) {
        frames.emplace_back();
        where += fmt::format(" {}", i);
      }
      frames.back().push_back(events[i]);
    }
    ASSERT_EQ(run(frames), slow) << "split " << n << " at events" << where;
  }
}

}  // namespace
}  // namespace talvo::test::line_splits
