#pragma once
// The built-in Ed25519 public key of the manifest signer.
#include <string_view>

namespace talvo {

// 64 lower-case hex digits, fixed at build time.
std::string_view manifest_root_key_hex();

}  // namespace talvo
