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

// Lets the heap serve blocks of up to 32 MiB and keep up to 64 MiB free at
// its top. glibc raises its thresholds by itself as large blocks are freed
// (to the size freed, at most these), but until then every large buffer of
// the start-up (the atlas cache file, the atlas, its glyphs, the texture
// uploads) is a fresh mapping, each page of it a fault, and those faults
// slow the main thread's opening of the window. Called first in main,
// before any thread starts.
void raise_allocator_thresholds();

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
