/*
 * Moves the pals drawer and answers its keys without drawing. The open flag in the roster is the
 * goal that step_pal_slide approaches frame by frame, and place_pal_drawer turns the resulting
 * slide into rectangles. Key handling changes the roster at once and appends requests for the
 * caller to carry out. The selection is an index into the rows passed in, so it has to be kept in
 * step with them.
 */
#include "client/social/pal_drawer.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace talvo {

namespace {

constexpr f32 kSlideRate = 11.5f;
constexpr f32 kSlideSnap = 0.004f;
constexpr f32 kDrawnFrom = 6.0f;

}  // namespace

// [SECTION] Slide and selection

bool step_pal_slide(PalRoster& roster, f32 dt) {
  const f32 target = roster.drawer_open ? 1.0f : 0.0f;
  // A NaN slide (never written so, but cheap to survive) snaps to its target.
  if (!(std::fabs(roster.slide - target) > kSlideSnap)) {
    roster.slide = target;
    return false;
  }
  // A non-finite dt is replaced first because clamp would let NaN through. At 0.016 s the slide
  // covers 0.184 of the remaining distance; the upper bound of 0.08 s limits one step to 0.92 of
  // it.
  const f32 step = std::clamp(std::isfinite(dt) ? dt : 0.001f, 0.001f, 0.08f);
  roster.slide += (target - roster.slide) * std::min(kSlideRate * step, 1.0f);
  return true;
}

void clamp_pal_selection(PalRoster& roster, std::size_t row_count) {
  // Zero rows need their own branch, since row_count - 1 would wrap to a huge index.
  if (row_count == 0) roster.selected = 0;
  else roster.selected = std::min(roster.selected, row_count - 1);
}

// [SECTION] Keys

void apply_pal_drawer_keys(PalRoster& roster, const std::vector<PalRow>& rows, const PalDrawerKeys& keys,
                           std::vector<PalDrawerAction>& actions) {
  // Other keys pressed in the same frame are dropped, so closing raises no request.
  if (keys.escape) {
    roster.drawer_open = false;
    return;
  }
  // Down wins when both directions arrive in one frame. Neither wraps around at the ends of the
  // list.
  if (keys.down) {
    if (!rows.empty()) roster.selected = std::min(roster.selected + 1, rows.size() - 1);
  } else if (keys.up) {
    if (roster.selected > 0) --roster.selected;
  }
  if (keys.link_pulse) {
    roster.link_pulse = !roster.link_pulse;
    // The request carries the value after the flip, matching what the roster now holds.
    actions.emplace_back(pal_drawer_action::SetLinkPulse{roster.link_pulse});
  }
  // Read after the move above, so J and A in one frame answer the newly selected row. An index
  // past the rows gives no row.
  const PalRow* row = roster.selected < rows.size() ? &rows[roster.selected] : nullptr;
  const bool on_incoming = row != nullptr && row->kind == PalRowKind::IncomingRequest;
  // The request A or D answers: the selected one, else the first waiting.
  const std::string* answered = on_incoming ? &row->alias : !roster.incoming.empty() ? &roster.incoming.front() : nullptr;
  // One answer at most per frame, accept before decline before Enter. A pressed accept blocks the
  // other two even when no request is waiting.
  if (keys.accept) {
    if (answered) actions.emplace_back(pal_drawer_action::Accept{*answered});
  } else if (keys.decline) {
    if (answered) actions.emplace_back(pal_drawer_action::Decline{*answered});
  } else if (keys.enter && row != nullptr) {
    if (on_incoming) actions.emplace_back(pal_drawer_action::Accept{row->alias});
    else actions.emplace_back(pal_drawer_action::OpenTell{row->alias});
  }
}

// [SECTION] Texts

std::size_t pal_online_count(const PalRoster& roster) {
  return static_cast<std::size_t>(
      std::count_if(roster.pals.begin(), roster.pals.end(), [](const PalEntryWire& p) { return p.online; }));
}

std::size_t shown_online_count(const PalRoster& roster) { return std::min<std::size_t>(pal_online_count(roster), 99); }

std::size_t shown_request_count(const PalRoster& roster) { return std::min<std::size_t>(roster.incoming.size(), 9); }

std::string pal_drawer_title(const PalRoster& roster) {
  return fmt::format("[ P A L S // {:02} ]", shown_online_count(roster));
}

std::string pal_tab_hover_text(const PalRoster& roster) {
  return fmt::format("{} // Click or press P to toggle Mutual Pals drawer", pal_drawer_title(roster));
}

std::array<std::string, 11> pal_tab_lines(const PalRoster& roster) {
  return {"[",
          "P",
          "A",
          "L",
          "S",
          "//",
          fmt::format("{:02}", shown_online_count(roster)),
          roster.incoming.empty() ? std::string("\u00b7") : fmt::format("+{}", shown_request_count(roster)),
          roster.drawer_open ? ">" : "<",
          "P",
          "]"};
}

std::string pal_detail_text(const PalEntryWire& pal) {
  const bool term = pal.sector_id && *pal.sector_id == SectorId::Term01;
  return fmt::format("LV {:02} \u00b7 {}{}", std::max(pal.level, 1), term ? "TERM-01" : "OASIS",
                     pal.is_afk ? " AFK" : "");
}

// [SECTION] Placement

bool pal_area_usable(PalRect area) {
  return area.x1 - area.x0 >= kPalAreaMinWidth && area.y1 - area.y0 >= kPalAreaMinHeight;
}

PalDrawerPlacement place_pal_drawer(PalRect area, f32 slide) {
  PalDrawerPlacement p;
  p.visible = std::round(std::clamp(slide, 0.0f, 1.0f) * kPalDrawerWidth);  // halves away from zero
  const f32 low = area.y0 + 186.0f;
  // The upper bound is raised to at least low because clamp needs ordered bounds. An area from 0
  // to 720 gives a centre of 344; from 0 to 220 both bounds are 186, and so is the centre.
  const f32 cy = std::clamp((area.y0 + area.y1) * 0.5f - 16.0f, low, std::max(low, area.y1 - 216.0f));
  // With the area's right edge at 1280 and the drawer fully open, the tab starts at 1006 and ends
  // at 1028, which leaves exactly 252 for the drawer.
  const f32 tab_x = std::max(area.x0 + 4.0f, area.x1 - kPalTabWidth - p.visible);
  p.tab = {tab_x, cy - kPalTabHeight * 0.5f, tab_x + kPalTabWidth, cy + kPalTabHeight * 0.5f};
  p.drawer = {p.tab.x1, cy - kPalDrawerHeight * 0.5f, p.tab.x1 + kPalDrawerWidth, cy + kPalDrawerHeight * 0.5f};
  p.drawer_shown = p.visible >= kDrawnFrom;
  return p;
}

}  // namespace talvo
