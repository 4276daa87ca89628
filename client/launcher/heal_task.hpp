#pragma once
// The build heal task: fetch (or read) the game's signed build manifest,
// prove it, check its platform, scan the install, and when asked to heal,
// rebuild every damaged chunk with up to 16 workers, scan again and report.
// Every outcome is a TaskResult; the task works on copies of its inputs.
//
// Results of a full, successful heal, in order: StatusLine (SIG_OK),
// BuildVerified, StatusLine (BLAKE3_SCAN), ScanDone, HealStarted, StatusLine
// (HEAL_INIT), one HealProgress per chunk, StatusLine (PARITY_LOCKED),
// ScanDone, BuildReady. Every run ends with exactly one of
// ManifestNotPublished, Fault, ScanDone (check done or nothing to heal) or
// BuildReady, and only after every worker it started has ended.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "client/accounts/task_result.hpp"
#include "client/launcher/cancel_signal.hpp"
#include "client/launcher/heal_worker.hpp"
#include "client/runtime/channel.hpp"
#include "client/runtime/http_client.hpp"
#include "client/runtime/repaint.hpp"
#include "client/runtime/runtime.hpp"

namespace talvo {

inline constexpr std::size_t kHealWorkers = 16;

struct HealRequest {
  ChannelSender<TaskResult> results;
  std::string manifest_source;  // an http(s):// address, else a local manifest file
  std::string session_token;
  std::filesystem::path install_root;
  std::string relay_base;
  std::string chunk_source;  // an address or a local folder of chunks
  RepaintHandle repaint;
  bool heal = false;  // false: check only
};

// The largest manifest a run reads, from a file or over HTTP.
inline constexpr std::size_t kManifestMaxBytes = std::size_t{256} << 20;

// Deadlines on every download: one for connecting, one for a silence while
// the answer arrives. None covers the whole exchange: a large manifest or a
// chunk over a slow line is still moving, and only a dead or silent peer is
// cut off.
inline HttpClientSettings manifest_http_settings() {
  using namespace std::chrono_literals;
  return {.connect_timeout = 10s, .request_timeout = std::nullopt, .body_limit = kManifestMaxBytes, .idle_timeout = 20s};
}
inline HttpClientSettings chunk_http_settings() {
  using namespace std::chrono_literals;
  return {.connect_timeout = 10s, .request_timeout = std::nullopt, .body_limit = kHttpBodyLimit, .idle_timeout = 30s};
}

// What a run holds fixed. Tests swap the key, the deadlines and the writer.
struct HealSettings {
  std::string root_key_hex;  // empty: the built-in manifest key
  std::string host_platform;  // empty: this machine's platform id
  std::size_t workers = kHealWorkers;
  HttpClientSettings manifest_http = manifest_http_settings();
  HttpClientSettings chunk_http = chunk_http_settings();
  ChunkWriter write_chunk = write_chunk_at_offset;
  // A run that only asks again after "not published" was said (the arena
  // portal's retries) does not say it once more.
  bool quiet_not_published = false;
  // Nor, after a fault was said, does it say the same fault again: the quiet
  // goes with the run, so a fetch the user asks for next is heard.
  std::optional<std::string> quiet_fault;
};

// Raising `cancel` ends the run: the scan and the preparation of the files
// stop, downloads stop, no further chunk is written, and the run reports a
// Fault once its workers have ended. Dropping the runtime stops the scan and
// the preparation too. Run the task on a strand (spawn_heal_game_build does).
boost::asio::awaitable<void> heal_game_build(Runtime& runtime, HealRequest request, HealSettings settings,
                                             CancelSignal cancel);

// Starts one run on the runtime; the returned switch cancels it.
CancelSignal spawn_heal_game_build(Runtime& runtime, HealRequest request, HealSettings settings = {});

}  // namespace talvo
