#pragma once
// A self-update run against the test relay: an installed client file in a
// temp folder, a home folder for the receipt, the environment the task
// reads, and the run's results in send order. The relaunch is recorded
// instead of ending the test process.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "base/ascii.hpp"
#include "client/launcher/self_update.hpp"
#include "support/temp_dir.hpp"
#include "support/test_relay.hpp"
#include "support/test_release.hpp"
#include "heal_fixture.hpp"

namespace talvo::testing {

inline constexpr const char* kInstalledBuild = "#!installed build 0.2.25\n";

// A hex hash in capitals, for the checks that take either case.
inline std::string upper(std::string s) {
  for (char& c : s) c = ascii_upper(c);
  return s;
}

class SelfUpdateRun : public ::testing::Test {
 protected:
  SelfUpdateRun() : runtime_(Runtime::Options{.workers = 2, .blocking_threads = 2}) {
    write_text(exe(), kInstalledBuild);
    env_["HOME"] = (dir_.path() / "home").string();
  }


 public:
  fs::path exe() const { return dir_.path() / "app" / "talvo"; }
  fs::path staging() const { return fs::path(exe().native() + ".new"); }
  fs::path backup() const { return fs::path(exe().native() + ".old"); }
  fs::path receipt() const { return dir_.path() / "home" / ".talvo" / "launcher_self_update_receipt.json"; }


 protected:
  EnvLookup env() const {
    return [this](const char* name) -> std::optional<std::string> {
      auto it = env_.find(name);
      if (it == env_.end()) return std::nullopt;
      return it->second;
    };
  }

  SelfUpdateSettings settings(const std::string& key_hex) {
    SelfUpdateSettings s;
    s.root_key_hex = key_hex;
    s.host_platform = "linux-x64";
    s.client_version = "0.2.25";
    s.env = env();
    s.exe_path = exe();
    s.relaunch = [this](const fs::path& p) -> Result<void> {
      relaunched_.push_back(p);
      return {};
    };
    return s;
  }

  // Publishes `release` on the relay and points the task at it.
  SelfUpdateSettings published(const TestRelease& release) {
    release.publish(relay_);
    env_["TALVO_LAUNCHER_MANIFEST_URL"] = release.manifest_url(relay_);
    return settings(release.public_key_hex());
  }

  std::vector<TaskResult> run(SelfUpdateSettings s) {
    boost::asio::co_spawn(boost::asio::make_strand(runtime_.io_context()),
                          run_launcher_self_update(runtime_, SelfUpdateReport{tx_, {}}, std::move(s)),
                          boost::asio::use_future)
        .get();
    std::vector<TaskResult> out;
    while (auto r = rx_.try_recv()) out.push_back(std::move(*r));
    return out;
  }

  // Whether the file holds exactly `bytes` (without printing binaries).
  static bool holds(const fs::path& p, const std::string& bytes) { return fs::exists(p) && read_text(p) == bytes; }

  static std::vector<std::string> lines_of(const std::vector<TaskResult>& results) {
    std::vector<std::string> out;
    for (const StatusLine& l : all_of<StatusLine>(results)) out.push_back(l.text);
    return out;
  }

  // The installed file is untouched and nothing was left beside it.
  void expect_untouched() const {
    EXPECT_TRUE(holds(exe(), kInstalledBuild));
    EXPECT_FALSE(fs::exists(staging()));
    EXPECT_FALSE(fs::exists(backup()));
    EXPECT_TRUE(relaunched_.empty());
  }

  TestRelay relay_;
  TempDir dir_;
  std::map<std::string, std::string> env_;
  std::vector<fs::path> relaunched_;
  Runtime runtime_;
  std::pair<ChannelSender<TaskResult>, ChannelReceiver<TaskResult>> channel_ = make_channel<TaskResult>();
  ChannelSender<TaskResult>& tx_ = channel_.first;
  ChannelReceiver<TaskResult>& rx_ = channel_.second;
};

}  // namespace talvo::testing
