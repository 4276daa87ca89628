// A targeted name tag keeps its ">> … <<" marker whatever the name's
// length: a name too long for the tag's room is cut between characters.
#include <gtest/gtest.h>

#include <string>

#include "ui/vector_world/figures/figure_common.hpp"
#include "ui/vector_world/line_list.hpp"

namespace talvo {
namespace {

std::string tag_text(std::string_view name, bool targeted) {
  ViewportLineList list;
  push_name_tag(list, name, targeted, {100.0f, 100.0f}, 9.5f, {255, 255, 255, 255}, 10.0f);
  EXPECT_EQ(list.size(), 1u);
  const auto* label = std::get_if<shape::TextLabel>(&list.items()[0].shape);
  EXPECT_NE(label, nullptr);
  return label ? std::string(list.text(label->text)) : std::string();
}

TEST(TargetedNameTag, KeepsItsMarkerAndCutsLongNamesBetweenCharacters) {
  const std::string e_acute = "\u00e9";        // two bytes
  const std::string clef = "\U0001D11E";       // four bytes
  struct Case {
    const char* what;
    std::string name;
    std::size_t kept;  // bytes of the name shown between the markers
  };
  const Case cases[] = {
      {"short", "kay", 3},
      {"fills the room", std::string(154, 'a'), 154},
      {"one byte over", std::string(155, 'a'), 154},
      {"far over", std::string(300, 'b'), 154},
      {"two-byte letter whole at the end", std::string(152, 'a') + e_acute, 154},
      {"two-byte letter across the cut", std::string(153, 'a') + e_acute + "zz", 153},
      {"four-byte letter whole at the end", std::string(150, 'a') + clef + "z", 154},
      {"four-byte letter across the cut", std::string(151, 'a') + clef, 151},
      {"invalid bytes count one each", std::string(153, 'a') + "\xff\xff\xff", 154},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tag_text(c.name, true), ">> " + c.name.substr(0, c.kept) + " <<");
  }
}

TEST(TargetedNameTag, AnUntargetedNameIsShownWhole) {
  const std::string name(300, 'c');
  EXPECT_EQ(tag_text(name, false), name);
}

}  // namespace
}  // namespace talvo
