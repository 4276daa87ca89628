#pragma once
// The file side of the client's self-update: the verified new executable is
// staged beside the running one, swapped in with a rollback, recorded in a
// receipt, and started in place of this process.
//
// Files during one update (exe, exe.new, exe.old):
//   staged    running build | verified new build | absent or a leftover
//   backup    running build | new build          | running build (second name)
//   swapped   new build     | absent             | previous build
// The executable's path holds a whole build at every moment, so a crash at
// any point leaves a client that starts; its start-up removes the leftover
// ".new" and ".old" files.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.hpp"
#include "base/json_decode.hpp"
#include "base/types.hpp"
#include "client/platform/env.hpp"
#include "client/runtime/runtime.hpp"
#include "core/manifest.hpp"

namespace talvo {

inline constexpr std::string_view kSelfUpdateReceiptFolder = ".talvo";
inline constexpr std::string_view kSelfUpdateReceiptName = "launcher_self_update_receipt.json";
// The bundle identifier written into a rewritten Info.plist.
inline constexpr std::string_view kBundleIdentifier = "net.orlem.talvo";

// The receipt of the last applied self-update.
struct LauncherSelfUpdateReceipt {
  std::string exe_path;          // canonical path of the installed executable
  u64 exe_len = 0;               // its length in bytes
  std::string post_sign_blake3;  // BLAKE3 of its bytes as read back after the swap
  std::string manifest_blake3;   // the release manifest's hash, trimmed, lower case
};

template <>
struct JsonRecord<LauncherSelfUpdateReceipt> {
  static constexpr std::string_view name = "struct LauncherSelfUpdateReceipt";
  static constexpr auto fields = std::tuple{
      field("exe_path", &LauncherSelfUpdateReceipt::exe_path),
      field("exe_len", &LauncherSelfUpdateReceipt::exe_len),
      field("post_sign_blake3", &LauncherSelfUpdateReceipt::post_sign_blake3),
      field("manifest_blake3", &LauncherSelfUpdateReceipt::manifest_blake3),
  };
};

// [SECTION] Staging and swap

// Proves the compressed download against the manifest on the blocking pool
// and writes the staging file; a refused download leaves no staging file.
boost::asio::awaitable<Result<void>> stage_release_binary(Runtime& runtime, std::vector<u8> compressed,
                                                          const LauncherReleaseManifest& manifest,
                                                          std::filesystem::path staging_path);

// The file operations of the swap, so tests can make any of them fail.
// Each returns the OS error, or none.
struct SwapFileOps {
  using Op = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;
  // A second name for the running build (a hard link, else a copy).
  Op keep_backup;
  // rename(2): replaces `to` atomically.
  Op rename;
};
SwapFileOps system_swap_ops();

// Puts the staged build at `exe`, keeping the running one at `backup`. On
// any failure the running build stays (or is put back) at `exe`, and the
// staging file is deleted.
Result<void> swap_in_staged_binary(const std::filesystem::path& exe, const std::filesystem::path& staging,
                                   const std::filesystem::path& backup, const SwapFileOps& ops = system_swap_ops());

// [SECTION] Application bundle

// The "X.app" folder around an executable in X.app/Contents/MacOS, or none.
std::optional<std::filesystem::path> macos_bundle_root(const std::filesystem::path& exe);
// The bundle's Contents/Info.plist text for `version`.
std::string bundle_info_plist(std::string_view version);
// Replaces an existing regular Contents/Info.plist; errors are ignored.
void rewrite_bundle_info_plist(const std::filesystem::path& bundle_root, std::string_view version);

// [SECTION] Receipt

// $HOME (else $USERPROFILE)/.talvo/launcher_self_update_receipt.json.
std::optional<std::filesystem::path> self_update_receipt_path(const EnvLookup& env);
// The receipt's written text.
std::string self_update_receipt_text(const LauncherSelfUpdateReceipt& receipt);
// Records what now lies at `exe` for the manifest hash; errors are ignored.
void write_self_update_receipt(const EnvLookup& env, const std::filesystem::path& exe, std::string_view manifest_hash);
// Whether the executable at `exe` is the build `manifest_hash` names: its
// own hash, or the receipt of the update that installed it.
bool read_self_update_receipt(const EnvLookup& env, const std::filesystem::path& exe, std::string_view manifest_hash);

// [SECTION] Relaunch

// Starts the build at `exe` with this process's arguments and ends this
// process with exit code 0; returns only the failure to start it:
// "Failed to spawn updated launcher at {exe}".
Result<void> spawn_updated_launcher(const std::filesystem::path& exe);

}  // namespace talvo
