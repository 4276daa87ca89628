#pragma once
// Program start-up pieces that run before or beside the window: removal of
// self-update leftovers, the self-update decision and the environment
// readers the constructor uses.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/types.hpp"
#include "client/platform/env.hpp"
#include "client/version.hpp"

namespace talvo {

inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 720;
inline constexpr int kWindowMinWidth = 780;
inline constexpr int kWindowMinHeight = 520;

// The suffix goes on the whole file name: x.exe -> x.exe.old, never x.old.
struct LeftoverPaths {
  std::filesystem::path old_path;
  std::filesystem::path new_path;
};
LeftoverPaths leftover_paths(const std::filesystem::path& exe);

// Deletes each existing leftover with up to four attempts `retry_pause`
// apart; gives up silently.
void remove_update_leftovers(const LeftoverPaths& paths, std::chrono::milliseconds retry_pause = std::chrono::milliseconds(100));

// Starts a detached clean-up thread when at least one leftover exists.
// Returns whether a thread was started.
bool start_leftover_cleanup(const std::optional<std::filesystem::path>& exe);

// /proc/self/exe resolved, or nullopt.
std::optional<std::filesystem::path> current_executable_path();

enum class SelfUpdateDecision : u8 { Check, Skip };
SelfUpdateDecision decide_self_update(const EnvLookup& env, const std::optional<std::filesystem::path>& exe);

// First deciding variable of TALVO_LANG, QUORVALEN_LANG, LC_ALL,
// LC_MESSAGES, LANG; English when none decides.
bool choose_language(const EnvLookup& env);

}  // namespace talvo
