/*
 * Exercises a store that binds each operator id to a signer key and an alias and keeps the pins in
 * a JSON file. A store comes either from load, which returns the pins together with an optional
 * notice about an unreadable file, or from a constructor with or without a path. Changes go
 * through pin and set_key_changed, and the tests then check both the lookups in memory and what a
 * second load or a raw read finds on disk.
 */
#include "client/chat/tell_pins.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "base/file_io.hpp"
#include "support/temp_dir.hpp"

namespace talvo {
namespace {

// Operator id and key are stored trimmed and lower-cased, so " OP-1 " comes back as "op-1", and
// lookups ignore the case of the id.
TEST(TellPins, MissingFileIsEmptyAndPinsAreWrittenOwnerOnly) {
  testing::TempDir dir;
  const auto path = dir / "data/tell_pins.json";
  auto loaded = TellPins::load(path);
  EXPECT_FALSE(loaded.notice);
  EXPECT_TRUE(loaded.pins.all().empty());
  ASSERT_TRUE(loaded.pins.pin(TellPin{" OP-1 ", " ABCD ", "kaz"}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries; 0600 leaves group and others no
  // access.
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
  // op-1 now holds an empty alias, so an empty search must not match it.
  EXPECT_EQ(pins.by_alias(""), nullptr);
}

TEST(TellPins, ADamagedFileIsSetAsideNotOverwritten) {
  testing::TempDir dir;
  const auto path = dir / "tell_pins.json";
  { std::ofstream(path) << "{\"pins\": [oops"; }
  // The inner block has closed the stream, so the broken text is on disk before it is read.
  auto loaded = TellPins::load(path);
  ASSERT_TRUE(loaded.notice);
  EXPECT_NE(loaded.notice->find("E2EE_PIN_FAULT"), std::string::npos);
  EXPECT_TRUE(loaded.pins.all().empty());
  bool set_aside = false;
  // No number was passed to load, so the suffix is not known here and only the prefix is matched.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().starts_with("tell_pins.json.bad-")) set_aside = true;
  EXPECT_TRUE(set_aside);
  ASSERT_TRUE(loaded.pins.pin(TellPin{"op", "aa", "x"}));
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(TellPins, AFileOfAnotherShapeIsSetAsideWithItsContent) {
  // Each text is valid JSON but has no top-level "pins" array. Even {} counts as unreadable rather
  // than as an empty store.
  const char* const cases[] = {
      R"({"version":2,"peers":[{"operator_id":"op-1","signer_pubkey_hex":"aa"}]})",
      R"([[{"operator_id":"op-1","signer_pubkey_hex":"aa"}]])",
      R"({"pins":{"op-1":"aa"}})",
      R"({})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    // A new folder for each case keeps the fixed name tell_pins.json.bad-42 from colliding with
    // the previous case.
    testing::TempDir dir;
    const auto path = dir / "tell_pins.json";
    ASSERT_TRUE(write_file_atomic(path, text, FileAccess::OwnerOnly));
    auto loaded = TellPins::load(path, 42);
    ASSERT_TRUE(loaded.notice);
    // The reason between the parentheses is left unchecked; only the text around it is fixed.
    EXPECT_TRUE(loaded.notice->starts_with("E2EE_PIN_FAULT // tell_pins.json could not be read ("));
    EXPECT_TRUE(loaded.notice->ends_with("); set aside as tell_pins.json.bad-42; peer keys are trusted anew"));
    EXPECT_TRUE(loaded.pins.all().empty());
    ASSERT_TRUE(loaded.pins.pin(TellPin{"op-2", "bb", "vel"}));
    // Read after the new pin was saved, so this also shows that the save left the set-aside copy
    // alone.
    EXPECT_EQ(read_file_bytes(dir / "tell_pins.json.bad-42").value(), text);
  }
}

TEST(TellPins, MembersTheStoreDoesNotKnowSurviveEverySave) {
  testing::TempDir dir;
  const auto path = dir / "tell_pins.json";
  ASSERT_TRUE(write_file_atomic(path,
                                R"({"version":3,"pins":[{"operator_id":"op-1","signer_pubkey_hex":"aa",)"
                                R"("alias":"kaz","seen":{"first":5}}]})",
                                FileAccess::OwnerOnly));
  auto loaded = TellPins::load(path, 1);
  EXPECT_FALSE(loaded.notice);
  ASSERT_NE(loaded.pins.by_operator("op-1"), nullptr);
  ASSERT_TRUE(loaded.pins.pin(TellPin{"op-2", "bb", "vel"}));
  // A re-pin of the same operator keeps them too.
  ASSERT_TRUE(loaded.pins.pin(TellPin{"op-1", "cc", "kaz"}));
  const std::string text = read_file_bytes(path).value();
  // Known members come first and unknown ones follow, so "version" moves behind "pins" and "seen"
  // behind the added "key_changed". The re-pinned op-1 takes key "cc" but keeps its place in the
  // list.
  EXPECT_EQ(text,
            "{\n"
            "  \"pins\": [\n"
            "    {\n"
            "      \"operator_id\": \"op-1\",\n"
            "      \"signer_pubkey_hex\": \"cc\",\n"
            "      \"alias\": \"kaz\",\n"
            "      \"key_changed\": false,\n"
            "      \"seen\": {\n"
            "        \"first\": 5\n"
            "      }\n"
            "    },\n"
            "    {\n"
            "      \"operator_id\": \"op-2\",\n"
            "      \"signer_pubkey_hex\": \"bb\",\n"
            "      \"alias\": \"vel\",\n"
            "      \"key_changed\": false\n"
            "    }\n"
            "  ],\n"
            "  \"version\": 3\n"
            "}");
  // Read back and written again: the same text.
  auto again = TellPins::load(path, 2);
  EXPECT_FALSE(again.notice);
  // Pinning an entry equal to the stored one must neither duplicate nor reorder it.
  ASSERT_TRUE(again.pins.pin(*again.pins.by_operator("op-2")));
  EXPECT_EQ(read_file_bytes(path).value(), text);
}

TEST(TellPins, WriteFailureIsReportedAndThePinHoldsInMemory) {
  testing::TempDir dir;
  const auto blocked = dir / "file";
  { std::ofstream(blocked) << "x"; }
  TellPins pins(blocked / "tell_pins.json");  // its folder is a file
  auto r = pins.pin(TellPin{"op", "aa", "x"});
  EXPECT_FALSE(r.has_value());
  // An error from pin means only that the save failed; the pin is still in force for this store.
  EXPECT_NE(pins.by_operator("op"), nullptr);
}

TEST(TellPins, TheChangedKeyStateIsKeptInTheFileAndFollowsTheAlias) {
  testing::TempDir dir;
  const auto path = dir / "tell_pins.json";
  // A file written before the state existed reads as unchanged.
  { std::ofstream(path) << R"({"pins":[{"operator_id":"op-1","signer_pubkey_hex":"aa","alias":"kaz"}]})"; }
  auto loaded = TellPins::load(path);
  ASSERT_FALSE(loaded.notice);
  EXPECT_FALSE(loaded.pins.key_changed_for("kaz"));
  ASSERT_TRUE(loaded.pins.set_key_changed(" OP-1 ", true));
  ASSERT_TRUE(loaded.pins.set_key_changed("op-unknown", true));  // nothing to mark
  EXPECT_EQ(loaded.pins.by_operator("op-unknown"), nullptr);
  // A separate load sees the mark, so set_key_changed has written the file itself.
  EXPECT_TRUE(TellPins::load(path).pins.key_changed_for("kaz"));
  // The mark goes with the operator: an alias taken by another operator is not marked.
  ASSERT_TRUE(loaded.pins.pin(TellPin{"op-2", "bb", "kaz"}));
  // The alias now leads to op-2, which was never marked, while op-1 has lost the alias but keeps
  // its mark.
  EXPECT_FALSE(loaded.pins.key_changed_for("kaz"));
  EXPECT_TRUE(loaded.pins.by_operator("op-1")->key_changed);
  ASSERT_TRUE(loaded.pins.set_key_changed("op-1", false));
  EXPECT_FALSE(TellPins::load(path).pins.by_operator("op-1")->key_changed);
}

}  // namespace
}  // namespace talvo
