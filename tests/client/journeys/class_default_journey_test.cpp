// The class default of the world view's first frames: an operator in play
// without a class becomes a guardian at level 1 and is asked from level 2,
// offline as online.
#include "journey_fixture.hpp"

#include "client/input/hotkeys.hpp"
#include "client/sheet/operator_sheet.hpp"

namespace talvo::test {
namespace {

struct ClassCase {
  const char* name;
  bool offline = false;
  bool signed_in = false;
  bool state_received = false;
  bool overlay = false;
  i32 level = 1;
  ClassId class_id = ClassId::None;
  bool becomes_guardian = false;
  bool asked = false;
};

class ClassDefaultJourney : public JourneyTest {};

TEST_F(ClassDefaultJourney, AnOperatorWithoutAClassGetsTheDefaultOrIsAsked) {
  const std::vector<ClassCase> cases{
      {"offline, level 1", true, false, false, false, 1, ClassId::None, true, false},
      {"offline, level 2", true, false, false, false, 2, ClassId::None, false, true},
      {"offline, level 2, under the account panel", true, false, false, true, 2, ClassId::None, false, false},
      {"offline, level 1, under the account panel", true, false, false, true, 1, ClassId::None, false, false},
      {"online with its state, level 1", false, true, true, false, 1, ClassId::None, true, false},
      {"online with its state, level 3", false, true, true, false, 3, ClassId::None, false, true},
      {"online before its state", false, true, false, false, 1, ClassId::None, false, false},
      {"signed out, not offline", false, false, false, false, 2, ClassId::None, false, false},
      {"offline conduit", true, false, false, false, 1, ClassId::Conduit, false, false},
  };
  ClientState& s = start_client();
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.name);
    s.account.offline_chosen = c.offline;
    s.account.signed_in = c.signed_in;
    s.relay.link.state_received = c.state_received;
    s.sheet = new_operator_sheet("");
    s.sheet->level = c.level;
    if (c.class_id != ClassId::None) (void)apply_class_choice(s.sheet, c.class_id);
    EXPECT_EQ(class_prompt_due(s, c.overlay), c.asked);
    EXPECT_EQ(apply_class_default(s, c.overlay), c.becomes_guardian);
    if (c.becomes_guardian) {
      EXPECT_EQ(s.sheet->class_id, ClassId::Guardian);
      EXPECT_EQ(s.sheet->ability_bar, class_ability_bar(ClassId::Guardian));
      EXPECT_FALSE(class_prompt_due(s, c.overlay));
    } else {
      EXPECT_EQ(s.sheet->class_id, c.class_id);
    }
  }
}

// The sandbox as the account panel's OFFLINE leaves it: a fresh operator
// is a guardian on its first world frame; one that reached level 2 without
// a class is asked.
TEST_F(ClassDefaultJourney, TheOfflineSandboxOperator) {
  ClientState& s = start_client();
  enter_offline_sandbox(s);
  ASSERT_EQ(s.sheet->class_id, ClassId::None);
  ASSERT_EQ(s.sheet->level, 1);
  EXPECT_TRUE(apply_class_default(s, false));
  EXPECT_EQ(s.sheet->class_id, ClassId::Guardian);
  EXPECT_FALSE(apply_class_default(s, false));  // once

  s.sheet = new_operator_sheet("");
  s.sheet->level = 2;
  EXPECT_FALSE(apply_class_default(s, false));
  EXPECT_TRUE(class_prompt_due(s, false));
}

}  // namespace
}  // namespace talvo::test
