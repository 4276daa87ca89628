#pragma once
// The account request exchange and its task bodies. Every task owns copies
// of its inputs, posts exactly one TaskResult, then requests a repaint.
//
// Failure texts an account request can end with:
//   the HTTP client cannot be built      "TALVO HTTP client initialisation failed"
//   no response head                     "Could not reach TALVO relay"
//   the body cannot be read              "Failed reading relay response"
//   non-2xx with a ServerErrorEnvelope   the envelope's error text
//   non-2xx otherwise                    "HTTP {status}: {trimmed body}"
//   2xx that is not the record, or a blank session_token
//                                        "Malformed JSON response from TALVO relay"
#include <chrono>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "client/accounts/account_records.hpp"
#include "client/accounts/task_result.hpp"
#include "client/runtime/channel.hpp"
#include "client/runtime/http_client.hpp"
#include "client/runtime/repaint.hpp"

namespace talvo {

inline constexpr std::chrono::seconds kAccountConnectTimeout{8};
inline constexpr std::chrono::seconds kAccountRequestTimeout{15};

// The client of the account and launch-ticket requests: 8 s to connect,
// 15 s for the whole exchange.
Result<HttpClient> build_http_client();

// Reads the whole body (lossy UTF-8) and turns the answer into R or an error
// whose outermost message is the text to show.
template <class R>
boost::asio::awaitable<Result<R>> read_account_response(HttpResponse response);

extern template boost::asio::awaitable<Result<LoginResponse>> read_account_response(HttpResponse);
extern template boost::asio::awaitable<Result<RegisterResponse>> read_account_response(HttpResponse);
extern template boost::asio::awaitable<Result<RecoverResponse>> read_account_response(HttpResponse);

// What every account task gets: where to post, how to wake the UI thread,
// and the relay base URL (trimmed by the spawner).
struct AccountTaskContext {
  ChannelSender<TaskResult> results;
  RepaintHandle repaint;
  std::string relay_base;
};

// POST /v1/auth/login: SignedIn or AuthFailed.
boost::asio::awaitable<void> sign_in_request(AccountTaskContext ctx, LoginRequest request);

// POST /v1/auth/register: AccountCreated (with the root pair) or AuthFailed.
// The request's root_pubkey_hex is the public half of root_signing_key_hex.
boost::asio::awaitable<void> create_account_request(AccountTaskContext ctx, RegisterRequest request,
                                                    std::string root_signing_key_hex);

// POST /v1/auth/recover, without any Authorization header: AccountRecovered
// or AuthFailed.
boost::asio::awaitable<Result<RecoverResponse>> recover_account_request(std::string relay_base,
                                                                        RecoverRequest request);
boost::asio::awaitable<void> recover_account_task(AccountTaskContext ctx, RecoverRequest request);

// GET /v1/auth/me with the stored token (trimmed here): SessionRestore with
// Restored, Expired (status 401) or Unreachable.
boost::asio::awaitable<void> restore_session_request(AccountTaskContext ctx, std::string session_token);

}  // namespace talvo
