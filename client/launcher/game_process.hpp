#pragma once
// Starting the arena game and waiting for it. The executable is opened
// beneath the install root (through links, as the install scan reads it),
// hashed and compared with its signed manifest entry, and the very file that
// was hashed is the one started: a program through its open descriptor, a
// `#!` script by its real path once that path is seen to still name the
// hashed file (its interpreter opens it by that path, and the script finds
// its folder from it).
//
//   auto exe = open_verified_executable(root, "bin/morrowgale", entry_hash);   // blocking
//   Result<i32> code = wait_for_game_process(*exe, root, ticket, on_exit);      // blocks for the game's life
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/file_io.hpp"
#include "base/types.hpp"

namespace talvo {

inline constexpr std::string_view kTicketArgument = "--talvo-ticket";
inline constexpr std::chrono::milliseconds kGamePollInterval{16};

// An open, checked game executable.
struct VerifiedExecutable {
  UniqueFd fd;
  std::filesystem::path path;  // absolute install root / rel_path: the game's argv[0], a script's $0
  bool script = false;         // starts with "#!"
};

// Opens `rel_path` beneath `install_root` (a regular file only), hashes it
// and compares the hash with `expected_blake3` (exact lower-case hex, as the
// install scan compares). A mismatch fails with "'{path}' does not match its
// signed manifest hash".
Result<VerifiedExecutable> open_verified_executable(const std::filesystem::path& install_root,
                                                    std::string_view rel_path, std::string_view expected_blake3);

// Whether the user may execute the checked file (its mode, its owner, a
// mount without execution); "Failed to start {path}" over the system's
// reason when not. Asked before anyone signs a ticket for it.
Result<void> check_may_execute(const VerifiedExecutable& exe);

// Starts the checked executable in its own session with the working folder
// `install_root`, the client's environment and standard streams, and the
// arguments "--talvo-ticket" and `ticket`; then polls every
// `poll` until it ends. The exit code is the exit status; a game ended by a
// signal gives the signal number negated. `on_exit` runs once the code is
// known, before the return (never on a failure). Errors carry the operating
// system's message. When `stop` answers true (the client is closing) the
// watch ends with kGameWatchStopped and the game keeps running: the client
// never ends the game.
inline constexpr std::string_view kGameWatchStopped = "Client closing; the game keeps running";
Result<i32> wait_for_game_process(const VerifiedExecutable& exe, const std::filesystem::path& install_root,
                                  std::string_view ticket, const std::function<void()>& on_exit,
                                  const std::function<bool()>& stop = {},
                                  std::chrono::milliseconds poll = kGamePollInterval);

}  // namespace talvo
