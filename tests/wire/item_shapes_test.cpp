/*
 * Checks the JSON shapes of item stacks, nested container lists and three-number positions.
 * Decoding is tested by value and by exact failure text, and the append functions by their exact
 * output. A final round trip feeds written text back through the decoder, tying the two directions
 * together.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/json_decode_helpers.hpp"
#include "wire/item_shapes.hpp"

namespace talvo {
namespace {

using test::decode;
using test::failure;

TEST(ItemStackWire, Decodes) {
  // The expected value needs its outer parentheses, because the macro would otherwise split its
  // arguments at the comma inside the braces.
  EXPECT_EQ(decode<ItemStack>(R"(["tattered_deck_key",3])").value(), (ItemStack{"tattered_deck_key", 3}));
  // no catalog or count check at this layer
  EXPECT_EQ(decode<ItemStack>(R"(["",0])").value(), (ItemStack{"", 0}));
  // This is the largest 32-bit unsigned value; one more is the first failing row in the next test.
  EXPECT_EQ(decode<ItemStack>(R"(["k",4294967295])").value().count, 4294967295u);
  // the key is carried exactly as written
  EXPECT_EQ(decode<ItemStack>(R"([" k ",1])").value().id_key, " k ");
}

TEST(ItemStackWire, Failures) {
  // An integer outside the range is an invalid value, while any number written with a fraction is
  // an invalid type, even 3.0. Arrays that are too short and too long also get different wording.
  const test::FailCase cases[] = {
      {R"(["k",4294967296])", "invalid value: integer `4294967296`, expected u32"},
      {R"(["k",-1])", "invalid value: integer `-1`, expected u32"},
      {R"(["k",2.5])", "invalid type: floating point `2.5`, expected u32"},
      {R"(["k",3.0])", "invalid type: floating point `3.0`, expected u32"},
      {R"(["k",null])", "invalid type: null, expected u32"},
      {R"([])", "invalid length 0, expected a tuple of size 2"},
      {R"(["k"])", "invalid length 1, expected a tuple of size 2"},
      {R"(["k",1,2])", "invalid length 3, expected 2 elements in sequence"},
      // elements are checked in order: a lone number is a type failure
      {R"([5])", "invalid type: integer `5`, expected a string"},
      {R"({"id_key":"k","count":1})", "invalid type: map, expected a tuple of size 2"},
      {R"("k")", "invalid type: string \"k\", expected a tuple of size 2"},
      {R"(null)", "invalid type: null, expected a tuple of size 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure<ItemStack>(c.json), c.expected) << c.json;
  // optional: null is none, an empty array is not
  EXPECT_FALSE(decode<std::optional<ItemStack>>("null").value().has_value());
  // Anything but null goes to the plain stack decoder, so the text is the same as without the
  // optional.
  EXPECT_EQ(failure<std::optional<ItemStack>>("[]"), "invalid length 0, expected a tuple of size 2");
}

TEST(ContainerContentsWire, Lists) {
  EXPECT_TRUE(decode<ItemContents>("[]").value().empty());
  // A null entry is an empty slot that keeps its place, so two nulls give a list of length two.
  EXPECT_EQ(decode<ItemContents>("[null,null]").value(), (ItemContents{std::nullopt, std::nullopt}));
  EXPECT_EQ(decode<ItemContents>(R"([null,["tattered_deck_key",1]])").value(),
            (ItemContents{std::nullopt, ItemStack{"tattered_deck_key", 1}}));
  EXPECT_EQ(failure<ItemContents>(R"([null,"k"])"), "invalid type: string \"k\", expected a tuple of size 2");
  // Null is accepted for a slot but not for the list itself.
  EXPECT_EQ(failure<ItemContents>("null"), "invalid type: null, expected a sequence");
  EXPECT_EQ(failure<ItemContents>("{}"), "invalid type: map, expected a sequence");

  using Slots = std::vector<ItemContents>;
  // Two containers: the first has no slots, the second has one empty slot.
  EXPECT_EQ(decode<Slots>("[[],[null]]").value(), (Slots{{}, {std::nullopt}}));
  EXPECT_EQ(failure<Slots>("[null]"), "invalid type: null, expected a sequence");

  using Keys = std::vector<std::optional<std::string>>;
  EXPECT_EQ(decode<Keys>(R"([null,"tattered_deck_key"])").value(), (Keys{std::nullopt, "tattered_deck_key"}));
  EXPECT_EQ(failure<Keys>("[1]"), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(failure<Keys>("[[]]"), "invalid type: sequence, expected a string");
}

TEST(Pos3Wire, DecodesAndFails) {
  EXPECT_EQ(decode<Pos3>("[1,2,3]").value(), (Pos3{1.0f, 2.0f, 3.0f}));
  // Covers float edges: the sign of -0 survives, and 1e39, above the float maximum of about
  // 3.4e38, becomes infinity instead of failing.
  const Pos3 p = decode<Pos3>("[-0,1e39,-2.5]").value();
  // An equality check would miss a lost sign, since -0 equals 0.
  EXPECT_TRUE(std::signbit(p.x));
  EXPECT_TRUE(std::isinf(p.y));
  EXPECT_EQ(p.z, -2.5f);
  const test::FailCase cases[] = {
      {"[0,0]", "invalid length 2, expected an array of length 3"},
      {"[]", "invalid length 0, expected an array of length 3"},
      {"[0,0,0,0]", "invalid length 4, expected 3 elements in sequence"},
      {R"([0,"1",0])", "invalid type: string \"1\", expected f32"},
      {"[0,0,null]", "invalid type: null, expected f32"},
      {R"({"x":0,"y":0,"z":0})", "invalid type: map, expected an array of length 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure<Pos3>(c.json), c.expected) << c.json;
}

TEST(ContainerContentsWire, WriterIsCompactAndRaisesZeroCounts) {
  std::string out;
  // The zero count is written as 1 and the quote in the key is escaped.
  append_item_stack_list(out, {std::nullopt, ItemStack{"snake_egg", 3}, ItemStack{"odd\"key", 0}});
  EXPECT_EQ(out, R"([null,["snake_egg",3],["odd\"key",1]])");
  // The writers append, so the buffer must be emptied between cases.
  out.clear();
  append_item_stack_list(out, {});
  EXPECT_EQ(out, "[]");
  out.clear();
  append_opt_item_stack(out, std::nullopt);
  EXPECT_EQ(out, "null");
  // what is written reads back
  out.clear();
  // The counts are nonzero on purpose of the comparison: a stack of 0 would be written as 1 and
  // come back unequal.
  const ItemContents contents = {ItemStack{"a", 20}, std::nullopt, ItemStack{"b", 1}};
  append_item_stack_list(out, contents);
  EXPECT_EQ(decode<ItemContents>(out).value(), contents);
}

}  // namespace
}  // namespace talvo
