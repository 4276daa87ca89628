#pragma once
// The pal roster: the relay's mutual pals and the pending link requests in
// both directions, sorted for display, and the flat row list the pals
// drawer and its keys work on. The drawer's rules are pal_drawer.hpp.
#include <string>
#include <vector>

#include "base/types.hpp"
#include "wire/social_records.hpp"

namespace talvo {

enum class PalRowKind : u8 { OnlinePal = 0, OfflinePal = 1, IncomingRequest = 2, OutgoingRequest = 3 };

struct PalRow {
  PalRowKind kind = PalRowKind::OnlinePal;
  std::string alias;
  friend bool operator==(const PalRow&, const PalRow&) = default;
};

struct PalRoster {
  std::vector<PalEntryWire> pals;
  std::vector<std::string> incoming;
  std::vector<std::string> outgoing;
  std::size_t selected = 0;
  f32 slide = 0.0f;  // 0 closed .. 1 fully open
  bool drawer_open = false;
  bool link_pulse = false;  // the drawer's copy of the LINK PULSE setting
};

// Sorts and stores the three lists (online pals first, then by alias with
// ASCII case folded, a prefix first; stable) and keeps `selected` on a row.
void replace_pal_state(PalRoster& roster, std::vector<PalEntryWire> pals, std::vector<std::string> incoming,
                       std::vector<std::string> outgoing);

// Online pals, offline pals, incoming requests, outgoing requests.
std::vector<PalRow> build_pal_rows(const PalRoster& roster);

}  // namespace talvo
