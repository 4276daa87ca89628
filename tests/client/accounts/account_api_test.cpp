// The account tasks against the test relay: every failure text, the exact
// request bodies, and the session restore outcomes.
#include <gtest/gtest.h>

#include <atomic>

#include "support/event_wait.hpp"
#include "support/run_task.hpp"
#include "support/test_relay.hpp"
#include "client/accounts/account_api.hpp"

namespace talvo {
namespace {

using testing::RelayReply;
using testing::run_task;
using testing::TestRelay;
namespace asio = boost::asio;

// A complete login answer that ends in its closing brace. Tests cut that last character off with
// size() - 1 to append more keys, or cut at "bio" to write a different tail, so the brace must
// stay last and the key must keep its spelling.
const std::string kLoginOk =
    R"({"operator_id":"op-1","zvid":"ZV-1","alias":"Kestrel","role":"user","privacy_mode":"public","bio":"hi",)"
    R"("session_token":"tok","server_pubkey_hex":"srv"})";

// The root key is left at nullopt here; the exact-body test relies on that to see it sent as null.
LoginRequest login_request() { return LoginRequest{"Kestrel", "pw", "dev", std::nullopt, "desktop", "Linux x86-64"}; }

// Each test gets a new fixture, so the relay, the channel and the repaint count start fresh. A
// task made with ctx() sends its result into tx_, run() drives the task to its end and takes the
// result out of rx_, and the test then looks at the result and at the requests the relay recorded.
class AccountTasks : public ::testing::Test {
 protected:
  TaskResult run(asio::awaitable<void> task) {
    run_task(rt_, std::move(task));
    auto r = rx_.try_recv();
    EXPECT_TRUE(r.has_value());
    EXPECT_FALSE(rx_.try_recv().has_value());  // exactly one result per task
    return r ? std::move(*r) : TaskResult(AuthFailed{"<none>"});
  }
  // The repaint callback captures this, so a context must not be used after the fixture is gone.
  AccountTaskContext ctx(std::string base) { return {tx_, RepaintHandle([this] { ++repaints_; }), std::move(base)}; }
  // Reduces a sign-in to one string. A success gives "<signed in>", which matches no expected
  // failure text, so an unexpected success shows up as a plain mismatch.
  std::string sign_in_text(const std::string& base) {
    TaskResult r = run(sign_in_request(ctx(base), login_request()));
    if (auto* f = std::get_if<AuthFailed>(&r)) return f->text;
    return "<signed in>";
  }

  Runtime rt_;
  TestRelay relay_;
  ChannelSender<TaskResult> tx_;
  ChannelReceiver<TaskResult> rx_;
  // Adds up over all tasks of one test. The helper run() does not look at it here, so a test that
  // cares must compare the total itself.
  std::atomic<int> repaints_{0};

  // Both ends must come from the same make_channel call, and this has to happen before any ctx()
  // hands out the sender.
  void SetUp() override { std::tie(tx_, rx_) = make_channel<TaskResult>(); }
};

// Two kinds of failure share the table. A non-success status yields text taken from the answer. A
// success status with an undecodable body yields the one malformed-response text: a missing, null
// or repeated field, a second JSON value after the first, an empty body, or a session token made
// only of blanks.
TEST_F(AccountTasks, SignInFailureTexts) {
  struct Case {
    RelayReply reply;
    std::string text;
  };
  // For a failed status a string "error" is shown alone, even when it is empty. Otherwise the text
  // is "HTTP", the status and the trimmed body: 503 with "  relay is resting\n" gives "HTTP 503:
  // relay is resting", and an empty 404 keeps the space after its colon. A redirect such as 302 is
  // reported, not followed. The invalid byte 0xff becomes the three bytes of U+FFFD.
  const Case cases[] = {
      {RelayReply::json(409, R"({"error":"Alias taken"})"), "Alias taken"},
      {RelayReply::json(404, ""), "HTTP 404: "},
      {RelayReply::text(503, "  relay is resting\n"), "HTTP 503: relay is resting"},
      {RelayReply::json(400, R"({"error":null})"), R"(HTTP 400: {"error":null})"},
      {RelayReply::json(500, R"({"error":"boom","trace":[1]})"), "boom"},
      {RelayReply::json(400, R"({"error":""})"), ""},
      {RelayReply::json(401, R"({"error":"Wrong password"})"), "Wrong password"},
      {RelayReply::text(401, " nope "), "HTTP 401: nope"},
      {RelayReply::text(302, "moved"), "HTTP 302: moved"},
      {RelayReply::text(500, "bad \xff byte"), "HTTP 500: bad \xef\xbf\xbd byte"},
      {RelayReply::json(200, R"({"operator_id":"o"})"), "Malformed JSON response from TALVO relay"},
      {RelayReply::json(200, kLoginOk.substr(0, kLoginOk.find(R"("bio")")) + R"("bio":null,"session_token":"t","server_pubkey_hex":"s"})"),
       "Malformed JSON response from TALVO relay"},
      {RelayReply::json(200, kLoginOk.substr(0, kLoginOk.size() - 1) + R"(,"bio":"again"})"),
       "Malformed JSON response from TALVO relay"},
      {RelayReply::json(200, kLoginOk + " {}"), "Malformed JSON response from TALVO relay"},
      {RelayReply::json(200, ""), "Malformed JSON response from TALVO relay"},
      {RelayReply::json(200, R"({"operator_id":"o","zvid":"z","alias":"a","role":"r","privacy_mode":"p","bio":"",)"
                             R"("session_token":"  ","server_pubkey_hex":"s"})"),
       "Malformed JSON response from TALVO relay"},
  };
  for (const auto& c : cases) {
    // The answer is registered just before its request, so each row meets its own reply on the
    // shared path.
    relay_.reply("POST", "/v1/auth/login", c.reply);
    EXPECT_EQ(sign_in_text(relay_.base_url()), c.text) << c.reply.body;
  }
  // A failed sign-in must ask for a repaint too, exactly once per task, or the window would not
  // show the error.
  EXPECT_EQ(repaints_.load(), static_cast<int>(std::size(cases)));
}

TEST_F(AccountTasks, SignInSucceedsWithExtraKeysAndSendsTheExactBody) {
  // Dropping the closing brace and adding an unknown key with a new brace gives a valid object
  // with one extra field. The status is 201, so success is not limited to 200.
  relay_.reply("POST", "/v1/auth/login", RelayReply::json(201, kLoginOk.substr(0, kLoginOk.size() - 1) + R"(,"x":{}})"));
  // The base address has blanks around it and two trailing slashes. The recorded target below
  // shows that they are gone before the path is appended.
  TaskResult r = run(sign_in_request(ctx(" " + relay_.base_url() + "// "), login_request()));
  ASSERT_TRUE(std::holds_alternative<SignedIn>(r));
  EXPECT_EQ(std::get<SignedIn>(r).response.alias, "Kestrel");
  EXPECT_EQ(task_result_kind(r), 16u);
  const auto reqs = relay_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, "/v1/auth/login");
  // The comparison is byte for byte, so it fixes the key order, the lack of white space, and the
  // missing root key being written as null and not left out.
  EXPECT_EQ(reqs[0].body,
            R"({"alias_or_zvid":"Kestrel","password":"pw","device_pubkey_hex":"dev","root_pubkey_hex":null,)"
            R"("client_kind":"desktop","platform_label":"Linux x86-64"})");
  EXPECT_EQ(reqs[0].header("content-type"), "application/json");
  // The session token only arrives in the answer to this request, so there is no bearer header to
  // send yet.
  EXPECT_FALSE(reqs[0].header("authorization").has_value());
}

// A refused connection has no status or body to quote, so the text is fixed. The second half needs
// the opposite: a head that arrives and a body that never completes.
TEST_F(AccountTasks, UnreachableRelayAndStalledBodies) {
  EXPECT_EQ(sign_in_text(TestRelay::refused_base_url()), "Could not reach TALVO relay");
  // A body that stalls past the deadline (a short one here) fails the read.
  // The head must beat the deadline: on a busy machine a short one can run
  // out first, so it doubles until the head is in time.
  relay_.reply("GET", "/v1/auth/me", RelayReply::stall_in_body(200, "{\"operator_id\":"));
  std::string text = "no head";
  // The deadline goes 600 ms, 1200 ms, 2400 ms and so on while no head has come, and stops growing
  // at kEventWait. If no try succeeds, the text is still "no head" and the last check fails.
  for (std::chrono::milliseconds deadline(600); text == "no head" && deadline < testing::kEventWait; deadline *= 2) {
    // The address and the deadline are passed as parameters, not captured. A coroutine keeps
    // by-value parameters in its own frame, while captures live in the lambda object, which may be
    // gone when the coroutine resumes.
    text = run_task(rt_, [](std::string url, std::chrono::milliseconds d) -> asio::awaitable<std::string> {
      auto client = HttpClient::create({testing::kEventWait, d, kHttpBodyLimit});
      std::string out = "no head";
      // A named request: g++ 12 mis-copies a braced temporary into a coroutine's by-value parameter.
      HttpRequest req{"GET", url, {}, {}};
      auto response = co_await client->send(std::move(req));
      // Without a response the text stays "no head", which tells the loop to try again with a
      // longer deadline.
      if (response) {
        auto r = co_await read_account_response<LoginResponse>(std::move(*response));
        // Only the first entry of the error chain is compared, so the causes beneath it may vary.
        out = r ? std::string("ok") : r.error().chain().front();
      }
      co_return out;
    }(relay_.base_url() + "/v1/auth/me", deadline));
  }
  EXPECT_EQ(text, "Failed reading relay response");
}

// Two answers are queued on one path and are used in order. The first is complete; the second
// lacks only identity_cert_sig_hex, so its failure can be put down to that field.
TEST_F(AccountTasks, CreationCarriesTheRootPairBack) {
  relay_.reply("POST", "/v1/auth/register",
               RelayReply::json(200, R"({"operator_id":"o","zvid":"z","alias":"Wren","recovery_key":"rk",)"
                                     R"("session_token":"t","identity_cert_sig_hex":"c","server_pubkey_hex":"s"})"));
  relay_.reply("POST", "/v1/auth/register",
               RelayReply::json(200, R"({"operator_id":"o","zvid":"z","alias":"Wren","recovery_key":"rk",)"
                                     R"("session_token":"t","server_pubkey_hex":"s"})"));
  RegisterRequest req{"Wren", "p\"w", "rootpub", "devpub", "desktop", "L"};
  // "rootseed" goes to the task but not to the relay: the exact body checked below does not
  // contain it. The result must hand it back with the public key, because the answer carries
  // neither.
  TaskResult ok = run(create_account_request(ctx(relay_.base_url()), req, "rootseed"));
  ASSERT_TRUE(std::holds_alternative<AccountCreated>(ok));
  const auto& created = std::get<AccountCreated>(ok);
  EXPECT_EQ(created.response.recovery_key, "rk");
  EXPECT_EQ(created.root_signing_key_hex, "rootseed");
  EXPECT_EQ(created.root_pubkey_hex, "rootpub");
  EXPECT_EQ(relay_.requests()[0].body,
            R"({"alias":"Wren","password":"p\"w","root_pubkey_hex":"rootpub","device_pubkey_hex":"devpub",)"
            R"("client_kind":"desktop","platform_label":"L"})");
  // The same request is sent again and meets the second, incomplete answer.
  TaskResult missing = run(create_account_request(ctx(relay_.base_url()), req, "rootseed"));
  ASSERT_TRUE(std::holds_alternative<AuthFailed>(missing));
  EXPECT_EQ(std::get<AuthFailed>(missing).text, "Malformed JSON response from TALVO relay");
}

// Again two queued answers, which differ only in new_recovery_key: a string in the first and null
// in the second. Null counts as malformed, since the user would otherwise be left without a new
// key.
TEST_F(AccountTasks, RecoverySendsNoAuthorizationAndNeedsTheNewKey) {
  relay_.reply("POST", "/v1/auth/recover",
               RelayReply::json(200, R"({"operator_id":"o","zvid":"z","alias":"a","role":"r","privacy_mode":"p",)"
                                     R"("bio":"","session_token":"t","new_recovery_key":"nk","server_pubkey_hex":"s"})"));
  relay_.reply("POST", "/v1/auth/recover",
               RelayReply::json(200, R"({"operator_id":"o","zvid":"z","alias":"a","role":"r","privacy_mode":"p",)"
                                     R"("bio":"","session_token":"t","new_recovery_key":null,"server_pubkey_hex":"s"})"));
  // The new password holds a quote, a backslash and a line feed, so the body check covers all
  // three escapes.
  RecoverRequest req{"ZV-1", "rk", "n\"e\\w\n", "dev", "root"};
  TaskResult ok = run(recover_account_task(ctx(relay_.base_url()), req));
  ASSERT_TRUE(std::holds_alternative<AccountRecovered>(ok));
  EXPECT_EQ(std::get<AccountRecovered>(ok).response.new_recovery_key, "nk");
  const auto rec = relay_.requests()[0];
  EXPECT_EQ(rec.body, R"({"zvid_or_alias":"ZV-1","recovery_key":"rk","new_password":"n\"e\\w\n",)"
                      R"("device_pubkey_hex":"dev","root_pubkey_hex":"root"})");
  EXPECT_FALSE(rec.header("authorization").has_value());
  TaskResult bad = run(recover_account_task(ctx(relay_.base_url()), req));
  ASSERT_TRUE(std::holds_alternative<AuthFailed>(bad));
  EXPECT_EQ(std::get<AuthFailed>(bad).text, "Malformed JSON response from TALVO relay");
}

TEST_F(AccountTasks, SessionRestoreOutcomes) {
  struct Case {
    RelayReply reply;
    // Compared with the index of the outcome variant, so reordering its alternatives breaks this
    // table.
    int variant;  // 0 Restored, 1 Expired, 2 Unreachable
    std::string text;
  };
  // A 401 means expired whatever its body says, even one that would decode as a login. Every other
  // failure here, including 403 and an undecodable 200, is Unreachable and keeps its text.
  const Case cases[] = {
      {RelayReply::json(200, kLoginOk), 0, ""},
      {RelayReply::json(401, kLoginOk), 1, ""},
      {RelayReply::text(401, "whatever"), 1, ""},
      {RelayReply::json(403, R"({"error":"Revoked by operator"})"), 2, "Revoked by operator"},
      {RelayReply::text(500, "\n oops \n"), 2, "HTTP 500: oops"},
      {RelayReply::json(200, R"({"operator_id":"o"})"), 2, "Malformed JSON response from TALVO relay"},
      {RelayReply::json(200, ""), 2, "Malformed JSON response from TALVO relay"},
  };
  for (const auto& c : cases) {
    relay_.reply("GET", "/v1/auth/me", c.reply);
    // The token is padded with blanks and a tab, and the base ends in a slash. The loop over the
    // recorded requests expects "Bearer tok" and a target with single slashes.
    TaskResult r = run(restore_session_request(ctx(relay_.base_url() + "/"), "  tok \t"));
    ASSERT_TRUE(std::holds_alternative<SessionRestore>(r));
    const auto& outcome = std::get<SessionRestore>(r).outcome;
    EXPECT_EQ(static_cast<int>(outcome.index()), c.variant) << c.reply.body;
    // Only Unreachable carries a text, so the column is ignored for the other outcomes.
    if (auto* u = std::get_if<SessionRestore::Unreachable>(&outcome)) {
      EXPECT_EQ(u->text, c.text);
    }
  }
  for (const auto& rec : relay_.requests()) {
    EXPECT_EQ(rec.method, "GET");
    EXPECT_EQ(rec.target, "/v1/auth/me");
    EXPECT_EQ(rec.header("authorization"), "Bearer tok");
    EXPECT_FALSE(rec.header("content-type").has_value());
    EXPECT_TRUE(rec.body.empty());
  }
  // Unlike sign-in, a restore that cannot connect reports the transport error with the full
  // address.
  const std::string refused = TestRelay::refused_base_url();
  TaskResult r = run(restore_session_request(ctx(refused), "tok"));
  const auto& outcome = std::get<SessionRestore>(r).outcome;
  ASSERT_TRUE(std::holds_alternative<SessionRestore::Unreachable>(outcome));
  EXPECT_EQ(std::get<SessionRestore::Unreachable>(outcome).text,
            "error sending request for url (" + refused + "/v1/auth/me)");
}

}  // namespace
}  // namespace talvo
