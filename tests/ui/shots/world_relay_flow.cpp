// The in-world screen online, end to end in the real window under Xvfb
// against the test relay, driven by synthetic pointer and key events: sign
// in, choose a character, the relay's welcome and world snapshot with a
// desert snake, a walk to it, Tab and Q, the relay's kill and corpse, then
// /loot typed into the chat. The relay must receive the frame's requests
// (attack_mob, open_corpse); screenshots show the world, the HUD and the
// target frame at each step.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <SDL.h>
#include <imgui.h>

#include "client/session/relay_control.hpp"
#include "support/test_relay.hpp"
#include "ui/shell/ui_strings.hpp"
#include "output_folder.hpp"
#include "world_flow_support.hpp"

using namespace talvo;
using namespace talvo::shots;
using talvo::testing::RelayReply;

namespace {

constexpr f32 kSnakeX = 16.0f, kSnakeZ = -20.0f;

const char* kWelcome =
    R"({"type":"welcome","operator_id":"op-7","zvid":"ZVID-7K4M-9P2X","alias":"Kestrel","char_id":"c1",)"
    R"("server_unix_ms":1700000000000,"online_count":2,"oasis_state":{"level":3,"xp":1200,"fishing_skill":3,)"
    R"("vepp_balance":0,"equipped_json":{"items":[]},"bags_json":[null,null],"last_x":10.0,"last_z":-20.0},)"
    R"("recent_chat":[],"hmg_top":[]})";

std::string snapshot(int hp, bool corpse) {
  std::string mobs = hp > 0 ? R"([{"mob_id":7,"kind":"desert_snake","level":1,"x":16,"z":-20,"yaw":0,"hp":)" +
                                  std::to_string(hp) + R"(,"max_hp":10,"aggro":true}])"
                            : "[]";
  std::string corpses = corpse ? R"([{"corpse_id":9,"mob_kind":"desert_snake","mob_name":"a desert snake",)"
                                 R"("x":16,"z":-20,"yaw":0,"age_secs":0,"decay_secs":300}])"
                               : "[]";
  return R"({"type":"world_snapshot","operators":[],"mobs":)" + mobs + R"(,"corpses":)" + corpses + "}";
}

// A frame of that type carrying that field was sent to the relay.
bool relay_got(const talvo::testing::TestRelay& relay, std::string_view type, std::string_view field) {
  if (relay.ws_connection_count() == 0) return false;
  for (const auto& f : relay.ws_frames(0))
    if (f.data.find(type) != std::string::npos && f.data.find(field) != std::string::npos) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      talvo::shots::fresh_output_folder(argc, argv, "world_relay_flow", talvo::shots::DataFolder::Inside);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;
  ::setenv("HOME", (out / "home").c_str(), 1);
  ::unsetenv("USERPROFILE");

  talvo::testing::TestRelay relay;
  ::setenv("TALVO_RELAY_URL", relay.base_url().c_str(), 1);
  relay.reply("POST", "/v1/auth/login",
              RelayReply::json(200, R"({"operator_id":"op-7","zvid":"ZVID-7K4M-9P2X","alias":"Kestrel","role":"user",)"
                                    R"("privacy_mode":"public","bio":"","session_token":"tok-login","server_pubkey_hex":"srv"})"));
  relay.reply("GET", "/v1/characters",
              RelayReply::json(200, R"({"characters":[{"char_id":"c1","slot_index":0,"alias":"Kestrel",)"
                                    R"("class_id":"guardian","level":3,"zone_label":"Oasis of Alos"}]})"));

  Checks check;
  const HudPlaces hud;
  const HudPalette& pal = hud_palette(0);
  PointerClick click;
  auto deadline = std::chrono::steady_clock::now();
  // Waiting is measured in time: a loaded machine answers slowly.
  auto wait_until = [&](bool done, const char* what) {
    if (done) return true;
    if (std::chrono::steady_clock::now() - deadline < std::chrono::seconds(60)) return false;
    check(false, std::string("gave up waiting: ") + what);
    return true;
  };
  auto restart_clock = [&] { deadline = std::chrono::steady_clock::now(); };
  // Clicks the probed widget once it is drawn; -1 until the click is pushed.
  auto click_on = [&](std::string_view name, int then) {
    const std::optional<ProbedWidget> w = probed_widget(name);
    if (!w) return -1;
    return click.step(centre(*w)) ? then : -1;
  };
  std::string typed;

  FrameScript script;
  // 1. Sign in from the top bar.
  script.add([&](ClientApp&, FrameIo&) { return click_on(ui_strings(false)[UiText::SignIn], 3); });
  script.add([&](ClientApp&, FrameIo&) { return click_on("quorvalen_auth_tab_0", 3); });
  script.add([&](ClientApp&, FrameIo&) { return click_on("##quorvalen_auth_signin_alias", 2); });
  script.add([&](ClientApp&, FrameIo&) {
    push_text("Kestrel");
    return 2;
  });
  script.add([&](ClientApp&, FrameIo&) { return click_on("##quorvalen_auth_signin_password", 2); });
  script.add([&](ClientApp&, FrameIo&) {
    push_text("password1");
    return 2;
  });
  script.add([&](ClientApp&, FrameIo&) {
    restart_clock();
    return click_on("quorvalen_auth_submit", 2);
  });
  // 2. The character select screen in the VIEWPORT tab; Kestrel enters.
  script.add([&](ClientApp& app, FrameIo&) {
    if (!wait_until(app.account.signed_in && app.characters.slots.size() == 1, "the sign-in")) return -1;
    return click_on(ui_strings(false)[UiText::TabViewport], 3);
  });
  script.add([&](ClientApp&, FrameIo&) { return click_on("quorvalen_char_slot_card_0", 3); });
  script.add([&](ClientApp&, FrameIo&) {
    restart_clock();
    return click_on("quorvalen_char_enter_oasis_btn", 0);
  });
  // 3. The relay welcomes the character and shows a desert snake nearby.
  script.add([&](ClientApp&, FrameIo&) {
    if (!wait_until(relay.ws_connection_count() >= 1, "the relay session")) return -1;
    relay.ws_send_text(0, kWelcome);
    relay.ws_send_text(0, snapshot(10, false));
    restart_clock();
    return 0;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    const bool ready = app.relay.link.state_received && !app.world.relay_mobs.empty();
    if (!wait_until(ready, "the welcome and the snapshot")) return -1;
    return 5;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "relay_0_world.png"), "the relay's world is drawn");
    check(!character_select_shown(app) && app.world.relay_mode, "the world runs in relay mode");
    const RgbaImage img = frame_pixels();
    check(shows_near(img, hud.hp_bar_x(0.5f), hud.hp_bar_y(), scale_colour(pal.hp_fill, 0.72f)),
          "the HP bar shows its fill in the vitals panel");
    push_key(SDLK_w, true);
    restart_clock();
    return 0;
  });
  // 4. Walk to the snake, Tab, Q.
  script.add([&](ClientApp& app, FrameIo&) {
    const RelayMob& m = app.world.relay_mobs.front();
    if (!wait_until(distance_from_avatar(app.world, m.x, m.z) <= 2.5f, "the walk to the snake")) {
      face(app.world, m.x, m.z);
      return -1;
    }
    push_key(SDLK_w, false);
    return 3;
  });
  script.add([&](ClientApp&, FrameIo&) {
    tap_key(SDLK_TAB);
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "relay_1_target.png"), "the targeted frame is drawn");
    const auto* t = app.world.target ? std::get_if<target::Mob>(&*app.world.target) : nullptr;
    check(t != nullptr && t->mob_id == 7, "Tab targeted the relay's snake");
    const RgbaImage img = frame_pixels();
    const Rgba bar = pixel(img, static_cast<int>(hud.col.left + 60.0f), static_cast<int>(hud.target_bar_y()));
    check(colour_distance(bar, Rgba{0, 0, 0, 255}) > 40, "the target frame's bar is lit");
    check(shows_near(img, hud.col.left + 60.0f, hud.target_top(), bar), "the frame and its bar share the snake's colour");
    tap_key(SDLK_q);
    restart_clock();
    return 0;
  });
  // 5. The swing reaches the relay, which reports the kill and the corpse.
  script.add([&](ClientApp&, FrameIo&) {
    if (!wait_until(relay_got(relay, R"("attack_mob")", R"("mob_id":7)"), "attack_mob at the relay")) return -1;
    relay.ws_send_text(0, R"({"type":"combat_event","attacker_alias":"Kestrel","target_name":"a desert snake",)"
                          R"("damage":10,"missed":false,"target_hp":0,"target_max_hp":10,"killed":true,"mob_id":7})");
    relay.ws_send_text(0, snapshot(0, true));
    restart_clock();
    return 0;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    if (!wait_until(app.world.relay_mobs.empty() && !app.world.corpses.empty(), "the corpse")) return -1;
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "relay_2_killed.png"), "the frame after the kill is drawn");
    bool slain = false;
    for (const ChatLine& l : app.chat_deck.lines) slain = slain || l.text.find("slain") != std::string::npos;
    check(slain, "the log tells of the kill");
    tap_key(SDLK_RETURN);
    return 3;
  });
  script.add([&](ClientApp&, FrameIo&) {
    push_text("/loot");
    return 2;
  });
  script.add([&](ClientApp&, FrameIo&) {
    tap_key(SDLK_RETURN);
    restart_clock();
    return 0;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    if (!wait_until(relay_got(relay, R"("open_corpse")", R"("corpse_id":9)"), "open_corpse at the relay")) return -1;
    check(app.world.target && std::holds_alternative<target::Corpse>(*app.world.target), "the corpse is the target");
    return 3;
  });
  script.add([&](ClientApp&, FrameIo& io) {
    check(save_frame(out, "relay_3_loot.png"), "the loot frame is drawn");
    const RgbaImage img = frame_pixels();
    check(shows_near(img, hud.col.left + 60.0f, hud.target_top(), pal.title), "the target frame outlines the corpse");
    io.commands.close = true;
    return 0;
  });

  RunnerOptions options;
  options.title = kWindowTitle;
  options.max_frames = 100000;
  return run_client_script(options, script, check.failures, out);
}
