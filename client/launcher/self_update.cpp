// Index
//   [SECTION] Reports and addresses
//   [SECTION] The release check
//   [SECTION] Download and apply
//   [SECTION] The task
#include "client/launcher/self_update.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <type_traits>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/unicode.hpp"
#include "client/launcher/heal_worker.hpp"
#include "client/launcher/semver.hpp"
#include "client/launcher/source_address.hpp"
#include "client/launcher/startup.hpp"
#include "client/launcher/update_fault.hpp"
#include "client/launcher/update_request.hpp"
#include "client/version.hpp"
#include "core/manifest_verify.hpp"
#include "core/root_key.hpp"
#include "core/update_addresses.hpp"

namespace talvo {

namespace fs = std::filesystem;

namespace {

// A release archive held whole in memory; nothing sensible comes near this
// when the manifest gives no size.
constexpr u64 kArchiveMaxBytes = u64{256} << 20;

// [SECTION] Reports and addresses

std::string_view local_path_of(std::string_view address) {
  return address.starts_with("file://") ? address.substr(7) : address;
}

void line(const SelfUpdateReport& report, std::string text) {
  send_status_line(report.results, report.repaint, std::move(text));
}

// The returned reference is either the settings' own lookup or `fallback`, which is filled only
// when the settings carry none. The caller must therefore keep both alive for as long as it uses
// the result; the coroutines below hold the fallback in their own frame, so it lasts across their
// awaits.
const EnvLookup& env_of(const SelfUpdateSettings& s, EnvLookup& fallback) {
  if (s.env) return s.env;
  fallback = process_env();
  return fallback;
}

std::string host_of(const SelfUpdateSettings& s) {
  return s.host_platform.empty() ? std::string(kHostPlatformId) : s.host_platform;
}

// May be empty when the running path cannot be found. The check then takes the build as not
// current, and the apply step ends with a fault before downloading.
std::optional<fs::path> exe_of(const SelfUpdateSettings& s) {
  return s.exe_path ? s.exe_path : current_executable_path();
}

u64 unix_ms_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives a negative count, which the cast to u64 would turn into a huge
  // number; it counts as 0 instead.
  return ms < 0 ? 0 : static_cast<u64>(ms);
}

// Unset, not valid UTF-8 and blank all count as absent, so a variable set to spaces does not hide
// the next choice. What is returned has its outer white space removed.
std::optional<std::string> nonblank_var(const EnvLookup& env, const char* name) {
  std::optional<std::string> v = env(name);
  if (!v || !is_valid_utf8(*v)) return std::nullopt;
  const std::string_view t = trim_white_space(*v);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

// The first variable with a usable value wins, in the order listed, and is taken whole: it may be
// an http(s) address, a file URL or a plain path, which fetch_manifest_text tells apart. Only when
// neither is usable is the address built from the platform id.
std::string launcher_manifest_url(const EnvLookup& env, std::string_view host_platform) {
  for (const char* name : {"TALVO_LAUNCHER_MANIFEST_URL", "QUORVALEN_LAUNCHER_MANIFEST_URL"})
    if (std::optional<std::string> v = nonblank_var(env, name)) return *v;
  return fmt::format("{}/launcher/{}/{}", kDistBucketUrl, host_platform, kLauncherManifestName);
}

std::string cache_busted_url(std::string_view url, u64 unix_ms) {
  return fmt::format("{}{}_cb={}", url, url.find('?') != std::string_view::npos ? '&' : '?', unix_ms);
}

// [SECTION] The release check

namespace {

// The kind chosen here decides how a run ends in report_fault: a trust fault is sent as a Fault,
// while a circumstance becomes a warning line followed by ClientCheckDone.
UpdateFault trust(Error e) { return UpdateFault{UpdateFaultKind::Trust, std::move(e)}; }
UpdateFault circumstance(Error e) { return UpdateFault{UpdateFaultKind::Circumstance, std::move(e)}; }

// The manifest text, or nothing to do (already reported), or the failure.
using ManifestText = std::variant<NothingToDo, std::string>;

// NothingToDo means the reason has already been sent as a status line, so the caller must not
// report again. Failures are all circumstances here, since no signature has been looked at yet;
// the text returned is still unproven.
asio::awaitable<UpdateResult<ManifestText>> fetch_manifest_text(Runtime& runtime, const std::string& address,
                                                                const SelfUpdateSettings& settings,
                                                                const SelfUpdateReport& report) {
  if (!is_http_address(address)) {
    const fs::path path(std::string(local_path_of(address)));
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link counts as present and fails
    // in the read below instead of passing for a missing manifest. Other lookup errors also fall
    // through to the read, which gives the reason.
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) {
      line(report, "SELF_UPDATE // NO REMOTE LAUNCHER MANIFEST (404) — CONTINUING");
      co_return NothingToDo{};
    }
    Result<std::string> text;
    try {
      // The job refers to `path` in this frame, which stays suspended until the job has ended. An
      // exception from the pool is turned into the same read fault as an ordinary error, so it
      // does not leave the task.
      text = co_await runtime.run_blocking([&]() -> Result<std::string> {
        Result<std::string> bytes = read_file_bytes(path, kHttpBodyLimit);
        if (bytes && !is_valid_utf8(*bytes)) return make_error("stream did not contain valid UTF-8");
        return bytes;
      });
    } catch (const std::exception& e) {
      text = make_error(e.what());
    }
    if (!text) co_return std::unexpected(circumstance(std::move(text).error().wrap("LAUNCHER_MANIFEST_READ_ERR")));
    co_return std::move(*text);
  }

  auto client = HttpClient::create(settings.manifest_http);
  if (!client) co_return std::unexpected(circumstance(std::move(client).error().wrap("LAUNCHER_HTTP_CLIENT_ERR")));
  std::vector<std::pair<std::string, std::string>> headers;
  headers.emplace_back("Cache-Control", "no-cache, no-store, max-age=0");
  headers.emplace_back("Pragma", "no-cache");
  // No bearer goes with this request, and the cancel signal is a default one that no caller holds,
  // so only the client's own deadlines bound the download.
  auto fetched = co_await fetch_update_bytes(*client, cache_busted_url(address, unix_ms_now()), std::nullopt, {},
                                             std::move(headers));
  if (fetched) co_return std::move(*fetched);
  FetchFailure& f = fetched.error();
  // Not reaching the server and a 404 are normal for a client that is offline or has no release
  // published, so they end the check quietly. An answer that did come but is wrong, such as status
  // 500 or a body that broke off, is a fault.
  switch (f.stage) {
    case FetchFailure::Stage::Request:
    case FetchFailure::Stage::Send:
    case FetchFailure::Stage::Cancelled:
      line(report, fmt::format("SELF_UPDATE // OFFLINE OR UNREACHABLE ({}) — CONTINUING", f.error.to_string()));
      co_return NothingToDo{};
    case FetchFailure::Stage::Status:
      if (f.status == 404) {
        line(report, "SELF_UPDATE // NO REMOTE LAUNCHER MANIFEST (404) — CONTINUING");
        co_return NothingToDo{};
      }
      co_return std::unexpected(circumstance(std::move(f.error).wrap("LAUNCHER_MANIFEST_HTTP_STATUS_ERR")));
    // Leaves the switch for the shared return below it.
    case FetchFailure::Stage::Body:
      break;
  }
  co_return std::unexpected(circumstance(std::move(f.error).wrap("LAUNCHER_MANIFEST_HTTP_BODY_ERR")));
}

// Steps 1-9 of the release check: nothing to do, or the release to apply.
asio::awaitable<UpdateResult<ReleaseCheck>> check_release(Runtime& runtime, const SelfUpdateSettings& settings,
                                                          const SelfUpdateReport& report) {
  EnvLookup process;
  const EnvLookup& env = env_of(settings, process);
  const std::string host = host_of(settings);

  // 1.-3. The manifest text.
  const std::string address = launcher_manifest_url(env, host);
  line(report, fmt::format("SELF_UPDATE // GET_MANIFEST {}", address));
  UpdateResult<ManifestText> text = co_await fetch_manifest_text(runtime, address, settings, report);
  if (!text) co_return std::unexpected(std::move(text).error());
  if (std::holds_alternative<NothingToDo>(*text)) co_return NothingToDo{};

  // 4.-5. Envelope and proof.
  auto envelope = decode_signed_manifest_envelope(std::get<std::string>(*text));
  // From here to the end of the check every returned failure is a trust fault, which stops the
  // launcher instead of letting it carry on with a warning.
  if (!envelope)
    co_return std::unexpected(trust(std::move(envelope).error().wrap("SECURITY FAULT: Malformed launcher manifest envelope JSON")));
  const std::string root_key = settings.root_key_hex.empty() ? std::string(manifest_root_key_hex()) : settings.root_key_hex;
  // The proof comes before any field is used, so the platform, version, address, size and hash
  // read from here on are the signed ones. Moving a later check above it would act on unproven
  // text.
  auto manifest = verify_launcher_manifest(*envelope, root_key);
  if (!manifest)
    co_return std::unexpected(trust(std::move(manifest).error().wrap("SECURITY FAULT: Launcher manifest Ed25519 verification failed")));

  // 6. Built for this platform.
  if (!ascii_ieq(trim_white_space(manifest->platform), host)) {
    // A manifest signed for another platform passes the proof just as well, so without this
    // comparison its executable could replace this one. Case and outer white space are ignored in
    // the comparison, but the message quotes the platform as signed.
    co_return std::unexpected(trust(Error(fmt::format(
        "SECURITY FAULT: Launcher manifest platform '{}' does not match host '{}'", manifest->platform, host))));
  }

  // 7.-8. Both versions. A signed release whose version cannot be read is
  // the publisher's fault, and stands like the proof's.
  const std::string_view own_text = settings.client_version.empty() ? kClientVersion : settings.client_version;
  // The client's own version is parsed untrimmed, unlike the release's, so a settings override
  // must be exact.
  Result<SemVer> own = parse_semver(own_text);
  if (!own)
    co_return std::unexpected(trust(std::move(own).error().wrap(fmt::format("Built-in client version '{}' is not SemVer", own_text))));
  Result<SemVer> release = parse_semver(trim_white_space(manifest->version));
  if (!release) {
    co_return std::unexpected(
        trust(std::move(release).error().wrap(fmt::format("Invalid remote launcher SemVer '{}'", manifest->version))));
  }

  // 9. Older, the same release, or newer.
  const std::string own_normal = semver_text(*own);
  // With 1.4.0 running, a signed 1.3.9 is less and ends the check, so a release never moves the
  // client backwards; 1.5.0 is greater and is returned as an upgrade; 1.4.0 is equal and goes on
  // to the receipt, because the same version may have been built again.
  const std::strong_ordering order = compare_precedence(*release, *own);
  if (order < 0) {
    line(report, fmt::format("SELF_UPDATE // UP TO DATE (v{})", own_normal));
    co_return NothingToDo{};
  }
  if (order == 0) {
    // The same release: current when these bytes are the named build.
    const std::optional<fs::path> exe = exe_of(settings);
    // Stays false when the executable's path is unknown, so the release is returned as a hotfix
    // and apply_release then reports the missing path.
    bool current = false;
    if (exe) {
      // Reads on the blocking pool, as it touches files; the references it captures hold because
      // this frame waits for the answer.
      current = co_await runtime.run_blocking([&] { return read_self_update_receipt(env, *exe, manifest->blake3_hash); });
    }
    if (current) {
      line(report, fmt::format("SELF_UPDATE // UP TO DATE (v{})", own_normal));
      co_return NothingToDo{};
    }
    line(report, fmt::format("SELF_UPDATE // SIGNED HOTFIX VERIFIED: v{} -> build {} ({})", own_normal,
                             cut_to_chars(trim_white_space(manifest->blake3_hash), 12), manifest->platform));
    co_return std::move(*manifest);
  }
  line(report, fmt::format("SELF_UPDATE // SIGNED UPGRADE VERIFIED: v{} -> v{} ({})", own_normal,
                           semver_text(*release), manifest->platform));
  co_return std::move(*manifest);
}

// [SECTION] Download and apply

// The compressed executable the manifest names, its size checked.
asio::awaitable<UpdateResult<std::vector<u8>>> fetch_binary(Runtime& runtime, const LauncherReleaseManifest& manifest,
                                                            const SelfUpdateSettings& settings) {
  // Room for the stated size and the byte that tells a longer archive.
  const u64 cap = manifest.compressed_size != 0 ? std::max<u64>(kHttpBodyLimit, manifest.compressed_size + 1)
                                                : kArchiveMaxBytes;
  std::string body;
  if (is_http_address(manifest.binary_url)) {
    HttpClientSettings http = settings.download_http;
    // The limit in the settings is replaced by the one worked out for this archive. For a stated
    // size of 500 bytes the cap is at least 501, so a longer archive can still arrive and be named
    // as a size mismatch; with no size stated it is 256 MiB.
    http.body_limit = static_cast<std::size_t>(cap);
    auto client = HttpClient::create(http);
    if (!client) co_return std::unexpected(circumstance(std::move(client).error().wrap("LAUNCHER_DL_CLIENT_ERR")));
    std::vector<std::pair<std::string, std::string>> headers;
    headers.emplace_back("Cache-Control", "no-cache");
    auto fetched = co_await fetch_update_bytes(*client, manifest.binary_url, std::nullopt, {}, std::move(headers));
    if (!fetched) {
      FetchFailure& f = fetched.error();
      // The request, send and cancelled stages share the connect code. Unlike the manifest fetch,
      // being unreachable is a fault at this point, because a release has already been announced.
      const char* code = f.stage == FetchFailure::Stage::Status ? "LAUNCHER_DL_STATUS_ERR"
                         : f.stage == FetchFailure::Stage::Body ? "LAUNCHER_DL_BODY_ERR"
                                                                : "LAUNCHER_DL_CONNECT_ERR";
      co_return std::unexpected(circumstance(std::move(f.error).wrap(code)));
    }
    body = std::move(*fetched);
  } else {
    const fs::path path(std::string(local_path_of(manifest.binary_url)));
    Result<std::string> read;
    try {
      read = co_await runtime.run_blocking([&] { return read_file_bytes(path, cap); });
    } catch (const std::exception& e) {
      read = make_error(e.what());
    }
    if (!read)
      co_return std::unexpected(
          circumstance(std::move(read).error().wrap(fmt::format("Failed to read launcher archive {}", path.string()))));
    body = std::move(*read);
  }
  // The expected size is signed, so a difference means these are not the published bytes, and it
  // is a trust fault for a download and a local file alike. A stated size of 0 means none was
  // given and skips the check.
  if (manifest.compressed_size != 0 && body.size() != manifest.compressed_size) {
    co_return std::unexpected(trust(Error(fmt::format("SECURITY ALERT: Compressed launcher size mismatch (expected {}, got {})",
                                                      manifest.compressed_size, body.size()))));
  }
  // Copies the bytes while `body` is still held, so for a moment the archive takes twice its size
  // in memory: 512 MiB for one of 256 MiB.
  co_return std::vector<u8>(body.begin(), body.end());
}

// Returns only on failure, unless the settings' relaunch returns.
asio::awaitable<UpdateResult<void>> apply_release(Runtime& runtime, const LauncherReleaseManifest& manifest,
                                                  const SelfUpdateSettings& settings, const SelfUpdateReport& report) {
  EnvLookup process;
  const EnvLookup& env = env_of(settings, process);

  // 1.-3. Where the build lies and its two neighbours.
  const std::optional<fs::path> exe = exe_of(settings);
  if (!exe)
    co_return std::unexpected(circumstance(
        Error("/proc/self/exe could not be read").wrap("Failed to resolve running launcher executable path")));
  // macOS runs a quarantined app from a temporary read-only location, where a swap could not reach
  // the copy the user keeps. This is checked before the download so that none is wasted.
  if (exe->native().find("/AppTranslocation/") != std::string::npos)
    co_return std::unexpected(circumstance(
        Error("macOS Quarantine AppTranslocation active: drag TALVO.app into /Applications and reopen to update")));
  const LeftoverPaths neighbours = leftover_paths(*exe);

  // 4.-6. Download, prove, stage.
  line(report, fmt::format("SELF_UPDATE // DOWNLOADING {} ({} BYTES ZSTD)", manifest.binary_url, manifest.compressed_size));
  UpdateResult<std::vector<u8>> archive = co_await fetch_binary(runtime, manifest, settings);
  if (!archive) co_return std::unexpected(std::move(archive).error());
  UpdateResult<void> staged =
      co_await stage_release_binary_checked(runtime, std::move(*archive), manifest, neighbours.new_path);
  // The fault is passed on with the kind the staging gave it. The swap below is reached only when
  // staging has succeeded.
  if (!staged) co_return staged;

  // 7.-8. The swap.
  line(report, "SELF_UPDATE // BLAKE3 PARITY VERIFIED — EXECUTING ATOMIC SWAP");
  // A failed swap is a circumstance: the process already running goes on with a warning, and
  // neither the receipt nor the relaunch is reached.
  if (Result<void> swapped = swap_in_staged_binary(*exe, neighbours.new_path, neighbours.old_path, settings.swap_ops);
      !swapped)
    co_return std::unexpected(circumstance(std::move(swapped).error()));

  // 9.-10. Bundle version and receipt; neither stops the update.
  if (std::optional<fs::path> bundle = macos_bundle_root(*exe)) rewrite_bundle_info_plist(*bundle, manifest.version);
  // Written only after the swap, so that it does not name a build that is not in place.
  // check_release asks for it with the same path and hash when the versions are equal, which is
  // how a hotfix under an unchanged version number is recognised as installed.
  write_self_update_receipt(env, *exe, manifest.blake3_hash);

  // 11. The new build takes over.
  line(report, "SELF_UPDATE // RELAUNCHING UPDATED TALVO CLIENT");
  // Uses the path found at the start, not a fresh lookup: on Linux /proc/self/exe follows a
  // renamed file and could name the old build by now. If the relaunch fails, the swap still
  // stands, so this process runs on as the old build and the new one starts next time.
  if (Result<void> relaunched = settings.relaunch(*exe); !relaunched)
    co_return std::unexpected(circumstance(std::move(relaunched).error()));
  co_return UpdateResult<void>{};
}

// [SECTION] The task

// A fault that is not about trust must not keep the deck from the game: the
// check completes with a warning and the running build carries on.
void report_fault(const SelfUpdateReport& report, UpdateFault fault, std::string_view prefix) {
  const std::string text = fmt::format("{}{}", prefix, fault.error.to_string());
  // No ClientCheckDone follows a trust fault, so the receiver is not told that the check
  // completed.
  if (fault.kind == UpdateFaultKind::Trust) {
    send_task_result(report.results, report.repaint, Fault{text});
    return;
  }
  // Faults from the check come with an empty prefix and get "SELF_UPDATE // " in front; those from
  // the apply step already begin with "SELF_UPDATE_FAULT: " and get nothing more.
  line(report, fmt::format("{}{} — CONTINUING ON THIS BUILD", prefix.empty() ? "SELF_UPDATE // " : "", text));
  send_task_result(report.results, report.repaint, ClientCheckDone{});
}

// The task's body; its awaits race stop switches, so it runs on a strand.
asio::awaitable<void> self_update_on_strand(Runtime& runtime, SelfUpdateReport report, SelfUpdateSettings settings) {
  UpdateResult<ReleaseCheck> check = co_await check_release(runtime, settings, report);
  if (!check) {
    report_fault(report, std::move(check).error(), "");
    co_return;
  }
  // Points into `check`, which stays in this frame to the end, so the pointer holds through the
  // whole apply step.
  const auto* manifest = std::get_if<LauncherReleaseManifest>(&*check);
  if (!manifest) {
    send_task_result(report.results, report.repaint, ClientCheckDone{});
    co_return;
  }
  send_task_result(report.results, report.repaint, ClientUpdating{manifest->version});
  // Let the UI show the update under way before the download starts.
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  UpdateResult<void> applied = co_await apply_release(runtime, *manifest, settings, report);
  if (!applied) report_fault(report, std::move(applied).error(), "SELF_UPDATE_FAULT: ");
}

// Each step on a strand of its own, whatever executor awaits it.
template <class T>
asio::awaitable<T> on_own_strand(Runtime& runtime, asio::awaitable<T> work) {
  // An awaitable does not start until it is awaited or spawned, so all of `work` runs on the new
  // strand, its first lines included. The caller then resumes on its own executor with the value,
  // or with the exception that `work` threw.
  co_return co_await asio::co_spawn(asio::make_strand(runtime.io_context()), std::move(work), asio::use_awaitable);
}

// Drops the fault's kind for the public step functions, whose callers see only the error and
// cannot tell trust from circumstance. The void case is separate because there is no value to move
// out.
template <class T>
Result<T> without_kind(UpdateResult<T> r) {
  if (!r) return std::unexpected(std::move(r).error().error);
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

}  // namespace

// Sends the status lines of the check, but neither ClientCheckDone nor a Fault; the outcome is
// only in the result. The settings and report are held by reference, so they must live until the
// awaitable has completed.
asio::awaitable<Result<ReleaseCheck>> check_client_release(Runtime& runtime, const SelfUpdateSettings& settings,
                                                           const SelfUpdateReport& report) {
  co_return without_kind(co_await on_own_strand(runtime, check_release(runtime, settings, report)));
}

// Sends no reports. The bytes returned are still compressed and have passed only the size check;
// their hash has not been compared here.
asio::awaitable<Result<std::vector<u8>>> fetch_release_binary(Runtime& runtime, const LauncherReleaseManifest& manifest,
                                                              const SelfUpdateSettings& settings) {
  co_return without_kind(co_await on_own_strand(runtime, fetch_binary(runtime, manifest, settings)));
}

// Does its own download, so fetch_release_binary need not come first. Success is returned only
// when the relaunch in the settings comes back instead of replacing the process.
asio::awaitable<Result<void>> apply_client_release(Runtime& runtime, const LauncherReleaseManifest& manifest,
                                                   const SelfUpdateSettings& settings, const SelfUpdateReport& report) {
  co_return without_kind(co_await on_own_strand(runtime, apply_release(runtime, manifest, settings, report)));
}

asio::awaitable<void> run_launcher_self_update(Runtime& runtime, SelfUpdateReport report, SelfUpdateSettings settings) {
  co_await on_own_strand(runtime, self_update_on_strand(runtime, std::move(report), std::move(settings)));
}

// The report and settings move into the coroutine's frame during this call, so the caller's copies
// may go at once. The runtime is held by reference and must outlive the run. Nothing is returned
// to cancel it with.
void spawn_launcher_self_update(Runtime& runtime, SelfUpdateReport report, SelfUpdateSettings settings) {
  runtime.spawn(run_launcher_self_update(runtime, std::move(report), std::move(settings)));
}

}  // namespace talvo
