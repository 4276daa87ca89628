#pragma once
#include <string>

#include "client/chat/secret_text.hpp"

namespace talvo {

// A tell on its way to being sealed: the normalized alias and the plain text,
// wiped when the tell is dropped or sent.
struct PendingTell {
  std::string alias;
  SecretText text;
};

}  // namespace talvo
