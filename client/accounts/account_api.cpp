/*
 * Runs the account requests as coroutines and turns each answer into a message for the UI. The
 * POST requests go through exchange, which builds a client, sends the JSON and passes the answer
 * to read_account_response; that checks the status, then the record, then the token. The tasks
 * post either the record or the error's outermost text. Session restore sends its own GET, because
 * it needs a bearer header and must see the status before the shared reader does.
 */
#include "client/accounts/account_api.hpp"

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/accounts/relay_endpoint.hpp"

namespace talvo {
namespace asio = boost::asio;

namespace {

constexpr std::string_view kMalformed = "Malformed JSON response from TALVO relay";

// The outermost message only: causes are never shown.

void post(const AccountTaskContext& ctx, TaskResult result) {
  // The result is queued before the repaint is requested, so the frame this causes can already
  // find it.
  ctx.results.send(std::move(result));  // a gone UI side drops it
  ctx.repaint.request_repaint();
}

// relay_base and path are not copied until the coroutine runs, so both must outlive the await.
// Callers pass a string held in their own coroutine frame and a constant.
template <class R>
asio::awaitable<Result<R>> exchange(const std::string& relay_base, std::string_view path, std::string body) {
  auto client = build_http_client();
  if (!client) co_return std::unexpected(std::move(client).error());
  HttpRequest req{"POST", normalize_base_url(relay_base) + std::string(path), {{"Content-Type", "application/json"}},
                  std::move(body)};
  auto response = co_await client->send(std::move(req));
  if (!response) co_return std::unexpected(std::move(response).error().wrap("Could not reach TALVO relay"));
  co_return co_await read_account_response<R>(std::move(*response));
}

}  // namespace

Result<HttpClient> build_http_client() {
  return HttpClient::create(HttpClientSettings{
      std::chrono::duration_cast<std::chrono::milliseconds>(kAccountConnectTimeout),
      std::chrono::duration_cast<std::chrono::milliseconds>(kAccountRequestTimeout), kHttpBodyLimit});
}

template <class R>
asio::awaitable<Result<R>> read_account_response(HttpResponse response) {
  const u16 status = response.status();
  auto raw = co_await response.read_body();
  if (!raw) co_return std::unexpected(std::move(raw).error().wrap("Failed reading relay response"));
  const std::string text = utf8_lossy(*raw);
  if (status < 200 || status > 299) {
    // The relay's own words win over the status: a 409 with {"error":"alias taken"} yields "alias
    // taken", while a 502 with the plain body " bad gateway " yields "HTTP 502: bad gateway".
    if (auto envelope = decode_server_error_envelope(text)) co_return std::unexpected(Error(envelope->error));
    co_return std::unexpected(Error(fmt::format("HTTP {}: {}", status, trim_white_space(text))));
  }
  auto decoded = decode_json_text<R>(text);
  if (!decoded) co_return std::unexpected(decoded.error().to_error().wrap(std::string(kMalformed)));
  // Adopting a blank token would sign in with nothing to sign in with.
  if (trim_white_space(decoded->session_token).empty()) {
    co_return std::unexpected(Error("blank session_token").wrap(std::string(kMalformed)));
  }
  co_return std::move(*decoded);
}

// The template body lives in this file and the header declares these instantiations extern, so a
// new answer type needs a line in both places or it fails to link.
template asio::awaitable<Result<LoginResponse>> read_account_response(HttpResponse);
template asio::awaitable<Result<RegisterResponse>> read_account_response(HttpResponse);
template asio::awaitable<Result<RecoverResponse>> read_account_response(HttpResponse);

asio::awaitable<void> sign_in_request(AccountTaskContext ctx, LoginRequest request) {
  auto r = co_await exchange<LoginResponse>(ctx.relay_base, kLoginPath, request_body_json(request));
  // Both arms are wrapped in TaskResult because the conditional operator needs a common type.
  post(ctx, r ? TaskResult(SignedIn{std::move(*r)}) : TaskResult(AuthFailed{outer_text(r.error())}));
}

asio::awaitable<void> create_account_request(AccountTaskContext ctx, RegisterRequest request,
                                             std::string root_signing_key_hex) {
  auto r = co_await exchange<RegisterResponse>(ctx.relay_base, kRegisterPath, request_body_json(request));
  if (r) {
    // The request was serialised by const reference, so its public key is still intact to move out
    // here. The signing key is not a field of RegisterRequest and so stays out of the body sent to
    // the relay.
    post(ctx, AccountCreated{std::move(*r), std::move(root_signing_key_hex), std::move(request.root_pubkey_hex)});
  } else {
    post(ctx, AuthFailed{outer_text(r.error())});
  }
}

// Returns the result instead of posting it, so a caller can await recovery without a results
// channel; recover_account_task adds the posting.
asio::awaitable<Result<RecoverResponse>> recover_account_request(std::string relay_base, RecoverRequest request) {
  co_return co_await exchange<RecoverResponse>(relay_base, kRecoverPath, request_body_json(request));
}

asio::awaitable<void> recover_account_task(AccountTaskContext ctx, RecoverRequest request) {
  auto r = co_await recover_account_request(ctx.relay_base, std::move(request));
  post(ctx, r ? TaskResult(AccountRecovered{std::move(*r)}) : TaskResult(AuthFailed{outer_text(r.error())}));
}

asio::awaitable<void> restore_session_request(AccountTaskContext ctx, std::string session_token) {
  using Outcome = decltype(SessionRestore::outcome);
  // The lambda captures by reference and is awaited in the same expression that creates it, which
  // keeps the closure alive while the coroutine is suspended. Storing the awaitable for later
  // would leave it with dangling captures.
  auto outcome = co_await [&]() -> asio::awaitable<Outcome> {
    auto client = build_http_client();
    if (!client) co_return SessionRestore::Unreachable{"HTTP client init failed"};
    HttpRequest req{"GET",
                    normalize_base_url(ctx.relay_base) + std::string(kMePath),
                    {{"Authorization", "Bearer " + std::string(trim_white_space(session_token))}},
                    {}};
    auto response = co_await client->send(std::move(req));
    if (!response) co_return SessionRestore::Unreachable{outer_text(response.error())};
    // Tested before the shared reader, which would turn a 401 into an ordinary error and so into
    // Unreachable. Other failing statuses, such as 403 or 500, do end as Unreachable.
    if (response->status() == 401) co_return SessionRestore::Expired{};
    // The blank-token check applies here too, so a 200 without a usable session_token counts as
    // Unreachable, not Restored.
    auto r = co_await read_account_response<LoginResponse>(std::move(*response));
    if (!r) co_return SessionRestore::Unreachable{outer_text(r.error())};
    co_return SessionRestore::Restored{std::move(*r)};
  }();
  post(ctx, SessionRestore{std::move(outcome)});
}

}  // namespace talvo
