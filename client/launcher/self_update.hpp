#pragma once
// The self-update task: find the client's signed release manifest, prove it
// with the root key, compare the release with this build's version and,
// for a newer release or a rebuild of this one, download, stage, swap in
// and relaunch the new executable. It reports only through TaskResult
// values (status lines, ClientUpdating, ClientCheckDone, Fault), each
// followed by a repaint request.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.hpp"
#include "client/accounts/task_result.hpp"
#include "client/launcher/self_update_staging.hpp"
#include "client/platform/env.hpp"
#include "client/runtime/channel.hpp"
#include "client/runtime/http_client.hpp"
#include "client/runtime/repaint.hpp"
#include "client/runtime/runtime.hpp"
#include "core/manifest.hpp"

namespace talvo {

// The distribution storage; its "/launcher" folder holds the release
// manifests, one folder per platform.
inline constexpr std::string_view kDistBucketUrl = "https://dist.orlem.net/talvo";
inline constexpr std::string_view kLauncherManifestName = "launcher_manifest.signed.json";

inline HttpClientSettings launcher_manifest_http_settings() {
  using namespace std::chrono_literals;
  return {.connect_timeout = 8s, .request_timeout = 20s};
}
inline HttpClientSettings launcher_download_http_settings() {
  using namespace std::chrono_literals;
  return {.connect_timeout = 10s, .request_timeout = 120s};
}

// What a run holds fixed. Tests swap the key, the version, the executable,
// the file operations and the relaunch.
struct SelfUpdateSettings {
  std::string root_key_hex;    // empty: the built-in manifest key
  std::string host_platform;   // empty: this machine's platform id
  std::string client_version;  // empty: this build's version
  EnvLookup env;               // empty: the process environment
  std::optional<std::filesystem::path> exe_path;  // empty: the running executable
  HttpClientSettings manifest_http = launcher_manifest_http_settings();
  HttpClientSettings download_http = launcher_download_http_settings();
  SwapFileOps swap_ops = system_swap_ops();
  // Starts the new build and ends this process; returns only a failure.
  std::function<Result<void>(const std::filesystem::path&)> relaunch = spawn_updated_launcher;
};

struct SelfUpdateReport {
  ChannelSender<TaskResult> results;
  RepaintHandle repaint;
};

// The release manifest's address: TALVO_LAUNCHER_MANIFEST_URL, else
// QUORVALEN_LAUNCHER_MANIFEST_URL (each when not blank, trimmed), else the
// storage's "{base}/launcher/{platform}/launcher_manifest.signed.json".
std::string launcher_manifest_url(const EnvLookup& env, std::string_view host_platform);

// The address with "_cb={ms}" added as a query value.
std::string cache_busted_url(std::string_view url, u64 unix_ms);

struct NothingToDo {};
using ReleaseCheck = std::variant<NothingToDo, LauncherReleaseManifest>;

boost::asio::awaitable<Result<ReleaseCheck>> check_client_release(Runtime& runtime, const SelfUpdateSettings& settings,
                                                                  const SelfUpdateReport& report);
// The compressed executable the manifest names, its size checked.
boost::asio::awaitable<Result<std::vector<u8>>> fetch_release_binary(Runtime& runtime,
                                                                     const LauncherReleaseManifest& manifest,
                                                                     const SelfUpdateSettings& settings);
// Returns only on failure, unless the settings' relaunch returns.
boost::asio::awaitable<Result<void>> apply_client_release(Runtime& runtime, const LauncherReleaseManifest& manifest,
                                                          const SelfUpdateSettings& settings,
                                                          const SelfUpdateReport& report);

// The whole task. Run it on a strand (spawn_launcher_self_update does).
boost::asio::awaitable<void> run_launcher_self_update(Runtime& runtime, SelfUpdateReport report,
                                                      SelfUpdateSettings settings);
void spawn_launcher_self_update(Runtime& runtime, SelfUpdateReport report, SelfUpdateSettings settings);

}  // namespace talvo
