// The account panel and its overlay.
//
// [SECTION] Texts
// [SECTION] Validation
// [SECTION] Forms
// [SECTION] Recovery key notice
// [SECTION] Panel and overlay
#include "ui/account/auth_panel.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "base/unicode.hpp"
#include "client/session/account_actions.hpp"
#include "client/session/session_transitions.hpp"
#include "proto/aliases.hpp"
#include "ui/shell/settings_page.hpp"
#include "ui/shell/widgets.hpp"

namespace talvo {

// [SECTION] Texts

namespace {

constexpr Rgba kAuthErrorRed{255, 55, 55, 255};
// The channels are written as premultiplied alpha, while ImGui blends straight alpha, so they are
// converted before use.
constexpr Rgba kBlockFill = premultiplied_to_straight(Rgba{12, 2, 3, 245});
constexpr Rgba kKeyBoxFill{8, 2, 3, 255};
// Fixed text in the shape of the key hint, TALVO-RK- and five groups of four, so the masked line
// shows nothing taken from the real key.
constexpr std::string_view kRecoveryKeyMasked = "TALVO-RK-••••-••••-••••-••••-••••";


}  // namespace

// [SECTION] Validation

FormOutcome validate_sign_in(std::string_view alias, std::string_view password) {
  // Blanks around the alias are dropped, but the password is left as typed: a password made of
  // spaces passes, and an alias made of spaces counts as empty.
  const std::string_view trimmed = trim_white_space(alias);
  if (trimmed.empty() || password.empty()) return std::string("Enter your ALIAS or ZVID and password.");
  return AccountPanelAction(PanelSignIn{std::string(trimmed), std::string(password)});
}

// The checks run in order and the first failure is the one message shown. The alias is trimmed
// before its leading @ is stripped, so " @wexel_01 " is registered as "wexel_01".
FormOutcome validate_create_account(std::string_view alias_text, std::string_view password, std::string_view confirm) {
  const std::string alias(strip_leading_at(trim_white_space(alias_text)));
  // size() counts bytes. That equals characters for any alias accepted here, because the loop
  // below refuses non-ASCII text: "éé" is 4 bytes and passes this check, then fails the next one.
  if (alias.size() < 3 || alias.size() > 20) return std::string("ALIAS must be 3-20 characters.");
  for (char c : alias) {
    // Explicit ranges keep the test independent of the locale. The bytes of a multi-byte UTF-8
    // character fall outside all of them, whether char is signed or not.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return std::string("ALIAS may only contain ASCII letters, digits, and '_'.");
  }
  // The minimum counts characters and the maximum counts bytes. Eight 3-byte characters (24 bytes)
  // are long enough, while a hundred of them (300 bytes) are too long.
  if (count_chars(password) < 8) return std::string("Password must be at least 8 characters.");
  if (password.size() > 256) return std::string("Password must not exceed 256 bytes.");
  if (confirm != password) return std::string("Passwords do not match.");
  return AccountPanelAction(PanelRegister{alias, std::string(password)});
}

FormOutcome validate_recover(std::string_view id_text, std::string_view key_text, std::string_view new_password,
                             std::string_view confirm) {
  // The first field takes either a ZVID or an alias, so the alias rules are not applied to it.
  // Both it and the key are trimmed, as pasted text may bring blanks; the passwords are compared
  // as typed.
  const std::string_view id = trim_white_space(id_text);
  const std::string_view key = trim_white_space(key_text);
  if (id.empty() || key.empty()) return std::string("Enter ZVID / ALIAS and RECOVERY KEY.");
  if (count_chars(new_password) < 8) return std::string("New password must be at least 8 characters.");
  if (confirm != new_password) return std::string("Passwords do not match.");
  return AccountPanelAction(PanelRecover{std::string(id), std::string(key), std::string(new_password)});
}

// [SECTION] Forms

namespace {

// What the notice asks for this frame. show_account_panel turns it into a panel action, with Stay
// becoming PanelNone.
enum class KeyNoticeAction : u8 { Stay, SaveFile, Continue };

void rule_line(f32 width, Rgba colour) {
  // A draw list call takes no room in the layout, so the Dummy below reserves the line's one pixel
  // of height. The 0.5 offset puts the stroke on the centre of the pixel row.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y + 0.5f), ImVec2(p.x + width, p.y + 0.5f), to_imu32(colour), 1.0f);
  ImGui::Dummy(ImVec2(width, 1.0f));
}

// A relay's error can be any length (an HTTP answer carries the body of
// the relay's error page), and the offline footer comes after the error
// line: shown whole, the line pushes that button off a small window. It is
// wrapped to the form and cut after this many lines, with an ellipsis; the
// whole text is its hover text.
constexpr std::size_t kErrorLinesShown = 3;
constexpr std::string_view kEllipsis = "…";

// The start of the UTF-8 character before `end`.
const char* previous_char(const char* begin, const char* end) {
  // Bytes of the form 10xxxxxx continue a character, so the loop steps back until it meets another
  // kind of byte or reaches `begin`. For "a…" (1 + 3 bytes) it goes from offset 4 over 3 and 2 to
  // 1. The step is in the condition, hence the empty body.
  const char* p = end;
  while (p > begin && (static_cast<unsigned char>(*--p) & 0xC0) == 0x80) {
  }
  return p;
}

// `text` broken into lines at its line feeds and wrapped at `width` in the
// current font, at most `max_lines`; whether text was left out.
std::vector<std::string> wrapped_lines(std::string_view text, f32 width, std::size_t max_lines, bool& cut) {
  const ImFont* font = ImGui::GetFont();
  // The wrap function wants a factor on the font's base size, not a size in pixels: a font with a
  // base size of 20.4 drawn at 10.2 gives 0.5.
  const f32 scale = ImGui::GetFontSize() / font->FontSize;
  std::vector<std::string> lines;
  const char* p = text.data();
  const char* const end = text.data() + text.size();
  cut = false;
  while (p < end) {
    // Tested only while text remains, so text that exactly fills `max_lines` does not count as
    // cut.
    if (lines.size() == max_lines) {
      cut = true;
      break;
    }
    // Without a further line feed this is `end`. An empty line gives eol == p and is kept as an
    // empty string, so "ab\n\ncd" becomes "ab", "", "cd".
    const char* eol = std::find(p, end, '\n');
    const char* brk = font->CalcWordWrapPositionA(scale, p, eol, width);
    // The min keeps an empty line from swallowing its own line feed. One byte forward may land
    // inside a character; the next loop moves on to that character's end, so a 3-byte glyph is
    // taken whole.
    if (brk <= p) brk = std::min(eol, p + 1);  // a single glyph wider than the line still moves on
    while (brk < eol && (static_cast<unsigned char>(*brk) & 0xC0) == 0x80) ++brk;
    lines.emplace_back(p, brk);
    p = brk;
    // The next line starts after the blanks of the break, or after the line feed.
    while (p < eol && (*p == ' ' || *p == '\t')) ++p;
    // Steps over the line feed once its line is used up. Without this the same line feed would be
    // found again and the loop would add empty lines until the limit.
    if (p == eol && p < end) ++p;
  }
  // Makes room for the ellipsis by dropping whole characters from the end of the last line, so the
  // string stays valid UTF-8. The check for no lines covers a `max_lines` of 0, where back() would
  // have nothing to refer to.
  if (cut && !lines.empty()) {
    std::string& last = lines.back();
    const auto fits = [&] {
      const std::string with = last + std::string(kEllipsis);
      return ImGui::CalcTextSize(with.data(), with.data() + with.size()).x <= width;
    };
    while (!last.empty() && !fits()) last.erase(previous_char(last.data(), last.data() + last.size()) - last.data());
    // Added even if the line was emptied and the ellipsis alone is wider than `width`, so a cut is
    // still visible.
    last += kEllipsis;
  }
  return lines;
}

// The red error line under the form, wrapped and cut as said above.
void error_lines(const UiFonts& f, std::string_view text, f32 width) {
  // The font has to be set before wrapping, because wrapped_lines measures with the current font
  // and the lines must be drawn at that same size.
  FontScope font(f, 10.2f);
  bool cut = false;
  const std::vector<std::string> lines = wrapped_lines(text, width, kErrorLinesShown, cut);
  StyleColorGuard c;
  c.push(ImGuiCol_Text, kAuthErrorRed);
  StyleVarGuard v;
  v.push(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  // The group turns the lines into one item. The hover test below, and the caller's probe, then
  // cover the whole block and not just its last line.
  ImGui::BeginGroup();
  for (const std::string& line : lines) ImGui::TextUnformatted(line.data(), line.data() + line.size());
  ImGui::EndGroup();
  if (cut && ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 36.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
}

// One input row of a form. The texts are borrowed and `buffer` points into the panel state, which
// the input edits in place, so a spec is good for the current frame only.
struct FormSpec {
  const char* id;
  std::string_view label;
  const char* hint;
  std::string* buffer;
  bool password;
  bool warning_text;
};

// Draws the fields of the current mode, then validates them if the form was submitted this frame.
// A valid form comes back as an action for the caller to pass on; a failed one leaves its message
// in account.error, and the typed text stays in the buffers.
AccountPanelAction show_account_forms(ClientApp& app, f32 width) {
  AuthPanelState& p = app.auth_panel;
  AccountSession& account = app.account;
  const UiFonts& f = app.fonts;
  const ChromePalette& pal = chrome_palette(app.palette);
  const UiStrings& t = ui_strings(app.japanese);
  StyleVarGuard v;
  v.push(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 8.0f));

  // Enter counts as a press of the submit button, and like the button it does nothing while a
  // request is running.
  bool submitted = !account.busy && enter_pressed();

  std::vector<FormSpec> fields;
  std::string_view submit, busy_text;
  switch (p.auth_mode) {
    case AccountPanelMode::SignIn:
      fields = {{"##quorvalen_auth_signin_alias", t[UiText::AuthAliasOrZvid], "e.g. wexel_01 or ZVID-7K4M-9P2X",
                 &p.auth_sign_in_alias, false, false},
                {"##quorvalen_auth_signin_password", t[UiText::AuthPassword], "********", &p.auth_sign_in_password,
                 true, false}};
      submit = t[UiText::AuthSubmitSignIn];
      busy_text = "AUTHENTICATING...";
      break;
    case AccountPanelMode::CreateAccount:
      // The hint is a plain C string, so the text behind this view must end in a NUL.
      fields = {{"##quorvalen_auth_create_alias", t[UiText::AuthAlias], t[UiText::AuthAliasRule].data(),
                 &p.auth_create_alias, false, false},
                {"##quorvalen_auth_create_password", t[UiText::AuthPassword], "min 8 characters",
                 &p.auth_create_password, true, false},
                {"##quorvalen_auth_create_confirm", t[UiText::AuthConfirmPassword], "re-enter password",
                 &p.auth_create_confirm, true, false}};
      submit = t[UiText::AuthSubmitCreate];
      busy_text = "CREATING ACCOUNT...";
      break;
    case AccountPanelMode::Recover:
      // The recovery key is shown as typed, in the warning colour, while both password fields are
      // masked.
      fields = {{"##quorvalen_auth_recover_id", t[UiText::AuthAliasOrZvid], "ZVID-XXXX-XXXX or ALIAS",
                 &p.auth_recover_id, false, false},
                {"##quorvalen_auth_recover_key", t[UiText::AuthRecoveryKey], "TALVO-RK-XXXX-XXXX-XXXX-XXXX-XXXX",
                 &p.auth_recover_key, false, true},
                {"##quorvalen_auth_recover_password", t[UiText::AuthNewPassword], "min 8 characters",
                 &p.auth_recover_password, true, false},
                {"##quorvalen_auth_recover_confirm", t[UiText::AuthConfirmPassword], "re-enter new password",
                 &p.auth_recover_confirm, true, false}};
      submit = t[UiText::AuthSubmitRecover];
      busy_text = "RECOVERING ACCOUNT...";
      break;
  }
  // The inputs write straight to the panel's strings, so the validation further down sees what was
  // typed in this same frame.
  for (const FormSpec& field : fields) {
    auth_form_field(f, field.id, field.label, field.hint, *field.buffer, field.password,
                    field.warning_text ? pal.warn : pal.accent, pal.mid, pal.dim, width);
  }
  ImGui::Dummy(ImVec2(0, 4));
  // Called even when Enter has already submitted the form, since the call also draws the button.
  // It can set `submitted` but not clear it.
  if (auth_submit_button(f, account.busy ? busy_text : submit, !account.busy, pal.ok, pal.dim, width)) submitted = true;

  AccountPanelAction action = PanelNone{};
  if (submitted) {
    FormOutcome outcome =
        p.auth_mode == AccountPanelMode::SignIn
            ? validate_sign_in(p.auth_sign_in_alias, p.auth_sign_in_password)
        : p.auth_mode == AccountPanelMode::CreateAccount
            ? validate_create_account(p.auth_create_alias, p.auth_create_password, p.auth_create_confirm)
            : validate_recover(p.auth_recover_id, p.auth_recover_key, p.auth_recover_password, p.auth_recover_confirm);
    // An outcome holds either a message or an action. Success clears the old message at once, so
    // it does not stay on screen while the request runs.
    if (auto* error = std::get_if<std::string>(&outcome)) {
      account.error = std::move(*error);
    } else {
      account.error.reset();
      action = std::move(std::get<AccountPanelAction>(outcome));
    }
  }
  // Placed after validation so that a new message shows in the frame it arises. The error persists
  // in the account session and is drawn each frame until something clears it.
  if (account.error) {
    ImGui::Dummy(ImVec2(0, 4));
    error_lines(f, *account.error, width);
    probe_last_item("quorvalen_auth_error");
  }
  return action;
}

// [SECTION] Recovery key notice

// What every section of the notice draws with, fixed for the frame.
struct KeyNotice {
  const UiFonts& f;
  const ChromePalette& pal;
  const UiStrings& t;
  const IssuedRecoveryKey& key;
  // A reference member, so the helpers below can change the view although they take the notice as
  // const.
  RecoveryKeyView& view;
  f32 width;  // the notice's inner width
};

void wrapped_text(const KeyNotice& n, std::string_view text, f32 points, Rgba colour, f32 width) {
  FontScope font(n.f, points);
  StyleColorGuard c;
  c.push(ImGuiCol_Text, colour);
  // The wrap position is an x coordinate in the window, not a width. Adding the cursor's x keeps
  // the measure right for text that follows another item on its row.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
}

void reveal_button(const KeyNotice& n, const char* id, bool& revealed) {
  // Both reveal buttons can read the same at the same time, and the text changes with the state,
  // so each has its own id scope.
  IdGuard guard(id);
  if (auth_button(n.f, revealed ? n.t[UiText::Hide] : n.t[UiText::Reveal], n.pal.mid, n.pal.dim)) revealed = !revealed;
}

// The framed box: alias and ZVID on one row, then the key under its label.
void key_notice_box(const KeyNotice& n) {
  const UiFonts& f = n.f;
  const ChromePalette& pal = n.pal;
  FramedBox box(ImVec2(10, 10), ImVec2(10, 10), kKeyBoxFill, pal.ok, n.width);
  StyleVarGuard inner;
  inner.push(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 5.0f));
  label(f, fmt::format("{}:", n.t[UiText::AuthAlias]), 10.5f, pal.mid);
  ImGui::SameLine();
  label(f, strip_leading_at(n.key.alias), 12.0f, pal.accent);
  ImGui::SameLine(0.0f, 16.0f);
  label(f, "ZVID:", 10.5f, pal.mid);
  ImGui::SameLine();
  // Drawn before its button, so a press shows in the next frame. The key's line comes after its
  // button and changes in the same frame.
  label(f, n.view.reveal_zvid ? std::string_view(n.key.zvid) : kZvidMasked, 12.0f, pal.ok);
  ImGui::SameLine();
  reveal_button(n, "quorvalen_reveal_zvid", n.view.reveal_zvid);
  rule_line(box.inner_width(), pal.dim);
  label(f, fmt::format("{}:", n.t[UiText::AuthRecoveryKey]), 10.0f, pal.mid);
  ImGui::SameLine(0.0f, 8.0f);
  reveal_button(n, "quorvalen_reveal_key", n.view.reveal_key);
  label(f, n.view.reveal_key ? std::string_view(n.key.recovery_key) : kRecoveryKeyMasked, 12.5f, pal.warn);
}

// COPY and SAVE KEY FILE, then the outcome line.
KeyNoticeAction key_notice_file_row(const KeyNotice& n, bool japanese) {
  RecoveryKeyView& r = n.view;
  // Copies the real key even while it is masked on screen.
  if (auth_button(n.f, n.t[UiText::KeyCopy], n.pal.ok, n.pal.ok)) {
    ImGui::SetClipboardText(n.key.recovery_key.c_str());
    r.key_status = japanese ? "リカバリーキーをクリップボードにコピーしました。" : "RECOVERY KEY COPIED TO CLIPBOARD.";
    r.key_status_is_error = false;
  }
  ImGui::SameLine(0.0f, 8.0f);
  // Saving is only reported here; apply_account_panel_action writes the file after the panel is
  // drawn. Its outcome thus appears on the status line a frame later, while the outcome of COPY
  // shows at once.
  KeyNoticeAction action = KeyNoticeAction::Stay;
  if (auth_button(n.f, n.t[UiText::KeySaveFile], n.pal.accent, n.pal.accent)) action = KeyNoticeAction::SaveFile;
  if (r.key_status) wrapped_text(n, *r.key_status, 10.0f, r.key_status_is_error ? kAuthErrorRed : n.pal.ok, n.width);
  return action;
}

// The acknowledgement: the box and its text both flip it.
void key_notice_confirm(const KeyNotice& n) {
  {
    StyleColorGuard c;
    c.push(ImGuiCol_CheckMark, n.pal.ok).push(ImGuiCol_FrameBg, kBlack).push(ImGuiCol_Border, n.pal.dim);
    StyleVarGuard fv;
    fv.push(ImGuiStyleVar_FrameBorderSize, 1.0f);
    // The "##" label draws no text of its own. The wording is a separate item so that it can wrap
    // and have its own font size.
    ImGui::Checkbox("##quorvalen_saved_confirmed", &n.view.saved_confirmed);
    probe_last_item("quorvalen_saved_confirmed");
  }
  ImGui::SameLine();
  wrapped_text(n, n.t[UiText::KeyAcknowledgement], 10.2f, n.pal.text, n.width - 32.0f);
  // Tests the last item drawn, so it must come directly after the text.
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) n.view.saved_confirmed = !n.view.saved_confirmed;
  probe_last_item("quorvalen_saved_text");
}

// CONTINUE, enabled once the acknowledgement is checked.
bool key_notice_continue(const KeyNotice& n) {
  // Read after key_notice_confirm has run, so ticking the box enables the button in the same
  // frame.
  const bool on = n.view.saved_confirmed;
  const ChromePalette& pal = n.pal;
  FontScope font(n.f, 12.0f);
  StyleColorGuard c;
  c.push(ImGuiCol_Text, on ? pal.ok : pal.mid).push(ImGuiCol_TextDisabled, on ? pal.ok : pal.mid);
  c.push(ImGuiCol_Border, on ? pal.ok : pal.dim).push(ImGuiCol_Button, kBlack);
  StyleVarGuard bv;
  bv.push(ImGuiStyleVar_FrameBorderSize, 1.2f).push(ImGuiStyleVar_FrameRounding, 0.0f);
  // Turns off ImGui's fading of disabled items; the colours chosen above already show the state.
  bv.push(ImGuiStyleVar_DisabledAlpha, 1.0f);
  ImGui::BeginDisabled(!on);
  // With "###" the id comes from the part after it, so the button keeps its identity when the
  // language changes its text.
  const std::string id = std::string(n.t[UiText::KeyContinue]) + "###quorvalen_key_continue";
  const bool pressed = ImGui::Button(id.c_str(), ImVec2(n.width, 32.0f));
  ImGui::EndDisabled();
  probe_last_item("quorvalen_key_continue");
  return on && pressed;
}

KeyNoticeAction show_recovery_key(ClientApp& app, const IssuedRecoveryKey& key, RecoveryKeyView& view, f32 width) {
  const KeyNotice n{app.fonts, chrome_palette(app.palette), ui_strings(app.japanese), key, view, width};
  StyleVarGuard v;
  v.push(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 8.0f));
  const UiText title = key.origin == RecoveryKeyOrigin::Created ? UiText::KeyNoticeCreated : UiText::KeyNoticeRecovered;
  label(n.f, n.t[title], 11.5f, n.pal.ok);
  key_notice_box(n);
  wrapped_text(n, kRecoveryNoteZvid, 9.8f, n.pal.text, width);
  wrapped_text(n, kRecoveryNoteKey, 9.8f, n.pal.warn, width);
  const KeyNoticeAction file_action = key_notice_file_row(n, app.japanese);
  ImGui::Dummy(ImVec2(0, 2));
  key_notice_confirm(n);
  ImGui::Dummy(ImVec2(0, 4));
  // CONTINUE wins over a file action reported in the same frame; if neither was pressed the result
  // is Stay.
  return key_notice_continue(n) ? KeyNoticeAction::Continue : file_action;
}

}  // namespace

// [SECTION] Panel and overlay

bool account_overlay_visible(const ClientApp& app) {
  const AccountSession& a = app.account;
  // A waiting key is enough by itself, so the notice stays up after sign-in has succeeded. An
  // opened panel likewise shows on any tab, even with the sandbox chosen.
  return a.issued_key.has_value() || app.auth_panel.account_panel_open ||
         (app.screen_tab == ScreenTab::Viewport && !a.signed_in && !a.offline_chosen && !a.restore_pending);
}

// A window 400 wide gives 372. From 520 upwards the panel stays at 492, and below 348 it stays at
// 320.
f32 account_panel_width(f32 window_width) { return std::clamp(window_width - 28.0f, 320.0f, 492.0f); }

// Draws the blocks from top to bottom and returns one action. A waiting key ends the function
// early, so tabs, form and offline entry are out of reach until the key is dismissed.
AccountPanelAction show_account_panel(ClientApp& app, f32 w) {
  AuthPanelState& p = app.auth_panel;
  AccountSession& account = app.account;
  const UiFonts& f = app.fonts;
  const ChromePalette& pal = chrome_palette(app.palette);
  const UiStrings& t = ui_strings(app.japanese);
  StyleVarGuard v;
  v.push(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 0.0f));

  // 1. Header.
  {
    FramedBox box(ImVec2(12, 12), ImVec2(8, 8), kBlockFill, kBlockFill, true);
    label(f, t[UiText::AuthTitle], 11.5f, pal.accent);
    // No close button while a key waits for its acknowledgement. On the viewport tab, clearing the
    // flag would not by itself hide the overlay as long as there is no session, restore or
    // sandbox.
    if (!account.issued_key && app.screen_tab != ScreenTab::Viewport) {
      FontScope font(f, 10.2f);
      const std::string_view close = t[UiText::AuthClose];
      const f32 bw =
          ImGui::CalcTextSize(close.data(), close.data() + close.size()).x + ImGui::GetStyle().FramePadding.x * 2.0f;
      // Right-aligns the button: 24 is the box's padding of 12 on both sides, so w = 492 and bw =
      // 60 give 408. An offset of 0 makes SameLine place it right after the title.
      ImGui::SameLine(std::max(0.0f, w - 24.0f - bw));
      const bool closed = auth_button(f, t[UiText::AuthClose], pal.mid, pal.dim);
      probe_last_item("quorvalen_auth_close");
      if (closed) p.account_panel_open = false;
    }
  }
  rule_line(w, pal.dim);

  // 2. The recovery key notice replaces everything else.
  if (account.issued_key) {
    // Set inside the block and read after it, so the box is closed before the function returns.
    KeyNoticeAction done = KeyNoticeAction::Stay;
    {
      FramedBox box(ImVec2(14, 14), ImVec2(14, 14), kBlack, kBlack, true);
      done = show_recovery_key(app, *account.issued_key, p.key_view, w - 28.0f);
    }
    if (done == KeyNoticeAction::Continue) return PanelContinue{};
    if (done == KeyNoticeAction::SaveFile) return PanelSaveKeyFile{};
    return PanelNone{};
  }

  // 3. Tabs.
  {
    FramedBox box(ImVec2(12, 12), ImVec2(6, 6), kBlockFill, kBlockFill, true);
    StyleVarGuard tv;
    tv.push(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 0.0f));
    const std::pair<std::string_view, AccountPanelMode> tabs[3] = {
        {t[UiText::AuthTabSignIn], AccountPanelMode::SignIn},
        {t[UiText::AuthTabCreate], AccountPanelMode::CreateAccount},
        {t[UiText::AuthTabRecover], AccountPanelMode::Recover}};
    for (int i = 0; i < 3; ++i) {
      if (i > 0) ImGui::SameLine();
      IdGuard id(i);
      // Read before the press is handled, so the highlight moves in the next frame, while the form
      // below already uses the new mode in this one.
      const bool selected = p.auth_mode == tabs[i].second;
      const bool pressed = auth_button(f, tabs[i].first, selected ? pal.accent : pal.mid, selected ? pal.accent : pal.dim);
      probe_last_item(fmt::format("quorvalen_auth_tab_{}", i));
      // Tabs are locked during a request, which keeps the busy text with the form that started it.
      // The error belongs to the form being left and goes with it; the texts typed there remain,
      // as each form has its own buffers.
      if (pressed && !account.busy) {
        p.auth_mode = tabs[i].second;
        account.error.reset();
      }
    }
  }
  rule_line(w, pal.dim);

  // 4. Form.
  AccountPanelAction action = PanelNone{};
  {
    FramedBox box(ImVec2(14, 14), ImVec2(14, 14), kBlack, kBlack, true);
    action = show_account_forms(app, w - 28.0f);
  }
  rule_line(w, pal.dim);

  // 5. Footer: the offline sandbox.
  {
    FramedBox box(ImVec2(12, 12), ImVec2(8, 8), kBlockFill, kBlockFill, true);
    // Replaces any action the form returned this frame. It does not depend on account.busy, so it
    // can be pressed during a request.
    if (auth_button(f, t[UiText::AuthOffline], pal.mid, pal.dim)) {
      p.account_panel_open = false;
      action = PanelEnterOffline{};
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Enter Oasis Viewport offline with local sandbox simulation");
  }
  return action;
}

// Both windows are brought to the front every frame, backdrop first and panel second. Swapping
// them would put the panel under the backdrop and out of the pointer's reach.
void draw_account_overlay(ClientApp& app, FrameIo& io) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ChromePalette& pal = chrome_palette(app.palette);
  // The min keeps the backdrop's height from going negative in a window less than 40 high.
  const f32 top = std::min(vp->Pos.y + 40.0f, vp->Pos.y + vp->Size.y);
  constexpr ImGuiWindowFlags kFixed =
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;

  // 1. The backdrop swallows pointer input below the top bar.
  {
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x, top));
    ImGui::SetNextWindowSize(ImVec2(vp->Size.x, vp->Pos.y + vp->Size.y - top));
    StyleColorGuard c;
    c.push(ImGuiCol_WindowBg, Rgba{0, 0, 0, 212});
    StyleVarGuard v;
    v.push(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // The backdrop must not take keyboard focus when it appears, or it would draw it away from the
    // panel's inputs.
    WindowGuard backdrop("##quorvalen_auth_backdrop", nullptr, kFixed | ImGuiWindowFlags_NoFocusOnAppearing);
    // Above every screen window, so nothing beneath takes the pointer.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  }

  // 2. The panel, centred 12 below the window centre.
  const f32 w = account_panel_width(vp->Size.x);
  // Declared outside the block so that the panel's window and styles are closed before the action
  // runs. Applying it may remove the issued key, which the notice refers to while it is being
  // drawn.
  AccountPanelAction action = PanelNone{};
  {
    // The pivot of 0.5 places the panel by its centre, and doing so each frame keeps it centred
    // when another form or an error line changes its height.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f + 12.0f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(w, 0.0f));
    StyleColorGuard c;
    c.push(ImGuiCol_WindowBg, kBlack).push(ImGuiCol_Border, pal.accent);
    StyleVarGuard v;
    // No window padding, because each block inside is a framed box with its own.
    v.push(ImGuiStyleVar_WindowPadding, ImVec2(0, 0)).push(ImGuiStyleVar_WindowBorderSize, 1.0f);
    WindowGuard panel("##quorvalen_auth_panel", nullptr, kFixed | ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // The toolkit measures a new auto-sized window on a frame it does not
    // show (a session restored at start-up never drew the panel before a
    // rejected token calls for it): the next frame, at once, shows it.
    if (ImGui::GetCurrentWindow()->Hidden) io.request_repaint(0.0);
    // If the guard reports false the contents are skipped and the action stays PanelNone.
    if (panel) action = show_account_panel(app, w);
  }

  // 3. The action, applied after the panel has been drawn.
  apply_account_panel_action(app, std::move(action));
}

// Takes the action by value so that its strings can be moved on to the session calls without
// another copy. PanelNone matches no branch and does nothing; a new action type also does nothing
// until it has a branch here.
void apply_account_panel_action(ClientApp& app, AccountPanelAction action) {
  std::visit(
      [&](auto& a) {
        using A = std::remove_cvref_t<decltype(a)>;
        if constexpr (std::is_same_v<A, PanelSignIn>) {
          start_sign_in(app, std::move(a.alias_or_zvid), std::move(a.password));
        } else if constexpr (std::is_same_v<A, PanelRegister>) {
          start_account_creation(app, std::move(a.alias), std::move(a.password));
        } else if constexpr (std::is_same_v<A, PanelRecover>) {
          start_account_recovery(app, std::move(a.zvid_or_alias), std::move(a.recovery_key), std::move(a.new_password));
        } else if constexpr (std::is_same_v<A, PanelEnterOffline>) {
          enter_offline_sandbox(app);
        } else if constexpr (std::is_same_v<A, PanelSaveKeyFile>) {
          RecoveryKeyView& view = app.auth_panel.key_view;
          // Leaves the visitor without touching the status if the key is already gone;
          // dereferencing the empty optional would be undefined.
          if (!app.account.issued_key) return;
          Result<std::filesystem::path> saved = save_recovery_key_file(*app.account.issued_key, app.data_dir, app.env);
          // Success and failure both end up on the notice's status line, which picks its colour
          // from this flag. The key stays issued either way, so saving can be repeated.
          view.key_status_is_error = !saved;
          view.key_status = saved ? fmt::format("SAVED -> {}", utf8_lossy(saved->native()))
                                  : fmt::format("SAVE ERROR: {}", saved.error().to_string());
        } else if constexpr (std::is_same_v<A, PanelContinue>) {
          dismiss_issued_key(app);
          app.auth_panel.account_panel_open = false;
          // Back to the defaults, so the reveal switches, the acknowledgement and the status of
          // this key do not carry over to the next one.
          app.auth_panel.key_view = RecoveryKeyView{};
        }
      },
      action);
}

}  // namespace talvo
