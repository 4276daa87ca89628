#include "client/launcher/launch_ticket.hpp"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/json_writer.hpp"
#include "base/unicode.hpp"
#include "client/accounts/account_api.hpp"
#include "client/accounts/relay_endpoint.hpp"
#include "client/launcher/game_process.hpp"
#include "client/launcher/heal_prepare.hpp"
#include "client/launcher/heal_worker.hpp"
#include "client/launcher/update_request.hpp"
#include "client/runtime/shutdown.hpp"
#include "core/codesign_receipt.hpp"

namespace talvo {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kUnreachable = "Could not reach TALVO ticket signer";
constexpr std::string_view kUnreadable = "Failed reading relay response";
constexpr std::string_view kMalformed = "Malformed JSON response from TALVO relay";

// The outermost message only: the launch line never shows the causes.

// POST {relay}/v1/tickets/launch and the decoded answer.
asio::awaitable<Result<LaunchTicketResponse>> fetch_ticket(const LaunchJob& job) {
  auto client = build_http_client();
  if (!client) co_return std::unexpected(std::move(client).error());
  const std::string url = normalize_base_url(job.relay_base) + std::string(kLaunchTicketPath);
  const std::optional<std::string> origin = url_origin(job.relay_base);
  if (!origin || url_origin(url) != origin) {
    co_return make_error(fmt::format("Relay base URL '{}' is not an http(s) address", job.relay_base));
  }
  HttpRequest req{"POST",
                  url,
                  {{"Authorization", "Bearer " + job.session_token}, {"Content-Type", "application/json"}},
                  launch_ticket_body(job.game_id, job.exe_blake3)};
  auto response = co_await client->send(std::move(req));
  if (!response) co_return std::unexpected(std::move(response).error().wrap(std::string(kUnreachable)));
  const u16 status = response->status();
  auto raw = co_await response->read_body();
  if (!raw) co_return std::unexpected(std::move(raw).error().wrap(std::string(kUnreadable)));
  const std::string text = utf8_lossy(*raw);
  if (status < 200 || status > 299) {
    if (auto envelope = decode_server_error_envelope(text)) co_return make_error(envelope->error);
    co_return make_error(fmt::format("HTTP {}: {}", status, trim_white_space(text)));
  }
  auto decoded = decode_json_text<LaunchTicketResponse>(text);
  if (!decoded) co_return std::unexpected(decoded.error().to_error().wrap(std::string(kMalformed)));
  co_return std::move(*decoded);
}

}  // namespace

std::string launch_ticket_body(std::string_view game_id, std::string_view exe_blake3) {
  std::string out;
  JsonObjectWriter w(out);
  w.string_field("game_id", game_id);
  w.string_field("exe_blake3", exe_blake3);
  w.close();
  return out;
}

const ManifestFile* find_manifest_file_ignore_case(const BuildManifest& manifest, std::string_view rel_path) {
  std::string wanted(rel_path);
  for (char& c : wanted)
    if (c == '\\') c = '/';
  for (const ManifestFile& f : manifest.files)
    if (ascii_ieq(f.rel_path, wanted)) return &f;
  return nullptr;
}

asio::awaitable<void> request_launch_ticket(Runtime& runtime, LaunchJob job) {
  auto send = [&](TaskResult r) { send_task_result(job.results, job.repaint, std::move(r)); };

  // 1. The executable as it is now, allowed to run and checked before anyone
  // signs for it; the open descriptor is what starts later.
  // Marking is best effort: a file it cannot reach fails the check below,
  // and one it cannot change (another user's, or behind a link) fails the
  // execute check with the system's reason, still before the ticket.
  Result<void> may_execute;
  Result<VerifiedExecutable> exe = co_await runtime.run_blocking([&]() -> Result<VerifiedExecutable> {
    if (job.manifest) prepare_installed_executable(job.install_root, *job.manifest);
    (void)mark_game_executable(job.install_root, job.exe_rel_path);
    auto opened = open_verified_executable(job.install_root, job.exe_rel_path, job.exe_blake3);
    if (opened) may_execute = check_may_execute(*opened);
    return opened;
  });
  if (!exe) {
    send(Fault{fmt::format("EXEC_INTEGRITY_ERR: {}", exe.error().to_string())});
    co_return;
  }
  if (!may_execute) {
    send(Fault{fmt::format("EXEC_FAULT: {}", may_execute.error().to_string())});
    co_return;
  }

  // 2.-6. The ticket.
  Result<LaunchTicketResponse> ticket = co_await fetch_ticket(job);
  if (!ticket) {
    send(Fault{fmt::format("LAUNCH_TICKET_ERR: {}", outer_text(ticket.error()))});
    co_return;
  }
  send(StatusLine{fmt::format("LAUNCH_TICKET // 4H ED25519 SIGNED TICKET MINTED (EXP {})", ticket->expires_at_unix)});

  // 7.-9. The game, on the blocking pool for its whole life, or until the
  // runtime goes away (the game then runs on without the client).
  std::optional<Result<i32>> exited;
  std::string join_fault;
  const std::function<bool()> closing = runtime_shutdown_query(runtime);
  try {
    exited = co_await runtime.run_blocking([&] {
      return wait_for_game_process(*exe, job.install_root, ticket->ticket, job.on_game_exit, closing);
    });
  } catch (const std::exception& e) {
    join_fault = e.what();
  } catch (...) {
    join_fault = "unknown failure";
  }
  if (!exited) {
    send(Fault{fmt::format("EXEC_JOIN_FAULT: {}", join_fault)});
  } else if (!*exited) {
    send(Fault{fmt::format("EXEC_FAULT: {}", exited->error().to_string())});
  } else {
    send(GameExited{**exited});
  }
}

void spawn_launch_ticket(Runtime& runtime, LaunchJob job) { runtime.spawn(request_launch_ticket(runtime, std::move(job))); }

}  // namespace talvo
