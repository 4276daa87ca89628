// settings.json: reading rules (forms, defaults, clamps, whole-file discard)
// and the byte-exact pretty write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/temp_dir.hpp"
#include "client/accounts/client_settings.hpp"
#include "base/file_io.hpp"

namespace talvo {
namespace {

using testing::TempDir;

// Starts from the defaults and applies one change, so a table row names only the fields that
// should differ from them.
ClientSettings with(auto change) {
  ClientSettings s;
  change(s);
  return s;
}

// Each text is written to a real file and loaded. A value that cannot be read costs only its own
// field; text that is not one object or array costs everything.
TEST(ClientSettingsRead, DecodesClampsOrFallsBackToDefaults) {
  struct Case {
    const char* text;
    ClientSettings expected;
  };
  const ClientSettings defaults;
  // Readable but excessive numbers are clamped: a volume of 150 or 255 becomes 100 and a history
  // of 99999 becomes 2000. A volume of 300 is not clamped but counts as bad and falls back to 75.
  // The history takes plain integers only, so 1000.0 and 1e3 give the default 500. A known key
  // given twice also falls back, even when both values agree.
  const Case cases[] = {
      {"{}", defaults},
      {" \n{\"audio_enabled\":false}\r\n\t", with([](auto& s) { s.audio_enabled = false; })},
      {R"({"master_volume_pct":150,"chat_history_limit":10})",
       with([](auto& s) { s.master_volume_pct = 100; })},
      {R"({"chat_history_limit":99999,"combat_sfx_volume_pct":255})",
       with([](auto& s) { s.chat_history_limit = 2000; s.combat_sfx_volume_pct = 100; })},
      // A key the table does not know is kept for the next write.
      {R"({"chat_history_limit":1200,"unknown":[1,{"x":null}]})", with([](auto& s) {
         s.chat_history_limit = 1200;
         // The nested value is kept whole under its key.
         s.unknown_keys = {{"unknown", JsonValue::parse(R"([1,{"x":null}])")}};
       })},
      {"[800,false]", with([](auto& s) { s.chat_history_limit = 800; s.audio_enabled = false; })},
      {R"([500,true,1,2,3,false,["a","b"]])", with([](auto& s) {
         // The array form goes by position, in the order the keys are written: history, audio,
         // three volumes, pulse, watchlist. A shorter array such as [800,false] leaves the
         // remaining fields at their defaults.
         s.master_volume_pct = 1; s.ambient_skiff_volume_pct = 2; s.combat_sfx_volume_pct = 3;
         s.pal_link_pulse_enabled = false; s.friends_watchlist = {"a", "b"};
       })},
      {R"({"friends_watchlist":["q\"t\tx"]})", with([](auto& s) { s.friends_watchlist = {"q\"t\tx"}; })},
      // A bad value takes its default; every readable one is kept.
      {R"({"master_volume_pct":300,"audio_enabled":false})", with([](auto& s) { s.audio_enabled = false; })},
      {R"({"audio_enabled":false,"audio_enabled":false,"master_volume_pct":5})",
       with([](auto& s) { s.master_volume_pct = 5; })},
      {R"({"chat_history_limit":-1,"friends_watchlist":["kaz"]})", with([](auto& s) { s.friends_watchlist = {"kaz"}; })},
      {R"({"chat_history_limit":1000.0})", defaults},
      {R"({"chat_history_limit":1e3})", defaults},
      {R"({"chat_history_limit":"lots","audio_enabled":false})", with([](auto& s) { s.audio_enabled = false; })},
      {R"({"chat_history_limit":1000000000000000000000000000000,"combat_sfx_volume_pct":9})",
       with([](auto& s) { s.combat_sfx_volume_pct = 9; })},
      {R"({"audio_enabled":1})", defaults},
      {R"({"friends_watchlist":[1],"pal_link_pulse_enabled":false})",
       with([](auto& s) { s.pal_link_pulse_enabled = false; })},
      {"[500,true,1,2,3,false,[],9]", with([](auto& s) {
         // The eighth element, 9, has no field to go to and does not spoil the seven before it.
         s.master_volume_pct = 1; s.ambient_skiff_volume_pct = 2; s.combat_sfx_volume_pct = 3;
         s.pal_link_pulse_enabled = false;
       })},
      // Not one settings value at all.
      {R"({"audio_enabled":false} x)", defaults},
      {"", defaults},
      {"null", defaults},
      {"42", defaults},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // Every row overwrites the same file, so the write must succeed before the load or the row
    // would read its predecessor's text.
    const auto path = dir / "settings.json";
    ASSERT_TRUE(write_file_atomic(path, c.text, FileAccess::Shared).has_value());
    EXPECT_EQ(load_client_settings(path), c.expected) << c.text;
  }
}

TEST(ClientSettingsRead, AFileWithABadValueIsSetAsideAndItsReadableValuesWrittenBack) {
  TempDir dir;
  const auto path = dir / "settings.json";
  // One bad value, one readable value and one unknown key, to show that only the first is lost.
  const std::string text = R"({"chat_history_limit":"lots","friends_watchlist":["kaz"],"theme":"dusk"})";
  ASSERT_TRUE(write_file_atomic(path, text, FileAccess::Shared).has_value());
  // The number is used as the suffix of the copy's name, which is how the test knows where to look
  // for it.
  const LoadedSettings loaded = load_settings_file(path, 77);
  EXPECT_EQ(loaded.settings.chat_history_limit, 500u);
  EXPECT_EQ(loaded.settings.friends_watchlist, std::vector<std::string>{"kaz"});
  EXPECT_EQ(loaded.notice, "STORE_FAULT // settings.json could not be used (bad value for chat_history_limit); "
                           "set aside as settings.json.bad-77");
  // The copy holds the original bytes, so the unreadable value can still be recovered by hand.
  EXPECT_EQ(read_file_bytes(dir / "settings.json.bad-77").value(), text);
  // The main file has been rewritten from the loaded settings, with the default in place of the
  // bad value and the unknown key kept.
  EXPECT_EQ(read_file_bytes(path).value(), client_settings_json(loaded.settings));
  EXPECT_NE(read_file_bytes(path).value().find("\"theme\": \"dusk\""), std::string::npos);
  // A good file is taken as it is, with no line and no copy.
  const LoadedSettings again = load_settings_file(path, 78);
  // This load reads the repaired file, so equality shows that the repair lost nothing. The new
  // suffix, 78, lets the last check see that no second copy was made.
  EXPECT_EQ(again.settings, loaded.settings);
  EXPECT_FALSE(again.notice.has_value());
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.json.bad-78"));
}

TEST(ClientSettingsRead, MissingOrNonUtf8FileGivesDefaults) {
  TempDir dir;
  EXPECT_EQ(load_client_settings(dir / "settings.json"), ClientSettings{});
  // The byte 0xff cannot occur in UTF-8. Apart from it the text is well-formed JSON.
  ASSERT_TRUE(write_file_atomic(dir / "bad.json", "{\"friends_watchlist\":[\"\xff\"]}", FileAccess::Shared));
  EXPECT_EQ(load_client_settings(dir / "bad.json"), ClientSettings{});
}

// Three objects take turns at one path, and each must be removed before the next can be created
// there.
TEST(ClientSettingsRead, SomethingOtherThanASmallRegularFileGivesDefaultsAtOnce) {
  TempDir dir;
  const auto path = dir / "settings.json";
  // A FIFO blocked start-up; /dev/zero ran out of memory.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(load_client_settings(path), ClientSettings{});
  std::filesystem::remove(path);
  // The device is reached through a link, so the check has to judge what the link leads to.
  // Reading it has no end.
  std::filesystem::create_symlink("/dev/zero", path);
  EXPECT_EQ(load_client_settings(path), ClientSettings{});
  std::filesystem::remove(path);
  std::string huge = "{\"audio_enabled\":false}";
  // Valid settings padded with blanks to one byte over the limit. Were the size ignored,
  // audio_enabled would load as false, so getting the defaults proves that the size alone decides.
  huge.resize(kStoreFileMaxBytes + 1, ' ');
  ASSERT_TRUE(write_file_atomic(path, huge, FileAccess::Shared).has_value());
  EXPECT_EQ(load_client_settings(path), ClientSettings{});
}

// Fixes the key order, the indent of two spaces, the empty list as [] on its own line, and the
// missing line feed at the end.
TEST(ClientSettingsWrite, DefaultsAreWrittenPrettyWithoutFinalLineFeed) {
  EXPECT_EQ(client_settings_json(ClientSettings{}),
            "{\n"
            "  \"chat_history_limit\": 500,\n"
            "  \"audio_enabled\": true,\n"
            "  \"master_volume_pct\": 75,\n"
            "  \"ambient_skiff_volume_pct\": 70,\n"
            "  \"combat_sfx_volume_pct\": 80,\n"
            "  \"pal_link_pulse_enabled\": true,\n"
            "  \"friends_watchlist\": []\n"
            "}");
}

TEST(ClientSettingsWrite, WatchlistTakesOneLinePerEntryAndEscapes) {
  ClientSettings s;
  s.audio_enabled = false;
  s.friends_watchlist = {"ana", "b\"\\\t\x01\u00e9"};
  const std::string text = client_settings_json(s);
  // Compares from the second key to the end, so the closing brackets are covered too.
  EXPECT_EQ(text.substr(text.find("  \"audio_enabled\"")), "  \"audio_enabled\": false,\n"
                                                            "  \"master_volume_pct\": 75,\n"
                                                            "  \"ambient_skiff_volume_pct\": 70,\n"
                                                            "  \"combat_sfx_volume_pct\": 80,\n"
                                                            "  \"pal_link_pulse_enabled\": true,\n"
                                                            "  \"friends_watchlist\": [\n"
                                                            "    \"ana\",\n"
                                                            "    \"b\\\"\\\\\\t\\u0001\u00e9\"\n"
                                                            "  ]\n"
                                                            "}");
  // A single entry also gets its own line; only an empty list stays on one.
  ClientSettings one;
  one.friends_watchlist = {"x"};
  EXPECT_NE(client_settings_json(one).find("  \"friends_watchlist\": [\n    \"x\"\n  ]\n}"), std::string::npos);
}

TEST(ClientSettingsWrite, CarriesUnknownKeysThroughASave) {
  TempDir dir;
  const auto path = dir / "settings.json";
  // The unknown key "theme" appears twice. Its last value, "dim", wins, but it keeps its first
  // position ahead of "extra".
  ASSERT_TRUE(write_file_atomic(path, R"({"theme":"dark","master_volume_pct":40,"extra":{"k":[1]},"theme":"dim"})",
                                FileAccess::Shared)
                  .has_value());
  ClientSettings s = load_client_settings(path);
  EXPECT_EQ(s.master_volume_pct, 40);
  // A change to a known field between load and save, as a settings screen would make, must not
  // disturb the unknown keys.
  s.audio_enabled = false;
  ASSERT_TRUE(save_settings_at(s, path).has_value());
  const std::string text = read_file_bytes(path).value();
  // Unknown keys follow the last known one, and nested values are indented in the same style, with
  // every array element on its own line.
  EXPECT_EQ(text.substr(text.find("  \"friends_watchlist\"")), "  \"friends_watchlist\": [],\n"
                                                                "  \"theme\": \"dim\",\n"
                                                                "  \"extra\": {\n"
                                                                "    \"k\": [\n"
                                                                "      1\n"
                                                                "    ]\n"
                                                                "  }\n"
                                                                "}");
  EXPECT_EQ(load_client_settings(path), s);
}

TEST(ClientSettingsWrite, RoundTripsThroughTheFile) {
  TempDir dir;
  ClientSettings s;
  // 2000 and 0 lie at the ends of their ranges, so clamping on load must leave them alone.
  s.chat_history_limit = 2000;
  s.master_volume_pct = 0;
  s.friends_watchlist = {"q\"t\tx", "\u3042"};
  // The folder "sub" does not exist yet, so saving has to create it.
  const auto path = dir / "sub/settings.json";
  ASSERT_TRUE(save_settings_at(s, path).has_value());
  EXPECT_EQ(read_file_bytes(path).value(), client_settings_json(s));
  EXPECT_EQ(load_client_settings(path), s);
}

// save_settings takes no path and finds the data folder through an environment variable. That
// variable belongs to the whole process, so it is unset again at the end to keep it from later
// tests.
TEST(ClientSettingsWrite, SaveGoesToTheDataFolderAndDropsFailures) {
  TempDir dir;
  ::setenv("LOCALAPPDATA", dir.path().c_str(), 1);
  ClientSettings s;
  s.master_volume_pct = 12;
  save_settings(s);
  EXPECT_EQ(load_client_settings(dir / "ORLEM/talvo/settings.json"), s);
  ::setenv("LOCALAPPDATA", (dir / "ORLEM/talvo/settings.json").c_str(), 1);  // a file, not a folder
  // The data folder now names a regular file, so no folder can be made beneath it and the save
  // cannot succeed.
  save_settings(s);  // nothing to assert beyond not failing loudly
  ::unsetenv("LOCALAPPDATA");
}

}  // namespace
}  // namespace talvo
