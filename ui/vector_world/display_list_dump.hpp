#pragma once
// A text dump of a line list in paint order, for golden checks of drawers:
// one line per item with its paint position, sequence number, shape kind,
// depth, points rounded to 0.1 px and colours as rrggbbaa.
//
//   0 #12 segment d=11996.00 (312.4,201.0)-(355.9,198.7) w=1.05 9b1c26ff
#include <string>

#include "ui/vector_world/line_list.hpp"

namespace talvo {

std::string dump_display_list(const ViewportLineList& list);

// One item as in the dump, without the position and sequence.
std::string dump_viewport_line(const ViewportLineList& list, const ViewportLine& line);

}  // namespace talvo
