// The relaunch for real: an installed client (a small program that runs
// its self-update) is started as its own process, swaps in a released
// stand-in build from the test relay, starts it with its own arguments and
// ends; the stand-in records how it was started.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "self_update_fixture.hpp"
#include "support/event_wait.hpp"

extern char** environ;

namespace talvo::testing {
namespace {

using SelfUpdateRelaunch = SelfUpdateRun;

// Starts `program` with `args` and the extra variables, and waits for it.
int run_process(const fs::path& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& vars, const fs::path& cwd) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string name(entry.substr(0, entry.find('=')));
    if (!vars.contains(name)) env_strings.emplace_back(entry);
  }
  for (const auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_strings{program.string()};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1000 - rc;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

bool wait_for_file(const fs::path& p, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (fs::exists(p)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(SelfUpdateRelaunch, TheNewBuildStartsWithTheSameArgumentsAndTheOldOneEnds) {
  const std::string runner = read_text(TALVO_SELF_UPDATE_RUNNER);
  const std::string stand_in = read_text(TALVO_STAND_IN_CLIENT);
  ASSERT_FALSE(runner.empty());
  ASSERT_FALSE(stand_in.empty());
  write_text(exe(), runner);
  fs::permissions(exe(), fs::perms::owner_all);

  TestRelease release(stand_in, release_version("0.2.26"));
  release.publish(relay_);
  const fs::path work = dir_.path() / "work dir";
  fs::create_directories(work);
  const fs::path marker = dir_.path() / "started.txt";

  const int code = run_process(exe(), {"--flag", "two words", ""},
                               {{"TALVO_LAUNCHER_MANIFEST_URL", release.manifest_url(relay_)},
                                {"TALVO_TEST_ROOT_KEY", release.public_key_hex()},
                                {"TALVO_TEST_MARKER", marker.string()},
                                {"HOME", (dir_.path() / "home").string()}},
                               work);
  // The updated process ended itself with 0 once the new build had started.
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(wait_for_file(marker, kEventWait));
  EXPECT_EQ(read_text(marker), "cwd=" + work.string() + "\narg=--flag\narg=two words\narg=\n");

  EXPECT_TRUE(holds(exe(), stand_in));
  EXPECT_TRUE(holds(backup(), runner));
  EXPECT_FALSE(fs::exists(staging()));
  // The receipt names the build now installed.
  EXPECT_TRUE(read_self_update_receipt(env(), exe(), release.executable_hash()));
  EXPECT_NE(read_text(receipt()).find(release.executable_hash()), std::string::npos);
}

TEST_F(SelfUpdateRelaunch, ANewBuildThatCannotStartIsReportedAndTheOldClientKeepsRunning) {
  // A build whose interpreter does not exist: the start fails, so the real
  // relaunch returns here instead of ending the test. Not a question of
  // trust: the line says so and the client check completes.
  const std::string unstartable = "#!/nonexistent/talvo-interpreter\n" + filler_bytes(4096, 3);
  TestRelease release(unstartable, release_version("0.2.26"));
  SelfUpdateSettings s = published(release);
  s.relaunch = spawn_updated_launcher;
  const auto results = run(std::move(s));
  EXPECT_EQ(kinds_of(results), (std::vector<u32>{0, 0, 1, 0, 0, 0, 0, 2}));
  EXPECT_EQ(lines_of(results).back(),
            fmt::format("SELF_UPDATE_FAULT: Failed to spawn updated launcher at {0}: Failed to start {0}: "
                        "No such file or directory — CONTINUING ON THIS BUILD",
                        exe().string()));
  // The new build stays in place for the next start.
  EXPECT_TRUE(holds(exe(), unstartable));
  EXPECT_TRUE(holds(backup(), kInstalledBuild));
}

}  // namespace
}  // namespace talvo::testing
