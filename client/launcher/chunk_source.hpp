#pragma once
// Where a heal gets its compressed chunks: a local folder of "{hash}.zst"
// files, a chunk store address, or the relay's own chunk endpoint.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "client/launcher/update_request.hpp"

namespace talvo {

struct LocalDir {
  std::filesystem::path folder;
};
// A chunk store apart from the relay: it never sees the session token.
struct BaseUrl {
  std::string base;
};
struct GameApi {
  std::string relay_base;
  std::string game_id;
  std::optional<std::string> token;
};
// Declared in form order.
using ChunkSource = std::variant<LocalDir, BaseUrl, GameApi>;

// The relay's chunk endpoint when the text is an http(s) address equal to the
// relay's default chunk address (ASCII case ignored) or beginning with the
// relay base (its trailing '/' removed, bytes compared); another http(s)
// address is a chunk store; anything else a local folder.
ChunkSource choose_chunk_source(std::string_view chunk_source_text, std::string_view relay_base,
                                std::string_view game_id, std::string_view session_token);

// Where one chunk comes from: a local file or an address, and the token that
// may go with the request (bound to the relay's origin; only GameApi has one).
struct ChunkLocation {
  std::optional<std::filesystem::path> file;
  std::string url;
  std::optional<BearerToken> bearer;
};
// `worker_token` is the heal's trimmed session token; a GameApi source falls
// back to its own token when that is absent.
ChunkLocation locate_chunk(const ChunkSource& source, std::string_view blake3_hash,
                           const std::optional<std::string>& worker_token);

}  // namespace talvo
