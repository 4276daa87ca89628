// The runs a chat line is drawn with and how they wrap: plain data, no frame.
#include <gtest/gtest.h>

#include "ui/chat/chat_line_style.hpp"
#include "ui/chat/deck_palette.hpp"

namespace talvo {
namespace {

// Builds a line with the fixed stamp [12:34:56], so each expected text in the tests below can
// begin with the same characters. The mark of the kind isn't passed and keeps its default; tests
// that need one set it afterwards. The tone is given only by the Toned cases of the colour test.
ChatLine line(ChatLineTag tag, std::string text, std::optional<std::string> sender = std::nullopt,
              std::string peer = {}, u8 tone = 0) {
  return ChatLine{"[12:34:56]", std::move(text), std::move(sender), ChatLineKind{tag, std::move(peer), tone}};
}

// Joins the runs with nothing between them, so the blanks, brackets and quotes in an expected text
// must come from the runs themselves. Where one run ends and the next begins isn't visible in the
// result.
std::string joined(const StyledLine& s) {
  std::string out;
  for (const LineRun& r : s.runs) out += r.text;
  return out;
}

// Pairs each kind's full text with the name that can be clicked. The two can differ: Say shows its
// sender but offers no name, "@@Kaz" is shown and offered as "Kaz", and a tell from peer "@kaz"
// shows the @ while its name is "kaz". A Group or System text that already opens with a bracketed
// tag and // gets no second tag: "[GRP] // Vel joined" stays as it is, while "Vel joined" gains
// [GROUP].
TEST(ChatLineRuns, TextsAndClickableNamesByKind) {
  struct Case {
    ChatLine line;
    const char* text;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {line(ChatLineTag::Ooc, "hi"), "[12:34:56] [#OOC] hi", std::nullopt},
      {line(ChatLineTag::Ooc, "hi", "@@Kaz"), "[12:34:56] [#OOC] Kaz: hi", "Kaz"},
      {line(ChatLineTag::Say, "hi", "Kaz"), "[12:34:56] Kaz says, 'hi'", std::nullopt},
      {line(ChatLineTag::Shout, "hi", "Kaz"), "[12:34:56] Kaz shouts, 'hi'", "Kaz"},
      {line(ChatLineTag::Group, "hi", "Kaz"), "[12:34:56] [GROUP] Kaz: hi", "Kaz"},
      {line(ChatLineTag::Group, "[GRP] // Vel joined"), "[12:34:56] [GRP] // Vel joined", std::nullopt},
      {line(ChatLineTag::Group, "Vel joined"), "[12:34:56] [GROUP] Vel joined", std::nullopt},
      {line(ChatLineTag::Arena, "gate", "Kaz"), "[12:34:56] [#ARENA] Kaz: gate", "Kaz"},
      {line(ChatLineTag::Arena, "gate"), "[12:34:56] [#ARENA] gate", std::nullopt},
      {line(ChatLineTag::HmgFeed, "ok", "Kaz"), "[12:34:56] [HMG_VALIDATOR] // ok", std::nullopt},
      {line(ChatLineTag::System, "booted"), "[12:34:56] [SYS] // booted", std::nullopt},
      {line(ChatLineTag::System, "[COMBAT] // hit"), "[12:34:56] [COMBAT] // hit", std::nullopt},
      {line(ChatLineTag::System, "[釣り] // bite"), "[12:34:56] [釣り] // bite", std::nullopt},
      {line(ChatLineTag::TellIn, "yo", "kaz", "@kaz"), "[12:34:56] @kaz tells you, 'yo'", "kaz"},
      {line(ChatLineTag::TellOut, "yo", std::nullopt, "kaz"), "[12:34:56] You tell kaz, 'yo'", "kaz"},
      {line(ChatLineTag::Reply, "pong"), "[12:34:56] pong", std::nullopt},
  };
  for (const Case& c : cases) {
    const StyledLine s = chat_line_runs(c.line, 0);
    EXPECT_EQ(joined(s), c.text);
    EXPECT_EQ(s.name, c.name) << c.text;
    EXPECT_EQ(s.runs[0].points, kStampPoints);
    // Starts at 1 because run 0 is the stamp, which has a point size constant of its own.
    for (std::size_t i = 1; i < s.runs.size(); ++i) EXPECT_EQ(s.runs[i].points, kLinePoints) << c.text;
  }
}

TEST(ChatLineRuns, ColoursFollowThePalette) {
  // #ooc with a sender: stamp, tag, name, text.
  const ChatLine ooc = line(ChatLineTag::Ooc, "hi", "Kaz");
  struct Case {
    u8 palette;
    Rgba stamp, name, text;
  };
  const Case cases[] = {
      {0, {0x91, 0x1C, 0x24}, {0xE1, 0x1C, 0x28}, {0xD8, 0xC8, 0xC8}},
      {1, {0x91, 0x1C, 0x24}, {0xE1, 0x1C, 0x28}, {0xC6, 0x48, 0x4E}},
      {2, {0xB6, 0x34, 0x72}, {0xFF, 0x2A, 0x85}, {0xD8, 0xC8, 0xC8}},
      {3, {0x9E, 0x7A, 0x36}, {0xD0, 0xA2, 0x40}, {0xD8, 0xC8, 0xC8}},
  };
  for (const Case& c : cases) {
    const StyledLine s = chat_line_runs(ooc, c.palette);
    // Stops the test here on a different count, since the lines below index up to run 3.
    ASSERT_EQ(s.runs.size(), 4u);
    EXPECT_EQ(s.runs[0].colour, c.stamp);
    EXPECT_EQ(s.runs[1].colour, c.stamp);
    EXPECT_EQ(s.runs[2].colour, c.name);
    EXPECT_EQ(s.runs[3].colour, c.text);
  }
  // These kinds are checked at run 1, the first piece after the stamp. The two Toned lines differ
  // only in tone, 5 against 3, and must get different colours under the same palette.
  EXPECT_EQ(chat_line_runs(line(ChatLineTag::TellOut, "x", std::nullopt, "k"), 1).runs[1].colour,
            (Rgba{0xCD, 0x5F, 0x64}));
  EXPECT_EQ(chat_line_runs(line(ChatLineTag::TellIn, "x", "k", "k"), 2).runs[1].colour, (Rgba{0x00, 0xF0, 0xFF}));
  EXPECT_EQ(chat_line_runs(line(ChatLineTag::Say, "x", "k"), 0).runs[1].colour, (Rgba{0xF0, 0x9B, 0x00}));
  EXPECT_EQ(chat_line_runs(line(ChatLineTag::Highlight, "x"), 3).runs[1].colour, (Rgba{0x50, 0xC3, 0xFF}));
  EXPECT_EQ(chat_line_runs(line(ChatLineTag::Toned, "x", std::nullopt, {}, 5), 0).runs[1].colour,
            (Rgba{0xF5, 0xD1, 0x34}));
  EXPECT_EQ(chat_line_runs(line(ChatLineTag::Toned, "x", std::nullopt, {}, 3), 0).runs[1].colour,
            (Rgba{0x3E, 0xA6, 0xFF}));
}

// The client's warnings about a peer are pieces of their own, in the fault
// colour, before the quote; the quoted words are the peer's, unchanged. A
// peer who types the same words gets them inside the quote, in the tell's
// colour.
TEST(ChatLineRuns, TellMarksAreTheirOwnPieceBeforeTheQuote) {
  auto tell = [](ChatLineTag tag, std::string text, TellMark mark) {
    // An incoming tell has both sender and peer, an outgoing one only the peer; "kaz" must come
    // out as the clickable name either way.
    ChatLine l = line(tag, std::move(text), tag == ChatLineTag::TellIn ? std::optional<std::string>("kaz") : std::nullopt,
                      "kaz");
    l.kind.mark = mark;
    return l;
  };
  struct Case {
    ChatLine line;
    const char* mark;  // the piece after the stamp, or none
    const char* text;
  };
  const Case cases[] = {
      {tell(ChatLineTag::TellIn, "yo", TellMark::KeyChanged), "[KEY CHANGED] ",
       "[12:34:56] [KEY CHANGED] kaz tells you, 'yo'"},
      {tell(ChatLineTag::TellIn, "yo", TellMark::UnverifiedSigner), "[UNVERIFIED SIGNER] ",
       "[12:34:56] [UNVERIFIED SIGNER] kaz tells you, 'yo'"},
      {tell(ChatLineTag::TellOut, "yo", TellMark::KeyChanged), "[KEY CHANGED] ",
       "[12:34:56] [KEY CHANGED] You tell kaz, 'yo'"},
      {tell(ChatLineTag::TellIn, "[KEY CHANGED] yo", TellMark::None), nullptr,
       "[12:34:56] kaz tells you, '[KEY CHANGED] yo'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const StyledLine s = chat_line_runs(c.line, 0);
    EXPECT_EQ(joined(s), c.text);
    EXPECT_EQ(s.name, "kaz");
    // The reference colour is taken from an unmarked tell of the same direction, so a mark must
    // leave the colour of the quote as it would be without one.
    const Rgba tell_colour = chat_line_runs(tell(c.line.kind.tag, "x", TellMark::None), 0).runs[1].colour;
    // Counting over all runs shows that the fault colour stays on the mark: exactly one run when
    // marked, none when not, even if the peer typed "[KEY CHANGED]" in the text.
    std::size_t fault_runs = 0;
    for (const LineRun& r : s.runs) {
      if (r.colour == kFaultColour) ++fault_runs;
      // The quoted text sits in a piece of the tell's colour.
      if (r.text.find("'" + c.line.text + "'") != std::string::npos) EXPECT_EQ(r.colour, tell_colour);
    }
    if (c.mark) {
      EXPECT_EQ(s.runs[1].text, c.mark);
      EXPECT_EQ(s.runs[1].colour, kFaultColour);
      EXPECT_EQ(s.runs[1].points, kLinePoints);
      EXPECT_EQ(fault_runs, 1u);
    } else {
      EXPECT_EQ(fault_runs, 0u);
    }
  }
}

// Fault words win over the tag in front: "[COMBAT] // You hit" takes the combat colour, but
// "TERRAIN" contains "ERR" and turns the same tag to the fault colour. A text with no keyword,
// such as "short", falls back to the stamp colour.
TEST(ChatLineRuns, NoticeColourKeywordsInOrder) {
  struct Case {
    const char* text;
    Rgba want;
  };
  const LineColours& c = line_colours(0);
  const Case cases[] = {
      {"[COMBAT] // You hit", c.combat},
      {"[COMBAT] // TERRAIN blocks", kFaultColour},  // "ERR" is a plain substring
      {"[戦闘] // 命中", c.combat},
      {"[FISH] // A bite", c.success},
      {"[FISH] // line FAULT", kFaultColour},
      {"SELF_UPDATE // UP TO DATE", c.success},
      {"You gain experience!!", c.success},
      {"You LOST a level!", kFaultColour},
      {"short", c.stamp},
  };
  for (const Case& k : cases) EXPECT_EQ(notice_colour(k.text, 0), k.want) << k.text;
}

// Every character 6 points wide, blanks included.
f32 fixed_width(std::string_view t, f32) {
  f32 n = 0;
  // UTF-8 continuation bytes (10xxxxxx) add nothing, so a two-byte letter such as é counts 6
  // points, not 12.
  for (std::size_t i = 0; i < t.size(); ++i)
    if ((static_cast<u8>(t[i]) & 0xC0) != 0x80) n += 6.0f;
  return n;
}

// Rebuilds the text of each row from the placed pieces. begin and end are byte offsets into the
// text of the piece's own run, and pieces are appended in layout order, so a row reads correctly
// only if its pieces come left to right. A row without pieces stays an empty string.
std::vector<std::string> rows_of(const std::vector<LineRun>& runs, const LineLayout& l) {
  std::vector<std::string> rows(l.rows);
  for (const PlacedPiece& p : l.pieces) rows[p.row] += runs[p.run].text.substr(p.begin, p.end - p.begin);
  return rows;
}

// At 48 points the eight letters of "ab" + "cdefgh" fill the row exactly and the blank after them
// hangs over; "ij" opens the next row. At 18 points three letters fit, so seven are cut 3, 3, 1.
// An empty text still takes one row.
TEST(WrapRuns, BreaksAfterBlanksAcrossRunsAndCutsOnlyOverlongWords) {
  struct Case {
    std::vector<std::string> texts;
    f32 width;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {{"[00] ", "kaz", ": hello world"}, 1000, {"[00] kaz: hello world"}},
      // 60 points: ten characters a row; a trailing blank may overhang.
      {{"[00] ", "kaz", ": hello world"}, 60, {"[00] kaz: ", "hello ", "world"}},
      // A name split across runs is never broken inside.
      {{"ab", "cdefgh ij"}, 48, {"abcdefgh ", "ij"}},
      // Wider than a row: cut between characters (two-byte letters kept whole).
      {{"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"}, 18, {"\u00e9\u00e9\u00e9", "\u00e9\u00e9\u00e9", "\u00e9"}},
      {{""}, 80, {""}},
  };
  for (const Case& c : cases) {
    std::vector<LineRun> runs;
    // The point size has no effect here, as fixed_width ignores it; the breaks depend on character
    // counts alone.
    for (const std::string& t : c.texts) runs.push_back({t, kBlack, kLinePoints});
    const LineLayout l = wrap_runs(runs, c.width, fixed_width);
    EXPECT_EQ(rows_of(runs, l), c.rows) << c.texts[0] << " at " << c.width;
    // The 6 points taken off allow for one overhanging blank: "abcdefgh " ends at 54, and 54 - 6 =
    // 48 just meets the width.
    for (const PlacedPiece& p : l.pieces) EXPECT_LE(p.x + fixed_width(runs[p.run].text.substr(p.begin, p.end - p.begin), 0) - 6.0f, c.width);
  }
}

}  // namespace
}  // namespace talvo
