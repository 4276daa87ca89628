// The arena ledger boards fetch against the test relay: a result only for a
// whole, exact body; nothing (no result, no repaint) for every failure.
#include <gtest/gtest.h>

#include <atomic>

#include "client/social/ledger_fetch.hpp"
#include "support/run_task.hpp"
#include "support/test_relay.hpp"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using testing::RelayReply;
using testing::run_task;
using testing::TestRelay;

// Both entry forms in one body: an object with named keys and an array of 13 values read by
// position. The extra and note keys are unknown to the reader and have to be skipped, whatever is
// nested in them.
constexpr std::string_view kBoards =
    R"([{"level_id":2,"title":"VIDAV","entries":[)"
    R"({"rank":1,"display_name":"Kaz","score":12,"detail":"wave 3","timestamp_unix":1700000000,"extra":{"a":[1]}},)"
    R"([2,2,"op-9","Ibis","ghost",7,4,11,"SANDWORM",900,2,"",1700000100]]},)"
    R"({"level_id":1,"title":"ALPHA","entries":[],"note":[null,{"x":1}]}])";

// Holds the channel a fetch posts to and the repaint counter. Each test scripts a relay reply,
// calls fetch and looks at the boards that come out.
class LedgerFetch : public ::testing::Test {
 protected:
  void SetUp() override { std::tie(tx_, rx_) = make_channel<TaskResult>(); }

  // Runs one fetch to its end; the boards it posted, if any.
  std::optional<std::vector<HmgLevelBoard>> fetch(const std::string& base) {
    // A test may call fetch many times, so the repaint check works on the difference and not on
    // the total.
    const int before = repaints_.load();
    run_task(rt_, fetch_ledger_boards({tx_, RepaintHandle([this] { ++repaints_; })}, ledger_boards_url(base)));
    // The task has ended by now, so a non-blocking receive is enough. A second receive must find
    // nothing, and a repaint belongs to a posted result: one with it, none without.
    std::optional<TaskResult> r = rx_.try_recv();
    EXPECT_FALSE(rx_.try_recv().has_value());
    EXPECT_EQ(repaints_.load(), before + (r ? 1 : 0));
    if (!r) return std::nullopt;
    auto* boards = std::get_if<LedgerBoards>(&*r);
    EXPECT_NE(boards, nullptr);
    EXPECT_EQ(task_result_kind(*r), 11u);
    // EXPECT does not stop the function, so a result of the wrong type still reaches this line and
    // the null pointer has to be handled.
    return boards ? std::optional(std::move(boards->boards)) : std::nullopt;
  }

  Runtime rt_{Runtime::Options{2, 2}};
  TestRelay relay_;
  ChannelSender<TaskResult> tx_;
  ChannelReceiver<TaskResult> rx_;
  std::atomic<int> repaints_{0};
};

// The base address comes with blanks and three slashes around it, which must not reach the request
// target. The reply also uses detail and timestamp_unix, which are read into wave_or_metric and
// recorded_at_unix.
TEST_F(LedgerFetch, PostsTheBoardsAsReceived) {
  relay_.reply("GET", "/v1/hmg/boards", RelayReply::json(200, std::string(kBoards)));
  const auto boards = fetch(" " + relay_.base_url() + "/// ");
  ASSERT_TRUE(boards);
  ASSERT_EQ(boards->size(), 2u);
  EXPECT_EQ((*boards)[0].level_id, 2);
  EXPECT_EQ((*boards)[0].title, "VIDAV");
  ASSERT_EQ((*boards)[0].entries.size(), 2u);
  const HmgEntry& first = (*boards)[0].entries[0];
  // The entry sits on the board of level 2 but still gets 1: a missing level_id is not taken from
  // the board.
  EXPECT_EQ(first.level_id, 1);  // defaults for the absent keys
  EXPECT_EQ(first.privacy_mode, "public");
  EXPECT_EQ(first.wave_or_metric, "wave 3");
  EXPECT_EQ(first.recorded_at_unix, 1700000000);
  EXPECT_EQ(first.kills, 0);
  // Read by position: the fourth value is the display name, the fifth the privacy mode, the ninth
  // defeated_by and the thirteenth the time.
  const HmgEntry& second = (*boards)[0].entries[1];
  EXPECT_EQ(second.display_name, "Ibis");
  EXPECT_EQ(second.privacy_mode, "ghost");
  EXPECT_EQ(second.defeated_by, "SANDWORM");
  EXPECT_EQ(second.recorded_at_unix, 1700000100);
  EXPECT_TRUE((*boards)[1].entries.empty());

  // One anonymous GET to the trimmed base, asking for fresh JSON.
  const auto requests = relay_.http_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/v1/hmg/boards");
  EXPECT_EQ(requests[0].header("accept"), "application/json");
  EXPECT_EQ(requests[0].header("cache-control"), "no-cache");
  EXPECT_FALSE(requests[0].header("authorization"));
  EXPECT_TRUE(requests[0].body.empty());
}

// An empty list is posted like any other, which sets it apart from a failure. Whitespace around
// the array is allowed, where other trailing text is not.
TEST_F(LedgerFetch, AnEmptyArrayIsAResult) {
  relay_.reply("GET", "/v1/hmg/boards", RelayReply::json(200, " [ ] \n"));
  const auto boards = fetch(relay_.base_url());
  ASSERT_TRUE(boards);
  EXPECT_TRUE(boards->empty());
}

// Each case spoils one thing, and the fetch must then post nothing at all, never a partial list.
TEST_F(LedgerFetch, FailuresPostNothing) {
  struct Case {
    std::string_view what;
    RelayReply reply;
  };
  // A complete entry, paired below with one that lacks its name and score, to show that a single
  // bad entry rejects the whole body.
  const std::string entry = R"({"rank":1,"display_name":"Kaz","score":12})";
  // Wraps the entries in a valid board, so a refusal can only come from the entries.
  const auto board = [&](std::string_view entries) {
    return "[{\"level_id\":1,\"title\":\"A\",\"entries\":" + std::string(entries) + "}]";
  };
  // The error statuses carry a body that would be accepted with 200, so the status alone decides.
  // A key and its alias count as the same key, so giving both is a duplicate. 12.0 is no integer,
  // 3000000000 is above the signed 32-bit maximum of 2147483647, and null does not stand for a
  // default. An array of 14 values is one too long.
  const Case cases[] = {
      {"404", RelayReply::json(404, "[]")},
      {"503", RelayReply::json(503, "[]")},
      {"400", RelayReply::json(400, "[]")},
      {"trailing text", RelayReply::json(200, "[] x")},
      {"two arrays", RelayReply::json(200, "[][]")},
      {"empty body", RelayReply::json(200, "")},
      {"an object", RelayReply::json(200, "{}")},
      {"no title", RelayReply::json(200, R"([{"level_id":1,"entries":[]}])")},
      {"null entries", RelayReply::json(200, R"([{"level_id":1,"title":"A","entries":null}])")},
      {"detail twice", RelayReply::json(200, board(R"([{"rank":1,"display_name":"K","score":1,"detail":"a","wave_or_metric":"b"}])"))},
      {"timestamp twice", RelayReply::json(200, board(R"([{"rank":1,"display_name":"K","score":1,"recorded_at_unix":1,"timestamp_unix":2}])"))},
      {"a key twice", RelayReply::json(200, board(R"([{"rank":1,"rank":2,"display_name":"K","score":1}])"))},
      {"score 12.0", RelayReply::json(200, board(R"([{"rank":1,"display_name":"K","score":12.0}])"))},
      {"kills as text", RelayReply::json(200, board(R"([{"rank":1,"display_name":"K","score":1,"kills":"3"}])"))},
      {"kills past 32 bits", RelayReply::json(200, board(R"([{"rank":1,"display_name":"K","score":1,"kills":3000000000}])"))},
      {"null default", RelayReply::json(200, board(R"([{"rank":1,"display_name":"K","score":1,"kills":null}])"))},
      {"14 values", RelayReply::json(200, board(R"([[1,1,"o","K","public",1,1,1,"",1,1,"",1,1]])"))},
      {"one bad entry of two", RelayReply::json(200, board("[" + entry + R"(,{"rank":1}])"))},
      {"cut short", RelayReply::stall_in_body(200, "[{\"level_id\":")},
      {"closed", RelayReply::close_without_reply()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh relay for each case keeps one scripted reply from reaching the next.
    TestRelay relay;
    relay.reply("GET", "/v1/hmg/boards", c.reply);
    EXPECT_FALSE(fetch(relay.base_url()));
  }
  // Here the connection itself is refused, so there is no reply to judge.
  EXPECT_FALSE(fetch(TestRelay::refused_base_url()));
}

// Boards may be arrays too: level, title, entries. The entry stops after its sixth value, the
// score of 5, and the fields after it take their defaults.
TEST_F(LedgerFetch, ShortEntryArraysTakeTheirDefaults) {
  relay_.reply("GET", "/v1/hmg/boards", RelayReply::json(200, R"([[100,"B",[[3,100,"o","K","public",5]]]])"));
  const auto boards = fetch(relay_.base_url());
  ASSERT_TRUE(boards);
  ASSERT_EQ(boards->size(), 1u);
  EXPECT_EQ((*boards)[0].level_id, 100);
  ASSERT_EQ((*boards)[0].entries.size(), 1u);
  EXPECT_EQ((*boards)[0].entries[0].score, 5);
  EXPECT_EQ((*boards)[0].entries[0].kills, 0);
}

// The same relay and reply serve both fetches, so trust in the certificate is the only difference.
// The failing fetch has to come first, because the CA file stays in force until the end of the
// test.
TEST_F(LedgerFetch, OverVerifiedTls) {
  TestRelay tls(TestRelay::Options{.tls = true});
  tls.reply("GET", "/v1/hmg/boards", RelayReply::json(200, "[]"));
  // Untrusted: the test CA is not in the store.
  EXPECT_FALSE(fetch(tls.base_url()));
  testing::ScopedCaFile ca(tls.ca_cert_file());
  EXPECT_TRUE(fetch(tls.base_url()));
}

// The whole answer must arrive within 10 s of the start.
TEST_F(LedgerFetch, ARelayThatAnswersAfterElevenSecondsPostsNothing) {
  // An empty array is otherwise a valid result, so only the delay, one second over the limit, can
  // make this fail.
  RelayReply late = RelayReply::json(200, "[]");
  late.delay = 11s;
  relay_.reply("GET", "/v1/hmg/boards", late);
  EXPECT_FALSE(fetch(relay_.base_url()));
}

}  // namespace
}  // namespace talvo
