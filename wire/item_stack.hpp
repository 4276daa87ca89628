#pragma once
// An item key and a count: the cursor item and the entries of a bag's
// contents. The key is kept exactly as written (not trimmed).
#include <string>

#include "base/types.hpp"

namespace talvo {

struct ItemStack {
  std::string id_key;
  u32 count = 0;

  friend bool operator==(const ItemStack&, const ItemStack&) = default;
};

}  // namespace talvo
