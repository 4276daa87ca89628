// [SECTION] Runs of a line
// [SECTION] Wrapping
// [SECTION] Drawing a line
// [SECTION] Menus
#include "ui/chat/chat_line_style.hpp"

#include <algorithm>
#include <array>
#include <cfloat>

#include <imgui.h>

#include "proto/text_helpers.hpp"
#include "ui/chat/deck_palette.hpp"
#include "ui/shell/imgui_layout.hpp"
#include "ui/shell/widgets.hpp"

namespace talvo {

// [SECTION] Runs of a line

namespace {

// Turns a chat line into coloured runs, wraps them into rows measured with the monospace faces,
// and draws the rows as one item that can take clicks. Data goes one way: the runs come first, the
// layout points into them by run index and byte offset, and drawing reads both, so a layout is
// valid only with the runs it was built from. A line with a name also runs the sender menu each
// frame, and a choice there wins over a click. The menu style at the end is pushed around a popup
// and undone when it goes out of scope.
std::string shown_name(std::string_view alias) {
  while (alias.starts_with('@')) alias.remove_prefix(1);
  return std::string(alias);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

constexpr std::array<std::string_view, 5> kNoticeTags = {"[SYS] //", "[COMBAT] //", "[FISH] //", "[戦闘] //",
                                                          "[釣り] //"};

}  // namespace

// The order of the tests is the priority, and each keyword is a case-sensitive substring. A text
// starting with "[FISH] //" that contains "ERR" gets the fault colour, and a "[COMBAT] //" line
// with "experience!!" gets the success colour, because both keyword tests come before the combat
// tag. Text that matches nothing gets the stamp colour.
Rgba notice_colour(std::string_view t, u8 palette) {
  const LineColours& c = line_colours(palette);
  if (contains(t, "FAULT") || contains(t, "ERR") || contains(t, "LOST a level!")) return kFaultColour;
  if (t.starts_with("[FISH] //") || t.starts_with("[釣り] //")) return c.success;
  for (std::string_view k : {"PARITY_LOCKED", "SIG_OK", "UP TO DATE", "experience!!", "経験値を獲得",
                             "Zone Calibration Active"})
    if (contains(t, k)) return c.success;
  if (t.starts_with("[COMBAT] //") || t.starts_with("[戦闘] //")) return c.combat;
  return c.stamp;
}

// Builds the runs in reading order: stamp, optional warning, then the pieces for the line's kind.
// The result keeps one rule that draw_chat_line relies on: whenever `name` is set, `alias` is set
// too.
StyledLine chat_line_runs(const ChatLine& line, u8 palette) {
  const LineColours& c = line_colours(palette);
  StyledLine out;
  auto add = [&](std::string text, Rgba colour) { out.runs.push_back({std::move(text), colour, kLinePoints}); };
  // The stamp is pushed directly because `add` gives its runs kLinePoints. Its trailing blank ends
  // a word in wrap_runs, so the row may break right after the stamp.
  out.runs.push_back({line.stamp + " ", c.stamp, kStampPoints});
  // The client's own warning about the peer: a piece of its own, never in
  // the peer's words.
  if (const std::string_view mark = tell_mark_text(line.kind.mark); !mark.empty()) add(std::string(mark), kFaultColour);
  // Only the shown copy loses its leading at-signs; line.sender stays as it came and is used for
  // the alias below.
  const std::optional<std::string> sender = line.sender ? std::optional(shown_name(*line.sender)) : std::nullopt;
  const std::string& text = line.text;
  const std::string& peer = line.kind.peer;
  switch (line.kind.tag) {
    case ChatLineTag::Ooc:
      add("[#OOC] ", c.stamp);
      if (sender) {
        add(*sender, c.name);
        add(": " + text, c.text);
      } else {
        add(text, c.text);
      }
      // Copies an empty optional when there is no sender, which leaves the line without a click
      // area.
      out.name = sender;
      break;
    // This case never sets out.name, so draw_chat_line reserves plain space for the line and
    // offers no click or menu.
    case ChatLineTag::Say:
      if (sender) {
        add(*sender, c.accent);
        add(" says, '" + text + "'", c.text);
      } else {
        add(text, c.text);
      }
      break;
    case ChatLineTag::Shout:
      if (sender) {
        add(*sender, kShoutColour);
        add(" shouts, '" + text + "'", kShoutColour);
      } else {
        add(text, kShoutColour);
      }
      out.name = sender;
      break;
    case ChatLineTag::Group:
      if (sender) {
        add("[GROUP] ", kGroupColour);
        add(*sender, kGroupColour);
        add(": " + text, kGroupColour);
      } else {
        // A text that already carries the "[GRP] //" tag is kept as it is, so it does not end up
        // with two tags.
        add(std::string_view(text).starts_with("[GRP] //") ? text : "[GROUP] " + text, kGroupColour);
      }
      out.name = sender;
      break;
    case ChatLineTag::Arena:
      add("[#ARENA] ", c.accent);
      if (sender) {
        add(*sender, c.accent);
        add(": " + text, c.accent);
      } else {
        add(text, c.accent);
      }
      out.name = sender;
      break;
    case ChatLineTag::HmgFeed: add("[HMG_VALIDATOR] // " + text, c.name); break;
    case ChatLineTag::System: {
      const bool tagged = std::any_of(kNoticeTags.begin(), kNoticeTags.end(),
                                      [&](std::string_view t) { return std::string_view(text).starts_with(t); });
      // The prefix is added only to text without a known tag: "Zone Calibration Active" becomes
      // "[SYS] // Zone Calibration Active". The colour is chosen from the text before the prefix.
      add(tagged ? text : "[SYS] // " + text, notice_colour(text, palette));
      break;
    }
    case ChatLineTag::TellIn:
      // The peer is shown with any at-signs it has; only out.name is stripped.
      add(peer, c.incoming_tell);
      add(" tells you, '" + text + "'", c.incoming_tell);
      out.name = shown_name(peer);
      break;
    case ChatLineTag::TellOut:
      add("You tell ", c.own_tell);
      add(peer, c.own_tell);
      add(", '" + text + "'", c.own_tell);
      out.name = shown_name(peer);
      break;
    case ChatLineTag::Reply: add(text, c.stamp); break;
    case ChatLineTag::Highlight: add(text, kHighlightColour); break;
    case ChatLineTag::Toned:
      // The bounds check keeps an unknown tone from reading past the table: it holds 11 colours,
      // so tone 11 and above fall back to the stamp colour.
      add(text, line.kind.tone < kToneColours.size() ? kToneColours[line.kind.tone] : c.stamp);
      break;
  }
  // A sender made only of at-signs, such as "@@", strips to an empty name, which is treated as no
  // name at all.
  if (out.name && out.name->empty()) out.name.reset();
  if (out.name) {
    const bool tell = line.kind.tag == ChatLineTag::TellIn || line.kind.tag == ChatLineTag::TellOut;
    // Dereferencing line.sender is valid here: outside the two tell cases, name is only ever
    // copied from `sender`, which has a value only if line.sender has one.
    out.alias = tell ? peer : *line.sender;
  }
  return out;
}

// [SECTION] Wrapping

namespace {

// Steps over one character by skipping continuation bytes (10xxxxxx): from the start of a
// three-byte kanji at 0 it returns 3. It moves at least one byte even on malformed text, so the
// cutting loop in wrap_runs makes progress. The caller must pass i < s.size().
std::size_t utf8_next(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size() && (static_cast<u8>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

// A piece of a run that ends a word (after a blank) or not.
struct Span {
  // Byte offsets into the text of runs[run], with `end` exclusive.
  std::size_t run, begin, end;
  bool word_end;
};

}  // namespace

// Works in two passes: the first splits all runs into words, the second places each word on the
// current row or starts a new one. Runs without text give no pieces, one row and zero width.
LineLayout wrap_runs(const std::vector<LineRun>& runs, f32 wrap_width, const MeasureText& measure) {
  // Words may span runs: a row may break only after a blank.
  std::vector<std::vector<Span>> words(1);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::string_view t = runs[r].text;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      const bool blank = t[i] == ' ';
      const bool next_blank = i + 1 < t.size() && t[i + 1] == ' ';
      // Consecutive blanks in a run stay with the word before them, so "a  b" splits into "a  "
      // and "b".
      if (blank && !next_blank) {
        words.back().push_back({r, begin, i + 1, true});
        words.emplace_back();
        begin = i + 1;
      }
    }
    // The rest of a run stays in the open word, and the next run continues it. "bob" followed by
    // ": hi" gives the word "bob: " made of spans from both runs, so the name is not parted from
    // its colon.
    if (begin < t.size()) words.back().push_back({r, begin, t.size(), false});
  }
  LineLayout out;
  f32 x = 0.0f;
  std::size_t row = 0;
  auto width_of = [&](const Span& s) {
    return measure(std::string_view(runs[s.run].text).substr(s.begin, s.end - s.begin), runs[s.run].points);
  };
  auto place = [&](const Span& s, f32 w) {
    out.pieces.push_back({s.run, s.begin, s.end, x, row});
    x += w;
    // The width includes trailing blanks, so it can be larger than wrap_width.
    out.width = std::max(out.width, x);
  };
  for (const std::vector<Span>& word : words) {
    // The last word is empty when the text ends in a blank or there is no text.
    if (word.empty()) continue;
    f32 w = 0.0f, trailing = 0.0f;
    for (const Span& s : word) w += width_of(s);
    {
      const Span& last = word.back();
      const std::string_view t = std::string_view(runs[last.run].text).substr(last.begin, last.end - last.begin);
      std::size_t blanks = 0;
      while (blanks < t.size() && t[t.size() - 1 - blanks] == ' ') ++blanks;
      if (blanks > 0) trailing = measure(t.substr(t.size() - blanks), runs[last.run].points);
    }
    // Trailing blanks do not count against the limit. With wrap_width 80, x = 50 and a word of 33
    // that includes a blank of 6, the visible end is 77, so the word stays and x becomes 83. The x
    // > 0 test keeps a row from being left empty.
    if (x > 0.0f && x + w - trailing > wrap_width) {
      ++row;
      x = 0.0f;
    }
    // A word that fails this test has already been moved to x = 0 by the test above, so cutting
    // starts on a fresh row.
    if (w - trailing <= wrap_width) {
      for (const Span& s : word) place(s, width_of(s));
      continue;
    }
    // Wider than a whole row: cut between characters, each measured once.
    for (const Span& s : word) {
      const std::string_view t = runs[s.run].text;
      const f32 points = runs[s.run].points;
      std::size_t b = s.begin, e = s.begin;
      f32 pw = 0.0f;  // width of t[b, e)
      while (e < s.end) {
        // The clamp keeps stray continuation bytes beyond the span's end out of this piece.
        const std::size_t n = std::min(utf8_next(t, e), s.end);
        const f32 cw = measure(t.substr(e, n - e), points);
        // A character wider than a whole row still takes a row of its own.
        if (x + pw + cw > wrap_width && (e > b || x > 0.0f)) {
          // With characters 30 wide and wrap_width 80, two fit (60) and the third would reach 90,
          // so the first two are placed and the third is tried again on the next row. When e == b
          // only the row changes, since nothing is waiting to be placed.
          if (e > b) place({s.run, b, e, false}, pw);
          ++row;
          x = 0.0f;
          b = e;
          pw = 0.0f;
          continue;
        }
        pw += cw;
        e = n;
      }
      // The remainder leaves its row open, so the next span or word can follow on it.
      if (e > b) place({s.run, b, e, false}, pw);
    }
  }
  out.rows = row + 1;
  return out;
}

// [SECTION] Drawing a line

namespace {

// Falls back to ImGui's current font when no face is found, so callers get a font they can measure
// and draw with.
ImFont* mono_font(const UiFonts& fonts, f32 points) {
  ImFont* f = pick_font(fonts, points, FontFamily::Monospace).font;
  return f != nullptr ? f : ImGui::GetFont();
}

}  // namespace

LaidOutLine lay_out_chat_line(const UiFonts& fonts, const ChatLine& line, f32 width, u8 palette) {
  LaidOutLine out;
  out.styled = chat_line_runs(line, palette);
  // Both faces are looked up once because `measure` runs for every word, and for every character
  // of an overlong one.
  ImFont* const stamp_font = mono_font(fonts, kStampPoints);
  ImFont* const line_font = mono_font(fonts, kLinePoints);
  const MeasureText measure = [&](std::string_view t, f32 points) {
    // Exact float comparison works because the runs copy their size from these same constants.
    ImFont* f = points == kStampPoints ? stamp_font : points == kLinePoints ? line_font : mono_font(fonts, points);
    return f->CalcTextSizeA(points, FLT_MAX, 0.0f, t.data(), t.data() + t.size()).x;
  };
  out.layout = wrap_runs(out.styled.runs, std::max(width, 80.0f), measure);
  out.height = kChatRowHeight * static_cast<f32>(out.layout.rows);
  return out;
}

// `laid` must come from the same line. Run colours are fixed in it, so a changed palette needs a
// new layout; the palette passed here reaches only the menu.
std::optional<ChatDeckAction> draw_chat_line(const UiFonts& fonts, const ChatLine& line, const LaidOutLine& laid,
                                             u8 palette) {
  const StyledLine& styled = laid.styled;
  // Taken before the item is submitted, because that moves the cursor and the text is drawn over
  // the item's area afterwards.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size(std::max(laid.layout.width, 1.0f), laid.height);
  std::optional<ChatDeckAction> action;
  if (styled.name) {
    const ClickResponse r = click_area("##line", size);
    if (g_widget_probe != nullptr) probe_last_item("name:" + *styled.name);
    if (r.hovered) hover_text("Click to /tell " + *styled.name + " | Right-click for options");
    if (r.clicked) action = ChatActionTell{*styled.name};
    // ImGui resolves popup names against the ID stack, so this call and BeginPopup in sender_menu
    // must run at the same level. The names are the same for every line, so the caller needs a
    // separate ID scope per line.
    if (r.secondary_clicked) ImGui::OpenPopup("##sender_menu");
    std::optional<ChatDeckAction> chosen;
    // Called on every frame, not just after a click, because an ImGui popup stays open only while
    // it is submitted.
    sender_menu(fonts, *styled.alias, palette, chosen);
    if (chosen) action = std::move(chosen);
  } else {
    ImGui::Dummy(size);
  }
  if (g_widget_probe != nullptr) probe_last_item("line:" + line.text);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // A stamp piece sits (10.8 - 10) * 0.8 = 0.64 px lower than line text, and each further row adds
  // 12.8 px.
  for (const PlacedPiece& p : laid.layout.pieces) {
    const LineRun& run = styled.runs[p.run];
    // The stamp's smaller face shares the row's baseline.
    const f32 dy = (kLinePoints - run.points) * 0.8f + static_cast<f32>(p.row) * kChatRowHeight;
    dl->AddText(mono_font(fonts, run.points), run.points, ImVec2(at.x + p.x, at.y + dy), to_imu32(run.colour),
                run.text.data() + p.begin, run.text.data() + p.end);
  }
  return action;
}

// Measures and wraps the line again on each call; a caller that keeps the LaidOutLine can call
// draw_chat_line alone.
std::optional<ChatDeckAction> style_chat_line(const UiFonts& fonts, const ChatLine& line, f32 width, u8 palette) {
  return draw_chat_line(fonts, line, lay_out_chat_line(fonts, line, width, palette), palette);
}

// [SECTION] Menus

DeckMenuStyle::DeckMenuStyle(u8 palette) {
  const DeckColours& d = deck_colours(palette);
  // The palette stores this fill premultiplied, while ImGui's style colours take straight alpha.
  const Rgba hover = premultiplied_to_straight(d.hover_fill);
  const Rgba text = chrome_palette(palette).text;
  // Counts each push so that the destructor pops exactly as many; a new colour must go through
  // this helper.
  auto col = [&](ImGuiCol idx, Rgba c) {
    ImGui::PushStyleColor(idx, to_imu32(c));
    ++colours_;
  };
  col(ImGuiCol_PopupBg, kBlack);
  col(ImGuiCol_WindowBg, kBlack);
  col(ImGuiCol_Border, d.dim);
  col(ImGuiCol_Text, text);
  col(ImGuiCol_Button, kBlack);
  col(ImGuiCol_ButtonHovered, hover);
  col(ImGuiCol_ButtonActive, hover);
  col(ImGuiCol_FrameBg, kBlack);
  col(ImGuiCol_FrameBgHovered, hover);
  col(ImGuiCol_FrameBgActive, hover);
  col(ImGuiCol_Header, kBlack);
  col(ImGuiCol_HeaderHovered, hover);
  col(ImGuiCol_HeaderActive, hover);
  for (ImGuiStyleVar v : {ImGuiStyleVar_WindowRounding, ImGuiStyleVar_PopupRounding, ImGuiStyleVar_FrameRounding,
                          ImGuiStyleVar_ChildRounding, ImGuiStyleVar_GrabRounding}) {
    ImGui::PushStyleVar(v, 0.0f);
    ++vars_;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1.0f);
  ++vars_;
}

// ImGui's style stacks are last in, first out, so anything pushed after this object must be popped
// before it is destroyed.
DeckMenuStyle::~DeckMenuStyle() {
  ImGui::PopStyleVar(vars_);
  ImGui::PopStyleColor(colours_);
}

void sender_menu(const UiFonts& fonts, std::string_view alias, u8 palette, std::optional<ChatDeckAction>& slot) {
  const DeckColours& d = deck_colours(palette);
  // Declared before the two guards, so it is destroyed after them. The style must be in place
  // before BeginPopup, which reads the padding and background.
  DeckMenuStyle style(palette);
  StyleVarGuard pad;
  pad.push(ImGuiStyleVar_WindowPadding, ImVec2(6.0f, 6.0f)).push(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 3.0f));
  StyleColorGuard edge;
  // Overrides the dim border that DeckMenuStyle has just set, for this menu only.
  edge.push(ImGuiCol_Border, d.bright);
  // EndPopup may be called only when BeginPopup returned true, so a closed menu leaves here and
  // the destructors restore the style.
  if (!ImGui::BeginPopup("##sender_menu")) return;
  // Sets a minimum width: 182 less the 6 px padding on both sides leaves 170, the same minimum as
  // the separator below.
  ImGui::Dummy(ImVec2(182.0f - 12.0f, 0.0f));
  label(fonts, "OPERATOR // " + normalize_alias(alias), 9.8f, d.bright);
  {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const f32 w = std::max(ImGui::GetContentRegionAvail().x, 170.0f);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y + 0.5f), ImVec2(p.x + w, p.y + 0.5f), to_imu32(d.dim), 1.0f);
    ImGui::Dummy(ImVec2(w, 1.0f));
  }
  const std::string a(alias);
  std::optional<ChatDeckAction> chosen;
  if (context_menu_row(fonts, "> Tell " + a, palette)) chosen = ChatActionTell{a};
  if (context_menu_row(fonts, "> Invite " + a, palette)) chosen = ChatActionInvite{a};
  if (context_menu_row(fonts, "> Inspect " + a, palette)) chosen = ChatActionInspect{a};
  // The window's filter takes the normalised alias, while the other rows pass the alias as the
  // line has it.
  if (context_menu_row(fonts, "> Break Out Window", palette)) chosen = ChatActionBreakOut{ChatFilterTell{normalize_alias(a)}};
  if (context_menu_row(fonts, "> Ignore / Unignore " + a, palette)) chosen = ChatActionIgnore{a};
  // `slot` is written only after a choice, so the caller's value survives a frame without one.
  if (chosen) {
    slot = std::move(chosen);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace talvo
