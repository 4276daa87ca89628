#pragma once
// The state of the games deck and the updater.
#include <string>
#include <variant>

#include "base/types.hpp"

namespace talvo {

struct PhaseIdle {};
struct PhaseCheckingClient {};
struct PhaseUpdatingClient { std::string version; };
struct PhaseScanning {};
struct PhaseChannelStandby {};
struct PhaseUpdateAvailable { u64 chunks = 0; u64 bytes = 0; };
struct PhaseHealing {
  u64 chunks_done = 0, chunks_total = 0, bytes_done = 0, bytes_total = 0;
  f64 mib_per_sec = 0.0;
};
struct PhaseReady {};
struct PhaseGameRunning {};
struct PhaseFailed { std::string text; };

// Declared in value order: index() is the phase number.
using LauncherPhase = std::variant<PhaseIdle, PhaseCheckingClient, PhaseUpdatingClient, PhaseScanning,
                                   PhaseChannelStandby, PhaseUpdateAvailable, PhaseHealing, PhaseReady,
                                   PhaseGameRunning, PhaseFailed>;

// Checking or updating the client, scanning, healing, game running.
inline bool launcher_busy(const LauncherPhase& p) {
  return std::holds_alternative<PhaseCheckingClient>(p) || std::holds_alternative<PhaseUpdatingClient>(p) ||
         std::holds_alternative<PhaseScanning>(p) || std::holds_alternative<PhaseHealing>(p) ||
         std::holds_alternative<PhaseGameRunning>(p);
}

// The phases in which the launcher screens redraw at 16 ms.
inline bool launcher_animating(const LauncherPhase& p) {
  return std::holds_alternative<PhaseCheckingClient>(p) || std::holds_alternative<PhaseUpdatingClient>(p) ||
         std::holds_alternative<PhaseScanning>(p) || std::holds_alternative<PhaseHealing>(p);
}

}  // namespace talvo
