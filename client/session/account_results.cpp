// The TaskResult handlers.
#include "client/session/account_results.hpp"

#include <fmt/format.h>

#include "client/commands/social_commands.hpp"
#include "client/commands/world_commands_pass.hpp"
#include "client/session/game_build_tasks.hpp"
#include "client/session/relay_control.hpp"
#include "client/world/world_looting.hpp"
#include "client/session/session_transitions.hpp"

namespace talvo {

namespace {

// The operator is out of the arena (the relay hears of it once).
void leave_arena(ClientState& s) {
  SessionRequestSink sink(s);
  WorldActionContext ctx = world_action_context(s, sink);
  set_in_arena(ctx, false);
}

// Holds references only, so a handler lives for one visit inside apply_task_result. The overloads
// take their result by non-const reference because several of them move texts and manifests out of
// it; the result counts as used up afterwards.
struct TaskResultHandler {
  ClientState& s;
  UiNotices& notices;

  void operator()(StatusLine& r) { post_status_line(s, std::move(r.text)); }

  void operator()(ClientUpdating& r) { s.launcher_phase = PhaseUpdatingClient{std::move(r.version)}; }

  // The phase goes idle before spawn_manifest_task is called, because that function refuses to
  // start while launcher_busy holds for the phase. The argument false asks for a check without a
  // heal, so the phase then becomes PhaseScanning.
  void operator()(ClientCheckDone&) {
    s.client_check_done = true;
    s.launcher_phase = PhaseIdle{};
    if (s.account.signed_in) spawn_manifest_task(s, false);
  }

  // Dropping the manifest also bars a launch: start_game_launch refuses without one, even when an
  // earlier check had verified a build.
  void operator()(ManifestNotPublished&) {
    s.build_manifest.reset();
    s.install_scan.reset();
    s.launcher_phase = PhaseChannelStandby{};
  }

  // The phase is left alone here; ScanDone settles it. start_game_launch later takes the
  // executable's entry and its hash from this stored manifest.
  void operator()(BuildVerified& r) { s.build_manifest = std::move(r.manifest); }

  void operator()(ScanDone& r) {
    // A file without chunks that is missing or wrong still needs a heal.
    if (r.scan.needs_heal()) {
      // In a healing run the phase is already PhaseHealing and must stay so, since HealProgress
      // updates nothing else. Otherwise a scan that lacks 12 chunks gives PhaseUpdateAvailable
      // with 12 and their bytes, which spawn_manifest_task later uses as the first totals of a
      // heal.
      if (!std::holds_alternative<PhaseHealing>(s.launcher_phase))
        s.launcher_phase = PhaseUpdateAvailable{r.scan.delta_chunks.size(), r.scan.delta_bytes};
    } else {
      s.launcher_phase = PhaseReady{};
    }
    // Moved last, because the branches above still read the counts from r.scan.
    s.install_scan = std::move(r.scan);
  }

  // Replaces the totals that spawn_manifest_task took from the earlier scan with those of the run
  // itself, and starts the done counts at zero.
  void operator()(HealStarted& r) { s.launcher_phase = PhaseHealing{0, r.chunks_to_fetch, 0, r.bytes_to_fetch, 0.0}; }

  void operator()(HealProgress& r) {
    // Late progress after a fault or a finished heal is dropped.
    if (auto* healing = std::get_if<PhaseHealing>(&s.launcher_phase))
      *healing = PhaseHealing{r.chunks_done, r.chunks_total, r.bytes_done, r.bytes_total, r.mib_per_sec};
  }

  void operator()(BuildReady&) { s.launcher_phase = PhaseReady{}; }

  void operator()(GameExited& r) {
    leave_arena(s);
    notices.push_back(RecallWindow{});
    s.repaint.request_repaint();
    if (r.exit_code == 0) {
      post_status_line(s, "GAME_SESSION_ENDED // EXIT CODE 0");
    } else {
      post_status_line(s, fmt::format("CRASH_CAPTURE // EXIT CODE {}", r.exit_code));
    }
    // Ready after a crash as well: a nonzero exit code shows in the status line, not as
    // PhaseFailed.
    s.launcher_phase = PhaseReady{};
    // The arena may have issued writs and recorded runs meanwhile.
    if (s.relay.link.connected) (void)push_relay_msg(s, client_msg::RequestArenaWrits{});
    (void)spawn_ledger_task(s);
  }

  void operator()(Fault& r) {
    leave_arena(s);
    // The portal's retry meeting the fault it followed: already said, and
    // the log already opened once.
    if (!r.said) {
      post_status_line(s, fmt::format("FAULT // {}", r.text));
      notices.push_back(OpenPatcherLog{});
    }
    // The phase takes the text by move, so this has to follow the status line that formats it. It
    // is set even when the fault was already said.
    s.launcher_phase = PhaseFailed{std::move(r.text)};
  }

  void operator()(LedgerBoards& r) { build_ledger_rows(s.ledger, r.boards); }

  void operator()(SessionRestore& r) {
    // Cleared before the outcome is looked at, so an expired session or an unreachable relay also
    // ends the wait.
    s.account.restore_pending = false;
    std::visit(
        [this](auto& outcome) {
          using O = std::remove_cvref_t<decltype(outcome)>;
          if constexpr (std::is_same_v<O, SessionRestore::Restored>) {
            notices.push_back(HideZvid{});
            // The identity takes the new values first, then is saved, and only then does the
            // signed-in state begin, so whatever that starts finds the account's values in place.
            adopt_account_profile(s.identity, outcome.response);
            (void)save_identity(s);  // the values stay in memory for the next save
            post_status_line(s, fmt::format("TALVO_AUTH // SILENT SESSION RESTORED: {}", outcome.response.alias));
            enter_signed_in_state(s, notices);
          } else if constexpr (std::is_same_v<O, SessionRestore::Expired>) {
            // Only the token goes; the other identity values stay. It is reset before the save so
            // that the file written no longer holds it.
            s.identity.session_token.reset();
            (void)save_identity(s);
            notices.push_back(HideZvid{});
            s.account.signed_in = false;
            post_status_line(s, "TALVO_AUTH // STORED SESSION EXPIRED — SIGN IN REQUIRED");
          } else {
            // Nothing in the identity changes here, so the stored token remains for a later
            // attempt.
            post_status_line(s, fmt::format("TALVO_AUTH // RELAY UNREACHABLE ({}) — SESSION RETAINED", outcome.text));
          }
        },
        r.outcome);
  }

  void operator()(SignedIn& r) {
    notices.push_back(HideZvid{});
    adopt_account_profile(s.identity, r.response);
    (void)save_identity(s);
    notices.push_back(ClearSecretEntries{});
    notices.push_back(CloseAccountPanel{});
    s.account.error.reset();
    post_status_line(s, fmt::format("TALVO_AUTH // AUTHENTICATED AS {}", r.response.alias));
    enter_signed_in_state(s, notices);
  }

  // Both successful account results leave the panel open on the key notice.
  void issue_recovery_key(std::string zvid, std::string alias, std::string key, RecoveryKeyOrigin origin) {
    notices.push_back(ClearSecretEntries{});
    s.account.busy = false;
    s.account.offline_chosen = false;
    s.account.error.reset();
    // Replaces any key issued before. The key stays in memory here until dismiss_issued_key drops
    // it.
    s.account.issued_key = IssuedRecoveryKey{std::move(zvid), std::move(alias), std::move(key), origin};
    notices.push_back(OpenKeyNotice{});
  }

  void operator()(AccountCreated& r) {
    notices.push_back(HideZvid{});
    adopt_created_account(s.identity, r.response, std::move(r.root_signing_key_hex), std::move(r.root_pubkey_hex));
    (void)save_identity(s);
    post_status_line(s, fmt::format("TALVO_AUTH // ACCOUNT CREATED FOR {}", r.response.alias));
    enter_signed_in_state(s, notices);
    // Comes last because it moves the zvid, alias and key out of the response, which the adoption
    // and the status line above still read.
    issue_recovery_key(std::move(r.response.zvid), std::move(r.response.alias), std::move(r.response.recovery_key),
                       RecoveryKeyOrigin::Created);
  }

  void operator()(AccountRecovered& r) {
    notices.push_back(HideZvid{});
    // Unlike account creation, no root key is handed over: start_account_recovery settled and
    // saved it before the request went out.
    adopt_recovered_account(s.identity, r.response);
    (void)save_identity(s);
    post_status_line(s,
                     fmt::format("TALVO_AUTH // ACCOUNT RECOVERED FOR {} (RECOVERY KEY ROTATED)", r.response.alias));
    enter_signed_in_state(s, notices);
    issue_recovery_key(std::move(r.response.zvid), std::move(r.response.alias),
                       std::move(r.response.new_recovery_key), RecoveryKeyOrigin::Recovered);
  }

  // Ends the busy state and shows the reason; the identity and the signed-in flag are not touched.
  void operator()(AuthFailed& r) {
    s.account.busy = false;
    s.account.error = std::move(r.text);
  }
};

}  // namespace

// The result is visited as an lvalue, which is what the handler's non-const reference overloads
// need. A kind without an overload does not compile.
void apply_task_result(ClientState& state, TaskResult result, UiNotices& notices) {
  std::visit(TaskResultHandler{state, notices}, result);
}

UiNotices drain_task_results(ClientState& state) {
  UiNotices notices;
  while (std::optional<TaskResult> r = state.task_result_rx.try_recv())
    apply_task_result(state, std::move(*r), notices);
  // Runs after the shared channel, so a run started by a ClientCheckDone applied above is already
  // looked up here. Both drains append to the same notices, which keeps the order of handling.
  drain_game_build_results(state, [&](TaskResult r) { apply_task_result(state, std::move(r), notices); });
  return notices;
}

}  // namespace talvo
