// What a heal finds in the install besides plain files: FIFOs, folders and
// links where the build has a file, and manifests whose chunks are listed
// out of order or include empty ones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "client/launcher/heal_prepare.hpp"
#include "heal_fixture.hpp"
#include "support/event_wait.hpp"

namespace talvo::testing {
namespace {

GameBuildOptions entry_test_options() {
  GameBuildOptions o;
  o.chunk_size = 4096;
  o.executable_rel_path = "a.bin";
  return o;
}

std::map<std::string, std::string> build_files(const TestGameBuild& build) {
  std::map<std::string, std::string> out;
  for (const GameFile& f : build.files()) out[f.rel_path] = f.content;
  return out;
}

struct EntryCase {
  const char* name;
  // Puts the entry in the install (written whole before) and, for links,
  // the folder `outside` it leads to.
  std::function<void(const fs::path& install, const fs::path& outside, const TestGameBuild&)> place;
  std::string fifo;   // the FIFO a run could wait on, relative to the install
  u32 last_kind;      // 8 healed, 5 nothing to heal, 10 fault
  std::string fault;  // the whole fault line, for kind 10
};

// Every run ends with its verdict, whatever stands in the install: entries
// that are not files are replaced by the build's file (a link itself, never
// its target), links that already lead to the build's bytes are intact, and
// what the heal cannot replace fails naming it.
TEST_F(HealRun, EveryEntryInTheInstallEndsTheRunWithAVerdict) {
  const TestGameBuild build{{{"a.bin", filler_bytes(3 * 4096, 1)},
                             {"b.bin", filler_bytes(4 * 4096, 2)},
                             {"c/d.bin", filler_bytes(2 * 4096, 3)}},
                            entry_test_options()};
  build.publish(relay_);
  auto fifo_at = [](const std::string& rel) {
    return [rel](const fs::path& in, const fs::path&, const TestGameBuild&) {
      fs::remove(in / rel);
      ASSERT_EQ(::mkfifo((in / rel).c_str(), 0644), 0);
    };
  };
  auto link_to_copy = [](std::string rel, std::string content) {
    return [rel, content](const fs::path& in, const fs::path& out, const TestGameBuild&) {
      write_text(out / rel, content);
      fs::remove(in / rel);
      fs::create_symlink(out / rel, in / rel);
    };
  };
  auto folder_linked_in = [](bool damaged) {
    return [damaged](const fs::path& in, const fs::path& out, const TestGameBuild& b) {
      write_text(out / "c/d.bin", damaged ? std::string(2 * 4096, '\0') : b.files()[2].content);
      fs::remove_all(in / "c");
      fs::create_directory_symlink(out / "c", in / "c");
    };
  };
  const std::vector<EntryCase> cases{
      {"a FIFO in place of a file", fifo_at("b.bin"), "b.bin", 8, ""},
      {"a FIFO in place of the executable", fifo_at("a.bin"), "a.bin", 8, ""},
      {"an empty folder in place of a file",
       [](const fs::path& in, const fs::path&, const TestGameBuild&) {
         fs::remove(in / "b.bin");
         fs::create_directory(in / "b.bin");
       },
       "", 8, ""},
      {"a folder with content in place of a file",
       [](const fs::path& in, const fs::path&, const TestGameBuild&) {
         fs::remove(in / "b.bin");
         write_text(in / "b.bin/keep.txt", "mine");
       },
       "", 10, "PATCH_FAULT: Failed to prepare b.bin: 'b.bin' is a folder with content where the build has a file"},
      {"a link to a damaged copy elsewhere", link_to_copy("b.bin", std::string(4 * 4096, '\0')), "", 8, ""},
      {"a link to the build's copy elsewhere", link_to_copy("b.bin", build.files()[1].content), "", 5, ""},
      // The link is replaced by a file of the heal's own, so the chunks its
      // target already has right must be fetched as well.
      {"a link whose target differs in one chunk",
       link_to_copy("b.bin", std::string(build.files()[1].content).replace(2 * 4096, 4096, 4096, '\0')), "", 8, ""},
      {"a link whose target is cut short", link_to_copy("b.bin", build.files()[1].content.substr(0, 2 * 4096 + 100)),
       "", 8, ""},
      {"a folder linked in from elsewhere", folder_linked_in(false), "", 5, ""},
      {"a damaged folder linked in from elsewhere", folder_linked_in(true), "", 10,
       "PATCH_FAULT: Failed to prepare c/d.bin: 'c' is a link; the heal does not write through links"},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir outside;
    fs::remove_all(install());
    build.write_install(install());
    c.place(install(), outside.path(), build);
    const auto outside_before = snapshot(outside.path());

    auto done = boost::asio::co_spawn(boost::asio::make_strand(runtime_.io_context()),
                                      heal_game_build(runtime_, request(), settings(build), CancelSignal{}),
                                      boost::asio::use_future);
    if (done.wait_for(kEventWait) == std::future_status::timeout) {
      ADD_FAILURE() << "the heal waits on " << c.fifo;
      // A reader and a writer at once: whatever waits on the FIFO goes on.
      const int unblock = ::open((install() / c.fifo).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      done.get();
      ::close(unblock);
    } else {
      done.get();
    }
    const auto results = drain();

    ASSERT_FALSE(results.empty());
    EXPECT_EQ(task_result_kind(results.back()), c.last_kind) << fault_text(results);
    if (c.last_kind == 10) {
      EXPECT_EQ(fault_text(results), c.fault);
    } else {
      // The install reads as the build, through its links where they stay.
      for (const GameFile& f : build.files()) EXPECT_EQ(read_text(install() / f.rel_path), f.content) << f.rel_path;
      if (c.last_kind == 8) {
        EXPECT_EQ(snapshot(install()), build_files(build));  // regular files, no links left in their place
      }
    }
    // What a link led to is never written.
    EXPECT_EQ(snapshot(outside.path()), outside_before);
  }
}

struct HardLinkCase {
  const char* name;
  std::string rel_path;
  mode_t mode;
};

// A damaged file that has another name outside the install (a hard-linked
// snapshot of it) heals under its own name only: the other name keeps the
// bytes it had, the entry keeps its permissions, and the chunks that were
// right are not fetched again.
TEST_F(HealRun, AHardLinkedDamagedFileHealsWithoutChangingItsOtherName) {
  const TestGameBuild build{{{"a.bin", filler_bytes(3 * 4096, 1)}, {"c/d.bin", filler_bytes(4 * 4096, 2)}},
                            entry_test_options()};
  build.publish(relay_);
  const std::vector<HardLinkCase> cases{{"a damaged data file", "c/d.bin", 0640},
                                        {"the damaged executable", "a.bin", 0755}};
  for (const HardLinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir outside;
    fs::remove_all(install());
    build.write_install(install());
    const fs::path entry = install() / c.rel_path;
    ASSERT_EQ(::chmod(entry.c_str(), c.mode), 0);
    fs::create_hard_link(entry, outside.path() / "snapshot.bin");
    {
      // One chunk damaged in place: both names see it.
      std::fstream f(entry, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(4096);
      f.write(std::string(100, '\0').data(), 100);
    }
    const std::string old_bytes = read_text(outside.path() / "snapshot.bin");
    ASSERT_EQ(old_bytes, read_text(entry));
    ASSERT_NE(old_bytes, build_files(build).at(c.rel_path));
    struct stat before {};
    ASSERT_EQ(::stat(entry.c_str(), &before), 0);
    const std::size_t requests_before = chunk_requests(relay_).size();

    const auto results = run(request(), settings(build));

    ASSERT_FALSE(results.empty());
    EXPECT_EQ(task_result_kind(results.back()), 8u) << fault_text(results);
    EXPECT_EQ(snapshot(install()), build_files(build));
    EXPECT_EQ(read_text(outside.path() / "snapshot.bin"), old_bytes);
    struct stat after {};
    ASSERT_EQ(::stat(entry.c_str(), &after), 0);
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(chunk_requests(relay_).size() - requests_before, 1u);
  }
}

// A heal killed while it copies a hard-linked file (the client ended from
// outside, the machine down) leaves its half-made copy beside the entry. The
// next heal removes it along with healing the file; the other name keeps its
// bytes throughout.
TEST_F(HealRun, AHealKilledDuringAHardLinkCopyLeavesNothingAfterTheNextRun) {
  GameBuildOptions options = entry_test_options();
  options.chunk_size = 1 << 20;
  // Several pieces of the copy, so that the kill falls between two of them.
  const TestGameBuild build{{{"a.bin", filler_bytes(4096, 1)}, {"c/d.bin", filler_bytes(std::size_t{20} << 20, 2)}},
                            options};
  build.publish(relay_);
  TempDir outside;
  build.write_install(install());
  const fs::path entry = install() / "c/d.bin";
  fs::create_hard_link(entry, outside.path() / "snapshot.bin");
  {
    std::fstream f(entry, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(3 << 20);
    f.write(std::string(100, '\0').data(), 100);
  }
  const std::string old_bytes = read_text(entry);
  const fs::path folder = entry.parent_path();
  auto copies = [&] {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
      if (is_heal_temp_name(e.path().filename().string())) out.push_back(e.path());
    return out;
  };

  // The first heal's preparation, in a child process that dies once its copy
  // has taken some bytes.
  BuildManifest manifest;
  manifest.files.push_back(ManifestFile{"c/d.bin", build.files()[1].content.size(), {}, {}});
  InstallScan scan;
  scan.delta_chunks.push_back(DeltaChunk{"c/d.bin", std::string(64, '1'), 3 << 20, 1 << 20, 1, manifest.files[0].total_size});
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const StopQuery die_mid_copy = [&] {
      for (const fs::path& p : copies()) {
        if (fs::file_size(p) > 0) ::raise(SIGKILL);
      }
      return false;
    };
    (void)prepare_heal_files(install(), manifest, scan, die_mid_copy);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the copy ended before the kill: " << status;
  ASSERT_EQ(copies().size(), 1u);
  // Tens of megabytes: compared whole, but never printed.
  ASSERT_TRUE(read_text(outside.path() / "snapshot.bin") == old_bytes);

  const auto results = run(request(), settings(build));

  ASSERT_FALSE(results.empty());
  EXPECT_EQ(task_result_kind(results.back()), 8u) << fault_text(results);
  EXPECT_TRUE(copies().empty());
  auto names = [](const std::map<std::string, std::string>& files) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : files) out.push_back(name);
    return out;
  };
  const auto healed = snapshot(install());
  EXPECT_EQ(names(healed), names(build_files(build)));
  EXPECT_TRUE(healed == build_files(build)) << "the install differs from the build";
  EXPECT_TRUE(read_text(outside.path() / "snapshot.bin") == old_bytes) << "the other name changed";
  EXPECT_EQ(fs::hard_link_count(entry), 1u);
}

// A build may list a file whose name has the form of the heal's own
// copies: the clean-up before the heal keeps it, so a heal with something
// else to mend ends healed, the listed file as the build has it, and so does
// the next one.
TEST_F(HealRun, AListedFileNamedLikeTheHealsCopiesIsKept) {
  const std::string listed = "c/" + heal_temp_name(0x0123456789abcdef);
  const TestGameBuild build{{{"a.bin", filler_bytes(3 * 4096, 1)},
                             {listed, filler_bytes(2 * 4096 + 5, 2)},
                             {"c/d.bin", filler_bytes(2 * 4096, 3)}},
                            entry_test_options()};
  build.publish(relay_);
  build.write_install(install());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    {
      std::fstream f(install() / "c/d.bin", std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(4096);
      f.write("damaged", 7);
    }

    const auto results = run(request(), settings(build));

    EXPECT_EQ(kinds_of(results), heal_sequence(1)) << fault_text(results);
    EXPECT_TRUE(snapshot(install()) == build_files(build)) << "the install differs from the build";
  }
}

// A file of the heal's form that a listed entry reaches through a link in
// the install, as the scan reads it: the clean-up, which never follows the
// link, meets the file under the link's target and keeps it all the same,
// for the build reaches it. The link is a folder on the entry's path, or the
// entry itself.
TEST_F(HealRun, AListedFileNamedLikeTheHealsCopiesIsKeptWhenReachedThroughALink) {
  const std::string copy_name = heal_temp_name(0x0123456789abcdef);
  struct LinkCase {
    const char* name;
    std::string listed;  // the entry of the build
    std::string target;  // where its bytes lie in the install
    std::function<void(const fs::path& install)> link;
  };
  const LinkCase cases[] = {
      {"a folder moved aside within the install and linked back", "c/" + copy_name, "c.moved/" + copy_name,
       [](const fs::path& install) {
         fs::rename(install / "c", install / "c.moved");
         fs::create_directory_symlink("c.moved", install / "c");
       }},
      {"the listed entry a link to a file of the heal's form", "data/link.bin", "c3/" + heal_temp_name(0xbb),
       [](const fs::path& install) {
         const std::string target = "c3/" + heal_temp_name(0xbb);
         fs::create_directories(install / "c3");
         fs::rename(install / "data/link.bin", install / target);
         fs::create_symlink("../" + target, install / "data/link.bin");
       }},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(install());
    const TestGameBuild build{{{"a.bin", filler_bytes(3 * 4096, 1)}, {c.listed, filler_bytes(2 * 4096 + 5, 2)}},
                              entry_test_options()};
    build.publish(relay_);
    build.write_install(install());
    c.link(install());
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      {
        std::fstream f(install() / "a.bin", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096);
        f.write("damaged", 7);
      }

      const auto results = run(request(), settings(build));

      EXPECT_EQ(kinds_of(results), heal_sequence(1)) << fault_text(results);
      EXPECT_TRUE(fs::is_symlink(install() / fs::path(c.listed).parent_path()) ||
                  fs::is_symlink(install() / c.listed));
      EXPECT_TRUE(snapshot(install()) == (std::map<std::string, std::string>{{"a.bin", build.files()[0].content},
                                                                             {c.target, build.files()[1].content}}))
          << "the install differs from the build";
    }
  }
}

// Chunks listed out of offset order, and empty chunks (a valid empty zstd
// frame each), make a build like any other: it installs whole.
TEST_F(HealRun, AManifestWithUnorderedAndEmptyChunksInstalls) {
  const TestGameBuild build({{"bin/morrowgale", filler_bytes(3000, 1)}, {"data/a.pak", filler_bytes(3 * 4096, 2)}},
                            GameBuildOptions{.chunk_size = 4096});
  const GameChunk empty = TestGameBuild::make_chunk("data/a.pak", 4096, "");
  nlohmann::json m = nlohmann::json::parse(build.manifest_json());
  nlohmann::json& chunks = m["files"][1]["chunks"];
  ASSERT_EQ(chunks.size(), 3u);
  nlohmann::json listed = nlohmann::json::array({chunks[2], nlohmann::json::parse(TestGameBuild::chunk_json(empty)),
                                                 chunks[0], chunks[1]});
  chunks = listed;
  relay_.reply("GET", build.manifest_path(), RelayReply::json(200, build.sign(m.dump())));
  std::set<std::string> published;
  for (const GameChunk& c : build.chunks()) {
    if (published.insert(c.hash).second) relay_.reply("GET", build.chunk_path(c.hash), TestGameBuild::chunk_reply(c));
  }
  relay_.reply("GET", build.chunk_path(empty.hash), TestGameBuild::chunk_reply(empty));

  const auto results = run(request(), settings(build));

  EXPECT_EQ(kinds_of(results), heal_sequence(build.chunks().size() + 1)) << fault_text(results);
  EXPECT_EQ(snapshot(install()), build_files(build));
}

}  // namespace
}  // namespace talvo::testing
