// A start of the client on a data folder whose store files it cannot use:
// each is set aside with a line in the log, the start goes on, and the first
// writes of the session land in fresh files.
#include <sys/stat.h>

#include <filesystem>

#include "base/file_io.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/macros/macro_profile.hpp"
#include "session_fixture.hpp"

namespace talvo::test {
namespace {
namespace fs = std::filesystem;

class StoreFilesStart : public SessionTest {};

TEST_F(StoreFilesStart, EveryUnusableStoreFileIsSetAsideWithALine) {
  const fs::path data = dir_.path();
  ASSERT_EQ(::mkfifo((data / "identity.json").c_str(), 0600), 0);
  const std::string settings = R"({"chat_history_limit":"lots","friends_watchlist":["kaz"]})";
  ASSERT_TRUE(write_file_atomic(data / "settings.json", settings, FileAccess::Shared));
  const std::string pins = R"({"version":2,"peers":[{"operator_id":"op-1","signer_pubkey_hex":"aa"}]})";
  ASSERT_TRUE(write_file_atomic(data / "tell_pins.json", pins, FileAccess::OwnerOnly));
  const fs::path profile = *macro_profile_path(data, kOfflineProfileKey);
  fs::create_directories(profile);

  ClientState& s = make_state();
  load_macro_profile(s);

  EXPECT_TRUE(log_has(s, "STORE_FAULT // identity.json could not be used (not a regular file); set aside as "
                         "identity.json.bad-1700000000"));
  EXPECT_TRUE(log_has(s, "STORE_FAULT // settings.json could not be used (bad value for chat_history_limit); set "
                         "aside as settings.json.bad-1700000000"));
  EXPECT_TRUE(log_has(s, "E2EE_PIN_FAULT // tell_pins.json could not be read (no \"pins\" list); set aside as "
                         "tell_pins.json.bad-1700000000; peer keys are trusted anew"));
  EXPECT_TRUE(log_has(s, "STORE_FAULT // hotbuttons_offline_sandbox.json could not be used (not a regular file); "
                         "set aside as hotbuttons_offline_sandbox.json.bad-1700000000"));

  // The readable settings hold, in memory and in the fresh file.
  EXPECT_EQ(s.settings.friends_watchlist, std::vector<std::string>{"kaz"});
  EXPECT_TRUE(s.chat_deck->watchlist.contains("kaz"));
  EXPECT_EQ(load_client_settings(data / "settings.json").friends_watchlist, std::vector<std::string>{"kaz"});
  EXPECT_EQ(read_file_bytes(data / "settings.json.bad-1700000000").value(), settings);
  EXPECT_EQ(read_file_bytes(data / "tell_pins.json.bad-1700000000").value(), pins);
  EXPECT_TRUE(fs::is_fifo(data / "identity.json.bad-1700000000"));
  EXPECT_EQ(read_file_bytes(data / "identity.json").value(), stored_identity_json(s.identity));

  // The first slot change writes a fresh profile beside the folder set aside.
  s.macros.slots[0].label = "MINE";
  save_macro_profile(s);
  EXPECT_TRUE(fs::is_directory(profile.string() + ".bad-1700000000"));
  EXPECT_NE(read_file_bytes(profile).value().find("\"MINE\""), std::string::npos);
}

}  // namespace
}  // namespace talvo::test
