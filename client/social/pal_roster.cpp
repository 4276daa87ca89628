/*
 * Keeps the pal lists in display order and flattens them into the drawer's rows. replace_pal_state
 * sorts and stores a whole new state, then holds the selection in range; build_pal_rows copies
 * that state out as one list, whose positions are what the selection counts.
 */
#include "client/social/pal_roster.hpp"

#include <algorithm>

#include "base/ascii.hpp"

namespace talvo {

namespace {

bool alias_less(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Compared as unsigned, so bytes above 127 sort after ASCII whether or not char is signed.
    return static_cast<unsigned char>(ascii_lower(x)) < static_cast<unsigned char>(ascii_lower(y));
  });
}

}  // namespace

void replace_pal_state(PalRoster& roster, std::vector<PalEntryWire> pals, std::vector<std::string> incoming,
                       std::vector<std::string> outgoing) {
  std::stable_sort(pals.begin(), pals.end(), [](const PalEntryWire& a, const PalEntryWire& b) {
    if (a.online != b.online) return a.online;
    return alias_less(a.alias, b.alias);
  });
  std::stable_sort(incoming.begin(), incoming.end(), alias_less);
  std::stable_sort(outgoing.begin(), outgoing.end(), alias_less);
  roster.pals = std::move(pals);
  roster.incoming = std::move(incoming);
  roster.outgoing = std::move(outgoing);
  // This sum equals the number of rows build_pal_rows makes. The selection is kept by index, not
  // by alias, so after a change it may rest on another pal.
  const std::size_t rows = roster.pals.size() + roster.incoming.size() + roster.outgoing.size();
  if (rows == 0) roster.selected = 0;
  else if (roster.selected >= rows) roster.selected = rows - 1;
}

std::vector<PalRow> build_pal_rows(const PalRoster& roster) {
  std::vector<PalRow> rows;
  rows.reserve(roster.pals.size() + roster.incoming.size() + roster.outgoing.size());
  for (const PalEntryWire& p : roster.pals)
    if (p.online) rows.push_back({PalRowKind::OnlinePal, p.alias});
  for (const PalEntryWire& p : roster.pals)
    if (!p.online) rows.push_back({PalRowKind::OfflinePal, p.alias});
  for (const std::string& a : roster.incoming) rows.push_back({PalRowKind::IncomingRequest, a});
  for (const std::string& a : roster.outgoing) rows.push_back({PalRowKind::OutgoingRequest, a});
  return rows;
}

}  // namespace talvo
