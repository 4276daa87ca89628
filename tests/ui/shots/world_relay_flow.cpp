// The in-world screen online, end to end in the real window under Xvfb
// against the test relay, driven by synthetic pointer and key events: sign
// in, choose one of two characters, the relay's welcome and world snapshot with a
// desert snake, a walk to it, Tab and Q, the relay's kill and corpse, then
// /loot typed into the chat. The relay must receive the frame's requests
// (attack_mob, open_corpse); screenshots show the world, the HUD and the
// target frame at each step.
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
#include "client/chat/chat_deck.hpp"

namespace talvo::shots::world_relay_flow_driver {

using namespace talvo;
using namespace talvo::shots;
using talvo::testing::RelayReply;

namespace {

constexpr f32 kSnakeX = 16.0f, kSnakeZ = -20.0f;

const char* kWelcome =
    R"({"type":"welcome","operator_id":"op-7","zvid":"ZVID-7K4M-9P2X","alias":"Kestrel","char_id":"c1",)"
    R"("server_unix_ms":1700000000000,"online_count":2,"oasis_state":{"level":3,"xp":1200,"fishing_skill":3,)"
    R"("vepp_balance":0,"equipped_json":{"items":[]},"bags_json":[null,null],"last_x":10.0,"last_z":-20.0,)"
    R"("class_id":"guardian"},)"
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
bool relay_got(const talvo::testing::TestRelay& relay, std::size_t conn, std::string_view type, std::string_view field) {
  if (relay.ws_connection_count() <= conn) return false;
  for (const auto& f : relay.ws_frames(conn))
    if (f.data.find(type) != std::string::npos && f.data.find(field) != std::string::npos) return true;
  return false;
}

}  // namespace

int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      talvo::shots::fresh_output_folder(argc, argv, "world_relay_flow", talvo::shots::DataFolder::Inside);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  talvo::testing::TestRelay relay;
  ::setenv("TALVO_RELAY_URL", relay.base_url().c_str(), 1);
  relay.reply("POST", "/v1/auth/login",
              RelayReply::json(200, R"({"operator_id":"op-7","zvid":"ZVID-7K4M-9P2X","alias":"Kestrel","role":"user",)"
                                    R"("privacy_mode":"public","bio":"","session_token":"tok-login","server_pubkey_hex":"srv"})"));
  relay.reply("GET", "/v1/characters",
              RelayReply::json(200, R"({"characters":[{"char_id":"c1","slot_index":0,"alias":"Kestrel",)"
                                    R"("class_id":"guardian","level":3,"zone_label":"Oasis of Alos"},)"
                                    R"({"char_id":"c2","slot_index":1,"alias":"Wren","class_id":"conduit","level":2,)"
                                    R"("zone_label":"Oasis of Alos"}]})"));

  Checks check;
  const HudPlaces hud;
  const HudPalette& pal = hud_palette(0);
  PointerClick click;
  Waiter wait(check);
  // Clicks the probed widget once it is drawn; -1 until the click is pushed.
  Waiter widget_wait(check);
  auto click_on = [&](std::string_view name, int then) {
    const std::optional<ProbedWidget> w = probed_widget(name);
    if (!w) return widget_wait.until(false, "the widget " + std::string(name)) ? then : -1;
    if (!click.step(centre(*w))) return -1;
    widget_wait.restart();
    return then;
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
    wait.restart();
    return click_on("quorvalen_auth_submit", 2);
  });
  // 2. Two characters: the relay session waits for a choice on the character
  // select screen in the VIEWPORT tab; Kestrel enters.
  script.add([&](ClientApp& app, FrameIo&) {
    if (!wait.until(app.account.signed_in && app.characters.slots.size() == 2, "the sign-in")) return -1;
    return click_on(ui_strings(false)[UiText::TabViewport], 3);
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(app.screen_tab == ScreenTab::Viewport, "the VIEWPORT tab is open");
    check(character_select_shown(app), "the character select screen waits for a choice");
    return 0;
  });
  script.add([&](ClientApp&, FrameIo&) { return click_on("quorvalen_char_slot_card_0", 3); });
  // The session the sign-in started may have connected before it was held
  // back: the chosen character's session is the next connection.
  std::size_t conn = 0;
  script.add([&](ClientApp&, FrameIo&) {
    wait.restart();
    conn = relay.ws_connection_count();
    return click_on("quorvalen_char_enter_oasis_btn", 0);
  });
  // 3. The relay welcomes the character and shows a desert snake nearby.
  script.add([&](ClientApp&, FrameIo&) {
    if (!wait.until(relay.ws_connection_count() > conn, "the relay session")) return -1;
    relay.ws_send_text(conn, kWelcome);
    relay.ws_send_text(conn, snapshot(10, false));
    wait.restart();
    return 0;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    const bool ready = app.relay.link.state_received && !app.world->relay_mobs.empty();
    if (!wait.until(ready, "the welcome and the snapshot")) return -1;
    return 5;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "relay_0_world.png"), "the relay's world is drawn");
    check(!character_select_shown(app) && app.world->relay_mode, "the world runs in relay mode");
    const RgbaImage img = frame_pixels();
    check(shows_near(img, hud.hp_bar_x(0.5f), hud.hp_bar_y(), scale_colour(pal.hp_fill, 0.72f)),
          "the HP bar shows its fill in the vitals panel");
    push_key(SDLK_w, true);
    wait.restart();
    return 0;
  });
  // 4. Walk to the snake, Tab, Q.
  script.add([&](ClientApp& app, FrameIo&) {
    if (app.world->relay_mobs.empty()) {  // an earlier step failed
      check(false, "the snake is in the world");
      push_key(SDLK_w, false);
      return 0;
    }
    const RelayMob& m = app.world->relay_mobs.front();
    // Within swing reach (4.2 m); the snake's body stops the walk short of it.
    if (!wait.until(distance_from_avatar(app.world, m.x, m.z) <= 3.2f, "the walk to the snake")) {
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
    const auto* t = app.world->target ? std::get_if<target::Mob>(&*app.world->target) : nullptr;
    check(t != nullptr && t->mob_id == 7, "Tab targeted the relay's snake");
    const RgbaImage img = frame_pixels();
    const Rgba bar = pixel(img, static_cast<int>(hud.col.left + 60.0f), static_cast<int>(hud.target_bar_y()));
    check(colour_distance(bar, Rgba{0, 0, 0, 255}) > 40, "the target frame's bar is lit");
    check(shows_near(img, hud.col.left + 60.0f, hud.target_top(), bar), "the frame and its bar share the snake's colour");
    tap_key(SDLK_q);
    wait.restart();
    return 0;
  });
  // 5. The swing reaches the relay, which reports the kill and the corpse.
  script.add([&](ClientApp&, FrameIo&) {
    if (!wait.until(relay_got(relay, conn, R"("attack_mob")", R"("mob_id":7)"), "attack_mob at the relay")) return -1;
    relay.ws_send_text(conn, R"({"type":"combat_event","attacker_alias":"Kestrel","target_name":"a desert snake",)"
                          R"("damage":10,"missed":false,"target_hp":0,"target_max_hp":10,"killed":true,"mob_id":7})");
    relay.ws_send_text(conn, snapshot(0, true));
    wait.restart();
    return 0;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    // An empty mob list in a snapshot changes no mob: the kill itself ends the snake.
    const bool dead = app.world->relay_mobs.empty() || app.world->relay_mobs.front().hp <= 0;
    if (!wait.until(dead && !app.world->corpses.empty(), "the corpse")) return -1;
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "relay_2_killed.png"), "the frame after the kill is drawn");
    bool slain = false;
    for (const ChatLine& l : app.chat_deck->lines) slain = slain || l.text.find("slain") != std::string::npos;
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
    wait.restart();
    return 0;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    if (!wait.until(relay_got(relay, conn, R"("open_corpse")", R"("corpse_id":9)"), "open_corpse at the relay")) return -1;
    check(app.world->target && std::holds_alternative<target::Corpse>(*app.world->target), "the corpse is the target");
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

}  // namespace talvo::shots::world_relay_flow_driver
