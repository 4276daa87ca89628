#pragma once
// A ClientState built as the client builds it, without a window: the data
// folder in a temp folder, the environment from a map, a manual clock, and a
// pump that drains the task channels as the frame update does.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "client/client_state.hpp"
#include "client/session/account_results.hpp"
#include "client/session/character_results.hpp"
#include "support/event_wait.hpp"
#include "support/temp_dir.hpp"
#include "support/test_relay.hpp"

namespace talvo::test {

inline std::string login_json(std::string_view operator_id, std::string_view alias, std::string_view token,
                              std::string_view privacy = "public", std::string_view bio = "hi") {
  return fmt::format(
      R"({{"operator_id":"{}","zvid":"ZVID-7K4M-9P2X","alias":"{}","role":"user","privacy_mode":"{}","bio":"{}",)"
      R"("session_token":"{}","server_pubkey_hex":"srv"}})",
      operator_id, alias, privacy, bio, token);
}

inline std::string slot_json(std::string_view id, int slot, std::string_view alias, std::string_view cls = "guardian",
                             int level = 3) {
  return fmt::format(
      R"({{"char_id":"{}","slot_index":{},"alias":"{}","class_id":"{}","level":{},"zone_label":"Oasis of Alos"}})", id,
      slot, alias, cls, level);
}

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

inline bool log_has(const ClientState& state, std::string_view line) {
  for (const std::string& l : state.status_log.lines)
    if (l == line) return true;
  return false;
}

template <class N>
bool has_notice(const UiNotices& notices) {
  for (const UiNotice& n : notices)
    if (std::holds_alternative<N>(n)) return true;
  return false;
}

class SessionTest : public ::testing::Test {
 protected:
  // The state with its start-up tasks; the relay address from `env_`
  // (a refused port unless a test set one).
  ClientState& make_state() {
    if (!env_.contains("TALVO_RELAY_URL")) env_["TALVO_RELAY_URL"] = testing::TestRelay::refused_base_url();
    state_ = std::make_unique<ClientState>();
    ClientStateDeps deps;
    deps.env = [this](const char* name) -> std::optional<std::string> {
      auto it = env_.find(name);
      if (it == env_.end()) return std::nullopt;
      return it->second;
    };
    deps.clock = &clock_;
    deps.data_dir = dir_.path();
    deps.runtime_options.workers = 2;
    deps.runtime_options.blocking_threads = 2;
    deps.self_update_at_start = self_update_at_start_;
    prepare_client_state(*state_, std::move(deps));
    start_client_tasks(*state_, std::nullopt);
    return *state_;
  }

  ClientState& relay_state() {
    env_["TALVO_RELAY_URL"] = relay_.base_url() + "/";
    env_["TALVO_SKIP_SELF_UPDATE"] = "1";
    return make_state();
  }

  // Both drains, as frame steps 2 and 4 run them.
  UiNotices drain(bool world_view_shown = false) {
    UiNotices all = drain_task_results(*state_);
    UiNotices more = drain_character_results(*state_, world_view_shown);
    all.insert(all.end(), more.begin(), more.end());
    notices_.insert(notices_.end(), all.begin(), all.end());
    return all;
  }

  // Drains until `done` holds, or gives up at kEventWait.
  bool pump_until(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    while (std::chrono::steady_clock::now() < until) {
      drain();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  std::map<std::string, std::string, std::less<>> env_;
  // Off unless a test points the check at a release store of its own.
  bool self_update_at_start_ = false;
  ManualClock clock_{1'700'000'000.0};
  testing::TempDir dir_;
  testing::TestRelay relay_;
  UiNotices notices_;  // every notice the drains handed back
  std::unique_ptr<ClientState> state_;
};

}  // namespace talvo::test
