#pragma once
// What the inspect window shows of another operator: alias, headline, bio
// and worn items, from the relay's answer to an inspect request or, in the
// offline sandbox, from the built-in profiles of its three operators. The
// window is not built here.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "client/sheet/inventory_item.hpp"

namespace talvo {

struct InspectWornRow {
  u64 slot = 0;  // worn slot index, at most 20
  std::string short_code;
  std::string item_name;
  std::string stats_lore;
  friend bool operator==(const InspectWornRow&, const InspectWornRow&) = default;
};

struct InspectView {
  std::string alias;
  std::string level_text;  // the headline under the alias
  std::string bio;         // may hold one line break
  std::vector<InspectWornRow> worn;
  friend bool operator==(const InspectView&, const InspectView&) = default;
};

// [SECTION] The sandbox operators' profiles

struct SandboxWornItem {
  std::string_view short_code;
  std::string_view item_name;
  std::string_view lore;
  EquipSlot slot;
};

// One sandbox operator's public profile. The bio is shown as its two lines;
// a "/" inside it is part of the text.
struct SandboxProfile {
  std::string_view alias;
  std::string_view headline;
  std::string_view bio_first;
  std::string_view bio_second;
  std::array<SandboxWornItem, 4> worn;
};

inline constexpr std::array<SandboxProfile, 3> SANDBOX_PROFILES{{
    {"night_owl",
     "VALIDATOR RECON // SECTOR PATROL",
     "Nocturnal dune scout & replay hash verifier.",
     "Follow the NW ridge past WRECK_09 to find the subterranean Abyss Cavern.",
     {{{"*OPT", "[SONAR_OPTIC_VISOR]", "WORN FACE // NIGHT-VISION WIREFRAME AMPLIFIER", EquipSlot::Face},
       {"*CLK", "[TALVO_CLOAK]", "WORN BACK // THERMAL & RADAR DAMPENING", EquipSlot::Back},
       {"*DGR", "[PHASE_STILETTO]", "PRIMARY // ULTRA-LOW LATENCY STRIKER", EquipSlot::Primary},
       {"*BCN", "[SECTOR_BEACON_04]", "RANGE // CLOUD RUN REPLAY UPLINK", EquipSlot::Range}}}},
    {"dune_scout",
     "OASIS DUELIST // RED WASTELAND",
     "砂漠のオアシス東岸でパリィ硬直を検証中。",
     "Testing parry windows under the Veskar Sun -- /tell 歓迎！",
     {{{"*ONI", "[ONI_WIRE_MASK]", "LORE // ORLEM PROTOTYPE // 鬼面ワイヤーマスク", EquipSlot::Head},
       {"*TTN", "[TITAN_SHARD_PAULDRON]", "SHOULDERS // SALVAGED FROM WRECK_09", EquipSlot::Shoulders},
       {"*TLS", "[OASIS_TALISMAN]", "NECK // MIRAGE SANCTUARY CHARM", EquipSlot::Neck},
       {"*ODC", "[CRIMSON_ODACHI]", "PRIMARY // 紅蓮大太刀 // HEAVY COUNTER BLADE", EquipSlot::Primary}}}},
    {"oasis_warden",
     "SANCTUARY SENTINEL // OASIS WATCH",
     "Guardian of the Oasis shoreline.",
     "Frame-perfect parry discipline. Ping me on /tell before ascending to the Hall of Morrowgale.",
     {{{"*CRN", "[CROWN_OF_PARITY]", "LORE // +12 DETERMINISTIC_LOCK // ARENA IV TROPHY", EquipSlot::Head},
       {"*AGS", "[AEGIS_WEAVE_COAT]", "WORN CHEST // ZERO-JITTER CARBON WEAVE", EquipSlot::Chest},
       {"*CHR", "[CHRONO_BRACER]", "WORN WRIST // 4-FRAME PARRY TELEMETRY", EquipSlot::WristL},
       {"*KTN", "[VOID_KATANA_MK4]", "PRIMARY // ED25519 VERIFIED EDGE", EquipSlot::Primary}}}},
}};

// The profile whose alias equals `alias`, ASCII case ignored.
const SandboxProfile* find_sandbox_profile(std::string_view alias);

// What the inspect window shows: the relay's result when there is one;
// otherwise the built-in profile of the sandbox operator named by
// `target_alias` (ASCII case ignored); otherwise nothing, and the window
// closes. The pointer lives as long as `relay_result` or, for a built-in
// profile, the program.
const InspectView* shown_inspect_view(const std::optional<InspectView>& relay_result,
                                      const std::optional<std::string>& target_alias);

}  // namespace talvo
