// The account flow end to end in the real window under Xvfb, driven by
// synthetic pointer and text events, against the test relay: create an
// account, see the recovery key notice, sign out, sign in, create an
// operator on the select screen, delete it. Checks the relay's recorded
// requests byte for byte and keeps a screenshot at each stage.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>
#include <fmt/format.h>

#include "support/event_wait.hpp"
#include "support/test_relay.hpp"
#include "client/accounts/stored_identity.hpp"
#include "ui/shell/client_app.hpp"
#include "client/launcher/startup.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/shell/window_host.hpp"
#include "output_folder.hpp"
#include "png_file.hpp"

namespace talvo::shots::account_flow_driver {

using namespace talvo;
using testing::RelayReply;

namespace {

// One step: an action on the frame's widgets, then a condition to wait for.
struct Step {
  std::string what;
  std::function<bool(ClientApp&)> ready;  // run the action once this holds
  std::function<void(ClientApp&)> act;
  // While the step waits long, the click that should have made it ready is
  // made again: under load the window system now and then loses one. Only
  // for clicks whose widget is still there and that do no harm twice.
  std::function<void(ClientApp&)> again = nullptr;
};

std::vector<ProbedWidget> g_probed;

std::optional<ImVec2> centre_of(std::string_view name) {
  for (const ProbedWidget& w : g_probed)
    if (w.label == name) return ImVec2((w.min.x + w.max.x) * 0.5f, (w.min.y + w.max.y) * 0.5f);
  return std::nullopt;
}

// A pointer action spans frames: the pointer is moved onto the widget and
// held there until the widget stops moving, then pressed, then text typed.
struct Input {
  std::string target;
  std::optional<ImVec2> at;
  bool pressed = false;
  std::string typing;
  int waited = 0;  // frames the pointer has not yet been seen at the target
  int after_press = 0;
};
std::optional<Input> g_input;

void push_button(Uint32 type, ImVec2 at) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = static_cast<int>(at.x);
  e.button.y = static_cast<int>(at.y);
  e.button.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  SDL_PushEvent(&e);
}

void push_text(std::string_view text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  std::snprintf(e.text.text, sizeof e.text.text, "%.*s", static_cast<int>(text.size()), text.data());
  SDL_PushEvent(&e);
}

void click(std::string_view name, std::string typed = {}) { g_input = Input{std::string(name), {}, false, std::move(typed)}; }

// One frame of the action under way; false once it is done.
bool advance_input() {
  Input& in = *g_input;
  if (in.pressed) {
    // The toolkit takes the press and the release in two frames: the next
    // action's pointer warp waits until both are in.
    if (++in.after_press < 3) return true;
    if (!in.typing.empty()) push_text(in.typing);
    g_input.reset();
    return false;
  }
  std::optional<ImVec2> c = centre_of(in.target);
  if (!c) return true;  // not drawn yet
  if (!in.at || std::abs(in.at->x - c->x) > 0.5f || std::abs(in.at->y - c->y) > 0.5f) {
    in.at = *c;
    SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), static_cast<int>(c->x), static_cast<int>(c->y));
    return true;
  }
  // The window system moves the pointer in its own time, later on a loaded
  // machine: press only once the GUI has seen it there, warping again now
  // and then in case a warp was lost.
  const ImVec2 seen = ImGui::GetIO().MousePos;
  if (std::abs(seen.x - c->x) > 1.0f || std::abs(seen.y - c->y) > 1.0f) {
    if (++in.waited % 30 == 0)
      SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), static_cast<int>(c->x), static_cast<int>(c->y));
    return true;
  }
  push_button(SDL_MOUSEBUTTONDOWN, *c);
  push_button(SDL_MOUSEBUTTONUP, *c);
  in.pressed = true;
  return true;
}

std::string slot_json(std::string_view id, int slot, std::string_view alias) {
  return fmt::format(R"({{"char_id":"{}","slot_index":{},"alias":"{}","class_id":"guardian","level":2,"zone_label":"Oasis of Alos"}})",
                     id, slot, alias);
}

}  // namespace

int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      talvo::shots::fresh_output_folder(argc, argv, "account_flow", talvo::shots::DataFolder::Inside);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  testing::TestRelay relay;
  ::setenv("TALVO_RELAY_URL", relay.base_url().c_str(), 1);
  const std::string register_body =
      R"({"operator_id":"op-7","zvid":"ZVID-7K4M-9P2X","alias":"wexel_01","recovery_key":"TALVO-RK-1111-2222-3333-4444-5555",)"
      R"("session_token":"tok-created","identity_cert_sig_hex":"cert","server_pubkey_hex":"srv"})";
  const std::string login_body =
      R"({"operator_id":"op-7","zvid":"ZVID-7K4M-9P2X","alias":"wexel_01","role":"user","privacy_mode":"public","bio":"",)"
      R"("session_token":"tok-login","server_pubkey_hex":"srv"})";
  relay.reply("POST", "/v1/auth/register", RelayReply::json(200, register_body));
  relay.reply("POST", "/v1/auth/login", RelayReply::json(200, login_body));
  relay.reply("GET", "/v1/characters", RelayReply::json(200, "{\"characters\":[]}"));
  relay.reply("GET", "/v1/characters",
              RelayReply::json(200, "{\"characters\":[" + slot_json("c1", 0, "Kestrel") + "," +
                                        slot_json("c2", 1, "Marrow") + "]}"));
  relay.reply("POST", "/v1/characters", RelayReply::json(200, slot_json("c3", 2, "dune_runner")));
  relay.reply("DELETE", "/v1/characters/c3", RelayReply::json(200, "{}"));

  int failures = 0;
  auto shot = [&](const std::string& name) {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    RgbaImage img = read_back_buffer(static_cast<int>(size.x), static_cast<int>(size.y));
    shots::write_png(out / (name + ".png"), img);
    std::printf("screenshot %s\n", name.c_str());
  };
  auto always = [](ClientApp&) { return true; };
  const std::vector<Step> steps = {
      {"viewport", always, [](ClientApp&) { click(" VIEWPORT "); }},
      {"create tab", [](ClientApp&) { return centre_of(" CREATE ACCOUNT ").has_value(); },
       [](ClientApp&) { click(" CREATE ACCOUNT "); }},
      {"alias", [](ClientApp& a) { return a.auth_panel.auth_mode == AccountPanelMode::CreateAccount; },
       [](ClientApp&) { click("##quorvalen_auth_create_alias", "wexel_01"); }},
      {"password", always, [](ClientApp&) { click("##quorvalen_auth_create_password", "password1"); }},
      {"confirm", always, [](ClientApp&) { click("##quorvalen_auth_create_confirm", "password1"); }},
      {"submit", always, [](ClientApp&) { click("quorvalen_auth_submit"); }},
      {"notice", [](ClientApp& a) { return a.account.issued_key.has_value(); },
       [&](ClientApp&) { shot("flow_1_recovery_notice"); click("quorvalen_saved_confirmed"); }},
      {"continue", always, [](ClientApp&) { click("quorvalen_key_continue"); }},
      {"settings", [](ClientApp& a) { return !a.account.issued_key; }, [](ClientApp&) { click(" SETTINGS "); },
       [](ClientApp& a) {
         click(a.auth_panel.key_view.saved_confirmed ? "quorvalen_key_continue" : "quorvalen_saved_confirmed");
       }},
      {"sign out", [](ClientApp&) { return centre_of(" SIGN OUT ").has_value(); },
       [](ClientApp&) { click(" SIGN OUT "); }, [](ClientApp&) { click(" SETTINGS "); }},
      {"library", [](ClientApp& a) { return !a.account.signed_in; }, [](ClientApp&) { click(" LIBRARY "); }},
      {"open panel", always, [](ClientApp&) { click(" SIGN IN "); }},
      {"sign-in tab", [](ClientApp& a) { return a.auth_panel.account_panel_open; },
       [](ClientApp&) { click("quorvalen_auth_tab_0"); }},
      {"sign-in alias", [](ClientApp&) { return centre_of("##quorvalen_auth_signin_alias").has_value(); },
       [](ClientApp&) { click("##quorvalen_auth_signin_alias", "wexel_01"); }},
      {"sign-in password", always, [](ClientApp&) { click("##quorvalen_auth_signin_password", "password1"); }},
      {"sign in", always, [](ClientApp&) { click("quorvalen_auth_submit"); }},
      {"to viewport", [](ClientApp& a) { return a.relay.op.refused && a.characters.slots.size() == 2; },
       [](ClientApp&) { click(" VIEWPORT "); }},
      {"open create", [](ClientApp&) { return centre_of("quorvalen_char_open_create_btn").has_value(); },
       [&](ClientApp&) { shot("flow_2_select_two"); click("quorvalen_char_open_create_btn"); },
       [](ClientApp&) { click(" VIEWPORT "); }},
      {"new alias", [](ClientApp&) { return centre_of("##quorvalen_char_alias_field").has_value(); },
       [](ClientApp&) { click("##quorvalen_char_alias_field", "dune_runner"); }},
      {"create", always, [](ClientApp&) { click("quorvalen_char_submit_create"); }},
      {"created", [](ClientApp& a) { return a.characters.slots.size() == 3 && !a.characters.busy; },
       [&](ClientApp&) { shot("flow_3_select_three"); click("quorvalen_char_open_del_btn"); }},
      {"confirm alias", [](ClientApp&) { return centre_of("##quorvalen_char_confirm_field").has_value(); },
       [](ClientApp&) { click("##quorvalen_char_confirm_field", "DUNE_RUNNER"); }},
      {"delete", always, [](ClientApp&) { click("quorvalen_char_confirm_del_btn"); }},
      {"deleted", [](ClientApp& a) { return a.characters.slots.size() == 2 && !a.characters.busy; },
       [&](ClientApp&) { shot("flow_4_deleted"); }},
  };

  std::size_t next = 0;
  // Waiting is measured in time, not frames: a launcher at work repaints at
  // once, so frames come fast while a loaded machine answers slowly.
  auto idle_since = std::chrono::steady_clock::now();
  auto again_at = idle_since;
  constexpr auto kStuckAfter = testing::kEventWait;
  constexpr auto kAgainAfter = std::chrono::seconds(8);
  RunnerOptions options;
  options.title = kWindowTitle;
  options.max_frames = 200000;
  g_widget_probe = &g_probed;
  options.after_frame = [&](u64, ClientApp& app, FrameIo& io) {
    io.request_repaint(0.02);
    // Finish the pointer action under way first.
    if (g_input && advance_input()) {
      g_probed.clear();
      return;
    }
    if (g_input) {
      g_probed.clear();
      return;
    }
    if (next >= steps.size()) {
      io.commands.close = true;
      return;
    }
    const Step& s = steps[next];
    if (s.ready(app)) {
      std::printf("step: %s\n", s.what.c_str());
      s.act(app);
      ++next;
      idle_since = again_at = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - idle_since > kStuckAfter) {
      std::fprintf(stderr, "stuck before step: %s (tab %d, signed in %d, panel %d, slots %zu)\n", s.what.c_str(),
                   static_cast<int>(app.screen_tab), app.account.signed_in, app.auth_panel.account_panel_open,
                   app.characters.slots.size());
      ++failures;
      io.commands.close = true;
    } else if (s.again && std::chrono::steady_clock::now() - again_at > kAgainAfter) {
      std::printf("again: %s\n", s.what.c_str());
      s.again(app);
      again_at = std::chrono::steady_clock::now();
    }
    g_probed.clear();
  };
  Result<void> ran = run_window(options, [](ClientAppDeps deps) { return client_app_new(std::move(deps)); });
  if (!ran) {
    std::fprintf(stderr, "Error: %s\n", ran.error().to_string().c_str());
    return 1;
  }
  if (next < steps.size()) {
    std::fprintf(stderr, "flow ended at step %zu of %zu\n", next, steps.size());
    ++failures;
  }

  // The requests, byte for byte.
  const StoredIdentity id = load_stored_identity(out / "data" / "ORLEM" / "talvo" / "identity.json");
  // A sign-in may also start the game build's manifest fetch, at its own
  // pace: those requests are left out.
  std::vector<testing::RecordedRequest> reqs;
  for (const auto& r : testing::requests_except(relay.http_requests(), testing::kLedgerBoardsPath)) {
    if (!(r.method == "GET" && r.target.starts_with("/v1/games/"))) reqs.push_back(r);
  }
  std::vector<std::string> expected = {
      fmt::format("POST /v1/auth/register {{\"alias\":\"wexel_01\",\"password\":\"password1\",\"root_pubkey_hex\":\"{}\","
                  "\"device_pubkey_hex\":\"{}\",\"client_kind\":\"desktop\",\"platform_label\":\"",
                  id.root_pubkey_hex.value_or("?"), id.device_pubkey_hex),
      "GET /v1/characters ",
      fmt::format("POST /v1/auth/login {{\"alias_or_zvid\":\"wexel_01\",\"password\":\"password1\",\"device_pubkey_hex\":"
                  "\"{}\",\"root_pubkey_hex\":null,\"client_kind\":\"desktop\",\"platform_label\":\"",
                  id.device_pubkey_hex),
      "GET /v1/characters ",
      "POST /v1/characters {\"alias\":\"dune_runner\",\"class_id\":\"guardian\"}",
      "DELETE /v1/characters/c3 {\"confirm_alias\":\"DUNE_RUNNER\"}",
  };
  if (reqs.size() != expected.size()) {
    std::fprintf(stderr, "%zu requests, expected %zu\n", reqs.size(), expected.size());
    ++failures;
  }
  for (std::size_t i = 0; i < std::min(reqs.size(), expected.size()); ++i) {
    const std::string got = reqs[i].method + " " + reqs[i].target + " " + reqs[i].body;
    const bool ok = got.starts_with(expected[i]);
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", got.c_str());
    if (!ok) ++failures;
  }
  if (id.session_token != "tok-login") ++failures;
  std::printf("%d failure(s); screenshots in %s\n", failures, out.c_str());
  return failures == 0 ? 0 : 1;
}

}  // namespace talvo::shots::account_flow_driver
