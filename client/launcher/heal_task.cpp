// Index
//   [SECTION] Reports
//   [SECTION] Stage 1: the envelope
//   [SECTION] Stage 4: the heal
//   [SECTION] The run
#include "client/launcher/heal_task.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <fmt/format.h>

#include "base/file_io.hpp"
#include "base/unicode.hpp"
#include "client/launcher/chunk_source.hpp"
#include "client/launcher/heal_prepare.hpp"
#include "client/launcher/result_context.hpp"
#include "client/launcher/source_address.hpp"
#include "client/launcher/update_request.hpp"
#include "client/runtime/semaphore.hpp"
#include "client/runtime/shutdown.hpp"
#include "core/codesign_receipt.hpp"
#include "core/install_scan_stop.hpp"
#include "core/install_verify.hpp"
#include "core/manifest_verify.hpp"
#include "core/root_key.hpp"
#include "core/update_addresses.hpp"

namespace talvo {

namespace {

// A manifest costs about 300 bytes per file, more with deep paths: some tens
// of megabytes for a game of a hundred thousand files. The cap sits well
// above any real one and only stops a file swapped for something huge.
constexpr u64 kManifestFileMaxBytes = kManifestMaxBytes;

// [SECTION] Reports

struct Reporter {
  const ChannelSender<TaskResult>& results;
  const RepaintHandle& repaint;
  const std::optional<std::string>& quiet_fault;

  void send(TaskResult r) const { send_task_result(results, repaint, std::move(r)); }
  void line(std::string text) const { send_status_line(results, repaint, std::move(text)); }
  void fault(std::string text) const {
    const bool said = quiet_fault == text;
    send(Fault{std::move(text), said});
  }
};

// [SECTION] Stage 1: the envelope

// The outcome of obtaining the envelope: the envelope, or the closing report
// has already been sent.
asio::awaitable<std::optional<SignedManifestEnvelope>> obtain_envelope(const HealRequest& req,
                                                                       const HealSettings& settings,
                                                                       const CancelSignal& cancel,
                                                                       const Reporter& report) {
  const std::string& source = req.manifest_source;
  if (!is_http_address(source)) {
    Result<std::string> bytes = read_file_bytes(std::filesystem::path(source), kManifestFileMaxBytes);
    if (!bytes) {
      report.fault(fmt::format("MANIFEST_READ_ERR: {}", bytes.error().to_string()));
      co_return std::nullopt;
    }
    auto envelope = decode_signed_manifest_envelope(*bytes);
    if (!envelope) {
      report.fault(fmt::format("MANIFEST_PARSE_ERR: {}", envelope.error().to_string()));
      co_return std::nullopt;
    }
    co_return std::move(*envelope);
  }

  // Only the answer's own status means "not published"; a 404 anywhere else
  // in a failure's text (a port, a path) is a fault like any other.
  bool not_found = false;
  Result<std::string> body = co_await [&]() -> asio::awaitable<Result<std::string>> {
    HttpClientSettings http = settings.manifest_http;
    http.body_limit = std::max<std::size_t>(http.body_limit, kManifestMaxBytes);
    auto client = HttpClient::create(http);
    if (!client) co_return std::unexpected(std::move(client).error());
    auto fetched = co_await fetch_update_bytes(*client, source, relay_bearer(req.session_token, req.relay_base), cancel);
    if (fetched) co_return std::move(*fetched);
    FetchFailure& f = fetched.error();
    switch (f.stage) {
      case FetchFailure::Stage::Send:
        co_return std::unexpected(std::move(f.error).wrap(fmt::format("Failed to fetch manifest from {}", source)));
      case FetchFailure::Stage::Status:
        not_found = f.status == 404;
        co_return std::unexpected(std::move(f.error).wrap(fmt::format("Manifest request rejected for {}", source)));
      case FetchFailure::Stage::Cancelled:
        co_return std::unexpected(Error("manifest request cancelled"));
      case FetchFailure::Stage::Request:
      case FetchFailure::Stage::Body:
        break;
    }
    co_return std::unexpected(std::move(f.error));
  }();
  Result<SignedManifestEnvelope> envelope =
      body ? add_context(decode_signed_manifest_envelope(*body), "Failed to decode SignedManifestEnvelope JSON")
           : std::unexpected(std::move(body).error());
  if (envelope) co_return std::move(*envelope);
  const std::string text = envelope.error().to_string();
  if (!cancel.cancelled() && not_found) {
    if (!settings.quiet_not_published) report.line("CHANNEL STANDBY // ALPHA MANIFEST NOT PUBLISHED");
    report.send(ManifestNotPublished{});
  } else {
    report.fault(fmt::format("MANIFEST_FETCH_ERR: {}", text));
  }
  co_return std::nullopt;
}

// [SECTION] Stage 4: the heal

struct WorkerDone {
  std::size_t index = 0;
  WorkerOutcome outcome;
};

// The body limit of chunk downloads: the largest chunk with room to spare,
// never below the client's usual cap.
std::size_t chunk_body_limit(const InstallScan& scan) {
  u64 largest = 0;
  for (const DeltaChunk& c : scan.delta_chunks) largest = std::max<u64>(largest, c.compressed_size);
  return static_cast<std::size_t>(std::max<u64>(kHttpBodyLimit, largest + 1024 * 1024));
}

// The run's stop, for its long blocking jobs (the scans, the preparation of
// the files): the run is cancelled, or the runtime is going away.
StopQuery run_stop(Runtime& runtime, const CancelSignal& cancel) {
  return [closing = runtime_shutdown_query(runtime), cancel] { return cancel.cancelled() || closing(); };
}

// One worker on its own strand: its outcome goes to the heal, a failure
// stops the other workers, and the permit is released last.
asio::awaitable<void> run_one_worker(DeltaChunk chunk, std::shared_ptr<const HealShared> shared, std::size_t index,
                                     ChannelSender<WorkerDone> done, Semaphore permits) {
  WorkerOutcome outcome = co_await heal_chunk_worker(std::move(chunk), shared);
  if (outcome.end == WorkerOutcome::End::Failed) shared->cancel.cancel();
  (void)done.send(WorkerDone{index, std::move(outcome)});
  permits.release();
}

// Runs every delta chunk through a worker, at most `settings.workers` at a
// time, and waits for all of them. The first failure in spawn order is the
// heal's; it also stops the others, which end without writing further.
asio::awaitable<Result<void>> run_workers(Runtime& runtime, const HealRequest& req, const HealSettings& settings,
                                          const BuildManifest& manifest, const InstallScan& scan,
                                          const CancelSignal& cancel) {
  auto shared = std::make_shared<HealShared>();
  shared->runtime = &runtime;
  shared->install_root = req.install_root;
  const std::string token(trim_white_space(req.session_token));
  shared->source = choose_chunk_source(req.chunk_source, req.relay_base, manifest.game_id, token);
  auto progress = std::make_shared<HealProgressCounters>();
  progress->started = std::chrono::steady_clock::now();
  progress->results = req.results;
  progress->repaint = req.repaint;
  shared->progress = progress;

  // Files exist at their full length before any worker starts.
  const StopQuery stop = run_stop(runtime, cancel);
  Result<void> prepared = co_await runtime.run_blocking(
      [&] { return prepare_heal_files(req.install_root, manifest, scan, stop); });
  if (!prepared) co_return prepared;

  shared->chunks_total = scan.delta_chunks.size();
  shared->bytes_total = 0;
  for (const DeltaChunk& c : scan.delta_chunks) shared->bytes_total += c.compressed_size;
  shared->body_limit = chunk_body_limit(scan);
  if (!token.empty()) shared->worker_token = token;
  shared->cancel = cancel;
  shared->write_chunk = settings.write_chunk;
  if (!std::holds_alternative<LocalDir>(shared->source)) {
    HttpClientSettings http = settings.chunk_http;
    http.body_limit = std::max(http.body_limit, shared->body_limit);
    auto client = HttpClient::create(http);
    if (!client) co_return std::unexpected(std::move(client).error());
    shared->client = std::make_shared<const HttpClient>(std::move(*client));
  }

  Semaphore permits(std::max<std::size_t>(settings.workers, 1));
  auto [done_tx, done_rx] = make_channel<WorkerDone>();
  std::shared_ptr<const HealShared> frozen = shared;
  std::size_t spawned = 0;
  for (std::size_t i = 0; i < scan.delta_chunks.size(); ++i) {
    co_await permits.acquire();
    if (cancel.cancelled()) {
      permits.release();
      break;
    }
    ++spawned;
    asio::co_spawn(asio::make_strand(runtime.io_context()),
                   run_one_worker(scan.delta_chunks[i], frozen, i, done_tx, permits), [](std::exception_ptr) {});
  }

  std::vector<std::optional<WorkerOutcome>> outcomes(spawned);
  for (std::size_t n = 0; n < spawned; ++n) {
    std::optional<WorkerDone> done = co_await done_rx.recv();
    if (!done) break;  // cannot happen while done_tx lives here
    outcomes[done->index] = std::move(done->outcome);
  }
  for (auto& o : outcomes) {
    if (o && o->end == WorkerOutcome::End::Failed) co_return std::unexpected(std::move(o->error));
  }
  if (cancel.cancelled()) co_return std::unexpected(Error(std::string(kHealCancelled)));
  co_return Result<void>{};
}

// On the blocking pool; it stops when the run is cancelled or the runtime
// goes away (a scan of a large install takes long).
asio::awaitable<Result<InstallScan>> scan_install(Runtime& runtime, const HealRequest& req,
                                                  const BuildManifest& manifest, const CancelSignal& cancel) {
  const StopQuery stop = run_stop(runtime, cancel);
  co_return co_await runtime.run_blocking([&] { return verify_install(req.install_root, manifest, stop); });
}

std::string mismatch_text(const InstallScan& scan) {
  if (!scan.delta_chunks.empty()) {
    return fmt::format("Post-patch integrity check failed: {} chunks still mismatched", scan.delta_chunks.size());
  }
  return fmt::format("Post-patch integrity check failed: {} files still mismatched", scan.bare_files.size());
}

}  // namespace

// [SECTION] The run

asio::awaitable<void> heal_game_build(Runtime& runtime, HealRequest req, HealSettings settings, CancelSignal cancel) {
  const Reporter report{req.results, req.repaint, settings.quiet_fault};
  const std::string host = settings.host_platform.empty() ? std::string(kHostPlatformId) : settings.host_platform;
  const std::string root_key =
      settings.root_key_hex.empty() ? std::string(manifest_root_key_hex()) : settings.root_key_hex;

  // Stage 1: the envelope (steps 1-2).
  std::optional<SignedManifestEnvelope> envelope = co_await obtain_envelope(req, settings, cancel, report);
  if (!envelope) co_return;

  // Stage 2: proof and platform (steps 3-6).
  Result<BuildManifest> verified = verify_build_manifest(*envelope, root_key);
  if (!verified) {
    report.fault(verified.error().to_string());
    co_return;
  }
  BuildManifest& manifest = *verified;
  const std::string_view platform = trim_white_space(manifest.platform);
  if (!platform.empty()) {
    Result<std::string> id = canonical_platform_id(platform);
    if (!id) {
      report.fault(fmt::format("MANIFEST_PLATFORM_ERR: {}", id.error().to_string()));
      co_return;
    }
    if (*id != host) {
      report.fault(fmt::format("MANIFEST_PLATFORM_MISMATCH: manifest targets '{}', host is '{}'", *id, host));
      co_return;
    }
  }
  report.line(fmt::format("SIG_OK // BUILD: {} ({}) // PHYS_HASH: {}", manifest.build_id,
                          manifest.platform.empty() ? host : manifest.platform, manifest.physics_engine_hash));
  report.send(BuildVerified{manifest});

  // Stage 3: the scan (steps 7-10).
  Result<InstallScan> scan = co_await scan_install(runtime, req, manifest, cancel);
  if (!scan) {
    report.fault(fmt::format("BLAKE3_SCAN_ERR: {}", scan.error().to_string()));
    co_return;
  }
  report.line(fmt::format("BLAKE3_SCAN // {}/{} INTACT // {} DELTA CHUNKS ({} BYTES)", scan->intact_files,
                          scan->total_files, scan->delta_chunks.size(), scan->delta_bytes));
  report.send(ScanDone{*scan});
  if (!req.heal || !scan->needs_heal()) co_return;

  // Stage 4: the heal (steps 11-22).
  report.send(HealStarted{scan->delta_chunks.size(), scan->delta_bytes});
  report.line("HEAL_INIT // 16-WORKER AUTHENTICATED ZSTD+BLAKE3 RECONSTRUCTION");
  Result<void> healed = co_await run_workers(runtime, req, settings, manifest, *scan, cancel);
  if (healed) {
    Result<InstallScan> after = co_await scan_install(runtime, req, manifest, cancel);
    if (!after) {
      healed = std::unexpected(std::move(after).error());
    } else if (after->needs_heal()) {
      healed = std::unexpected(Error(mismatch_text(*after)));
    } else {
      co_await runtime.run_blocking([&] { prepare_installed_executable(req.install_root, manifest); });
    }
  }
  if (!healed) {
    report.fault(fmt::format("PATCH_FAULT: {}", healed.error().to_string()));
    co_return;
  }
  report.line("PARITY_LOCKED // 100% DETERMINISTIC MATCH");
  if (Result<InstallScan> last = co_await scan_install(runtime, req, manifest, cancel)) report.send(ScanDone{std::move(*last)});
  report.send(BuildReady{});
}

CancelSignal spawn_heal_game_build(Runtime& runtime, HealRequest request, HealSettings settings) {
  CancelSignal cancel;
  asio::co_spawn(asio::make_strand(runtime.io_context()),
                 heal_game_build(runtime, std::move(request), std::move(settings), cancel),
                 [](std::exception_ptr) {});
  return cancel;
}

}  // namespace talvo
