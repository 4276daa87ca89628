#pragma once
// What the inspect window shows of another operator after an inspect
// request: alias, level line, bio and worn items. The window is not built here.
#include <string>
#include <vector>

#include "base/types.hpp"

namespace talvo {

struct InspectWornRow {
  u64 slot = 0;  // worn slot index, at most 20
  std::string short_code;
  std::string item_name;
  std::string stats_lore;
  friend bool operator==(const InspectWornRow&, const InspectWornRow&) = default;
};

struct InspectView {
  std::string alias;
  std::string level_text;
  std::string bio;
  std::vector<InspectWornRow> worn;
  friend bool operator==(const InspectView&, const InspectView&) = default;
};

}  // namespace talvo
