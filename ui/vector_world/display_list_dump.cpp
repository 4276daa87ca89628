/*
 * Renders a recorded line list as text, one line per item. dump_display_list follows the list's
 * paint order, looks up each item by index and puts a running position and the sequence number
 * before the text from dump_viewport_line. That function takes the kind name from the variant's
 * index and lets std::visit pick the matching Dumper overload. Shapes refer to points, edges and
 * text that the list resolves, so an item must be dumped with the list it belongs to.
 */
#include "ui/vector_world/display_list_dump.hpp"

#include <fmt/format.h>

namespace talvo {

namespace {

std::string pt(PaintPoint p) { return fmt::format("({:.1f},{:.1f})", p.x, p.y); }
// Each channel takes two hex digits with a leading zero, so {155, 28, 38, 255} gives 9b1c26ff.
std::string col(Rgba c) { return fmt::format("{:02x}{:02x}{:02x}{:02x}", c.r, c.g, c.b, c.a); }
std::string_view family(FontFamily f) { return f == FontFamily::Monospace ? "mono" : "prop"; }

std::string points(std::span<const PaintPoint> ps) {
  std::string out = "[";
  for (std::size_t i = 0; i < ps.size(); ++i) {
    if (i > 0) out += ' ';
    out += pt(ps[i]);
  }
  return out + "]";
}

struct Dumper {
  const ViewportLineList& list;

  std::string operator()(const shape::Segment& s) const {
    return fmt::format("{}-{} w={:.2f} {}", pt(s.p0), pt(s.p1), s.width, col(s.colour));
  }
  std::string operator()(const shape::ClippedSegment& s) const {
    return fmt::format("clip={}-{} {}-{} w={:.2f} {}", pt(s.clip_min), pt(s.clip_max), pt(s.p0), pt(s.p1), s.width,
                       col(s.colour));
  }
  std::string operator()(const shape::Polygon& s) const {
    return fmt::format("{} w={:.2f} outline={} fill={}", points(list.points(s.points)), s.outline_width,
                       col(s.outline_colour), col(s.fill_colour));
  }
  std::string operator()(const shape::Disc& s) const {
    return fmt::format("{} r={:.1f} {}", pt(s.centre), s.radius, col(s.fill_colour));
  }
  std::string operator()(const shape::FilledQuad& s) const {
    std::string out = fmt::format("tris={}", points(list.points(s.triangles)));
    // The seam appears only when it is set, and each edge adds its own field, so the length of
    // this line varies with the shape.
    if (s.seam) out += fmt::format(" seam={}-{}", pt(s.seam->p0), pt(s.seam->p1));
    for (const QuadEdge& e : list.edges(s)) out += fmt::format(" edge={}-{} w={:.2f} {}", pt(e.p0), pt(e.p1), e.width, col(e.colour));
    return out;
  }
  // The alignments print as the numeric values of their enums, so reordering those enumerators
  // changes the dump.
  std::string operator()(const shape::TextLabel& s) const {
    return fmt::format("{} {:.1f} \"{}\" at {} align={},{} {}", family(s.family), s.size, list.text(s.text),
                       pt(s.anchor), static_cast<int>(s.horizontal), static_cast<int>(s.vertical), col(s.colour));
  }
  std::string operator()(const shape::BoxedLabel& s) const {
    return fmt::format("{} {:.1f} \"{}\" box={}-{} at {} border={} text={} alpha={}", family(s.text.family),
                       s.text.size, list.text(s.text.text), pt(s.box_min), pt(s.box_max), pt(s.text_position),
                       col(s.border_colour), col(s.text_colour), s.backdrop_alpha);
  }
};

}  // namespace

std::string dump_viewport_line(const ViewportLineList& list, const ViewportLine& line) {
  // The name table is indexed by the variant's alternative, so both must keep the same order or
  // items get the wrong kind name.
  return fmt::format("{} d={:.2f} {}", kShapeKindNames[line.shape.index()], line.depth,
                     std::visit(Dumper{list}, line.shape));
}

std::string dump_display_list(const ViewportLineList& list) {
  std::string out;
  std::size_t position = 0;
  for (u32 i : list.paint_order()) {
    const ViewportLine& line = list.items()[i];
    out += fmt::format("{} #{} {}\n", position++, line.sequence, dump_viewport_line(list, line));
  }
  return out;
}

}  // namespace talvo
