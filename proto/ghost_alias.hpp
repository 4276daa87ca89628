#pragma once
// The ghost alias that replaces an operator's name in privacy mode "ghost".
#include <string>
#include <string_view>

namespace talvo {

// prefix + "-" + four upper-case hex digits of BLAKE3(context + name), the
// name trimmed and ASCII lower-cased.
std::string ghost_alias(std::string_view name, std::string_view prefix);

}  // namespace talvo
