// The launch task against the test relay and the stand-in game: the ticket
// request byte for byte, the game's start and exit code, the executable
// check, and every failure text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

#include <boost/asio/co_spawn.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <boost/asio/use_future.hpp>

#include "base/blake3.hpp"
#include "client/launcher/game_process.hpp"
#include "client/launcher/launch_ticket.hpp"
#include "heal_fixture.hpp"
#include "stand_in_game.hpp"
#include "support/event_wait.hpp"

namespace talvo::testing {
namespace {

// Tests that reply with this look for its parts elsewhere: "tkt-1" as the game's second argument
// and 1700014400 in the status line. All three keys have to stay, since an answer without the
// server key is refused as malformed.
constexpr std::string_view kTicketJson =
    R"({"ticket":"tkt-1","expires_at_unix":1700014400,"server_pubkey_hex":"ab12"})";

// The characters are viewed as bytes without a copy, so an embedded NUL counts like any other
// byte.
std::string hash_hex(std::string_view bytes) {
  return blake3_hex({reinterpret_cast<const u8*>(bytes.data()), bytes.size()});
}

// "dev:ino" of what `fd` refers to.
std::string identity_of(int fd) {
  // Device and inode together name one open file, so equal texts mean the same target even when
  // the descriptor numbers or paths differ.
  struct stat st {};
  // A closed descriptor gives "-", so two closed ones would compare equal.
  if (::fstat(fd, &st) != 0) return "-";
  return fmt::format("{}:{}", st.st_dev, st.st_ino);
}

// The process's standard stream `fd` on `file` for the scope's life.
class StreamRedirect {
 public:
  // The duplicate keeps the original target open while `fd` points at the file; without it the
  // destructor would have nothing to go back to.
  StreamRedirect(int fd, const fs::path& file, int flags) : fd_(fd), saved_(::dup(fd)) {
    // Text still buffered from before the switch must reach the old target, otherwise it would
    // turn up in the file.
    std::fflush(nullptr);
    // The close-on-exec flag stays with this temporary descriptor. dup2 does not copy it, so the
    // redirected stream remains open across an exec and a started game can inherit it.
    const int f = ::open(file.c_str(), flags | O_CLOEXEC, 0600);
    ::dup2(f, fd_);
    ::close(f);
  }
  // Flushing comes first here too: what was buffered during the scope belongs in the file, not on
  // the restored stream.
  ~StreamRedirect() {
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
  }
  // A copy would restore the stream and close the saved descriptor a second time, by then perhaps
  // a number that belongs to something else.
  StreamRedirect(const StreamRedirect&) = delete;
  StreamRedirect& operator=(const StreamRedirect&) = delete;

 private:
  int fd_;
  // Owned by this object, and closed once the stream is back in place.
  int saved_;
};

// Gives each test its own folder, relay, runtime and result channel, with an intact executable
// already installed. A test usually sets the relay's answer, changes the install if it needs to,
// builds a job() and passes it to run(), which returns the results of that one launch in order.
// The launch record read from root() then tells what the game itself saw.
class LaunchTicket : public ::testing::Test {
 protected:
  LaunchTicket() : runtime_(Runtime::Options{.workers = 2, .blocking_threads = 2}) {
    auto [tx, rx] = make_channel<TaskResult>();
    tx_ = std::move(tx);
    rx_ = std::move(rx);
    exe_ = stand_in_game_bytes();
    write_text(exe_path(), exe_);
    ::chmod(exe_path().c_str(), 0755);
  }

  fs::path root() const { return dir_.path() / "game"; }
  fs::path exe_path() const { return root() / "bin" / "morrowgale"; }
  // Computed from the bytes in memory, not from the disk, so it remains the hash of the intact
  // program after a test has altered the installed file.
  std::string exe_hash() const { return hash_hex(exe_); }

  // An empty `base` means the fixture's own relay. The job matches the installed game as the
  // constructor left it; a test that installs other bytes has to replace exe_blake3 as well.
  LaunchJob job(std::string base = {}) {
    LaunchJob j;
    j.results = tx_;
    j.relay_base = base.empty() ? relay_.base_url() : base;
    j.session_token = "tok-123";
    j.game_id = "morrowgale";
    j.exe_rel_path = "bin/morrowgale";
    j.exe_blake3 = exe_hash();
    j.install_root = root();
    j.on_game_exit = [this] { ++exits_; };
    return j;
  }

  // `fifo`: a FIFO the launch might wait on; should the launch not end, the
  // test fails and opens it so the run can end instead of hanging.
  std::vector<TaskResult> run(LaunchJob j, const fs::path& fifo = {}) {
    // The launch runs on the runtime's threads while the test thread blocks on the future. An
    // exception leaving the task would be rethrown by get() and fail the test.
    auto done = boost::asio::co_spawn(runtime_.executor(), request_launch_ticket(runtime_, std::move(j)),
                                      boost::asio::use_future);
    // The time limit applies only when a path is given; other launches are waited for without one.
    if (!fifo.empty() && done.wait_for(kEventWait) == std::future_status::timeout) {
      ADD_FAILURE() << "the launch waits on the FIFO " << fifo;
      // On Linux, opening a FIFO for both reading and writing succeeds without a partner and
      // counts as both ends, so a launch stuck in its own open gets the other side and can go on.
      const int unblock = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      done.get();
      ::close(unblock);
    } else {
      done.get();
    }
    // Emptied after every launch, so a loop over cases never finds the results of an earlier case
    // in a later one.
    std::vector<TaskResult> out;
    while (auto r = rx_.try_recv()) out.push_back(std::move(*r));
    return out;
  }

  // Members are destroyed in reverse order: the runtime goes before the relay and the folder that
  // its tasks use.
  TempDir dir_;
  TestRelay relay_;
  Runtime runtime_;
  // The fixture keeps this sender and gives each job a copy, so one channel serves all launches of
  // a test.
  ChannelSender<TaskResult> tx_;
  ChannelReceiver<TaskResult> rx_;
  std::string exe_;
  // Atomic because the exit callback may run on a runtime thread while the test reads the count
  // from its own.
  std::atomic<int> exits_{0};
};

TEST_F(LaunchTicket, SendsTheRequestByteForByteAndRunsTheGame) {
  relay_.reply("POST", "/v1/tickets/launch", RelayReply::json(200, std::string(kTicketJson)));
  // A base that ends in "//" still yields one path.
  const auto results = run(job(relay_.base_url() + "//"));

  const auto requests = relay_.http_requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/v1/tickets/launch");
  EXPECT_EQ(r.header("authorization"), std::optional<std::string>("Bearer tok-123"));
  EXPECT_EQ(r.header("content-type"), std::optional<std::string>("application/json"));
  // Compared as text rather than as parsed JSON, so key order and the absence of spaces are fixed
  // as well.
  EXPECT_EQ(r.body, R"({"game_id":"morrowgale","exe_blake3":")" + exe_hash() + R"("})");

  // Kind 0 is a status line, 9 the game's exit and 10 a fault. The order matters: the ticket is
  // reported before the game's end.
  ASSERT_EQ(kinds_of(results), (std::vector<u32>{0, 9}));
  EXPECT_EQ(std::get<StatusLine>(results[0]).text, "LAUNCH_TICKET // 4H ED25519 SIGNED TICKET MINTED (EXP 1700014400)");
  EXPECT_EQ(std::get<GameExited>(results[1]).exit_code, 0);
  EXPECT_EQ(exits_.load(), 1);

  const LaunchRecord rec = read_launch_record(root());
  ASSERT_TRUE(rec.present);
  EXPECT_EQ(rec.args, (std::vector<std::string>{"--talvo-ticket", "tkt-1"}));
  // As leader of its own session the game is outside the client's process group, so a Ctrl-C typed
  // at the client's terminal is not sent to it.
  EXPECT_TRUE(rec.session_leader);
  // The launch runs inside this test process, so the test's own three streams are the ones the
  // game should have.
  EXPECT_EQ(rec.stdio, fmt::format("{},{},{}", identity_of(0), identity_of(1), identity_of(2)));
}

// The game's output goes where the client's goes, and it reads the client's
// input: the streams are the client's own, not the null device.
TEST_F(LaunchTicket, TheGameSharesTheClientsStandardStreams) {
  relay_.reply("POST", "/v1/tickets/launch", RelayReply::json(200, std::string(kTicketJson)));
  const fs::path in = dir_.path() / "stdin.txt", out = dir_.path() / "stdout.txt", err = dir_.path() / "stderr.txt";
  write_text(in, "typed\n");
  std::vector<TaskResult> results;
  std::string expected_stdio;
  {
    const StreamRedirect r0(STDIN_FILENO, in, O_RDONLY);
    const StreamRedirect r1(STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC);
    const StreamRedirect r2(STDERR_FILENO, err, O_WRONLY | O_CREAT | O_TRUNC);
    // Taken while the redirects are in force; after the block the same calls would describe the
    // test's original streams.
    expected_stdio = fmt::format("{},{},{}", identity_of(0), identity_of(1), identity_of(2));
    results = run(job());
  }
  // Checked only after the streams are restored, so that a failure message reaches the test's real
  // output instead of the temporary file.
  ASSERT_EQ(kinds_of(results), (std::vector<u32>{0, 9})) << fault_text(results);
  EXPECT_EQ(read_launch_record(root()).stdio, expected_stdio);
  // Searched for rather than compared whole, because anything else this process prints during the
  // scope lands in the same file.
  EXPECT_NE(read_text(out).find("stand-in game: standard output\n"), std::string::npos) << read_text(out);
  EXPECT_NE(read_text(err).find("stand-in game: standard error\n"), std::string::npos) << read_text(err);
}

struct ExitCase {
  const char* plan;
  const char* ticket;
  // 0 to 255 for a normal exit, the negated signal number for a death by signal: -9 cannot be
  // mistaken for an exit with 9.
  i32 code;
};

TEST_F(LaunchTicket, TheGamesEndAndItsTicketArriveUnchanged) {
  const std::vector<ExitCase> cases{
      {"exit 0", "plain", 0},
      {"exit 7", R"(spaces and "quotes" and 'more')", 7},
      {"exit 255", "ünïcödé\ttab", 255},
      // Ended by a signal: the code is negative.
      {"signal 9", "k", -9},
      {"signal 11", "s", -11},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.plan);
    // A record left by the previous case would otherwise pass for this one's if the game failed to
    // write its own.
    std::filesystem::remove(root() / "launch_record.txt");
    plan_exit(root(), c.plan);
    // dump() adds the quotes and escapes, so a ticket holding "quotes" or a tab is still valid
    // JSON, and the game must receive it unescaped. The doubled braces are fmt's way to write one.
    // The expiry of -5 shows that a negative time is accepted and printed as it is.
    const std::string body = fmt::format(R"({{"ticket":{},"expires_at_unix":-5,"server_pubkey_hex":"x"}})",
                                         nlohmann::json(c.ticket).dump());
    relay_.reply("POST", "/v1/tickets/launch", RelayReply::json(200, body));
    const auto results = run(job());
    ASSERT_EQ(kinds_of(results), (std::vector<u32>{0, 9})) << fault_text(results);
    EXPECT_EQ(std::get<StatusLine>(results[0]).text, "LAUNCH_TICKET // 4H ED25519 SIGNED TICKET MINTED (EXP -5)");
    EXPECT_EQ(std::get<GameExited>(results[1]).exit_code, c.code);
    EXPECT_EQ(read_launch_record(root()).args, (std::vector<std::string>{"--talvo-ticket", c.ticket}));
  }
}

struct AnswerCase {
  const char* name;
  RelayReply reply;
  // Compared with the whole fault line, not just its start.
  const char* fault;  // empty: the game starts
};

TEST_F(LaunchTicket, EachTicketAnswerEndsAsItShould) {
  // The array is read by position, so ["t",5,"k"] gives ticket "t", expiry 5 and key "k", and 201
  // is as good as 200. For refusals, an error envelope is quoted without its status, while a plain
  // body is trimmed and follows the code: "\n  upstream down \t\n" with 500 becomes "HTTP 500:
  // upstream down".
  const std::vector<AnswerCase> cases{
      {"array form", RelayReply::json(200, R"(["t",5,"k"])"), ""},
      {"unknown keys skipped", RelayReply::json(201, R"({"x":1,"ticket":"t","expires_at_unix":5,"server_pubkey_hex":"k"})"), ""},
      {"no server key", RelayReply::json(200, R"({"ticket":"t","expires_at_unix":5})"),
       "LAUNCH_TICKET_ERR: Malformed JSON response from TALVO relay"},
      {"duplicate key", RelayReply::json(200, R"({"ticket":"t","ticket":"u","expires_at_unix":5,"server_pubkey_hex":"k"})"),
       "LAUNCH_TICKET_ERR: Malformed JSON response from TALVO relay"},
      {"trailing text", RelayReply::json(200, std::string(kTicketJson) + " x"),
       "LAUNCH_TICKET_ERR: Malformed JSON response from TALVO relay"},
      {"expiry as text", RelayReply::json(200, R"({"ticket":"t","expires_at_unix":"5","server_pubkey_hex":"k"})"),
       "LAUNCH_TICKET_ERR: Malformed JSON response from TALVO relay"},
      {"error envelope", RelayReply::json(403, R"({"error":"ticket quota exhausted"})"),
       "LAUNCH_TICKET_ERR: ticket quota exhausted"},
      {"plain 500", RelayReply::text(500, "\n  upstream down \t\n"), "LAUNCH_TICKET_ERR: HTTP 500: upstream down"},
      {"closed without answer", RelayReply::close_without_reply(),
       "LAUNCH_TICKET_ERR: Could not reach TALVO ticket signer"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed for the refusals as well: they check that no record is present, and one from an
    // earlier case would fail them.
    std::filesystem::remove(root() / "launch_record.txt");
    relay_.reply("POST", "/v1/tickets/launch", c.reply);
    const auto results = run(job());
    if (std::string_view(c.fault).empty()) {
      EXPECT_EQ(kinds_of(results), (std::vector<u32>{0, 9})) << fault_text(results);
      EXPECT_EQ(read_launch_record(root()).args, (std::vector<std::string>{"--talvo-ticket", "t"}));
    } else {
      EXPECT_EQ(kinds_of(results), (std::vector<u32>{10}));
      EXPECT_EQ(fault_text(results), c.fault);
      EXPECT_FALSE(read_launch_record(root()).present);  // no ticket, no game
    }
  }
}

TEST_F(LaunchTicket, AnUnreachableRelayIsReportedWithoutTheCause) {
  const auto results = run(job(TestRelay::refused_base_url()));
  // Equality over the whole line means that neither the address nor the socket error may be added
  // to it. A relay that closes without answering gives the same text.
  EXPECT_EQ(fault_text(results), "LAUNCH_TICKET_ERR: Could not reach TALVO ticket signer");
}

struct TamperCase {
  const char* name;
  // `dir` is the test's temporary folder, which lies outside the install root.
  std::function<void(const fs::path& exe, const fs::path& dir)> tamper;
  const char* cause;
};

TEST_F(LaunchTicket, AnExecutableThatIsNotTheSignedOneIsNeverStarted) {
  // An answer is ready although none should be asked for: a launch that skipped the check would
  // get its ticket, start the game and be caught by the checks below.
  relay_.reply("POST", "/v1/tickets/launch", RelayReply::json(200, std::string(kTicketJson)));
  const std::vector<TamperCase> cases{
      {"one byte changed",
       [](const fs::path& exe, const fs::path&) {
         // Opening for both reading and writing keeps the content, so the size stays the same and
         // only the hash can tell. The case needs the program's byte at offset 100 to be something
         // other than 0x7f.
         std::fstream f(exe, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(100);
         f.put('\x7f');
       },
       "does not match its signed manifest hash"},
      {"appended bytes",
       [](const fs::path& exe, const fs::path&) { std::ofstream(exe, std::ios::app | std::ios::binary) << "x"; },
       "does not match its signed manifest hash"},
      {"a link to a changed copy",
       [](const fs::path& exe, const fs::path& dir) {
         // The check follows the link and hashes what it finds. The changed bytes cause this
         // refusal, not the link: a link to an intact copy does start, as a later test shows.
         fs::copy_file(exe, dir / "outside", fs::copy_options::overwrite_existing);
         std::ofstream(dir / "outside", std::ios::app | std::ios::binary) << "x";
         fs::remove(exe);
         fs::create_symlink(dir / "outside", exe);
       },
       "does not match its signed manifest hash"},
      // Opened without waiting for a writer, and refused.
      {"a FIFO in its place",
       [](const fs::path& exe, const fs::path&) {
         fs::remove(exe);
         // Created with read and execute bits, so the refusal has to come from the file type and
         // not from its permissions.
         ASSERT_EQ(::mkfifo(exe.c_str(), 0755), 0);
       },
       "is not a regular file"},
      {"deleted", [](const fs::path& exe, const fs::path&) { fs::remove(exe); }, "No such file or directory"},
  };
  for (const TamperCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case may have left a link or a FIFO here. Writing without removing it first would
    // change the file outside the install, or block for want of a reader.
    fs::remove(exe_path());
    write_text(exe_path(), exe_);
    ::chmod(exe_path().c_str(), 0755);
    c.tamper(exe_path(), dir_.path());
    // The path is passed for every case, though only one puts a FIFO there; for the others it
    // merely bounds the wait.
    const auto results = run(job(), exe_path());
    ASSERT_EQ(kinds_of(results), (std::vector<u32>{10}));
    EXPECT_TRUE(fault_text(results).starts_with("EXEC_INTEGRITY_ERR: ")) << fault_text(results);
    EXPECT_NE(fault_text(results).find(c.cause), std::string::npos) << fault_text(results);
    EXPECT_FALSE(read_launch_record(root()).present);
  }
  // The check comes before the ticket: the relay never signed for them.
  EXPECT_EQ(relay_.request_count(), 0u);
  EXPECT_EQ(exits_.load(), 0);
}

TEST_F(LaunchTicket, AProgramThatCannotRunIsAnExecFault) {
  relay_.reply("POST", "/v1/tickets/launch", RelayReply::json(200, std::string(kTicketJson)));
  LaunchJob j = job();
  const std::string junk = "not a program";
  write_text(exe_path(), junk);
  ::chmod(exe_path().c_str(), 0755);
  // The hash is that of the junk itself, so the integrity check passes and the failure comes from
  // starting it. By then the ticket has been granted, hence a status line before the fault.
  j.exe_blake3 = hash_hex(junk);
  const auto results = run(std::move(j));
  ASSERT_EQ(kinds_of(results), (std::vector<u32>{0, 10}));
  EXPECT_TRUE(fault_text(results).starts_with("EXEC_FAULT: Failed to start ")) << fault_text(results);
  EXPECT_EQ(exits_.load(), 0);  // no recall on a failure
}

// A signed, intact executable the user may not execute is refused before
// anyone signs a ticket for it. The launch cannot add the bit to a file with
// no read bit, nor through a link; root, too, may execute only a file with
// some execute bit.
struct DeniedCase {
  const char* name;
  // Applied to the file that holds the bytes, which in the link case is the target outside the
  // install.
  fs::perms mode;
  bool through_link;
};

TEST_F(LaunchTicket, AnExecutableTheUserMayNotRunGetsNoTicket) {
  relay_.reply("POST", "/v1/tickets/launch", RelayReply::json(200, std::string(kTicketJson)));
  const std::vector<DeniedCase> cases{
      {"no read nor execute bit", fs::perms(0200), false},
      {"a link to a file without execute bits", fs::perms(0644), true},
  };
  for (const DeniedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes only the link when there is one; otherwise the write below could go through it.
    fs::remove(exe_path());
    const fs::path file = c.through_link ? dir_.path() / "kept-elsewhere" : exe_path();
    write_text(file, exe_);
    fs::permissions(file, c.mode);
    if (c.through_link) fs::create_symlink(file, exe_path());

    const auto results = run(job());

    // A lone fault, with no status line before it, shows that the launch ended before a ticket was
    // reported.
    ASSERT_EQ(kinds_of(results), (std::vector<u32>{10}));
    // A user who cannot even read it (not root) is refused by the hash check.
    EXPECT_NE(fault_text(results).find("Permission denied"), std::string::npos) << fault_text(results);
    // Root can read the file whatever its mode, so it passes the hash check and is stopped by the
    // execute check, whose text is known in full. The linked file is readable by its owner, so
    // every user gets that far with it.
    if (c.through_link || ::geteuid() == 0) {
      EXPECT_EQ(fault_text(results),
                fmt::format("EXEC_FAULT: Failed to start {}: Permission denied", fs::absolute(exe_path()).string()));
    }
    EXPECT_FALSE(read_launch_record(root()).present);
    EXPECT_EQ(fs::status(file).permissions(), c.mode);  // the target was never changed
  }
  EXPECT_EQ(relay_.request_count(), 0u);
}

TEST_F(LaunchTicket, TheExecuteCheckFollowsTheModeBits) {
  // Mode 0644 passes verification, which only reads, and fails the execute check. No launch runs
  // here, so nothing adds the missing bit in between.
  for (const auto& [mode, runnable] : {std::pair{fs::perms(0755), true}, std::pair{fs::perms(0644), false}}) {
    fs::permissions(exe_path(), mode);
    const auto exe = open_verified_executable(root(), "bin/morrowgale", exe_hash());
    ASSERT_TRUE(exe.has_value()) << exe.error().to_string();
    EXPECT_EQ(check_may_execute(*exe).has_value(), runnable) << static_cast<unsigned>(mode);
  }
}

// Every intact game starts: a script run by its interpreter with its real
// path (so it finds its folder from $0), a game reached through a link, and
// a game installed without its execute bit (the launch sets it before the
// check and the ticket).
struct StartCase {
  const char* name;
  std::string bytes;  // empty: the stand-in game
  fs::perms mode;
  i32 code;
  std::vector<std::string> args;  // as the game recorded them
  // A plain function pointer, which the capture-free lambdas below convert to; cases that leave it
  // out get null. `outside` is the temporary folder around the install.
  void (*setup)(const fs::path& exe, const fs::path& outside) = nullptr;
};

TEST_F(LaunchTicket, EveryIntactGameStartsWhateverItsFormAndMode) {
  relay_.reply("POST", "/v1/tickets/launch", RelayReply::json(200, std::string(kTicketJson)));
  // Each argument is written with a NUL after it, so spaces and newlines inside one survive. The
  // record's path is relative: it is found under root() only if the game starts with the install
  // root as its working folder.
  const std::string script =
      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\000' \"$a\"; done > launch_record.txt\nexit 3\n";
  // Finds its data from its own folder, as start scripts do.
  const std::string finds_its_folder =
      "#!/bin/sh\ncd \"$(dirname \"$0\")\" || exit 90\nIFS= read -r level < ../data/level.txt || exit 91\n"
      "printf '%s\\000' \"$@\" \"$level\" > ../launch_record.txt\nexit 5\n";
  // Puts the file at data/level.txt under the install root, which the script reaches as ../data
  // from bin. Were $0 not the real path, the script would end with 90 or 91 instead of 5, and
  // "level one" would be missing from its record.
  auto with_data = [](const fs::path& exe, const fs::path&) {
    write_text(exe.parent_path().parent_path() / "data" / "level.txt", "level one\n");
  };
  // The file is moved, not copied, so it keeps the mode already set on it and only the link
  // remains in the install.
  auto linked_out = [](const fs::path& exe, const fs::path& outside) {
    fs::rename(exe, outside / "morrowgale-kept");
    fs::create_symlink(outside / "morrowgale-kept", exe);
  };
  const std::vector<StartCase> cases{
      {"a #!/bin/sh script", script, fs::perms(0755), 3, {"--talvo-ticket", "tkt-1"}},
      {"a script that finds its folder from $0", finds_its_folder, fs::perms(0755), 5,
       {"--talvo-ticket", "tkt-1", "level one"}, with_data},
      {"a program linked in from elsewhere", "", fs::perms(0755), 0, {"--talvo-ticket", "tkt-1"}, linked_out},
      {"a script without its execute bit", script, fs::perms(0644), 3, {"--talvo-ticket", "tkt-1"}},
      {"a program without its execute bit", "", fs::perms(0644), 0, {"--talvo-ticket", "tkt-1"}},
      {"a program readable by its owner only", "", fs::perms(0600), 0, {"--talvo-ticket", "tkt-1"}},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = c.bytes.empty() ? exe_ : c.bytes;
    fs::remove(exe_path());
    fs::remove(root() / "launch_record.txt");
    plan_exit(root(), "exit 0");
    write_text(exe_path(), bytes);
    fs::permissions(exe_path(), c.mode);
    // Runs after the mode is set, because the link case moves the finished file away.
    if (c.setup) c.setup(exe_path(), dir_.path());
    LaunchJob j = job();
    j.exe_blake3 = hash_hex(bytes);

    const auto results = run(std::move(j));

    ASSERT_EQ(kinds_of(results), (std::vector<u32>{0, 9})) << fault_text(results);
    EXPECT_EQ(std::get<GameExited>(results[1]).exit_code, c.code);
    EXPECT_EQ(read_launch_record(root()).args, c.args);
    // Execute permission wherever the file may be read, nothing more.
    const fs::perms read = c.mode & (fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Shifting a read bit right by two gives the execute bit of the same class. From 0644 the read
    // bits 0444 become 0111, making 0755; 0600 becomes 0700, so group and others gain nothing;
    // 0755 stays as it is.
    EXPECT_EQ(fs::status(exe_path()).permissions(), c.mode | fs::perms(static_cast<unsigned>(read) >> 2));
  }
}

// Closing the client while the game runs: the runtime's destructor returns
// while the game is still alive, and the game keeps running.
TEST(LaunchTicketShutdown, DroppingTheRuntimeLeavesTheGameRunning) {
  TempDir dir;
  TestRelay relay;
  relay.reply("POST", "/v1/tickets/launch", RelayReply::json(200, std::string(kTicketJson)));
  const fs::path root = dir.path() / "game";
  const fs::path started = root / "started";
  fs::create_directories(root);
  ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
  // The game says its pid through the FIFO, then sleeps.
  const std::string game = "#!/bin/sh\necho $$ > started\nexec sleep 100000\n";
  // `exec` replaces the shell with sleep in the same process, so the pid written before it remains
  // the pid of the sleeping game.
  write_text(root / "bin" / "morrowgale", game);
  auto [tx, rx] = make_channel<TaskResult>();
  LaunchJob j;
  j.results = tx;
  j.relay_base = relay.base_url();
  j.session_token = "tok-123";
  j.game_id = "morrowgale";
  j.exe_rel_path = "bin/morrowgale";
  j.exe_blake3 = hash_hex(game);
  j.install_root = root;

  // Held by pointer so that the test can choose the moment of destruction with reset().
  auto runtime = std::make_unique<Runtime>(Runtime::Options{.workers = 2, .blocking_threads = 2});
  runtime->spawn(request_launch_ticket(*runtime, std::move(j)));
  // Opening the FIFO waits for the game to open it: the game has started.
  std::ifstream pid_pipe(started);
  // Remains 0 if nothing readable arrives. The assertion below must stop the test then, since kill
  // with pid 0 would signal the test's own process group.
  pid_t pid = 0;
  pid_pipe >> pid;
  ASSERT_GT(pid, 0);

  runtime.reset();

  // Still running: neither ended nor waited for.
  EXPECT_EQ(::kill(pid, 0), 0);
  int status = 0;
  // 0 means a child that is still running. An ended child would return its pid, and one already
  // collected would return -1.
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0);
  std::vector<u32> kinds;
  while (auto r = rx.try_recv()) kinds.push_back(task_result_kind(*r));
  EXPECT_EQ(kinds, (std::vector<u32>{0}));  // the ticket line; no exit was seen
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

struct FindCase {
  const char* wanted;
  const char* found;  // empty: none
};

TEST(ManifestFileLookup, MatchesSlashesAndLetterCaseOnly) {
  BuildManifest m;
  // The second entry is stored with a backslash, the others with none, so the cases can tell the
  // two sides of the comparison apart.
  for (const char* p : {"Bin/Game.exe", "data\\x.pak", "readme.txt"}) m.files.push_back(ManifestFile{p, 0, "h", {}});
  // The wanted path may use either slash and any letter case: "BIN\GAME.EXE" finds "Bin/Game.exe".
  // A backslash in the manifest's entry is not treated alike, so neither spelling finds that one.
  // One missing letter, as in "readme.tx", is no match.
  const std::vector<FindCase> cases{
      {"bin/game.exe", "Bin/Game.exe"}, {"BIN\\GAME.EXE", "Bin/Game.exe"},
      // An entry written with '\' is never an executable path.
      {"data\\x.pak", ""},             {"data/x.pak", ""},
      {"readme.txt", "readme.txt"},    {"readme.tx", ""},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.wanted);
    const ManifestFile* f = find_manifest_file_ignore_case(m, c.wanted);
    if (std::string_view(c.found).empty()) {
      EXPECT_EQ(f, nullptr);
    } else {
      ASSERT_NE(f, nullptr);
      // The entry keeps the manifest's own spelling, which can differ from the one asked for.
      EXPECT_EQ(f->rel_path, c.found);
    }
  }
}

TEST(LaunchTicketBody, IsCompactWithItsKeysInOrder) {
  // The quote inside the second value shows that values are escaped as JSON strings rather than
  // pasted between quotes.
  EXPECT_EQ(launch_ticket_body("morrowgale", "ab\"c"), R"({"game_id":"morrowgale","exe_blake3":"ab\"c"})");
}

}  // namespace
}  // namespace talvo::testing
