#pragma once
// The text of the WebSocket frame that carries one client message. A peer
// must fail the connection on a text frame that is not UTF-8, so a message
// whose texts are not valid UTF-8 has no frame: it is never sent.
#include <optional>
#include <string>

#include "base/unicode.hpp"
#include "wire/client_msg.hpp"

namespace talvo {

inline std::optional<std::string> client_frame_text(const ClientWsMsg& msg) {
  // The encoder escapes only into ASCII, so the frame is valid exactly when
  // every text the message carries is.
  std::string text = encode_client_ws_msg(msg);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace talvo
