/*
 * Hands out a key compiled in from a macro; a wrong length stops the build.
 */
#include "core/root_key.hpp"

namespace talvo {

std::string_view manifest_root_key_hex() {
  static constexpr std::string_view kKey = TALVO_MANIFEST_ROOT_KEY_HEX;
  static_assert(kKey.size() == 64);
  return kKey;
}

}  // namespace talvo
