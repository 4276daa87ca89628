/*
 * Sorts the configured text into one of three chunk sources, then turns that source and a chunk
 * hash into a file path or an address. Only the relay source carries a session token through both
 * steps, so the other two never yield a bearer.
 */
#include "client/launcher/chunk_source.hpp"

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "client/accounts/relay_endpoint.hpp"
#include "client/launcher/source_address.hpp"
#include "core/update_addresses.hpp"

namespace talvo {

namespace {

std::string_view without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

}  // namespace

ChunkSource choose_chunk_source(std::string_view text, std::string_view relay_base, std::string_view game_id,
                                std::string_view session_token) {
  if (!is_http_address(text)) return LocalDir{std::filesystem::path(std::string(text))};
  const std::string_view base = without_trailing_slashes(relay_base);
  // The base is compared without its trailing slashes, so text lacking them still matches; the
  // source keeps the base as it was given.
  if (ascii_ieq(text, game_chunks_url(relay_base)) || text.starts_with(base)) {
    std::optional<std::string> token;
    // A blank token is stored as none. Any other is kept untrimmed, and locate_chunk trims it on
    // use.
    if (!trim_white_space(session_token).empty()) token = std::string(session_token);
    return GameApi{std::string(relay_base), std::string(game_id), std::move(token)};
  }
  return BaseUrl{std::string(text)};
}

ChunkLocation locate_chunk(const ChunkSource& source, std::string_view blake3_hash,
                           const std::optional<std::string>& worker_token) {
  ChunkLocation out;
  if (const auto* dir = std::get_if<LocalDir>(&source)) {
    out.file = dir->folder / (std::string(blake3_hash) + ".zst");
  } else if (const auto* store = std::get_if<BaseUrl>(&source)) {
    out.url = chunk_url_from_base(store->base, blake3_hash);
  } else {
    const auto& api = std::get<GameApi>(source);
    out.url = chunk_url(api.relay_base, api.game_id, blake3_hash);
    std::string_view token;
    // An empty worker token counts as absent too. With neither token present, relay_bearer
    // receives an empty view.
    if (worker_token && !worker_token->empty()) {
      token = *worker_token;
    } else if (api.token) {
      token = trim_white_space(*api.token);
    }
    out.bearer = relay_bearer(token, api.relay_base);
  }
  return out;
}

}  // namespace talvo
