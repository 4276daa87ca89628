// The drains of the TaskResult and CharacterResult channels: one handler per
// kind, visited in send order. Handlers only assign, append, post lines and
// start follow-up tasks; they never fail.
//
// [SECTION] TaskResult handlers
// [SECTION] CharacterResult handlers
#include "ui/shell/task_results.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ui/shell/session_transitions.hpp"

namespace talvo {

// [SECTION] TaskResult handlers

namespace {

// The games deck's in-arena flag and the relay's arena messages join these
// handlers with their subsystems.
struct TaskResultHandler {
  ClientApp& app;
  FrameIo& io;

  void operator()(StatusLine& r) { post_status_line(app, std::move(r.text)); }

  void operator()(ClientUpdating& r) { app.launcher_phase = PhaseUpdatingClient{std::move(r.version)}; }

  void operator()(ClientCheckDone&) {
    app.client_check_done = true;
    app.launcher_phase = PhaseIdle{};
    // The game-build scan for a signed-in operator starts here with the games deck.
  }

  void operator()(ManifestNotPublished&) { app.launcher_phase = PhaseChannelStandby{}; }

  void operator()(HealStarted& r) {
    app.launcher_phase = PhaseHealing{0, r.chunks_to_fetch, 0, r.bytes_to_fetch, 0.0};
  }

  void operator()(HealProgress& r) {
    // Late progress after a fault or a finished heal is dropped.
    if (auto* healing = std::get_if<PhaseHealing>(&app.launcher_phase))
      *healing = PhaseHealing{r.chunks_done, r.chunks_total, r.bytes_done, r.bytes_total, r.mib_per_sec};
  }

  void operator()(BuildReady&) { app.launcher_phase = PhaseReady{}; }

  void operator()(GameExited& r) {
    // The window comes back in this frame and the next two.
    io.commands.recall = true;
    app.window_recall_frames = 2;
    io.request_repaint(0.0);
    if (r.exit_code == 0) {
      post_status_line(app, "GAME_SESSION_ENDED // EXIT CODE 0");
    } else {
      post_status_line(app, fmt::format("CRASH_CAPTURE // EXIT CODE {} // TELEMETRY QUEUED", r.exit_code));
    }
    app.launcher_phase = PhaseReady{};
  }

  void operator()(Fault& r) {
    post_status_line(app, fmt::format("FAULT // {}", r.text));
    app.launcher_phase = PhaseFailed{std::move(r.text)};
    app.patcher_log_open = true;
  }

  void operator()(SessionRestore& r) {
    app.auth_panel.restore_pending = false;
    std::visit(
        [this](auto& outcome) {
          using O = std::remove_cvref_t<decltype(outcome)>;
          if constexpr (std::is_same_v<O, SessionRestore::Restored>) {
            app.zvid_revealed = false;
            adopt_account_profile(app.identity, outcome.response);
            (void)save_identity(app);  // the values stay in memory for the next save
            post_status_line(app, fmt::format("TALVO_AUTH // SILENT SESSION RESTORED: {}", outcome.response.alias));
            enter_signed_in_state(app);
          } else if constexpr (std::is_same_v<O, SessionRestore::Expired>) {
            app.identity.session_token.reset();
            (void)save_identity(app);
            app.zvid_revealed = false;
            app.auth_panel.signed_in = false;
            post_status_line(app, "TALVO_AUTH // STORED SESSION EXPIRED — SIGN IN REQUIRED");
          } else {
            post_status_line(app,
                             fmt::format("TALVO_AUTH // RELAY UNREACHABLE ({}) — SESSION RETAINED", outcome.text));
          }
        },
        r.outcome);
  }

  void operator()(SignedIn& r) {
    app.zvid_revealed = false;
    adopt_account_profile(app.identity, r.response);
    (void)save_identity(app);
    clear_secret_entries(app.auth_panel);
    app.auth_panel.account_panel_open = false;
    app.auth_panel.auth_error.reset();
    post_status_line(app, fmt::format("TALVO_AUTH // AUTHENTICATED AS {}", r.response.alias));
    enter_signed_in_state(app);
  }

  // Both successful account results leave the panel open on the key notice.
  void show_recovery_key(std::string zvid, std::string alias, std::string key, u8 origin) {
    clear_secret_entries(app.auth_panel);
    app.auth_panel.auth_busy = false;
    app.auth_panel.offline_chosen = false;
    app.auth_panel.auth_error.reset();
    app.auth_panel.account_panel_open = true;
    RecoveryKeyRecord record;
    record.zvid = std::move(zvid);
    record.alias = std::move(alias);
    record.recovery_key = std::move(key);
    record.origin = origin;
    app.auth_panel.recovery_key_notice = std::move(record);
  }

  void operator()(AccountCreated& r) {
    app.zvid_revealed = false;
    adopt_created_account(app.identity, r.response, std::move(r.root_signing_key_hex), std::move(r.root_pubkey_hex));
    (void)save_identity(app);
    post_status_line(app, fmt::format("TALVO_AUTH // ACCOUNT CREATED FOR {}", r.response.alias));
    enter_signed_in_state(app);
    show_recovery_key(std::move(r.response.zvid), std::move(r.response.alias), std::move(r.response.recovery_key), 0);
  }

  void operator()(AccountRecovered& r) {
    app.zvid_revealed = false;
    adopt_recovered_account(app.identity, r.response);
    (void)save_identity(app);
    post_status_line(app, fmt::format("TALVO_AUTH // ACCOUNT RECOVERED FOR {} (RECOVERY KEY ROTATED)", r.response.alias));
    enter_signed_in_state(app);
    show_recovery_key(std::move(r.response.zvid), std::move(r.response.alias), std::move(r.response.new_recovery_key),
                      1);
  }

  void operator()(AuthFailed& r) {
    app.auth_panel.auth_busy = false;
    app.auth_panel.auth_error = std::move(r.text);
  }
};

}  // namespace

void apply_task_result(ClientApp& app, FrameIo& io, TaskResult result) {
  std::visit(TaskResultHandler{app, io}, result);
}

void drain_task_results(ClientApp& app, FrameIo& io) {
  while (std::optional<TaskResult> r = app.task_result_rx.try_recv()) apply_task_result(app, io, std::move(*r));
}

// [SECTION] CharacterResult handlers

namespace {

void sort_slots(std::vector<CharacterSlotSummary>& slots) {
  std::stable_sort(slots.begin(), slots.end(),
                   [](const CharacterSlotSummary& a, const CharacterSlotSummary& b) { return a.slot_index < b.slot_index; });
}

struct CharacterResultHandler {
  CharacterSelectState& s;
  ListArrival& arrival;

  void operator()(CharacterListLoaded& r) {
    sort_slots(r.characters);
    s.slots = std::move(r.characters);
    arrival = ListArrival{true, s.slots.size(), r.require_choice};
    if (s.selected >= s.slots.size()) {
      s.selected = 0;
      if (s.slots.empty() && !r.require_choice) {
        s.create_open = true;
        arrival.require_choice = false;
      }
    }
  }

  void operator()(CharacterCreated& r) {
    const std::string alias = r.slot.alias;
    s.slots.push_back(std::move(r.slot));
    sort_slots(s.slots);
    for (std::size_t i = 0; i < s.slots.size(); ++i) {
      if (s.slots[i].alias == alias) {
        s.selected = i;
        break;
      }
    }
    s.create_open = false;
    s.alias_input.clear();
    s.error_text.reset();
    s.status_text = fmt::format("Operator {} initialized.", alias);
  }

  void operator()(CharacterDeleted& r) {
    std::erase_if(s.slots, [&](const CharacterSlotSummary& c) { return c.char_id == r.char_id; });
    bool reset = false;
    if (s.selected >= s.slots.size()) {
      s.selected = 0;
      reset = true;
    }
    s.confirm_open = false;
    s.confirm_input.clear();
    s.error_text.reset();
    s.status_text = "Operator slot cleared.";
    if (reset && s.slots.empty()) s.create_open = true;
  }

  void operator()(CharacterRequestFailed& r) { s.error_text = std::move(r.text); }
};

}  // namespace

void apply_character_result(ClientApp& app, CharacterResult result, ListArrival& arrival) {
  app.char_select.busy = false;
  std::visit(CharacterResultHandler{app.char_select, arrival}, result);
}

void finish_character_drain(ClientApp& app, FrameIo& io, const ListArrival& arrival) {
  if (!arrival.arrived) return;
  // A choice among two or more characters holds the relay session back until
  // the operator picks one on the select screen (unless already in the world).
  if (arrival.length >= 2 && arrival.require_choice && app.screen_tab != ScreenTab::Viewport && !app.camped) {
    // The running relay session is stopped here once it exists.
    app.relay_connected = false;
    app.relay_state_received = false;
    app.relay_refused = true;
  }
  io.request_repaint(0.0);
}

void drain_character_results(ClientApp& app, FrameIo& io) {
  ListArrival arrival;
  while (std::optional<CharacterResult> r = app.char_select.result_rx.try_recv())
    apply_character_result(app, std::move(*r), arrival);
  finish_character_drain(app, io, arrival);
}

}  // namespace talvo
