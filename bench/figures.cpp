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
//
// The relay crowd: 60 other operators (walkers, seated, riders and drones,
// some in the cuirass, some speaking), 60 relay creatures of every kind and
// 60 corpses of every kind, all in range, with the three skiffs.
//
//   bench_figures                 the Google Benchmark figures (warm)
//   bench_figures --first-frame   one fresh process's first crowd frame and a
//                                 warm one after it, in thread CPU microseconds
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "client/world/vector_world.hpp"
#include "proto/terrain.hpp"
#include "base/clock.hpp"
#include "frame_clock.hpp"
#include "client/world/world_heights.hpp"
#include "ui/vector_world/figures/corpses.hpp"
#include "ui/vector_world/figures/figure_common.hpp"
#include "ui/vector_world/figures/mobs.hpp"
#include "ui/vector_world/figures/operators.hpp"
#include "ui/vector_world/figures/skiffs.hpp"
#include "ui/vector_world/figures/ground_items.hpp"
#include "ui/vector_world/figures/merchant.hpp"
#include "ui/vector_world/figures/sandbox_creatures.hpp"
#include "ui/vector_world/figures/sandworm.hpp"
#include "ui/vector_world/figures/sentinels.hpp"
#include "ui/vector_world/recording_painter.hpp"

namespace {
thread_local long g_allocations = 0;
}

// Kept out of line: inlined into the benchmark registrations, malloc and
// free would face the compiler's new/delete pairing check.
[[gnu::noinline]] void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
    c.ground_speed = 0.8f;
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

// [SECTION] The relay crowd

constexpr std::size_t kCrowd = 60;

VectorWorld relay_crowd() {
  VectorWorld w = make_vector_world(0.0);
  w.relay_mode = true;
  w.world_clock = 12.5f;
  w.local_level = 12;
  w.camera_distance = 6.0f;
  std::mt19937 rng(29);
  std::uniform_real_distribution<f32> dx(-40.0f, 40.0f), dz(6.0f, 80.0f), yaw(0.0f, 6.28f), unit(0.0f, 1.0f);
  for (std::size_t i = 0; i < kCrowd; ++i) {
    RemoteOperator op;
    op.alias = "op_" + std::to_string(i);
    op.client_kind = i % 10 == 0 ? "comms_mobile" : "desktop";
    op.x = kEyeX + dx(rng);
    op.z = kEyeZ + dz(rng);
    op.yaw = yaw(rng);
    op.speed = i % 3 == 0 ? 0.0f : 2.5f;
    op.walk_phase = 6.28f * unit(rng);
    op.sit_blend = i % 7 == 0 ? 1.0f : 0.0f;
    op.attack_flash = i % 5 == 0 ? 0.5f : 0.0f;
    op.cast_flash = i % 6 == 0 ? 0.4f : 0.0f;
    if (i % 4 == 0) op.equipped_chest_id = "prismatic_carapace_cuirass";
    if (i % 9 == 0) op.class_id = "conduit";
    if (i % 11 == 5) op.skiff_id = static_cast<u8>(i % 3);
    w.remote_operators.push_back(std::move(op));
  }
  for (std::size_t i = 0; i < kCrowd; ++i) {
    RelayMob m;
    m.mob_id = static_cast<u32>(100 + i);
    m.kind = static_cast<MobKind>(i % 13 == 5 ? 6 : i % 13);  // one sandworm would cover the field
    m.hp = m.max_hp = 20;
    m.level = static_cast<u8>(5 + i % 20);
    m.x = kEyeX + dx(rng);
    m.z = kEyeZ + dz(rng);
    m.yaw = yaw(rng);
    m.speed = i % 2 == 0 ? 1.8f : 0.0f;
    m.walk_phase = 6.28f * unit(rng);
    m.aggro = i % 4 == 0;
    w.relay_mobs.push_back(m);
  }
  for (std::size_t i = 0; i < kCrowd; ++i) {
    WorldCorpse c;
    c.corpse_id = 1000 + i;
    c.mob_kind = static_cast<MobKind>(i % 13);
    c.is_player_corpse = i % 13 == 12;
    c.name = "corpse";
    c.x = kEyeX + dx(rng);
    c.z = kEyeZ + dz(rng);
    c.y = ground_height(c.x, c.z);
    c.yaw = yaw(rng);
    c.age_secs = i % 5 == 0 ? 0.4f : 30.0f;
    c.has_loot = i % 2 == 0;
    w.corpses.push_back(std::move(c));
  }
  for (u8 i = 0; i < 3; ++i) {
    SkiffSlot& s = w.skiffs[i];
    s.x = kEyeX - 8.0f + 8.0f * i;
    s.z = kEyeZ + 14.0f;
    s.hover_height = skiff_ground_level(s.x, s.z) + 0.6f;
  }
  w.target = target::Mob{103};
  const f32 g = ground_height(kEyeX, kEyeZ);
  w.camera_eye = {kEyeX, g + 1.65f, kEyeZ};
  w.avatar_x = kEyeX;
  w.avatar_z = kEyeZ + 3.0f;
  return w;
}

struct CrowdFrame {
  FigurePicks picks;
  std::vector<SkiffPick> skiff_picks;
  std::vector<SpeechEntry> speech;
};

std::size_t draw_crowd(const VectorWorld& world, ViewportLineList& lines, CrowdFrame& f, Painter& layout,
                       const ViewportCamera& camera) {
  lines.begin_pass(kOutdoorLineRoom);
  f.picks.clear();
  f.skiff_picks.clear();
  const FigureScene scene{world, lines, kScreen, kEyeX, kEyeZ, world.local_level, ViewportPalette::Tactical, camera};
  draw_skiffs(scene, f.skiff_picks);
  draw_mobs(scene, f.picks);
  draw_corpses(scene, f.picks);
  draw_operators(scene, layout, f.speech, true, {"dune_fang_scimitar", "prismatic_carapace_cuirass"}, f.picks);
  return lines.size();
}

CrowdFrame crowd_frame_state() {
  CrowdFrame f;
  f.picks.reserve(256);
  f.speech = {{"op_3", "hold the line at the pass", 1.0f}, {"op_8", "north", 0.6f}, {"op_30", "ready", 1.0f}};
  return f;
}

void BM_RelayCrowdFrame(benchmark::State& state) {
  const ScopedWorldTime at(1000.0);
  const VectorWorld world = relay_crowd();
  const ViewportCamera camera({kEyeX, world.camera_eye.y, kEyeZ}, 0.0f, -0.04f);
  ViewportLineList lines(kOutdoorLineRoom);
  CrowdFrame f = crowd_frame_state();
  RecordingPainter layout;
  std::size_t items = draw_crowd(world, lines, f, layout, camera);  // warm
  long allocations = 0;
  for (auto _ : state) {
    const long before = g_allocations;
    items = draw_crowd(world, lines, f, layout, camera);
    allocations += g_allocations - before;
    benchmark::DoNotOptimize(lines.items().data());
  }
  state.counters["items"] = static_cast<double>(items);
  state.counters["picks"] = static_cast<double>(f.picks.size());
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RelayCrowdFrame)->Unit(benchmark::kMicrosecond);

// The crowd frame's anchor: as many plain segments through the projection.
void BM_CrowdPlainSegmentsAnchor(benchmark::State& state) {
  const ScopedWorldTime at(1000.0);
  const VectorWorld world = relay_crowd();
  const ViewportCamera camera({kEyeX, world.camera_eye.y, kEyeZ}, 0.0f, -0.04f);
  ViewportLineList lines(kOutdoorLineRoom);
  CrowdFrame f = crowd_frame_state();
  RecordingPainter layout;
  const std::size_t n = draw_crowd(world, lines, f, layout, camera);
  std::mt19937 rng(7);
  std::uniform_real_distribution<f32> x(-40.0f, 40.0f), y(-1.0f, 4.0f), z(6.0f, 80.0f), step(-0.4f, 0.4f);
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
BENCHMARK(BM_CrowdPlainSegmentsAnchor)->Unit(benchmark::kMicrosecond);

// Thread CPU time: the first frame's page faults and cold caches count,
// other processes on the machine do not.
double thread_cpu_micros() {
  return std::chrono::duration<double, std::micro>(bench::ThreadCpuClock::now().time_since_epoch()).count();
}

int first_frame() {
  const ScopedWorldTime at(1000.0);
  const VectorWorld world = relay_crowd();
  const ViewportCamera camera({kEyeX, world.camera_eye.y, kEyeZ}, 0.0f, -0.04f);
  RecordingPainter layout;
  double t0 = thread_cpu_micros();
  ViewportLineList lines(kOutdoorLineRoom);
  CrowdFrame f = crowd_frame_state();
  const std::size_t items = draw_crowd(world, lines, f, layout, camera);
  const double first = thread_cpu_micros() - t0;
  for (int i = 0; i < 50; ++i) draw_crowd(world, lines, f, layout, camera);
  t0 = thread_cpu_micros();
  draw_crowd(world, lines, f, layout, camera);
  const double warm = thread_cpu_micros() - t0;
  std::printf("first frame %.1f us, warm frame %.1f us (%.2fx); %zu items, %zu picks\n", first, warm, first / warm,
              items, f.picks.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--first-frame") return first_frame();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
