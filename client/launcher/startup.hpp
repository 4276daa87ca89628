#pragma once
// Program start-up pieces that run before or beside the window: removal of
// self-update leftovers, the self-update decision and the environment
// readers the constructor uses.
#include <chrono>
#include <cstddef>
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

// Readies the heap for the start-up; called first in main, before any
// thread starts. It lets the heap serve blocks of up to 32 MiB and keep up
// to 64 MiB free at its top: glibc raises its thresholds by itself as large
// blocks are freed (to the size freed, at most these), but until then every
// large buffer of the start-up (the atlas cache file, the atlas, its glyphs,
// the texture uploads) is a fresh mapping, each page of it a fault. Then it
// prefers huge pages for the heap ahead (prefer_huge_pages_ahead).
void prepare_start_heap();

// What prepare_start_heap and the start-up prefetch advise: just under the
// heap's mmap threshold, so that the block comes from the heap itself.
inline constexpr std::size_t kStartHeapAhead = 30u << 20;

// Advises the calling thread's heap, for its next `bytes`, for transparent
// huge pages: a block is taken, advised and given back at once, and the
// allocations that follow reuse it. The start-up touches tens of megabytes of
// fresh heap (the GL driver's context and compiled shaders, the font atlas
// and its texture) and each 4 KiB page of it is a page fault, dear where the
// machine is virtual; a huge page is one fault per 2 MiB. Where the kernel
// gives no huge pages, nothing changes.
void prefer_huge_pages_ahead(std::size_t bytes);

// Starts a detached clean-up thread when at least one leftover exists.
// Returns whether a thread was started.
bool start_leftover_cleanup(const std::optional<std::filesystem::path>& exe);

// /proc/self/exe resolved, or nullopt.
std::optional<std::filesystem::path> current_executable_path();

enum class SelfUpdateDecision : u8 { Check, Skip };
// The switches first; then a program run from this project's build tree (its
// CMakeCache.txt in the program's folder or the one above) skips the check.
SelfUpdateDecision decide_self_update(const EnvLookup& env, const std::optional<std::filesystem::path>& exe);

// First deciding variable of TALVO_LANG, QUORVALEN_LANG, LC_ALL,
// LC_MESSAGES, LANG; English when none decides.
bool choose_language(const EnvLookup& env);

}  // namespace talvo
