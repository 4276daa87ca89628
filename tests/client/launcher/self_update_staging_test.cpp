// The file side of the self-update: the swap with its rollback, the state a
// crash leaves, the receipt, and the application bundle's version.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "client/launcher/startup.hpp"
#include "self_update_fixture.hpp"

namespace talvo::testing {
namespace {

// Its bytes differ from kInstalledBuild, so holds() can tell which of the two builds stands at a
// path after a swap.
const std::string kStaged = "#!staged build\n";

// The base constructor has already written the installed build at exe(), so every test here starts
// with a running build and a staged one side by side, and no backup.
class SelfUpdateSwap : public SelfUpdateRun {
 protected:
  SelfUpdateSwap() { write_text(staging(), kStaged); }

  // Tests that need a step to fail pass an altered copy of the system's operations; the others run
  // the real ones on the temp folder.
  Result<void> swap(const SwapFileOps& ops = system_swap_ops()) {
    return swap_in_staged_binary(exe(), staging(), backup(), ops);
  }
};

// The system category makes the message the operating system's text for the errno value, such as
// "Operation not permitted" for EPERM, which the expected messages below spell out.
std::error_code os_code(int err) { return {err, std::system_category()}; }

TEST_F(SelfUpdateSwap, PutsTheStagedBuildInPlaceAndKeepsThePreviousOne) {
  write_text(backup(), "#!build from an earlier update\n");  // replaced
  ASSERT_TRUE(swap().has_value());
  EXPECT_TRUE(holds(exe(), kStaged));
  EXPECT_TRUE(holds(backup(), kInstalledBuild));
  EXPECT_FALSE(fs::exists(staging()));
}

// Every failing step leaves the running build at the executable's path and
// no staging file; the message says which step failed.
TEST_F(SelfUpdateSwap, FailuresRollBackToTheRunningBuild) {
  using Op = SwapFileOps::Op;
  // Fails without touching a file, so whatever the folder looks like afterwards is the work of the
  // swap itself.
  const Op fail_eperm = [](const fs::path&, const fs::path&) { return os_code(EPERM); };
  // A rename that loses the running build before it fails.
  const Op tearing = [](const fs::path&, const fs::path& to) {
    // With the file at the target gone, leaving things as they are is not enough: the running
    // build has to come back from the backup.
    fs::remove(to);
    return os_code(EIO);
  };
  struct Case {
    const char* name;
    Op keep_backup;  // null: the system's
    Op rename;       // null: the system's
    // Runs after both builds are written afresh and just before the swap, so it can spoil the
    // folder for one case.
    std::function<void(const SelfUpdateSwap&)> before;
    std::string message;  // {exe} {backup} filled in
  };
  const std::string exe_s = exe().string(), backup_s = backup().string();
  const std::vector<Case> cases = {
      {"backup step refused", fail_eperm, nullptr, nullptr,
       fmt::format("Failed to move running executable {} to {}: Operation not permitted", exe_s, backup_s)},
      {"earlier backup cannot be deleted", nullptr, nullptr,
       [](const SelfUpdateSwap& t) {
         // Deleting a single path works on a file or an empty folder but not on a filled one, so
         // the earlier backup stays in the way and the step ends with "File exists".
         fs::create_directories(t.backup() / "held");  // a folder with something in it
       },
       fmt::format("Failed to move running executable {} to {}: File exists", exe_s, backup_s)},
      {"activation refused", nullptr, fail_eperm, nullptr,
       fmt::format("Failed to activate new executable {}; rolled back original binary: Operation not permitted", exe_s)},
      {"activation lost the running build", nullptr, tearing, nullptr,
       fmt::format("Failed to activate new executable {}; rolled back original binary: Input/output error", exe_s)},
  };
  // All cases share one folder. A failed swap removes the staging file, so both builds are written
  // again at the start of each round.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(exe(), kInstalledBuild);
    write_text(staging(), kStaged);
    if (c.before) c.before(*this);
    SwapFileOps ops = system_swap_ops();
    if (c.keep_backup) ops.keep_backup = c.keep_backup;
    if (c.rename) {
      // The rollback itself uses the system's rename.
      auto calls = std::make_shared<int>(0);
      // The capture takes the system's rename before the assignment replaces it, so the wrapper
      // does not call itself. Call 1 gets the injected failure; call 2 and later reach the real
      // rename.
      ops.rename = [calls, inject = c.rename, system_rename = ops.rename](const fs::path& from, const fs::path& to) {
        return ++*calls == 1 ? inject(from, to) : system_rename(from, to);
      };
    }
    Result<void> swapped = swap(ops);
    ASSERT_FALSE(swapped.has_value());
    EXPECT_EQ(swapped.error().to_string(), c.message);
    EXPECT_TRUE(holds(exe(), kInstalledBuild));
    EXPECT_FALSE(fs::exists(staging()));
    std::error_code ec;
    // Without this the filled folder of the second case would make the backup step of the third
    // fail as well. A backup that is not there is no error.
    fs::remove_all(backup(), ec);
  }
}

TEST_F(SelfUpdateSwap, WithoutAStagedBuildNothingChanges) {
  fs::remove(staging());
  Result<void> swapped = swap();
  ASSERT_FALSE(swapped.has_value());
  EXPECT_EQ(swapped.error().to_string(), fmt::format("Staged launcher binary {} does not exist", staging().string()));
  expect_untouched();
}

// A crash between the two steps leaves a client that starts, and its
// start-up removes what the update left.
TEST_F(SelfUpdateSwap, ACrashBetweenTheStepsIsRepairedAtTheNextStart) {
  // Beside the app folder and not inside it, so the recursive copy cannot run into its own output.
  const fs::path after_crash = dir_.path() / "after_crash";
  SwapFileOps ops = system_swap_ops();
  // Called once the backup is kept and before the staged build takes the executable's path. The
  // copy does not overwrite, so a second call would throw on the files already there.
  ops.rename = [&](const fs::path&, const fs::path&) {
    // The folder as a crash at this moment would leave it.
    fs::copy(exe().parent_path(), after_crash, fs::copy_options::recursive);
    // A real crash would not return; here an error ends the live swap, and the checks go on with
    // the copy alone.
    return os_code(EINTR);
  };
  ASSERT_FALSE(swap(ops).has_value());

  const fs::path crashed_exe = after_crash / "talvo";
  EXPECT_TRUE(holds(crashed_exe, kInstalledBuild));
  remove_update_leftovers(leftover_paths(crashed_exe), std::chrono::milliseconds(1));
  // Listing the whole folder also catches leftovers under names the test does not know. With one
  // expected entry, the iterator's unspecified order does not matter.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(after_crash)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"talvo"}));
  EXPECT_TRUE(holds(crashed_exe, kInstalledBuild));
}

// [Receipt]

class SelfUpdateReceipt : public SelfUpdateRun {
 protected:
  SelfUpdateReceipt() { fs::create_directories(receipt().parent_path()); }
  // TestRelease hashes the bytes it is given, so the expected hash comes from the same place as a
  // release's.
  std::string installed_hash() const { return TestRelease(kInstalledBuild).executable_hash(); }
};

TEST_F(SelfUpdateReceipt, ItNamesTheInstalledBytesForOneManifest) {
  // As long as a BLAKE3 hash in hex, but not the hash of the installed bytes, so only the receipt
  // can make the answer true.
  const std::string manifest_hash(64, 'c');
  const std::string canonical = fs::canonical(exe()).string();
  // Doubled braces are fmt's way to print one. The path goes in without JSON escaping, so it must
  // hold no quotes or backslashes.
  auto receipt_json = [&](std::string path, u64 len, std::string post, std::string manifest) {
    return fmt::format(R"({{"exe_path":"{}","exe_len":{},"post_sign_blake3":"{}","manifest_blake3":"{}"}})", path, len,
                       post, manifest);
  };
  const u64 len = std::string(kInstalledBuild).size();
  struct Case {
    const char* name;
    std::string receipt;  // empty: none written
    bool current;
  };
  // The first five change only the form: letter case, separators, an array in key order, or an
  // extra key put in after the opening brace is cut off. The next four each alter one value, such
  // as a length of 26 for the 25 installed bytes. The last two lack a key or the whole file.
  const std::vector<Case> cases = {
      {"matching", receipt_json(canonical, len, installed_hash(), manifest_hash), true},
      {"capitals in the hashes", receipt_json(canonical, len, upper(installed_hash()), std::string(64, 'C')), true},
      {"repeated separators", receipt_json(dir_.path().string() + "//app///talvo", len, installed_hash(), manifest_hash), true},
      {"as an array", fmt::format(R"(["{}",{},"{}","{}"])", canonical, len, installed_hash(), manifest_hash), true},
      {"with a key more", R"({"note":1,)" + receipt_json(canonical, len, installed_hash(), manifest_hash).substr(1), true},
      {"length one byte off", receipt_json(canonical, len + 1, installed_hash(), manifest_hash), false},
      {"other installed bytes", receipt_json(canonical, len, std::string(64, 'd'), manifest_hash), false},
      {"other manifest", receipt_json(canonical, len, installed_hash(), std::string(64, 'e')), false},
      {"other executable", receipt_json(canonical + "2", len, installed_hash(), manifest_hash), false},
      {"a key missing", R"({"exe_path":"x","exe_len":1,"post_sign_blake3":"y"})", false},
      {"no receipt", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's receipt, so that "no receipt" really finds none.
    fs::remove(receipt());
    if (!c.receipt.empty()) write_text(receipt(), c.receipt);
    EXPECT_EQ(read_self_update_receipt(env(), exe(), manifest_hash), c.current);
  }
}

TEST_F(SelfUpdateReceipt, AnswersWithoutOneWhenTheHashDecides) {
  struct Case { const char* name; std::string hash; fs::path exe; bool current; };
  // No receipt exists here. A hash that is blank once trimmed, one equal to the executable's own,
  // and an executable that cannot be read all answer true; only the last case depends on a receipt
  // and gets false.
  const Case cases[] = {
      {"blank manifest hash", "   ", exe(), true},
      {"the executable's own hash", " " + installed_hash() + "\t", exe(), true},
      {"unreadable executable", std::string(64, 'c'), dir_.path() / "missing", true},
      {"other hash, no receipt", std::string(64, 'c'), exe(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_self_update_receipt(env(), c.exe, c.hash), c.current) << c.name;
}

TEST_F(SelfUpdateReceipt, TheHomeFolderDecidesWhereItLives) {
  const std::string manifest_hash(64, 'c');
  struct Case { std::map<std::string, std::string> vars; std::optional<fs::path> path; };
  // HOME wins over USERPROFILE. An empty HOME still counts as set and gives a path relative to the
  // working folder, while having neither variable gives no path.
  const Case cases[] = {
      {{{"HOME", "/h"}, {"USERPROFILE", "/u"}}, fs::path("/h/.talvo/launcher_self_update_receipt.json")},
      {{{"USERPROFILE", "/u"}}, fs::path("/u/.talvo/launcher_self_update_receipt.json")},
      {{{"HOME", ""}}, fs::path(".talvo/launcher_self_update_receipt.json")},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The lookup reads env_ when it is called, so replacing the map is enough; it also drops the
    // HOME the fixture set.
    env_ = c.vars;
    EXPECT_EQ(self_update_receipt_path(env()), c.path);
  }
  // With no home at all nothing is written and only the hash can answer.
  env_.clear();
  write_self_update_receipt(env(), exe(), manifest_hash);
  EXPECT_FALSE(read_self_update_receipt(env(), exe(), manifest_hash));
  EXPECT_TRUE(read_self_update_receipt(env(), exe(), installed_hash()));
}

TEST_F(SelfUpdateReceipt, WrittenThenReadBack) {
  // Blanks and capitals go in, and the trimmed lower-case form is what is stored and matched.
  write_self_update_receipt(env(), exe(), "  ABCDEF  ");
  EXPECT_TRUE(read_self_update_receipt(env(), exe(), "abcdef"));
  EXPECT_TRUE(read_text(receipt()).find("\"manifest_blake3\": \"abcdef\"\n}") != std::string::npos);
  // The bytes change: the receipt no longer speaks for them.
  write_text(exe(), std::string(kInstalledBuild) + "x");
  // One more byte changes both the length, from 25 to 26, and the hash.
  EXPECT_FALSE(read_self_update_receipt(env(), exe(), "abcdef"));
}

// [Application bundle]

TEST(SelfUpdateBundle, FindsTheBundleAroundAnExecutable) {
  struct Case { const char* exe; std::optional<fs::path> root; };
  // The ending .app matches in either case, but Contents and MacOS must be spelled exactly. The
  // name needs something before the ending: T.app has five characters and passes, .app has four
  // and does not.
  const Case cases[] = {
      {"/Applications/Client.APP/Contents/MacOS/talvo", fs::path("/Applications/Client.APP")},
      {"/a/T.app/Contents/MacOS/talvo", fs::path("/a/T.app")},
      {"/a/.app/Contents/MacOS/talvo", std::nullopt},  // shorter than five characters
      {"/a/T.app/Contents/macos/talvo", std::nullopt},
      {"/a/T.app/contents/MacOS/talvo", std::nullopt},
      {"/a/T.apps/Contents/MacOS/talvo", std::nullopt},
      {"/opt/talvo/talvo", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(macos_bundle_root(c.exe), c.root) << c.exe;
}

TEST(SelfUpdateBundle, RewritesAnExistingInfoPlistOnly) {
  TempDir dir;
  const fs::path bundle = dir / "T.app";
  const fs::path plist = bundle / "Contents" / "Info.plist";

  // No Info.plist: none is made. A folder in its place stays a folder.
  fs::create_directories(bundle / "Contents");
  rewrite_bundle_info_plist(bundle, "1.2.3");
  EXPECT_FALSE(fs::exists(plist));
  fs::create_directories(plist);
  rewrite_bundle_info_plist(bundle, "1.2.3");
  EXPECT_TRUE(fs::is_directory(plist));
  // The folder is still empty, so a plain remove works; it must go before a file can be written at
  // that path.
  fs::remove(plist);

  // Not a plist at all, which shows that the old content is replaced whole and not merged.
  write_text(plist, "old");
  // The blanks and the leading v are dropped, leaving 1.2.3.
  rewrite_bundle_info_plist(bundle, " v1.2.3 ");
  const std::string text = read_text(plist);
  // Both sides come from the code under test, so the checks after it pin the text itself: its
  // start, both version keys, its end and its 22 lines.
  EXPECT_EQ(text, bundle_info_plist("1.2.3"));
  EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC"));
  EXPECT_NE(text.find("    <key>CFBundleVersion</key>\n    <string>1.2.3</string>\n"), std::string::npos);
  EXPECT_NE(text.find("    <key>CFBundleShortVersionString</key>\n    <string>1.2.3</string>\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("    <true/>\n</dict>\n</plist>\n"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 22);
}

}  // namespace
}  // namespace talvo::testing
