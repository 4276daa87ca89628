// The account panel and its overlay.
//
// [SECTION] Texts
// [SECTION] Validation
// [SECTION] Recovery key file
// [SECTION] Forms
// [SECTION] Recovery key notice
// [SECTION] Panel and overlay
#include "ui/account/auth_panel.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "base/unicode.hpp"
#include "base/file_io.hpp"
#include "ui/shell/session_transitions.hpp"
#include "ui/shell/settings_page.hpp"
#include "ui/shell/widgets.hpp"

namespace talvo {

// [SECTION] Texts

namespace {

struct AuthTexts {
  std::string_view title, tab_sign_in, tab_create, tab_recover, label_alias_or_zvid, label_password, submit_sign_in,
      offline, close, label_alias, alias_rule_hint, label_confirm, label_new_password, label_recovery_key,
      submit_create, submit_recover, notice_created, notice_recovered, copy, save_file, acknowledgement, continue_,
      reveal, hide;
};

constexpr AuthTexts kAuthTexts[2] = {
    {"TALVO AUTH", " SIGN IN ", " CREATE ACCOUNT ", " RECOVER ", "ALIAS OR ZVID", "PASSWORD", " SIGN IN ",
     " OFFLINE SANDBOX ", " × ", "ALIAS", "3-20 chars a-z, A-Z, 0-9, _", "CONFIRM PASSWORD", "NEW PASSWORD",
     "RECOVERY KEY", " CREATE ACCOUNT ", " RECOVER ACCOUNT ", "ACCOUNT CREATED // SAVE RECOVERY KEY",
     "ACCOUNT RECOVERED // SAVE NEW ROTATED RECOVERY KEY", " COPY ", " SAVE KEY FILE ",
     "I have saved my ZVID and single-use RECOVERY KEY offline.", " CONTINUE ", " REVEAL ", " HIDE "},
    {"TALVO AUTH", " サインイン ", " アカウント作成 ", " 復旧 ", "エイリアス または ZVID", "パスワード", " サインイン ",
     " オフラインモード ", " × ", "エイリアス", "3〜20文字 半角英数字・_", "パスワード確認", "新しいパスワード",
     "リカバリーキー", " アカウント作成 ", " アカウント復旧 ", "アカウント作成完了 // リカバリーキーの保管",
     "アカウント復旧完了 // 新しいリカバリーキーの保管", " コピー ", " キー保存 (.TXT) ",
     "ZVID と単一使用リカバリーキーを安全なオフライン環境に保存しました。", " 続行 ", " 表示 ", " 隠す "},
};

constexpr Rgba kErrorRed{255, 55, 55, 255};
constexpr Rgba kBlockFill = premultiplied_to_straight(Rgba{12, 2, 3, 245});
constexpr Rgba kKeyBoxFill{8, 2, 3, 255};

constexpr std::string_view kNoteZvid =
    "ZVID is your permanent account identifier (used for sign-in & recovery; not shown publicly).";
constexpr std::string_view kNoteKey = "RECOVERY KEY is your single-use master secret. Keep offline and never share.";

std::string strip_leading_at(std::string_view s) {
  while (!s.empty() && s.front() == '@') s.remove_prefix(1);
  return std::string(s);
}

}  // namespace

// [SECTION] Validation

FormOutcome validate_sign_in(std::string_view alias, std::string_view password) {
  const std::string_view trimmed = trim_white_space(alias);
  if (trimmed.empty() || password.empty()) return std::string("Enter your ALIAS or ZVID and password.");
  return AccountPanelAction(PanelSignIn{std::string(trimmed), std::string(password)});
}

FormOutcome validate_create_account(std::string_view alias_text, std::string_view password, std::string_view confirm) {
  const std::string alias = strip_leading_at(trim_white_space(alias_text));
  if (alias.size() < 3 || alias.size() > 20) return std::string("ALIAS must be 3-20 characters.");
  for (char c : alias) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return std::string("ALIAS may only contain ASCII letters, digits, and '_'.");
  }
  if (count_chars(password) < 8) return std::string("Password must be at least 8 characters.");
  if (password.size() > 256) return std::string("Password must not exceed 256 bytes.");
  if (confirm != password) return std::string("Passwords do not match.");
  return AccountPanelAction(PanelRegister{alias, std::string(password)});
}

FormOutcome validate_recover(std::string_view id_text, std::string_view key_text, std::string_view new_password,
                             std::string_view confirm) {
  const std::string_view id = trim_white_space(id_text);
  const std::string_view key = trim_white_space(key_text);
  if (id.empty() || key.empty()) return std::string("Enter ZVID / ALIAS and RECOVERY KEY.");
  if (count_chars(new_password) < 8) return std::string("New password must be at least 8 characters.");
  if (confirm != new_password) return std::string("Passwords do not match.");
  return AccountPanelAction(PanelRecover{std::string(id), std::string(key), std::string(new_password)});
}

// [SECTION] Recovery key file

std::string recovery_key_file_name(std::string_view alias) {
  std::string part;
  for (char c : alias)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') part += c;
  if (part.empty()) part = "operator";
  return fmt::format("orlem-recovery-key-{}.txt", part);
}

std::string recovery_key_file_text(const RecoveryKeyRecord& r) {
  const std::string rule(72, '-');
  std::string out;
  out += "ORLEM CORPORATION // TALVO RECOVERY KEY\n";
  out += rule + "\n";
  out += "ALIAS:        " + strip_leading_at(trim_white_space(r.alias)) + "\n";
  out += "ZVID:         " + r.zvid + "\n";
  out += "RECOVERY KEY: " + r.recovery_key + "\n";
  out += rule + "\n";
  out += std::string(kNoteZvid) + "\n";
  out += std::string(kNoteKey) + "\n";
  return out;
}

void save_recovery_key_file(RecoveryKeyRecord& record, const std::filesystem::path& data_dir, const EnvLookup& env) {
  std::optional<std::string> home = env ? env("USERPROFILE") : std::nullopt;
  if (!home && env) home = env("HOME");
  std::filesystem::path folder = data_dir;
  if (home) {
    std::error_code ec;
    const std::filesystem::path h(*home);
    if (std::filesystem::is_directory(h / "Desktop", ec)) folder = h / "Desktop";
    else if (std::filesystem::is_directory(h / "Downloads", ec)) folder = h / "Downloads";
  }
  auto fail = [&](const Error& e) {
    record.key_status = fmt::format("SAVE ERROR: {}", e.to_string());
    record.key_status_is_error = true;
  };
  if (Result<void> made = create_folders(folder, FileAccess::OwnerOnly); !made) return fail(made.error());
  const std::filesystem::path path = folder / recovery_key_file_name(record.alias);
  // The key is a master secret: owner-only, like identity.json.
  if (Result<void> written = write_file_atomic(path, recovery_key_file_text(record), FileAccess::OwnerOnly); !written)
    return fail(written.error());
  record.key_status = fmt::format("SAVED -> {}", utf8_lossy(path.native()));
  record.key_status_is_error = false;
}

// [SECTION] Forms

namespace {

void rule_line(f32 width, Rgba colour) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y + 0.5f), ImVec2(p.x + width, p.y + 0.5f), to_imu32(colour), 1.0f);
  ImGui::Dummy(ImVec2(width, 1.0f));
}

struct FormSpec {
  const char* id;
  std::string_view label;
  const char* hint;
  std::string* buffer;
  bool password;
  bool warning_text;
};

AccountPanelAction show_account_forms(ClientApp& app, f32 width) {
  AuthPanelState& p = app.auth_panel;
  const UiFonts& f = app.fonts;
  const ChromePalette& pal = chrome_palette(app.palette);
  const AuthTexts& t = kAuthTexts[app.japanese ? 1 : 0];
  StyleVarGuard v;
  v.push(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 8.0f));

  bool submitted = !p.auth_busy && enter_pressed();

  std::vector<FormSpec> fields;
  std::string_view submit, busy_text;
  switch (p.auth_mode) {
    case AccountPanelMode::SignIn:
      fields = {{"##quorvalen_auth_signin_alias", t.label_alias_or_zvid, "e.g. wexel_01 or ZVID-7K4M-9P2X",
                 &p.auth_sign_in_alias, false, false},
                {"##quorvalen_auth_signin_password", t.label_password, "********", &p.auth_sign_in_password, true, false}};
      submit = t.submit_sign_in;
      busy_text = "AUTHENTICATING...";
      break;
    case AccountPanelMode::CreateAccount:
      fields = {{"##quorvalen_auth_create_alias", t.label_alias, t.alias_rule_hint.data(), &p.auth_create_alias, false,
                 false},
                {"##quorvalen_auth_create_password", t.label_password, "min 8 characters", &p.auth_create_password, true,
                 false},
                {"##quorvalen_auth_create_confirm", t.label_confirm, "re-enter password", &p.auth_create_confirm, true,
                 false}};
      submit = t.submit_create;
      busy_text = "CREATING ACCOUNT...";
      break;
    case AccountPanelMode::Recover:
      fields = {{"##quorvalen_auth_recover_id", t.label_alias_or_zvid, "ZVID-XXXX-XXXX or ALIAS", &p.auth_recover_id,
                 false, false},
                {"##quorvalen_auth_recover_key", t.label_recovery_key, "TALVO-RK-XXXX-XXXX-XXXX-XXXX-XXXX",
                 &p.auth_recover_key, false, true},
                {"##quorvalen_auth_recover_password", t.label_new_password, "min 8 characters",
                 &p.auth_recover_password, true, false},
                {"##quorvalen_auth_recover_confirm", t.label_confirm, "re-enter new password", &p.auth_recover_confirm,
                 true, false}};
      submit = t.submit_recover;
      busy_text = "RECOVERING ACCOUNT...";
      break;
  }
  for (const FormSpec& field : fields) {
    auth_form_field(f, field.id, field.label, field.hint, *field.buffer, field.password,
                    field.warning_text ? pal.warn : pal.accent, pal.mid, pal.dim, width);
  }
  ImGui::Dummy(ImVec2(0, 4));
  if (auth_submit_button(f, p.auth_busy ? busy_text : submit, !p.auth_busy, pal.ok, pal.dim, width)) submitted = true;

  AccountPanelAction action = PanelNone{};
  if (submitted) {
    FormOutcome outcome =
        p.auth_mode == AccountPanelMode::SignIn
            ? validate_sign_in(p.auth_sign_in_alias, p.auth_sign_in_password)
        : p.auth_mode == AccountPanelMode::CreateAccount
            ? validate_create_account(p.auth_create_alias, p.auth_create_password, p.auth_create_confirm)
            : validate_recover(p.auth_recover_id, p.auth_recover_key, p.auth_recover_password, p.auth_recover_confirm);
    if (auto* error = std::get_if<std::string>(&outcome)) {
      p.auth_error = std::move(*error);
    } else {
      p.auth_error.reset();
      action = std::move(std::get<AccountPanelAction>(outcome));
    }
  }
  if (p.auth_error) {
    ImGui::Dummy(ImVec2(0, 4));
    label(f, *p.auth_error, 10.2f, kErrorRed);
  }
  return action;
}

// [SECTION] Recovery key notice

bool show_recovery_key(ClientApp& app, RecoveryKeyRecord& r, f32 width) {
  const UiFonts& f = app.fonts;
  const ChromePalette& pal = chrome_palette(app.palette);
  const AuthTexts& t = kAuthTexts[app.japanese ? 1 : 0];
  StyleVarGuard v;
  v.push(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 8.0f));
  label(f, r.origin == 0 ? t.notice_created : t.notice_recovered, 11.5f, pal.ok);
  {
    FramedBox box(ImVec2(10, 10), ImVec2(10, 10), kKeyBoxFill, pal.ok, width);
    StyleVarGuard inner;
    inner.push(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 5.0f));
    label(f, fmt::format("{}:", t.label_alias), 10.5f, pal.mid);
    ImGui::SameLine();
    label(f, strip_leading_at(r.alias), 12.0f, pal.accent);
    ImGui::SameLine(0.0f, 16.0f);
    label(f, "ZVID:", 10.5f, pal.mid);
    ImGui::SameLine();
    label(f, r.reveal_zvid ? std::string_view(r.zvid) : std::string_view("ZVID-••••-••••"), 12.0f, pal.ok);
    ImGui::SameLine();
    {
      IdGuard id("quorvalen_reveal_zvid");
      if (auth_button(f, r.reveal_zvid ? t.hide : t.reveal, pal.mid, pal.dim)) r.reveal_zvid = !r.reveal_zvid;
    }
    rule_line(box.inner_width(), pal.dim);
    label(f, fmt::format("{}:", t.label_recovery_key), 10.0f, pal.mid);
    ImGui::SameLine(0.0f, 8.0f);
    {
      IdGuard id("quorvalen_reveal_key");
      if (auth_button(f, r.reveal_key ? t.hide : t.reveal, pal.mid, pal.dim)) r.reveal_key = !r.reveal_key;
    }
    label(f, r.reveal_key ? std::string_view(r.recovery_key) : std::string_view("TALVO-RK-••••-••••-••••-••••-••••"),
          12.5f, pal.warn);
  }
  {
    FontScope font(f, 9.8f);
    StyleColorGuard c;
    c.push(ImGuiCol_Text, pal.text);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(kNoteZvid.data(), kNoteZvid.data() + kNoteZvid.size());
    ImGui::PopTextWrapPos();
  }
  {
    FontScope font(f, 9.8f);
    StyleColorGuard c;
    c.push(ImGuiCol_Text, pal.warn);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(kNoteKey.data(), kNoteKey.data() + kNoteKey.size());
    ImGui::PopTextWrapPos();
  }
  if (auth_button(f, t.copy, pal.ok, pal.ok)) {
    ImGui::SetClipboardText(r.recovery_key.c_str());
    r.key_status = app.japanese ? "リカバリーキーをクリップボードにコピーしました。" : "RECOVERY KEY COPIED TO CLIPBOARD.";
    r.key_status_is_error = false;
  }
  ImGui::SameLine(0.0f, 8.0f);
  if (auth_button(f, t.save_file, pal.accent, pal.accent)) save_recovery_key_file(r, app.data_dir, app.env);
  if (r.key_status) {
    FontScope font(f, 10.0f);
    StyleColorGuard c;
    c.push(ImGuiCol_Text, r.key_status_is_error ? kErrorRed : pal.ok);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(r.key_status->c_str());
    ImGui::PopTextWrapPos();
  }
  ImGui::Dummy(ImVec2(0, 2));
  {
    StyleColorGuard c;
    c.push(ImGuiCol_CheckMark, pal.ok).push(ImGuiCol_FrameBg, kBlack).push(ImGuiCol_Border, pal.dim);
    StyleVarGuard fv;
    fv.push(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::Checkbox("##quorvalen_saved_confirmed", &r.saved_confirmed);
    probe_last_item("quorvalen_saved_confirmed");
  }
  ImGui::SameLine();
  {
    FontScope font(f, 10.2f);
    StyleColorGuard c;
    c.push(ImGuiCol_Text, pal.text);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 32.0f);
    ImGui::TextUnformatted(t.acknowledgement.data(), t.acknowledgement.data() + t.acknowledgement.size());
    ImGui::PopTextWrapPos();
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) r.saved_confirmed = !r.saved_confirmed;
    probe_last_item("quorvalen_saved_text");
  }
  ImGui::Dummy(ImVec2(0, 4));
  const bool on = r.saved_confirmed;
  FontScope font(f, 12.0f);
  StyleColorGuard c;
  c.push(ImGuiCol_Text, on ? pal.ok : pal.mid).push(ImGuiCol_TextDisabled, on ? pal.ok : pal.mid);
  c.push(ImGuiCol_Border, on ? pal.ok : pal.dim).push(ImGuiCol_Button, kBlack);
  StyleVarGuard bv;
  bv.push(ImGuiStyleVar_FrameBorderSize, 1.2f).push(ImGuiStyleVar_FrameRounding, 0.0f);
  bv.push(ImGuiStyleVar_DisabledAlpha, 1.0f);
  ImGui::BeginDisabled(!on);
  const std::string id = std::string(t.continue_) + "###quorvalen_key_continue";
  const bool pressed = ImGui::Button(id.c_str(), ImVec2(width, 32.0f));
  ImGui::EndDisabled();
  probe_last_item("quorvalen_key_continue");
  return on && pressed;
}

}  // namespace

// [SECTION] Panel and overlay

bool account_overlay_visible(const ClientApp& app) {
  const AuthPanelState& p = app.auth_panel;
  return p.recovery_key_notice.has_value() || p.account_panel_open ||
         (app.screen_tab == ScreenTab::Viewport && !p.signed_in && !p.offline_chosen && !p.restore_pending);
}

f32 account_panel_width(f32 window_width) { return std::clamp(window_width - 28.0f, 320.0f, 492.0f); }

AccountPanelAction show_account_panel(ClientApp& app, f32 w) {
  AuthPanelState& p = app.auth_panel;
  const UiFonts& f = app.fonts;
  const ChromePalette& pal = chrome_palette(app.palette);
  const AuthTexts& t = kAuthTexts[app.japanese ? 1 : 0];
  StyleVarGuard v;
  v.push(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 0.0f));

  // 1. Header.
  {
    FramedBox box(ImVec2(12, 12), ImVec2(8, 8), kBlockFill, kBlockFill, true);
    label(f, t.title, 11.5f, pal.accent);
    if (!p.recovery_key_notice && app.screen_tab != ScreenTab::Viewport) {
      FontScope font(f, 10.2f);
      const f32 bw = ImGui::CalcTextSize(t.close.data(), t.close.data() + t.close.size()).x +
                     ImGui::GetStyle().FramePadding.x * 2.0f;
      ImGui::SameLine(std::max(0.0f, w - 24.0f - bw));
      const bool closed = auth_button(f, t.close, pal.mid, pal.dim);
      probe_last_item("quorvalen_auth_close");
      if (closed) p.account_panel_open = false;
    }
  }
  rule_line(w, pal.dim);

  // 2. The recovery key notice replaces everything else.
  if (p.recovery_key_notice) {
    bool done = false;
    {
      FramedBox box(ImVec2(14, 14), ImVec2(14, 14), kBlack, kBlack, true);
      done = show_recovery_key(app, *p.recovery_key_notice, w - 28.0f);
    }
    if (done) {
      p.recovery_key_notice.reset();
      p.account_panel_open = false;
      return PanelContinue{};
    }
    return PanelNone{};
  }

  // 3. Tabs.
  {
    FramedBox box(ImVec2(12, 12), ImVec2(6, 6), kBlockFill, kBlockFill, true);
    StyleVarGuard tv;
    tv.push(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 0.0f));
    const std::pair<std::string_view, AccountPanelMode> tabs[3] = {{t.tab_sign_in, AccountPanelMode::SignIn},
                                                                   {t.tab_create, AccountPanelMode::CreateAccount},
                                                                   {t.tab_recover, AccountPanelMode::Recover}};
    for (int i = 0; i < 3; ++i) {
      if (i > 0) ImGui::SameLine();
      IdGuard id(i);
      const bool selected = p.auth_mode == tabs[i].second;
      const bool pressed = auth_button(f, tabs[i].first, selected ? pal.accent : pal.mid, selected ? pal.accent : pal.dim);
      probe_last_item(fmt::format("quorvalen_auth_tab_{}", i));
      if (pressed && !p.auth_busy) {
        p.auth_mode = tabs[i].second;
        p.auth_error.reset();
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
    if (auth_button(f, t.offline, pal.mid, pal.dim)) {
      p.offline_chosen = true;
      p.account_panel_open = false;
      action = PanelEnterOffline{};
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Enter Oasis Viewport offline with local sandbox simulation");
  }
  return action;
}

void draw_account_overlay(ClientApp& app, FrameIo& io) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ChromePalette& pal = chrome_palette(app.palette);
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
    WindowGuard backdrop("##quorvalen_auth_backdrop", nullptr, kFixed | ImGuiWindowFlags_NoFocusOnAppearing);
    // Above every screen window, so nothing beneath takes the pointer.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  }

  // 2. The panel, centred 12 below the window centre.
  const f32 w = account_panel_width(vp->Size.x);
  AccountPanelAction action = PanelNone{};
  {
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f + 12.0f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(w, 0.0f));
    StyleColorGuard c;
    c.push(ImGuiCol_WindowBg, kBlack).push(ImGuiCol_Border, pal.accent);
    StyleVarGuard v;
    v.push(ImGuiStyleVar_WindowPadding, ImVec2(0, 0)).push(ImGuiStyleVar_WindowBorderSize, 1.0f);
    WindowGuard panel("##quorvalen_auth_panel", nullptr, kFixed | ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    if (panel) action = show_account_panel(app, w);
  }

  // 3. The action, applied after the panel has been drawn.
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
        }
      },
      action);
  (void)io;
}

}  // namespace talvo
