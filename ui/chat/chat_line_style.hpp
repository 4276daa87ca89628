#pragma once
// One chat line as coloured runs of text, wrapped into a label whose name
// can be clicked (primary: tell; secondary: the sender menu). The runs and
// their wrapping are plain data, tested without a frame; style_chat_line
// draws them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/chat/chat_deck.hpp"
#include "ui/shell/colour.hpp"
#include "ui/shell/style.hpp"

namespace talvo {

inline constexpr f32 kStampPoints = 10.0f;
inline constexpr f32 kLinePoints = 10.8f;

struct LineRun {
  std::string text;
  Rgba colour;
  f32 points = kLinePoints;
  bool operator==(const LineRun&) const = default;
};

struct StyledLine {
  std::vector<LineRun> runs;
  std::optional<std::string> name;   // the clickable name, without leading at-signs
  std::optional<std::string> alias;  // the same name as the line carries it, for its menu
};

StyledLine chat_line_runs(const ChatLine& line, u8 palette);

// The colour of a keyword-coloured notice.
Rgba notice_colour(std::string_view text, u8 palette);

// Runs laid out in rows no wider than `wrap_width`: rows break after blanks;
// a word wider than a whole row is cut between characters.
struct PlacedPiece {
  std::size_t run = 0;
  std::size_t begin = 0, end = 0;  // bytes of the run's text
  f32 x = 0.0f;
  std::size_t row = 0;
};
struct LineLayout {
  std::vector<PlacedPiece> pieces;
  std::size_t rows = 1;
  f32 width = 0.0f;  // the widest row
};
using MeasureText = std::function<f32(std::string_view text, f32 points)>;
LineLayout wrap_runs(const std::vector<LineRun>& runs, f32 wrap_width, const MeasureText& measure);

// A line's runs wrapped at max(width, 80) with the monospace faces, and the
// height of its rows.
inline constexpr f32 kChatRowHeight = kLinePoints + 2.0f;
struct LaidOutLine {
  StyledLine styled;
  LineLayout layout;
  f32 height = kChatRowHeight;
};
LaidOutLine lay_out_chat_line(const UiFonts& fonts, const ChatLine& line, f32 width, u8 palette);

// Draws a laid-out line at the cursor as one label; the action its name raised.
std::optional<ChatDeckAction> draw_chat_line(const UiFonts& fonts, const ChatLine& line, const LaidOutLine& laid,
                                             u8 palette);

// Both steps at once.
std::optional<ChatDeckAction> style_chat_line(const UiFonts& fonts, const ChatLine& line, f32 width, u8 palette);

// The menu of a sender name: tell, invite, inspect, break out, ignore. The
// alias is carried as the line has it; a chosen row writes `slot`.
void sender_menu(const UiFonts& fonts, std::string_view alias, u8 palette, std::optional<ChatDeckAction>& slot);

// The look of every context menu of the deck, pushed until destroyed.
class DeckMenuStyle {
 public:
  explicit DeckMenuStyle(u8 palette);
  ~DeckMenuStyle();
  DeckMenuStyle(const DeckMenuStyle&) = delete;
  DeckMenuStyle& operator=(const DeckMenuStyle&) = delete;

 private:
  int colours_ = 0;
  int vars_ = 0;
};

}  // namespace talvo
