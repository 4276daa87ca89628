// The character tasks against the test relay: results, failure texts,
// bearer and content headers, percent-encoded delete paths, repaints.
#include <gtest/gtest.h>

#include <atomic>

#include "support/run_task.hpp"
#include "support/test_relay.hpp"
#include "client/accounts/character_api.hpp"
#include "client/accounts/character_records.hpp"

namespace talvo {
namespace {

using testing::RelayReply;
using testing::run_task;
using testing::TestRelay;
namespace asio = boost::asio;

// The id contains a slash on purpose of no special path here, since list and create only read it
// back from the body.
const std::string kSlot =
    R"({"char_id":"c/1","slot_index":1,"alias":"Ibis","class_id":"guardian","level":3,"zone_label":"Coast"})";

// The account fixture's pattern with a stricter run(): each task must also ask for exactly one
// repaint. The tasks take full addresses as arguments, so the context holds just the sender and
// the repaint callback.
class CharacterTasks : public ::testing::Test {
 protected:
  void SetUp() override { std::tie(tx_, rx_) = make_channel<CharacterResult>(); }
  CharacterResult run(asio::awaitable<void> task) {
    // The count is taken before the task starts, so the check holds for any number of runs in one
    // test.
    const int before = repaints_.load();
    run_task(rt_, std::move(task));
    EXPECT_EQ(repaints_.load(), before + 1);
    auto r = rx_.try_recv();
    EXPECT_TRUE(r.has_value());
    EXPECT_FALSE(rx_.try_recv().has_value());
    return r ? std::move(*r) : CharacterResult(CharacterRequestFailed{"<none>"});
  }
  CharacterTaskContext ctx() { return {tx_, RepaintHandle([this] { ++repaints_; })}; }
  // An empty string is a real failure text here, so a success has to return something else,
  // "<success>", to be told apart.
  std::string failure(const CharacterResult& r) {
    auto* f = std::get_if<CharacterRequestFailed>(&r);
    return f ? f->text : "<success>";
  }

  Runtime rt_;
  TestRelay relay_;
  ChannelSender<CharacterResult> tx_;
  ChannelReceiver<CharacterResult> rx_;
  std::atomic<int> repaints_{0};
};

TEST_F(CharacterTasks, ListResultsAndFailures) {
  struct Case {
    RelayReply reply;
    // Empty is ambiguous on its own: the 409 row with an empty "error" also expects an empty text.
    // The loop therefore checks the status as well before it treats a row as a success.
    std::string failure;  // empty: success
    std::size_t count = 0;
  };
  // A string "error" is shown as it is. Without one, only the status appears and the body is
  // dropped: 500 with "oops" gives "Request failed (HTTP 500)". An undecodable 200 gets the list
  // parse text instead, and the characters key may be neither missing nor null.
  const Case cases[] = {
      {RelayReply::json(200, R"({"characters":[]})"), "", 0},
      {RelayReply::json(200, "{\"characters\":[" + kSlot + "," + kSlot + "]}\n"), "", 2},
      {RelayReply::json(200, "{}"), "Character list parse error: error decoding response body"},
      {RelayReply::json(200, R"({"characters":null})"), "Character list parse error: error decoding response body"},
      {RelayReply::json(409, R"({"error":"Session busy"})"), "Session busy"},
      {RelayReply::json(409, R"({"error":""})"), ""},
      {RelayReply::text(500, "oops"), "Request failed (HTTP 500)"},
      {RelayReply::json(500, R"({"error":7})"), "Request failed (HTTP 500)"},
  };
  for (const auto& c : cases) {
    relay_.reply("GET", "/v1/characters", c.reply);
    CharacterResult r = run(fetch_character_list(ctx(), characters_url(relay_.base_url()), "tok", true));
    if (c.failure.empty() && c.reply.status == 200) {
      ASSERT_TRUE(std::holds_alternative<CharacterListLoaded>(r)) << c.reply.body << failure(r);
      EXPECT_EQ(std::get<CharacterListLoaded>(r).characters.size(), c.count);
      // The flag passed to the fetch comes back unchanged in the result.
      EXPECT_TRUE(std::get<CharacterListLoaded>(r).require_choice);
    } else {
      EXPECT_EQ(failure(r), c.failure) << c.reply.body;
    }
  }
  // Failed requests are recorded too, so the headers are checked for each row. A GET has no body
  // and must not announce a content type.
  for (const auto& rec : relay_.requests()) {
    EXPECT_EQ(rec.header("authorization"), "Bearer tok");
    EXPECT_FALSE(rec.header("content-type").has_value());
  }
}

TEST_F(CharacterTasks, CreateSendsItsBodyAndReadsTheSlot) {
  relay_.reply("POST", "/v1/characters", RelayReply::json(201, kSlot));
  // A success status is not enough for create: the slot has to be read from the body, so this
  // empty 200 ends as a failure.
  relay_.reply("POST", "/v1/characters", RelayReply::json(200, ""));
  CharacterResult ok =
      run(create_character_request(ctx(), characters_url(relay_.base_url()), "tok", "Ib\"is", "conduit"));
  ASSERT_TRUE(std::holds_alternative<CharacterCreated>(ok));
  // The alias comes from the relay's answer, not from the request, which asked for a name with a
  // quote in it.
  EXPECT_EQ(std::get<CharacterCreated>(ok).slot.alias, "Ibis");
  const auto rec = relay_.requests()[0];
  EXPECT_EQ(rec.body, R"({"alias":"Ib\"is","class_id":"conduit"})");
  EXPECT_EQ(rec.header("content-type"), "application/json");
  EXPECT_EQ(rec.header("authorization"), "Bearer tok");
  CharacterResult empty =
      run(create_character_request(ctx(), characters_url(relay_.base_url()), "tok", "Ibis", "conduit"));
  EXPECT_EQ(failure(empty), "Create response error: error decoding response body");
}

// Three answers are queued on one path. The first two, an empty 204 and a 200 that is not JSON,
// both count as deleted because the body of a success is not decoded. The third is a refusal with
// an error text.
TEST_F(CharacterTasks, DeleteNeedsOnlyASuccessStatus) {
  relay_.reply("DELETE", "/v1/characters/c%2F1", RelayReply::text(204, ""));
  relay_.reply("DELETE", "/v1/characters/c%2F1", RelayReply::text(200, "not json at all"));
  relay_.reply("DELETE", "/v1/characters/c%2F1", RelayReply::json(403, R"({"error":"Alias mismatch"})"));
  // The slash in the id becomes %2F, so "c/1" stays one path segment and matches the registered
  // path.
  const std::string url = character_delete_url(relay_.base_url(), "c/1");
  for (int i = 0; i < 2; ++i) {
    CharacterResult r = run(delete_character_request(ctx(), url, "tok", "ibis", "c/1"));
    ASSERT_TRUE(std::holds_alternative<CharacterDeleted>(r)) << failure(r);
    // The relay sends no id back, so the result repeats the unencoded one given to the task.
    EXPECT_EQ(std::get<CharacterDeleted>(r).char_id, "c/1");
  }
  EXPECT_EQ(failure(run(delete_character_request(ctx(), url, "tok", "ibis", "c/1"))), "Alias mismatch");
  const auto rec = relay_.requests()[0];
  EXPECT_EQ(rec.method, "DELETE");
  EXPECT_EQ(rec.target, "/v1/characters/c%2F1");
  EXPECT_EQ(rec.body, R"({"confirm_alias":"ibis"})");
}

// Each operation puts its own words before the shared transport text, which quotes the address
// that was requested.
TEST_F(CharacterTasks, TransportFailuresCarryTheComponentText) {
  const std::string base = TestRelay::refused_base_url();
  const std::string list_url = characters_url(base);
  EXPECT_EQ(failure(run(fetch_character_list(ctx(), list_url, "tok", false))),
            "Relay unreachable: error sending request for url (" + list_url + ")");
  EXPECT_EQ(failure(run(create_character_request(ctx(), list_url, "tok", "a", "guardian"))),
            "Character create failed: error sending request for url (" + list_url + ")");
  EXPECT_EQ(failure(run(delete_character_request(ctx(), list_url + "/x", "tok", "a", "x"))),
            "Delete request failed: error sending request for url (" + list_url + "/x)");
  // A line feed is not allowed in a header value, so building the request fails. The text then
  // names no address, although this relay would have refused the connection as well.
  EXPECT_EQ(failure(run(fetch_character_list(ctx(), list_url, "bad\ntoken", false))),
            "Relay unreachable: builder error");
}

}  // namespace
}  // namespace talvo
