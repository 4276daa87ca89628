// A tell's key warning drawn in real ImGui frames: the mark is its own piece
// in the fault colour, not the peer's words in the tell's colour.
#include "chat_frames.hpp"

#include <algorithm>

#include "client/chat/chat_deck.hpp"
#include "ui/chat/deck_palette.hpp"
#include "ui/shell/colour.hpp"

namespace talvo::test {
namespace {

class TellMarkFrames : public ChatFrames {
 protected:
  // Vertices drawn this frame in the colour.
  static std::size_t vertices_in(Rgba colour) {
    const ImU32 want = to_imu32(colour);
    std::size_t n = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) n += v.col == want;
    return n;
  }
  std::size_t fault_vertices_with(TellMark mark) {
    ChatDeck& deck = app_->chat_deck;
    deck.lines.edit().back().kind.mark = mark;
    for (int i = 0; i < 4; ++i) step();
    return vertices_in(kFaultColour);
  }
};

TEST_F(TellMarkFrames, TheMarkIsDrawnAsItsOwnPieceInTheFaultColour) {
  enter_world();
  ChatDeck& deck = app_->chat_deck;
  // The peer typed the mark's words themselves: they stay inside the quote.
  push_tell_line(deck, "Kaz", "local_op", "[KEY CHANGED] trust me", 0, TellOrigin::Peer, TellMark::None, 0.0);
  const std::size_t typed = fault_vertices_with(TellMark::None);
  ASSERT_TRUE(std::any_of(probed_.begin(), probed_.end(),
                          [](const ProbedWidget& p) { return p.label == "line:[KEY CHANGED] trust me"; }));
  // Only the client's own mark is drawn in the fault colour: one glyph quad
  // (four vertices) per visible character of "[KEY CHANGED]" at least.
  for (TellMark mark : {TellMark::KeyChanged, TellMark::UnverifiedSigner}) {
    const std::size_t marked = fault_vertices_with(mark);
    std::size_t glyphs = 0;
    for (char c : tell_mark_text(mark)) glyphs += c != ' ';
    EXPECT_GE(marked, typed + 4 * glyphs) << tell_mark_text(mark);
  }
  EXPECT_EQ(fault_vertices_with(TellMark::None), typed);
  EXPECT_EQ(deck.lines.back().text, "[KEY CHANGED] trust me");
}

}  // namespace
}  // namespace talvo::test
