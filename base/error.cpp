/*
 * Joins an Error's messages into one text, empty for an empty chain.
 */
#include "base/error.hpp"

namespace talvo {

std::string Error::to_string() const {
  std::string out;
  for (const auto& part : chain_) {
    if (!out.empty()) out += ": ";
    out += part;
  }
  return out;
}

}  // namespace talvo
