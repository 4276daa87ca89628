/*
 * Supplies canned JSON bodies for the account and character requests, and a fixture that runs the
 * client against a live relay. A test registers such bodies on relay_, starts the client with
 * make_relay_app(), then calls pump_until() to run frames until the answer has shown its effect.
 * The client is driven only by those frames, so a test that waits without pumping sees no new
 * frame.
 */
#pragma once
// Relay answers and a frame pump for the account and character flows: a
// UiFrameTest whose relay address points at a real test relay.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "support/event_wait.hpp"
#include "support/test_relay.hpp"
#include "ui_test_support.hpp"

namespace talvo::test {

// The text is inserted without JSON escaping, so arguments must hold no quotes or backslashes. The
// placeholders take alias, privacy, bio and then token, which is not the order of the parameters.
inline std::string login_json(std::string_view operator_id, std::string_view alias, std::string_view token,
                              std::string_view privacy = "public", std::string_view bio = "hi") {
  return fmt::format(
      R"({{"operator_id":"{}","zvid":"ZVID-7K4M-9P2X","alias":"{}","role":"user","privacy_mode":"{}","bio":"{}",)"
      R"("session_token":"{}","server_pubkey_hex":"srv"}})",
      operator_id, alias, privacy, bio, token);
}

inline std::string register_json(std::string_view alias, std::string_view token) {
  return fmt::format(
      R"({{"operator_id":"op-new","zvid":"ZVID-AAAA-BBBB","alias":"{}","recovery_key":"TALVO-RK-1111-2222-3333-4444-5555",)"
      R"("session_token":"{}","identity_cert_sig_hex":"cert","server_pubkey_hex":"srv"}})",
      alias, token);
}

inline std::string recover_json(std::string_view operator_id, std::string_view privacy, std::string_view bio) {
  return fmt::format(
      R"({{"operator_id":"{}","zvid":"ZVID-CCCC-DDDD","alias":"Wexel","role":"user","privacy_mode":"{}","bio":"{}",)"
      R"("session_token":"tok-rec","new_recovery_key":"TALVO-RK-9999-8888-7777-6666-5555","server_pubkey_hex":"srv"}})",
      operator_id, privacy, bio);
}

inline std::string slot_json(std::string_view id, int slot, std::string_view alias, std::string_view cls = "guardian",
                             int level = 3) {
  return fmt::format(
      R"({{"char_id":"{}","slot_index":{},"alias":"{}","class_id":"{}","level":{},"zone_label":"Oasis of Alos"}})", id,
      slot, alias, cls, level);
}

// A comma goes before each slot but the first, so an empty list gives {"characters":[]}.
inline std::string list_json(std::initializer_list<std::string> slots) {
  std::string out = R"({"characters":[)";
  bool first = true;
  for (const std::string& s : slots) {
    if (!first) out += ",";
    out += s;
    first = false;
  }
  return out + "]}";
}

class RelayFrameTest : public UiFrameTest {
 protected:
  ClientApp& make_relay_app() {
    // Both variables are put into env_ before make_app() is called, so they are in place when the
    // client is built.
    env_["TALVO_RELAY_URL"] = relay_.base_url() + "/";
    env_["TALVO_SKIP_SELF_UPDATE"] = "1";
    return make_app();
  }

  // Frames until `done` holds, or gives up at kEventWait; `last` receives
  // the frame's requests of the frame after which it held.
  bool pump_until(const std::function<bool()>& done, FrameIo* last = nullptr) {
    // The steady clock keeps the deadline unaffected by changes to the system time.
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    while (std::chrono::steady_clock::now() < until) {
      FrameIo io = frame();
      if (last != nullptr) *last = io;
      // The condition is tested only after a frame, so at least one frame runs even if it already
      // held. On a timeout, `last` keeps the final frame's output.
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // As a member of the derived class, the relay is destroyed before the UiFrameTest base and what
  // that base owns.
  testing::TestRelay relay_;
};

}  // namespace talvo::test
