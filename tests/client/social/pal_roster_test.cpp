/*
 * Checks how a roster orders its rows and keeps the selection inside them when its contents are
 * replaced.
 */
#include <gtest/gtest.h>

#include "client/social/pal_roster.hpp"

namespace talvo {
namespace {

PalEntryWire roster_pal(std::string alias, bool online) {
  PalEntryWire p;
  p.alias = std::move(alias);
  p.online = online;
  return p;
}

TEST(PalRoster, OnlineFirstThenAliasFoldedPrefixFirst) {
  PalRoster roster;
  // Past the end of the six rows to come, so replacing the state must pull it back to 5.
  roster.selected = 9;
  replace_pal_state(roster, {roster_pal("zed", true), roster_pal("Bob", false), roster_pal("bo", false), roster_pal("Amy", true)}, {"b", "A"}, {});
  EXPECT_EQ(build_pal_rows(roster),
            (std::vector<PalRow>{{PalRowKind::OnlinePal, "Amy"},
                                 {PalRowKind::OnlinePal, "zed"},
                                 {PalRowKind::OfflinePal, "bo"},
                                 {PalRowKind::OfflinePal, "Bob"},
                                 {PalRowKind::IncomingRequest, "A"},
                                 {PalRowKind::IncomingRequest, "b"}}));
  EXPECT_EQ(roster.selected, 5u);
  // With no rows left the selection falls to 0, not to one below it.
  replace_pal_state(roster, {}, {}, {});
  EXPECT_EQ(roster.selected, 0u);
}

}  // namespace
}  // namespace talvo
