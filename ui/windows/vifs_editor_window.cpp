// The VIFS macro editor window body: header with the close box, the label
// field and colour swatches, the five line rows with the cursor, the status
// line and the mode row with SAVE.
#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/input/focus_port.hpp"
#include "ui/input/gui_focus.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/windows/macro_windows.hpp"
#include "ui/windows/window_draw.hpp"

namespace talvo {
namespace {

// Line rows start 10 in and are 368 wide, so this width leaves the same 10 on their right.
constexpr f32 kEditorW = 388.0f;

// Measures with the monospace face that text() draws with, so a caller can place the next piece at
// the end of drawn text. The size passed must match the one used for drawing. Without a font the
// width is 0 and later pieces simply move left.
f32 text_width(const UiFonts& fonts, std::string_view s, f32 pt) {
  const BakedFont bf = pick_font(fonts, pt, FontFamily::Monospace);
  if (!bf.font) return 0.0f;
  return bf.font->CalcTextSizeA(pt, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
}

// ImGui reports a button click on release but a double click on the second press, so the two flags
// arrive in different frames.
struct Hit {
  bool clicked = false;
  bool double_clicked = false;
  bool hovered = false;
};
// Lays an invisible button over a..b and leaves the drawing to the caller, which can then use this
// frame's hover state. The two pushed ids keep rows that share a name apart. Hover and probe read
// ImGui's last item, so no other item may come between them and the button.
Hit hit(const char* id, int index, ImVec2 a, ImVec2 b) {
  ImGui::PushID(id);
  ImGui::PushID(index);
  ImGui::SetCursorScreenPos(a);
  Hit h;
  h.clicked = ImGui::InvisibleButton("##hit", ImVec2(b.x - a.x, b.y - a.y));
  h.hovered = ImGui::IsItemHovered();
  h.double_clicked = h.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  if (g_widget_probe) probe_last_item(fmt::format("{}/{}", id, index));
  ImGui::PopID();
  ImGui::PopID();
  return h;
}

// Keeps the field's own text clean while it is typed: no brackets or
// control characters, at most 8 characters, ASCII upper case. Blanks stay
// until the label is taken (a word may follow them).
int label_edit(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
  const std::string_view typed(data->Buf, static_cast<std::size_t>(data->BufTextLen));
  std::string kept;
  std::size_t chars = 0, pos = 0;
  // The limit counts kept characters, not bytes or dropped ones: "ab[c" gives "ABC" with three
  // counted. A byte that does not decode is skipped alone, so the loop moves on through malformed
  // text.
  while (pos < typed.size() && chars < MACRO_LABEL_CHARS) {
    const std::optional<Utf8Char> c = decode_utf8_char(typed, pos);
    const std::size_t len = c ? c->length : 1;
    if (c && c->code_point != '[' && c->code_point != ']' && !is_control_char(c->code_point)) {
      // Bytes of multi-byte UTF-8 characters lie outside a..z and are copied unchanged.
      for (char ch : typed.substr(pos, len)) kept.push_back(ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch);
      ++chars;
    }
    pos += len;
  }
  // Text that is already clean is left alone, which keeps the caret where the user put it. A
  // rewrite moves the caret to the end.
  if (kept != typed) {
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, kept.data(), kept.data() + kept.size());
  }
  return 0;
}

}  // namespace

// Draws the body downwards from o and edits only ed and the focus. written and close are set to
// true here but never cleared, so the caller must start them at false. With five line rows the
// height is 24 + 30 + 2 + 5 * 28 + 2 + 22 + 34 = 254.
void render_vifs_editor_window(const UiFonts& fonts, ImVec2 o, VifsEditor& ed, u8 palette, bool& written, bool& close,
                               ImGuiFocus& focus) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const WindowColours& wc = window_colours(palette);
  const Rgba accent = wc.primary, edge = wc.frame, muted = wc.dim, signal = wc.highlight, ink = wc.detail;

  // 1. Header.
  dl->AddRectFilled(o, {o.x + kEditorW, o.y + 24}, to_imu32(kBlack));
  dl->AddRect(o, {o.x + kEditorW, o.y + 24}, to_imu32(edge), 0.0f, 0, 1.0f);
  text(dl, fonts, {o.x + 10, o.y + 12}, TextAnchor::LeftCentre, fmt::format("VIFS MACRO EDITOR // SLOT {}", ed.slot + 1),
       9.8f, accent);
  {
    const ImVec2 a{o.x + kEditorW - 24, o.y}, b{o.x + kEditorW, o.y + 24};
    const Hit h = hit("quorvalen_vifs_close", 0, a, b);
    if (h.clicked) close = true;
    text(dl, fonts, {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, TextAnchor::Centre, "X", 9.8f, h.hovered ? signal : muted);
  }

  // 2. Label row.
  f32 y = o.y + 24;
  const f32 row_h = 30.0f;
  f32 x = o.x + 10;
  text(dl, fonts, {x, y + row_h * 0.5f}, TextAnchor::LeftCentre, "LABEL", 8.8f, muted);
  x += text_width(fonts, "LABEL", 8.8f) + 6;
  {
    const ImVec2 a{x, y + 6}, b{x + 82 + 10, y + row_h - 6};
    dl->AddRectFilled(a, b, to_imu32(kSunken));
    dl->AddRect(a, b, to_imu32(edge), 0.0f, 0, 1.0f);
    ImGui::SetCursorScreenPos({a.x + 5, a.y + 2});
    // The field is 82 wide inside a 92 wide box and starts 5 in, so 5 remain on each side.
    ImGui::PushItemWidth(82);
    const BakedFont bf = pick_font(fonts, 9.2f, FontFamily::Monospace);
    if (bf.font) ImGui::PushFont(bf.font);
    StyleColorGuard colours;
    // The box behind the field is already drawn, so the field's own frame is made transparent and
    // borderless.
    colours.push(ImGuiCol_FrameBg, Rgba{0, 0, 0, 0}).push(ImGuiCol_Text, ink);
    StyleVarGuard vars;
    vars.push(ImGuiStyleVar_FramePadding, ImVec2(0, 0)).push(ImGuiStyleVar_FrameBorderSize, 0.0f);
    char buf[64] = {};
    // One byte is held back for the closing zero. The buffer is refilled every frame, but an
    // active ImGui field edits its own copy, so what normalising changes does not disturb the
    // typing.
    const std::size_t n = std::min(ed.working.label.size(), sizeof(buf) - 1);
    std::copy_n(ed.working.label.data(), n, buf);
    focus_widget_before(focus, kHotbarFocusId);
    if (ImGui::InputText("##quorvalen_vifs_label", buf, sizeof(buf), ImGuiInputTextFlags_CallbackEdit, label_edit))
      ed.working.label = normalize_macro_label(buf);
    focus_widget_after(focus, kHotbarFocusId);
    if (g_widget_probe) probe_last_item("quorvalen_vifs_label");
    if (bf.font) ImGui::PopFont();
    ImGui::PopItemWidth();
    x = b.x + 6 + 8;
  }
  text(dl, fonts, {x, y + row_h * 0.5f}, TextAnchor::LeftCentre, "ACCENT", 8.6f, muted);
  x += text_width(fonts, "ACCENT", 8.6f) + 6;
  for (u8 i = 0; i < MACRO_PALETTE.size(); ++i) {
    const ImVec2 a{x, y + (row_h - 16) * 0.5f}, b{a.x + 16, a.y + 16};
    // The click is handled before the outline is drawn, so the chosen swatch turns white in the
    // same frame.
    if (hit("quorvalen_vifs_swatch", i, a, b).clicked) {
      ed.working.color_idx = i;
      focus.surrender_focus();
    }
    dl->AddRectFilled({a.x + 2, a.y + 2}, {b.x - 2, b.y - 2}, to_imu32(to_rgba(MACRO_PALETTE[i])));
    dl->AddRect(a, b, to_imu32(ed.working.color_idx == i ? Rgba{255, 255, 255} : edge), 0.0f, 0, 1.0f);
    x = b.x + 6;
  }
  y += row_h;

  // 3. Line rows.
  y += 2;
  for (u8 i = 0; i < MACRO_LINES; ++i) {
    const ImVec2 a{o.x + 10, y}, b{o.x + 10 + 368, y + 26};
    // Taken before the click is handled, so a newly clicked row is highlighted from the next frame
    // on. While the label is focused no row counts as current and no cursor is drawn.
    const bool current = ed.row == i && !ed.label_focused;
    const Hit h = hit("quorvalen_vifs_line", i, a, b);
    // The second press lands here and its release then runs the plain click branch, which sets the
    // same row again, clamps the column and leaves the mode at Insert.
    if (h.double_clicked) {
      ed.row = i;
      // The column goes one past the last character, so typing appends. For "/wave" it is 5, which
      // the status line shows as C06.
      ed.col = count_chars(ed.working.lines[i]);
      ed.mode = VifsMode::Insert;
      focus.surrender_focus();
    } else if (h.clicked) {
      ed.row = i;
      // The column is carried over from the previous row, which may have been longer.
      vifs_clamp_column(ed);
      focus.surrender_focus();
    }
    dl->AddRectFilled(a, b, to_imu32(current ? Rgba{14, 4, 8} : kBlack));
    dl->AddRect(a, b, to_imu32(current ? accent : edge), 0.0f, 0, 1.0f);
    text(dl, fonts, {a.x + 6, (a.y + b.y) * 0.5f}, TextAnchor::LeftCentre, fmt::format("{:02}", i + 1), 8.6f,
         current ? signal : muted);
    const std::string& line = ed.working.lines[i];
    text(dl, fonts, {a.x + 28, (a.y + b.y) * 0.5f}, TextAnchor::LeftCentre, line, 9.2f, ink);
    if (current) {
      // ed.col counts characters while substr takes bytes, hence the conversion. The offset 28 and
      // size 9.2 must match the line's own text call, or the cursor drifts from the letters.
      const f32 cx = a.x + 28 + text_width(fonts, std::string_view(line).substr(0, char_offset(line, ed.col)), 9.2f);
      // Insert shows a thin bar between characters; Normal and Command show a 6 wide outline over
      // the character.
      if (ed.mode == VifsMode::Insert) dl->AddLine({cx, a.y + 5}, {cx, b.y - 5}, to_imu32(signal), 1.5f);
      else dl->AddRect({cx, a.y + 5}, {cx + 6, b.y - 5}, to_imu32(accent), 0.0f, 0, 1.0f);
    }
    y += 26 + 2;
  }
  y += 2;

  // 4. Status line.
  text(dl, fonts, {o.x + 10, y + 11}, TextAnchor::LeftCentre,
       fmt::format("L{:02}:C{:02}{}  //  i/I/a/A/o/O \u00b7 w/b/0/$ \u00b7 gg/G \u00b7 x/dd/u \u00b7 :w :q :wq", ed.row + 1,
                   ed.col + 1, vifs_is_modified(ed) ? " [+]" : ""),
       7.8f, muted);
  y += 22;

  // 5. Mode row with SAVE.
  const ImVec2 m0{o.x, y}, m1{o.x + kEditorW, y + 34};
  dl->AddRect(m0, m1, to_imu32(edge), 0.0f, 0, 1.0f);
  const f32 mid = (m0.y + m1.y) * 0.5f;
  switch (ed.mode) {
    case VifsMode::Insert: text(dl, fonts, {o.x + 10, mid}, TextAnchor::LeftCentre, kVifsInsertStatus, 9.2f, signal); break;
    case VifsMode::Command: {
      const std::string shown = ":" + ed.command_line;
      text(dl, fonts, {o.x + 10, mid}, TextAnchor::LeftCentre, shown, 9.2f, kCommandText);
      // The caret stands 1 past the text, the leading colon included, since the command line is
      // edited at its end.
      const f32 cx = o.x + 10 + text_width(fonts, shown, 9.2f) + 1;
      dl->AddLine({cx, m0.y + 9}, {cx, m1.y - 9}, to_imu32(signal), 1.5f);
      break;
    }
    case VifsMode::Normal: {
      // The colour follows the wording of the status: these two prefixes win, then "written"
      // anywhere in it, then the plain colour. Rewording a status where it is set can therefore
      // change its colour here.
      const bool error = ed.status.starts_with("E37:") || ed.status.starts_with("E492:");
      const Rgba c = error ? accent : ed.status.find("written") != std::string::npos ? signal : ink;
      text(dl, fonts, {o.x + 10, mid}, TextAnchor::LeftCentre, ed.status, 8.4f, c);
      break;
    }
  }
  const ImVec2 s0{m1.x - 68, m0.y + 5}, s1{m1.x - 10, m0.y + 29};
  const Hit save = hit("quorvalen_vifs_save", 0, s0, s1);
  dl->AddRectFilled(s0, s1, to_imu32(save.hovered ? window_hover_fill(palette) : kBlack));
  dl->AddRect(s0, s1, to_imu32(accent), 0.0f, 0, 1.0f);
  text(dl, fonts, {(s0.x + s1.x) * 0.5f, (s0.y + s1.y) * 0.5f}, TextAnchor::Centre, "SAVE", 8.6f,
       save.hovered ? signal : accent);
  // Nothing is stored here. The caller sees both flags and has to take ed.working, whereas the
  // close box raises close alone.
  if (save.clicked) {
    written = true;
    close = true;
  }
}

}  // namespace talvo
