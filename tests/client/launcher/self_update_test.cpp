// The self-update task against the test relay, end to end up to the
// relaunch (recorded here; self_update_relaunch_test starts real processes).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "self_update_fixture.hpp"

namespace talvo::testing {
namespace {

const std::string kNewBuild = "#!released build\n" + filler_bytes(200000, 7);

using SelfUpdateTask = SelfUpdateRun;

// [Nothing to do] Releases that must not replace the installed build.
TEST_F(SelfUpdateTask, ReleasesThatAreNotNewerLeaveTheBuildAlone) {
  const std::string installed_hash = TestRelease(kInstalledBuild).executable_hash();
  struct Case {
    const char* name;
    ReleaseOptions options;
  };
  const Case cases[] = {
      {"older release", release_version("0.2.24")},
      {"pre-release of this version", release_version("0.2.25-rc.1")},
      {"this version, the installed bytes", release_version("0.2.25").with_hash(installed_hash)},
      {"this version, hash in capitals", release_version("0.2.25").with_hash(upper(installed_hash))},
      {"this version, blank hash", release_version("0.2.25").with_hash("   ")},
      {"this version, empty hash", release_version("0.2.25").with_hash("")},
      // Build metadata does not rank: the installed build is this release.
      {"this version with build metadata", release_version("0.2.25+ci.41").with_hash(installed_hash)},
      {"version with spaces", release_version(" 0.2.24 ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRelease release(kNewBuild, c.options);
    const auto results = run(published(release));
    EXPECT_EQ(kinds_of(results), (std::vector<u32>{0, 0, 2}));
    const auto lines = lines_of(results);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "SELF_UPDATE // GET_MANIFEST " + release.manifest_url(relay_));
    EXPECT_EQ(lines[1], "SELF_UPDATE // UP TO DATE (v0.2.25)");
    expect_untouched();
    // Nothing was downloaded.
    for (const RecordedRequest& r : relay_.http_requests()) EXPECT_EQ(r.target.find(".zst"), std::string::npos);
  }
}

// [Updates] A rebuild of this version and newer versions are installed.
TEST_F(SelfUpdateTask, NewerReleasesAndHotfixesAreSwappedInAndRelaunched) {
  struct Case {
    const char* name;
    ReleaseOptions options;
    const char* verified_line;  // {} is the manifest's hash
    const char* updating;
  };
  const Case cases[] = {
      {"hotfix", release_version("0.2.25"), "SELF_UPDATE // SIGNED HOTFIX VERIFIED: v0.2.25 -> build {} (linux-x64)", "0.2.25"},
      {"upgrade", release_version("0.2.26"), "SELF_UPDATE // SIGNED UPGRADE VERIFIED: v0.2.25 -> v0.2.26 (linux-x64)",
       "0.2.26"},
      {"upgrade with build metadata", release_version("0.2.26+ci.3"),
       "SELF_UPDATE // SIGNED UPGRADE VERIFIED: v0.2.25 -> v0.2.26+ci.3 (linux-x64)", "0.2.26+ci.3"},
      {"platform in capitals after a space", release_version("1.0.0").with_platform(" LINUX-X64"),
       "SELF_UPDATE // SIGNED UPGRADE VERIFIED: v0.2.25 -> v1.0.0 ( LINUX-X64)", "1.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(exe(), kInstalledBuild);
    fs::remove(backup());
    relaunched_.clear();
    TestRelease release(kNewBuild, c.options);
    const auto results = run(published(release));

    EXPECT_EQ(kinds_of(results), (std::vector<u32>{0, 0, 1, 0, 0, 0}));
    const auto updating = all_of<ClientUpdating>(results);
    ASSERT_EQ(updating.size(), 1u);
    EXPECT_EQ(updating[0].version, c.updating);
    const std::string verified = fmt::format(fmt::runtime(c.verified_line), release.executable_hash().substr(0, 12));
    EXPECT_EQ(lines_of(results),
              (std::vector<std::string>{
                  "SELF_UPDATE // GET_MANIFEST " + release.manifest_url(relay_), verified,
                  fmt::format("SELF_UPDATE // DOWNLOADING {} ({} BYTES ZSTD)", release.binary_url(relay_),
                              release.archive().size()),
                  "SELF_UPDATE // BLAKE3 PARITY VERIFIED — EXECUTING ATOMIC SWAP",
                  "SELF_UPDATE // RELAUNCHING UPDATED TALVO CLIENT"}));

    // The new build in place, the previous one beside it, no staging file.
    EXPECT_TRUE(holds(exe(), kNewBuild));
    EXPECT_TRUE(holds(backup(), kInstalledBuild));
    EXPECT_FALSE(fs::exists(staging()));
    // The installed file's mode, and runnable by its owner.
    EXPECT_EQ(fs::status(exe()).permissions(), fs::perms(0744));
    EXPECT_EQ(relaunched_, (std::vector<fs::path>{exe()}));
  }
}

TEST_F(SelfUpdateTask, TheReceiptMakesTheInstalledHotfixCurrent) {
  // The released bytes are changed after signing (as a code signature
  // would); the receipt records what was installed for that manifest.
  // First run: a hotfix whose hash is the released bytes'.
  TestRelease hotfix(kNewBuild, release_version("0.2.25"));
  ASSERT_EQ(kinds_of(run(published(hotfix))), (std::vector<u32>{0, 0, 1, 0, 0, 0}));

  // The receipt, in its written form.
  const std::string canonical = fs::canonical(exe()).string();
  EXPECT_EQ(read_text(receipt()), fmt::format("{{\n  \"exe_path\": \"{}\",\n  \"exe_len\": {},\n"
                                              "  \"post_sign_blake3\": \"{}\",\n  \"manifest_blake3\": \"{}\"\n}}",
                                              canonical, kNewBuild.size(), hotfix.executable_hash(),
                                              hotfix.executable_hash()));

  // The installed bytes now differ from the manifest's hash, yet the receipt
  // says this is what that manifest installed.
  write_text(exe(), kNewBuild + "signature");
  write_self_update_receipt(env(), exe(), " " + upper(hotfix.executable_hash()) + " ");
  relaunched_.clear();
  fs::remove(backup());
  const auto again = run(settings(hotfix.public_key_hex()));
  EXPECT_EQ(kinds_of(again), (std::vector<u32>{0, 0, 2}));
  EXPECT_EQ(lines_of(again).back(), "SELF_UPDATE // UP TO DATE (v0.2.25)");
  EXPECT_TRUE(relaunched_.empty());
}

// [Faults] Each refused manifest is a fault; nothing is downloaded or changed.
TEST_F(SelfUpdateTask, RefusedManifestsAreFaults) {
  struct Case {
    const char* name;
    ReleaseOptions options;
    std::string envelope;  // replaces the signed envelope when not empty
    bool other_key = false;
    std::string fault_prefix;
  };
  const Case cases[] = {
      {"leading v", release_version("v0.2.26"), "", false,
       "Invalid remote launcher SemVer 'v0.2.26': unexpected character 'v' while parsing major version number"},
      {"not SemVer", release_version("0.2.26.1"), "", false,
       "Invalid remote launcher SemVer '0.2.26.1': unexpected character '.' after patch version number"},
      {"other platform", ReleaseOptions{}.with_platform("linux-x64-beta"), "", false,
       "SECURITY FAULT: Launcher manifest platform 'linux-x64-beta' does not match host 'linux-x64'"},
      {"windows build", ReleaseOptions{}.with_platform("win-x64"), "", false,
       "SECURITY FAULT: Launcher manifest platform 'win-x64' does not match host 'linux-x64'"},
      {"signed by another key", {}, "", true, "SECURITY FAULT: Launcher manifest Ed25519 verification failed: "},
      {"not an envelope", {}, "[1,2", false, "SECURITY FAULT: Malformed launcher manifest envelope JSON: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A path of its own per case: a route's first answer is its lasting one.
    TestRelease release(kNewBuild, c.options.with_manifest_path(fmt::format("/case/{}/m.json", &c - cases)));
    if (!c.envelope.empty()) relay_.reply("GET", release.options().manifest_path, RelayReply::json(200, c.envelope));
    SelfUpdateSettings s = published(release);
    if (c.other_key) s.root_key_hex = TestRelease("x").public_key_hex();
    const auto results = run(std::move(s));
    EXPECT_EQ(kinds_of(results), (std::vector<u32>{0, 10}));
    EXPECT_TRUE(fault_text(results).starts_with(c.fault_prefix)) << fault_text(results);
    expect_untouched();
  }
}

// [Sources] 404 on the manifest continues; a server or download fault is
// reported and continues too: only trust stops the client check.
TEST_F(SelfUpdateTask, MissingManifestUnreachableStoreAndMissingBinary) {
  const std::string continuing_404 = "SELF_UPDATE // NO REMOTE LAUNCHER MANIFEST (404) — CONTINUING";
  {
    SCOPED_TRACE("manifest not published");
    env_["TALVO_LAUNCHER_MANIFEST_URL"] = relay_.base_url() + "/launcher/linux-x64/launcher_manifest.signed.json";
    const auto results = run(settings(TestRelease("x").public_key_hex()));
    EXPECT_EQ(kinds_of(results), (std::vector<u32>{0, 0, 2}));
    EXPECT_EQ(lines_of(results)[1], continuing_404);
  }
  {
    SCOPED_TRACE("store unreachable");
    env_["TALVO_LAUNCHER_MANIFEST_URL"] = TestRelay::refused_base_url() + "/launcher_manifest.signed.json";
    const auto results = run(settings(TestRelease("x").public_key_hex()));
    EXPECT_EQ(kinds_of(results), (std::vector<u32>{0, 0, 2}));
    const std::string line = lines_of(results)[1];
    EXPECT_TRUE(line.starts_with("SELF_UPDATE // OFFLINE OR UNREACHABLE (error sending request for url (")) << line;
    EXPECT_TRUE(line.ends_with(") — CONTINUING")) << line;
  }
  {
    SCOPED_TRACE("local manifest file missing");
    env_["TALVO_LAUNCHER_MANIFEST_URL"] = "file://" + (dir_.path() / "nowhere.json").string();
    const auto results = run(settings(TestRelease("x").public_key_hex()));
    EXPECT_EQ(kinds_of(results), (std::vector<u32>{0, 0, 2}));
    EXPECT_EQ(lines_of(results)[1], continuing_404);
  }
  {
    SCOPED_TRACE("server error on the manifest");
    env_["TALVO_LAUNCHER_MANIFEST_URL"] = relay_.base_url() + "/broken/launcher_manifest.signed.json";
    relay_.reply("GET", "/broken/launcher_manifest.signed.json", RelayReply::text(503, "down"));
    const auto results = run(settings(TestRelease("x").public_key_hex()));
    // Not a question of trust: the check completes and the deck goes on.
    EXPECT_EQ(kinds_of(results), (std::vector<u32>{0, 0, 2}));
    const std::string line = lines_of(results)[1];
    EXPECT_TRUE(line.starts_with(
        "SELF_UPDATE // LAUNCHER_MANIFEST_HTTP_STATUS_ERR: HTTP status server error (503 Service Unavailable) for url ("))
        << line;
    EXPECT_TRUE(line.ends_with(" — CONTINUING ON THIS BUILD")) << line;
  }
  {
    SCOPED_TRACE("binary not published");
    TestRelease release(kNewBuild, ReleaseOptions{}.with_binary_path("/launcher/linux-x64/gone.zst"));
    relay_.reply("GET", release.options().manifest_path, RelayReply::json(200, release.envelope_json(release.binary_url(relay_))));
    env_["TALVO_LAUNCHER_MANIFEST_URL"] = release.manifest_url(relay_);
    const auto results = run(settings(release.public_key_hex()));
    EXPECT_EQ(kinds_of(results), (std::vector<u32>{0, 0, 1, 0, 0, 2}));
    EXPECT_EQ(lines_of(results).back(),
              fmt::format("SELF_UPDATE_FAULT: LAUNCHER_DL_STATUS_ERR: HTTP status client error (404 Not Found) for url ({})"
                          " — CONTINUING ON THIS BUILD",
                          release.binary_url(relay_)));
  }
  expect_untouched();
}

TEST_F(SelfUpdateTask, LocalManifestAndArchiveFiles) {
  TestRelease release(kNewBuild, release_version("0.2.26"));
  write_text(dir_.path() / "store" / "talvo.zst", release.archive());
  // The archive without a scheme, the manifest with one.
  write_text(dir_.path() / "store" / "manifest.json", release.envelope_json((dir_.path() / "store" / "talvo.zst").string()));
  env_["TALVO_LAUNCHER_MANIFEST_URL"] = "  file://" + (dir_.path() / "store" / "manifest.json").string() + " ";
  const auto results = run(settings(release.public_key_hex()));
  EXPECT_EQ(kinds_of(results), (std::vector<u32>{0, 0, 1, 0, 0, 0}));
  EXPECT_TRUE(holds(exe(), kNewBuild));
  EXPECT_EQ(relay_.request_count(), 0u);
}

TEST_F(SelfUpdateTask, RequestsDefeatCaches) {
  TestRelease release(kNewBuild, release_version("0.2.26"));
  SelfUpdateSettings s = published(release);
  // An address with a query gets "&_cb=".
  env_["TALVO_LAUNCHER_MANIFEST_URL"] = release.manifest_url(relay_) + "?channel=live";
  ASSERT_EQ(kinds_of(run(std::move(s))), (std::vector<u32>{0, 0, 1, 0, 0, 0}));
  const auto requests = relay_.http_requests();
  ASSERT_EQ(requests.size(), 2u);
  const RecordedRequest& manifest = requests[0];
  const std::string prefix = release.options().manifest_path + "?channel=live&_cb=";
  ASSERT_TRUE(manifest.target.starts_with(prefix)) << manifest.target;
  const std::string ms = manifest.target.substr(prefix.size());
  EXPECT_GE(ms.size(), 13u);
  EXPECT_EQ(ms.find_first_not_of("0123456789"), std::string::npos) << ms;
  EXPECT_EQ(manifest.header("Cache-Control"), "no-cache, no-store, max-age=0");
  EXPECT_EQ(manifest.header("Pragma"), "no-cache");

  const RecordedRequest& binary = requests[1];
  EXPECT_EQ(binary.target, release.options().binary_path);
  EXPECT_EQ(binary.header("Cache-Control"), "no-cache");
  EXPECT_EQ(binary.header("Pragma"), std::nullopt);

  EXPECT_EQ(cache_busted_url("https://h/m.json", 17), "https://h/m.json?_cb=17");
}

TEST_F(SelfUpdateTask, ManifestAddressComesFromTheFirstNonBlankVariable) {
  struct Case { std::map<std::string, std::string> vars; std::string address; };
  const Case cases[] = {
      {{}, "https://dist.orlem.net/talvo/launcher/linux-x64/launcher_manifest.signed.json"},
      {{{"TALVO_LAUNCHER_MANIFEST_URL", "   "}, {"QUORVALEN_LAUNCHER_MANIFEST_URL", " /srv/m.json "}}, "/srv/m.json"},
      {{{"TALVO_LAUNCHER_MANIFEST_URL", " https://a/m "}, {"QUORVALEN_LAUNCHER_MANIFEST_URL", "https://b/m"}}, "https://a/m"},
      {{{"TALVO_LAUNCHER_MANIFEST_URL", "\xff"}}, "https://dist.orlem.net/talvo/launcher/linux-x64/launcher_manifest.signed.json"},
  };
  for (const Case& c : cases) {
    env_ = c.vars;
    EXPECT_EQ(launcher_manifest_url(env(), "linux-x64"), c.address);
  }
}

// [Download] A download that is not the signed build is never written.
TEST_F(SelfUpdateTask, DownloadsThatAreNotTheSignedBuildAreRefusedBeforeDisk) {
  const TestRelease reference(kNewBuild);
  struct Case {
    const char* name;
    ReleaseOptions options;
    std::string fault;
  };
  const Case cases[] = {
      {"archive one byte short of the stated size",
       ReleaseOptions{}.with_compressed_size(reference.archive().size() + 1),
       fmt::format("SELF_UPDATE_FAULT: SECURITY ALERT: Compressed launcher size mismatch (expected {}, got {})",
                   reference.archive().size() + 1, reference.archive().size())},
      {"other bytes than the hash names",
       ReleaseOptions{}.with_hash(std::string(64, 'b')),
       fmt::format("SELF_UPDATE_FAULT: SECURITY ALERT: Launcher BLAKE3 mismatch! Expected {}, got {}",
                   std::string(64, 'b'), reference.executable_hash())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto results = run(published(TestRelease(kNewBuild, c.options)));
    EXPECT_EQ(kinds_of(results), (std::vector<u32>{0, 0, 1, 0, 10}));
    EXPECT_EQ(fault_text(results), c.fault);
    expect_untouched();
  }
  // A stated size of 0 skips the size check.
  const auto results = run(published(TestRelease(kNewBuild, ReleaseOptions{}.with_compressed_size(0))));
  EXPECT_EQ(kinds_of(results), (std::vector<u32>{0, 0, 1, 0, 0, 0}));
  EXPECT_TRUE(holds(exe(), kNewBuild));
}

// [Circumstance] A fault of this machine's disk or folder leaves the running
// build in place and completes the client check, so the deck can still scan,
// heal and play; a download that is not the signed build stays a fault.
TEST_F(SelfUpdateTask, AStagingFaultCompletesTheCheckWithAWarning) {
  // Something the staging file cannot replace lies at its path.
  fs::create_directories(staging() / "held");
  TestRelease release(kNewBuild, release_version("0.2.26"));
  const auto results = run(published(release));

  EXPECT_EQ(kinds_of(results), (std::vector<u32>{0, 0, 1, 0, 0, 2}));
  const std::string line = lines_of(results).back();
  EXPECT_TRUE(line.starts_with("SELF_UPDATE_FAULT: Failed to create staging executable ")) << line;
  EXPECT_TRUE(line.ends_with(": File exists — CONTINUING ON THIS BUILD")) << line;
  EXPECT_TRUE(all_of<Fault>(results).empty());
  EXPECT_TRUE(holds(exe(), kInstalledBuild));
  EXPECT_TRUE(relaunched_.empty());
}

// The new build takes over the mode of the one it replaces.
TEST_F(SelfUpdateTask, TheSwappedInBuildKeepsThePreviousMode) {
  for (const fs::perms mode : {fs::perms(0755), fs::perms(0750), fs::perms(0700), fs::perms(0711)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    write_text(exe(), kInstalledBuild);
    fs::permissions(exe(), mode);
    fs::remove(backup());
    relaunched_.clear();
    TestRelease release(kNewBuild, release_version("0.2.26"));
    ASSERT_EQ(kinds_of(run(published(release))), (std::vector<u32>{0, 0, 1, 0, 0, 0}));
    EXPECT_TRUE(holds(exe(), kNewBuild));
    EXPECT_EQ(fs::status(exe()).permissions(), mode);
  }
}

// The task is safe whatever executor awaits it, a plain multi-threaded one
// included (its downloads race stop switches).
TEST_F(SelfUpdateTask, RunsOnThePlainExecutorAsOnAStrand) {
  TestRelease release(kNewBuild, release_version("0.2.26"));
  SelfUpdateSettings s = published(release);
  for (int i = 0; i < 24; ++i) {
    write_text(exe(), kInstalledBuild);
    fs::remove(backup());
    boost::asio::co_spawn(runtime_.executor(), run_launcher_self_update(runtime_, SelfUpdateReport{tx_, {}}, s),
                          boost::asio::use_future)
        .get();
    std::vector<TaskResult> out;
    while (auto r = rx_.try_recv()) out.push_back(std::move(*r));
    ASSERT_EQ(kinds_of(out), (std::vector<u32>{0, 0, 1, 0, 0, 0})) << fault_text(out);
    EXPECT_TRUE(holds(exe(), kNewBuild));
  }
}

}  // namespace
}  // namespace talvo::testing
