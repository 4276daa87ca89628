// One frame of the figure drawers with the offline sandbox's whole
// population in cull range: 6 large snakes, 14 scorpions, 50 roaming
// creatures, the exposed sandworm, the merchant, both Sentinels and a few
// ground items, drawn into a warm line list (the sort and paint are the
// render core's, timed in bench_render_core).
//
// The anchor is the same number of plain world segments pushed through
// project_segment in the same run: the ratio is what the models, ground
// queries, tags and picks cost on top of the projection itself.
// Heap allocations are counted per frame (operator new on this thread).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "proto/terrain.hpp"
#include "ui/vector_world/figures/figure_common.hpp"
#include "ui/vector_world/figures/ground_items.hpp"
#include "ui/vector_world/figures/merchant.hpp"
#include "ui/vector_world/figures/sandbox_creatures.hpp"
#include "ui/vector_world/figures/sandworm.hpp"
#include "ui/vector_world/figures/sentinels.hpp"
#include "ui/vector_world/recording_painter.hpp"

namespace {
thread_local long g_allocations = 0;
}

void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace talvo;

const ViewportScreen kScreen = ViewportScreen::for_viewport({0, 0, 1280, 720});
constexpr f32 kEyeX = 10.0f, kEyeZ = -40.0f;

// The sandbox world with every creature moved into a field ahead of the
// eye, within every cull radius.
VectorWorld crowded_world() {
  VectorWorld w = make_vector_world(0.0);
  w.world_clock = 12.5f;
  std::mt19937 rng(28);
  std::uniform_real_distribution<f32> dx(-45.0f, 45.0f), dz(6.0f, 90.0f), yaw(0.0f, 6.28f);
  auto place = [&](auto& c) {
    c.x = kEyeX + dx(rng);
    c.z = kEyeZ + dz(rng);
    c.yaw = yaw(rng);
    c.coil = 0.8f;
  };
  for (CreatureSlot& s : w.creature_slots) place(s);
  for (SandboxCreature& c : w.sandbox_creatures) place(c);
  for (Sentinel& s : w.sentinels) {
    s.x = kEyeX + dx(rng);
    s.z = kEyeZ + dz(rng);
  }
  w.ground_items.clear();
  for (u64 i = 0; i < 6; ++i) {
    GroundItem item;
    item.id_key = "cracked_staff";
    item.ground_id = i + 1;
    item.x = kEyeX + 0.2f * dx(rng);
    item.z = kEyeZ + 4.0f + 0.1f * dz(rng);
    item.y = ground_height(item.x, item.z);
    w.ground_items.push_back(item);
  }
  const f32 g = ground_height(kEyeX, kEyeZ);
  w.camera_eye = {kEyeX, g + 1.65f, kEyeZ};
  w.avatar_x = kEyeX;
  w.avatar_z = kEyeZ;
  return w;
}

struct FrameStats {
  std::size_t segments = 0, picks = 0;
};

FrameStats draw_frame(const VectorWorld& world, ViewportLineList& lines, FigurePicks& picks, Painter& layout,
                      const ViewportCamera& camera) {
  lines.begin_pass(kOutdoorLineRoom);
  picks.clear();
  const FigureScene scene{world, lines, kScreen, kEyeX, kEyeZ, 8, ViewportPalette::Tactical, camera};
  draw_sandbox_snakes(scene, picks);
  draw_sandbox_scorpions(scene, picks);
  draw_sandbox_creatures(scene, picks);
  const SandwormPose worm{kEyeX + 5.0f, kEyeZ + 70.0f, 0.4f, 3, 0.5f, 1.0f, true, 0.0f, 0.0f};
  if (auto p = draw_sandworm(scene, worm, target::SandboxSandworm{}, false, level_colour(8, 60))) picks.push_back(*p);
  draw_ground_items(scene, picks);
  const SpeechEntry said[] = {{"nobody", "", 1.0f}};
  draw_sentinels(scene, layout, said, picks);
  if (auto p = draw_merchant(scene)) picks.push_back(*p);
  return {lines.size(), picks.size()};
}

void BM_FigureFrame(benchmark::State& state) {
  const VectorWorld world = crowded_world();
  const ViewportCamera camera({kEyeX, world.camera_eye.y, kEyeZ}, 0.0f, -0.04f);
  ViewportLineList lines(kOutdoorLineRoom);
  FigurePicks picks;
  picks.reserve(128);
  RecordingPainter layout;
  FrameStats stats = draw_frame(world, lines, picks, layout, camera);  // warm
  long allocations = 0;
  for (auto _ : state) {
    const long before = g_allocations;
    stats = draw_frame(world, lines, picks, layout, camera);
    allocations += g_allocations - before;
    benchmark::DoNotOptimize(lines.items().data());
  }
  state.counters["items"] = static_cast<double>(stats.segments);
  state.counters["picks"] = static_cast<double>(stats.picks);
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FigureFrame)->Unit(benchmark::kMicrosecond);

// The anchor: as many plain segments as the figure frame pushes, through
// the same projection into the same kind of list.
void BM_PlainSegmentsAnchor(benchmark::State& state) {
  const VectorWorld world = crowded_world();
  const ViewportCamera camera({kEyeX, world.camera_eye.y, kEyeZ}, 0.0f, -0.04f);
  ViewportLineList lines(kOutdoorLineRoom);
  FigurePicks picks;
  RecordingPainter layout;
  const std::size_t n = draw_frame(world, lines, picks, layout, camera).segments;
  std::mt19937 rng(6);
  std::uniform_real_distribution<f32> x(-40.0f, 40.0f), y(-1.0f, 4.0f), z(6.0f, 90.0f), step(-0.4f, 0.4f);
  std::vector<std::pair<Vec3f, Vec3f>> segments(n);
  for (auto& s : segments) {
    s.first = {kEyeX + x(rng), y(rng), kEyeZ + z(rng)};
    s.second = {s.first.x + step(rng), s.first.y + step(rng), s.first.z + step(rng)};
  }
  for (auto _ : state) {
    lines.begin_pass(kOutdoorLineRoom);
    for (const auto& s : segments)
      project_segment(false, lines, kScreen, camera, s.first, s.second, {200, 120, 60, 255}, 0.012f, 1.2f);
    benchmark::DoNotOptimize(lines.items().data());
  }
  state.counters["items"] = static_cast<double>(n);
}
BENCHMARK(BM_PlainSegmentsAnchor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
