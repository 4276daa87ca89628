#pragma once
// The three character request tasks. Each makes one request with the
// session token as a bearer credential, posts exactly one CharacterResult
// and requests a repaint so the result is applied at once.
//
//   task       method  transport failure             decode failure
//   list       GET     "Relay unreachable: {}"       "Character list parse error: {}"
//   create     POST    "Character create failed: {}" "Create response error: {}"
//   delete     DELETE  "Delete request failed: {}"   (body not read)
// A non-2xx answer posts json_error_message(body, status).
#include <chrono>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "client/accounts/task_result.hpp"
#include "client/runtime/channel.hpp"
#include "client/runtime/http_client.hpp"
#include "client/runtime/repaint.hpp"

namespace talvo {

// The character requests have no deadline of their own in the relay's
// contract; a bound keeps a silent relay from leaving the screen busy forever.
inline constexpr std::chrono::seconds kCharacterConnectTimeout{8};
inline constexpr std::chrono::seconds kCharacterRequestTimeout{30};

Result<HttpClient> build_character_http_client();

struct CharacterTaskContext {
  ChannelSender<CharacterResult> results;
  RepaintHandle repaint;
};

// `url` is characters_url(base) (or character_delete_url for deletion);
// `token` is the trimmed, non-empty session token.
boost::asio::awaitable<void> fetch_character_list(CharacterTaskContext ctx, std::string url, std::string token,
                                                  bool require_choice);
boost::asio::awaitable<void> create_character_request(CharacterTaskContext ctx, std::string url, std::string token,
                                                      std::string alias, std::string class_id);
boost::asio::awaitable<void> delete_character_request(CharacterTaskContext ctx, std::string url, std::string token,
                                                      std::string confirm_alias, std::string char_id);

}  // namespace talvo
