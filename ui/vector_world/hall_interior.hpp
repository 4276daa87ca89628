#pragma once
// The inside of the Hall of Morrowgale, painted straight over the flushed
// outdoor scene while the avatar stands in it: floor grid, carpet, walls,
// roof, the Red Pyramid arena portal with its crystal and label, black
// columns and ledger monuments (sorted among themselves), and near the
// avatar each monument's title and the top rows of its arena ledger board.
// It also finds the monuments' click boxes and the one within reach.
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "client/social/ledger_view.hpp"
#include "client/world/pick_boxes.hpp"
#include "ui/vector_world/painter.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

inline constexpr f32 kHallFloor = 22.0f;

struct HallMonument {
  u8 id = 0;
  std::string_view title, subtitle;
  f32 x = 0.0f, z = 0.0f;
  f32 nx = 0.0f, nz = 0.0f;  // facing normal
  f32 half_width = 0.0f, height = 0.0f;
  bool stele = false;  // a stele shows three rows, a plaque two
  std::size_t rows() const { return stele ? 3 : 2; }
};

inline constexpr std::array<HallMonument, 4> kHallMonuments = {{
    {0, "STELE I", "LAST STAND // ALPHA TEST", 48.8f, 161.8f, 0.0f, -1.0f, 1.35f, 3.25f, true},
    {1, "STELE II", "LAST STAND // VIDAV TOURNAMENT", 55.2f, 161.8f, 0.0f, -1.0f, 1.35f, 3.25f, true},
    {2, "PLAQUE III", "1000 MOB // PERFORMANCE TEST", 42.75f, 152.0f, 1.0f, 0.0f, 1.25f, 2.85f, false},
    {3, "PLAQUE IV", "3000 MOB // PERFORMANCE TEST", 61.25f, 152.0f, -1.0f, 0.0f, 1.25f, 2.85f, false},
}};

// A monument's labels show within this plane distance of the avatar, and
// the E and F keys reach it within kMonumentReach.
inline constexpr f32 kMonumentLabelReach = 26.0f;
inline constexpr f32 kMonumentReach = 5.5f;

// How bright a monument's labels are at plane distance d from the avatar
// (at most kMonumentLabelReach): 1 - d / 30, never below 0.42.
f32 monument_label_brightness(f32 d);

// The board rows a monument shows: those of its board kind by rank
// (stable), at most its row count.
std::vector<const HmgLedgerRow*> monument_rows(const HallMonument& m, std::span<const HmgLedgerRow> rows);

// The monument within reach of the avatar, the earlier on equal distance.
std::optional<u8> nearest_monument(f32 avatar_x, f32 avatar_z);

struct HallInteriorInput {
  const ViewportScreen& screen;
  const ViewportCamera& camera;
  ViewportPalette palette = ViewportPalette::Tactical;
  f32 t = 0.0f;  // world clock
  f32 avatar_x = 0.0f, avatar_z = 0.0f;
  std::span<const HmgLedgerRow> ledger_rows;
};

// Paints the interior and appends the monuments' click boxes (tag = id).
void paint_hall_interior(Painter& painter, const HallInteriorInput& in, std::vector<PickBox>& monument_boxes,
                         std::optional<u8>& nearest);

}  // namespace talvo
