#pragma once
// How the updater tells an address from a path in a source text (a manifest,
// a chunk source, a release binary): only these exact lower-case prefixes
// make an address; "HTTPS://x" is a local path like any other text.
#include <string_view>

namespace talvo {

inline bool is_http_address(std::string_view text) {
  return text.starts_with("http://") || text.starts_with("https://");
}

}  // namespace talvo
