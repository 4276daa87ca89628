#pragma once
// The launch of the arena game off the UI thread: the executable is checked
// against its signed manifest entry, the relay signs a launch ticket, the
// game starts with it and is watched until it exits. Every outcome is a
// TaskResult, each followed by a repaint request:
//
//   StatusLine "LAUNCH_TICKET // ..."   the ticket was minted
//   GameExited {code}                   the game ended
//   Fault {text}                        "EXEC_INTEGRITY_ERR: ...", "LAUNCH_TICKET_ERR: ...",
//                                       "EXEC_FAULT: ...", "EXEC_JOIN_FAULT: ..."
//
// The session token goes only to the relay's own origin, over https (plain
// http only to a loopback host, which the HTTP client enforces), and no
// redirect is followed.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/json_decode.hpp"
#include "client/accounts/task_result.hpp"
#include "client/runtime/channel.hpp"
#include "client/runtime/repaint.hpp"
#include "client/runtime/runtime.hpp"
#include "core/manifest.hpp"

namespace talvo {

inline constexpr std::string_view kLaunchTicketPath = "/v1/tickets/launch";

struct LaunchTicketResponse {
  std::string ticket;
  i64 expires_at_unix = 0;
  std::string server_pubkey_hex;  // required by the record, otherwise unused
};

template <>
struct JsonRecord<LaunchTicketResponse> {
  static constexpr std::string_view name = "struct LaunchTicketResponse";
  static constexpr auto fields = std::tuple{
      field("ticket", &LaunchTicketResponse::ticket),
      field("expires_at_unix", &LaunchTicketResponse::expires_at_unix),
      field("server_pubkey_hex", &LaunchTicketResponse::server_pubkey_hex),
  };
};

// {"game_id":…,"exe_blake3":…}, compact, in that order.
std::string launch_ticket_body(std::string_view game_id, std::string_view exe_blake3);

// The manifest's entry for `rel_path` with '\' read as '/' and ASCII case
// ignored; the first such entry, or none.
const ManifestFile* find_manifest_file_ignore_case(const BuildManifest& manifest, std::string_view rel_path);

// Everything the launch needs, copied by its starter.
struct LaunchJob {
  ChannelSender<TaskResult> results;
  RepaintHandle repaint;
  std::string relay_base;     // trimmed
  std::string session_token;  // trimmed, not blank
  std::string game_id;
  std::string exe_rel_path;   // the manifest entry's rel_path
  std::string exe_blake3;     // the manifest entry's full_blake3_hash
  std::filesystem::path install_root;
  std::optional<BuildManifest> manifest;  // for the executable's preparation
  // Runs on the watching thread as soon as the game has exited.
  std::function<void()> on_game_exit;
};

// The task: check, ticket, start, watch. Returns when the game has ended or
// the launch has failed.
boost::asio::awaitable<void> request_launch_ticket(Runtime& runtime, LaunchJob job);

void spawn_launch_ticket(Runtime& runtime, LaunchJob job);

}  // namespace talvo
