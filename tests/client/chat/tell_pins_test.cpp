#include "client/chat/tell_pins.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "base/file_io.hpp"
#include "support/temp_dir.hpp"

namespace talvo {
namespace {

TEST(TellPins, MissingFileIsEmptyAndPinsAreWrittenOwnerOnly) {
  testing::TempDir dir;
  const auto path = dir / "data/tell_pins.json";
  auto loaded = TellPins::load(path);
  EXPECT_FALSE(loaded.notice);
  EXPECT_TRUE(loaded.pins.all().empty());
  ASSERT_TRUE(loaded.pins.pin(TellPin{" OP-1 ", " ABCD ", "kaz"}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto again = TellPins::load(path);
  ASSERT_NE(again.pins.by_operator("op-1"), nullptr);
  EXPECT_EQ(*again.pins.by_operator("op-1"), (TellPin{"op-1", "abcd", "kaz"}));
  EXPECT_EQ(again.pins.by_alias("kaz"), again.pins.by_operator("OP-1"));
}

TEST(TellPins, AnAliasBelongsToOneOperator) {
  TellPins pins;
  ASSERT_TRUE(pins.pin(TellPin{"op-1", "aa", "kaz"}));
  ASSERT_TRUE(pins.pin(TellPin{"op-2", "bb", "kaz"}));
  EXPECT_EQ(pins.by_alias("kaz")->operator_id, "op-2");
  EXPECT_EQ(pins.by_operator("op-1")->alias, "");
  EXPECT_EQ(pins.by_alias(""), nullptr);
}

TEST(TellPins, ADamagedFileIsSetAsideNotOverwritten) {
  testing::TempDir dir;
  const auto path = dir / "tell_pins.json";
  { std::ofstream(path) << "{\"pins\": [oops"; }
  auto loaded = TellPins::load(path);
  ASSERT_TRUE(loaded.notice);
  EXPECT_NE(loaded.notice->find("E2EE_PIN_FAULT"), std::string::npos);
  EXPECT_TRUE(loaded.pins.all().empty());
  bool set_aside = false;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().starts_with("tell_pins.json.bad-")) set_aside = true;
  EXPECT_TRUE(set_aside);
  ASSERT_TRUE(loaded.pins.pin(TellPin{"op", "aa", "x"}));
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(TellPins, WriteFailureIsReportedAndThePinHoldsInMemory) {
  testing::TempDir dir;
  const auto blocked = dir / "file";
  { std::ofstream(blocked) << "x"; }
  TellPins pins(blocked / "tell_pins.json");  // its folder is a file
  auto r = pins.pin(TellPin{"op", "aa", "x"});
  EXPECT_FALSE(r.has_value());
  EXPECT_NE(pins.by_operator("op"), nullptr);
}

}  // namespace
}  // namespace talvo
