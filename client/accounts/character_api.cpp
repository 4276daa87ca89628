/*
 * Runs the character list, create and delete requests as coroutines and posts one result for each.
 * send_character_request does the shared work and reduces failures to a ready text, so a task only
 * checks whether a response is present. List and create then decode the body through read_record,
 * while delete needs nothing beyond the success status. Each task supplies its own message
 * templates, which is how the same fault reads differently per action.
 */
#include "client/accounts/character_api.hpp"

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/accounts/character_records.hpp"

namespace talvo {
namespace asio = boost::asio;

namespace {

// Fills the placeholder of a decode failure, giving for example "Character list parse error: error
// decoding response body".
constexpr std::string_view kDecodeFailure = "error decoding response body";


// Sends first and wakes the UI second, so the repaint finds the result waiting.
void post(const CharacterTaskContext& ctx, CharacterResult result) {
  ctx.results.send(std::move(result));
  ctx.repaint.request_repaint();
}

// Sends the request. Yields the response when it is a success; otherwise
// the text to post (transport failure or the relay's error).
struct Sent {
  // Set only for a status from 200 to 299, with the body still unread; otherwise empty, and
  // failure holds the text.
  std::optional<HttpResponse> response;
  std::string failure;
};

// token is taken by reference, so the caller must keep it alive across the await; the tasks hold
// it as a parameter in their own frame.
asio::awaitable<Sent> send_character_request(std::string method, std::string url, const std::string& token,
                                             std::optional<std::string> body, std::string_view transport_text) {
  auto client = build_character_http_client();
  // The template arrives at run time, so fmt cannot check it during compilation: it must hold a
  // single "{}", and a second one would throw. A client that cannot be built is reported with the
  // same template as a failed send.
  if (!client) co_return Sent{std::nullopt, fmt::format(fmt::runtime(transport_text), outer_text(client.error()))};
  HttpRequest req{std::move(method), std::move(url), {{"authorization", "Bearer " + token}}, {}};
  // Without a body, as for the list request, no content-type header is sent.
  if (body) {
    req.headers.emplace_back("content-type", "application/json");
    req.body = std::move(*body);
  }
  auto response = co_await client->send(std::move(req));
  if (!response) co_return Sent{std::nullopt, fmt::format(fmt::runtime(transport_text), outer_text(response.error()))};
  const u16 status = response->status();
  if (status < 200 || status > 299) {
    auto raw = co_await response->read_body();
    // An error body that cannot be read is treated as empty, so the text falls back to the status,
    // such as "Request failed (HTTP 502)".
    co_return Sent{std::nullopt, json_error_message(raw ? utf8_lossy(*raw) : std::string(), status)};
  }
  co_return Sent{std::move(*response), {}};
}

// Reads and decodes a success body; the failure text's placeholder is the
// component's one-line description, never the decoder's detail.
template <class R>
asio::awaitable<std::expected<R, std::string>> read_record(HttpResponse& response, std::string_view failure_text) {
  auto raw = co_await response.read_body();
  if (!raw) co_return std::unexpected(fmt::format(fmt::runtime(failure_text), outer_text(raw.error())));
  // The bytes go to the decoder as received, without the lossy UTF-8 conversion applied to error
  // bodies.
  auto decoded = decode_json_text<R>(*raw);
  if (!decoded) co_return std::unexpected(fmt::format(fmt::runtime(failure_text), kDecodeFailure));
  co_return std::move(*decoded);
}

}  // namespace

Result<HttpClient> build_character_http_client() {
  return HttpClient::create(HttpClientSettings{
      std::chrono::duration_cast<std::chrono::milliseconds>(kCharacterConnectTimeout),
      std::chrono::duration_cast<std::chrono::milliseconds>(kCharacterRequestTimeout), kHttpBodyLimit});
}

asio::awaitable<void> fetch_character_list(CharacterTaskContext ctx, std::string url, std::string token,
                                           bool require_choice) {
  // The url is moved away because it is not needed again, while token has to stay in this frame
  // for the callee's reference.
  Sent sent = co_await send_character_request("GET", std::move(url), token, std::nullopt, "Relay unreachable: {}");
  if (!sent.response) {
    post(ctx, CharacterRequestFailed{std::move(sent.failure)});
    co_return;
  }
  auto list = co_await read_record<CharacterListResponse>(*sent.response, "Character list parse error: {}");
  if (!list) {
    post(ctx, CharacterRequestFailed{std::move(list).error()});
  } else {
    // An empty list is still a success and is posted as loaded. require_choice passes through
    // unchanged for the receiver.
    post(ctx, CharacterListLoaded{std::move(list->characters), require_choice});
  }
}

asio::awaitable<void> create_character_request(CharacterTaskContext ctx, std::string url, std::string token,
                                               std::string alias, std::string class_id) {
  Sent sent = co_await send_character_request("POST", std::move(url), token, create_character_body(alias, class_id),
                                              "Character create failed: {}");
  if (!sent.response) {
    post(ctx, CharacterRequestFailed{std::move(sent.failure)});
    co_return;
  }
  // By now the relay has answered with success, so a failure posted from here concerns reading the
  // answer and does not prove that no character was created.
  auto slot = co_await read_record<CharacterSlotSummary>(*sent.response, "Create response error: {}");
  if (!slot) {
    post(ctx, CharacterRequestFailed{std::move(slot).error()});
  } else {
    post(ctx, CharacterCreated{std::move(*slot)});
  }
}

asio::awaitable<void> delete_character_request(CharacterTaskContext ctx, std::string url, std::string token,
                                               std::string confirm_alias, std::string char_id) {
  Sent sent = co_await send_character_request("DELETE", std::move(url), token, delete_character_body(confirm_alias),
                                              "Delete request failed: {}");
  if (!sent.response) {
    post(ctx, CharacterRequestFailed{std::move(sent.failure)});
    co_return;
  }
  // The id was not used for the request, since the url already contains it; it is passed back so
  // the receiver knows which character is gone.
  post(ctx, CharacterDeleted{std::move(char_id)});
}

}  // namespace talvo
