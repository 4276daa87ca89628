/*
 * Runs answer_drop_question over a table of link states, cursor items and replies, then compares
 * what remains: the question flag, the cursor, the ground items, the messages sent to the relay
 * and the log lines. Each table row builds its own ActionRig, so no row inherits another's state.
 * The later tests cover the count and id given to the ground item, and the text that names the
 * item in the question.
 */
#include "client/world/cursor_drop.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "action_test_support.hpp"

namespace talvo {
namespace {

using test::ActionRig;
using test::Link;

// The fields down to reply set the scene; the rest is the expected outcome. still_asking is
// compared with both the return value and the sheet's request flag, which must agree.
struct DropCase {
  const char* name;
  Link link;
  const char* cursor_key;  // null: nothing on the cursor
  u32 count;
  bool escape;
  DropReply reply;
  bool still_asking;
  bool cursor_after;
  std::size_t ground_items;
  std::size_t sent;
  std::vector<std::string> lines;
};

TEST(DropConfirmation, FlowByReplyLinkAndItem) {
  const std::string refusal(RECONNECTING_REFUSAL_TEXT);
  const std::vector<DropCase> cases = {
      {"no cursor item closes it unseen", Link::Offline, nullptr, 0, false, DropReply::Yes, false, false, 0, 0, {}},
      {"Escape closes it, the item stays", Link::Offline, "mirage_carp", 3, true, DropReply::None, false, true, 0, 0, {}},
      {"Escape wins over YES", Link::Offline, "mirage_carp", 3, true, DropReply::Yes, false, true, 0, 0, {}},
      {"no answer keeps asking", Link::Offline, "mirage_carp", 3, false, DropReply::None, true, true, 0, 0, {}},
      {"NO only closes", Link::Offline, "mirage_carp", 3, false, DropReply::No, false, true, 0, 0, {}},
      {"YES offline lays the stack down", Link::Offline, "mirage_carp", 12, false, DropReply::Yes, false, false, 1, 0,
       {"You drop Mirage_Carp on the ground."}},
      {"YES offline keeps a NO DROP item", Link::Offline, "tattered_deck_key", 1, false, DropReply::Yes, false, true, 0, 0,
       {"NO DROP items cannot be dropped onto the ground."}},
      {"YES online asks the relay", Link::Online, "mirage_carp", 2, false, DropReply::Yes, false, false, 0, 1, {}},
      {"YES while reconnecting is refused", Link::Reconnecting, "mirage_carp", 2, false, DropReply::Yes, false, true, 0, 0,
       {refusal}},
  };
  for (const DropCase& c : cases) {
    ActionRig rig(c.link);
    if (c.cursor_key) rig.sheet.cursor = test::catalog_item(c.cursor_key, c.count);
    rig.sheet.drop_confirm_request = true;
    auto ctx = rig.ctx();
    EXPECT_EQ(answer_drop_question(ctx, c.escape, c.reply), c.still_asking) << c.name;
    EXPECT_EQ(rig.sheet.drop_confirm_request, c.still_asking) << c.name;
    EXPECT_EQ(rig.sheet.cursor.has_value(), c.cursor_after) << c.name;
    EXPECT_EQ(rig.world.ground_items.size(), c.ground_items) << c.name;
    EXPECT_EQ(rig.relay.sent.size(), c.sent) << c.name;
    EXPECT_EQ(rig.lines(), c.lines) << c.name;
    // An item laid down keeps the whole stack, 12 in the one row that gets here, and takes the
    // avatar's exact position, hence the exact float comparison.
    if (c.ground_items == 1) {
      const GroundItem& g = rig.world.ground_items[0];
      EXPECT_EQ(g.count, c.count) << c.name;
      EXPECT_EQ(g.x, rig.world.avatar_x) << c.name;
      EXPECT_EQ(g.z, rig.world.avatar_z) << c.name;
    }
  }
}

// The id counter starts at 500, so the two drops must take 500 and 501. The first has count 0 and
// must land as 1.
TEST(DropConfirmation, CountZeroIsOneAndDropsTakeConsecutiveIds) {
  ActionRig rig(Link::Offline);
  rig.world.next_sandbox_ground_id = 500;
  for (const u32 count : {0u, 4u}) {
    rig.sheet.cursor = test::catalog_item("snake_scales", 1);
    // Written over the finished item, so the zero reaches the drop however catalog_item treats a
    // count.
    rig.sheet.cursor->count = count;
    rig.sheet.drop_confirm_request = true;
    auto ctx = rig.ctx();
    answer_drop_question(ctx, false, DropReply::Yes);
  }
  ASSERT_EQ(rig.world.ground_items.size(), 2u);
  EXPECT_EQ(rig.world.ground_items[0].count, 1u);
  EXPECT_EQ(rig.world.ground_items[0].ground_id, 500u);
  EXPECT_EQ(rig.world.ground_items[1].ground_id, 501u);
}

// A single item shows its bare name, without " x1".
TEST(DropConfirmation, ItemLineShowsTheCountFromTwo) {
  EXPECT_EQ(drop_item_line(test::catalog_item("mirage_carp", 12)), "Mirage_Carp x12");
  EXPECT_EQ(drop_item_line(test::catalog_item("mirage_carp", 1)), "Mirage_Carp");
}

}  // namespace
}  // namespace talvo
