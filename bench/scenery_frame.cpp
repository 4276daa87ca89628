// The near scenery's drawers for one frame at each fixed pose: sky, ground,
// Hall path, spring, fishing line and palms, pushed, sorted and painted into
// the recording painter (and, at the heaviest pose, into a real ImGui draw
// list); and every scenery drawer at the coast, on the pier at high tide,
// with the shoreline lookups remembered per frame and asked anew each time.
// Each case reports the terrain lookups it made per frame: the calls into
// ground_height, coast_height and find_waterline_z are counted through
// linker wrappers (the program is linked with --wrap for each), so the
// drawers run the one implementation unchanged.
//
// The anchor is the render core alone: projecting, sorting and painting as
// many plain segments as the heaviest frame pushes.
//
//   bench_scenery_frame                 the Google Benchmark figures (warm)
//   bench_scenery_frame --first-frame   one fresh process's first frame and a
//                                       warm frame after it, in CPU microseconds
//   bench_scenery_frame --first-frame coast
//                                       the same for the coast frame
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "frame_clock.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "ui/vector_world/recording_painter.hpp"
#include "ui/vector_world/scenery_scene.hpp"

namespace {
std::size_t g_ground_calls = 0;
std::size_t g_coast_calls = 0;
std::size_t g_waterline_calls = 0;
}  // namespace

extern "C" {
float __real__ZN5talvo13ground_heightEff(float x, float z);
float __real__ZN5talvo12coast_heightEff(float x, float z);
float __wrap__ZN5talvo13ground_heightEff(float x, float z) {
  ++g_ground_calls;
  return __real__ZN5talvo13ground_heightEff(x, z);
}
float __wrap__ZN5talvo12coast_heightEff(float x, float z) {
  ++g_coast_calls;
  return __real__ZN5talvo12coast_heightEff(x, z);
}
float __real__ZN5talvo16find_waterline_zEff(float x, float level);
float __wrap__ZN5talvo16find_waterline_zEff(float x, float level) {
  ++g_waterline_calls;
  return __real__ZN5talvo16find_waterline_zEff(x, level);
}
}

namespace {

using namespace talvo;
using namespace talvo::scenery_test;

const ViewportScreen kScreen = ViewportScreen::for_viewport({0, 0, 1280, 720});

// The heaviest pose: on the path below the Hall, where the mesa's solid
// cells, the path, the spring and the palms are all in view; with ten sky
// flares, two of them great, young enough for their starbursts.
ScenerySetup heaviest() {
  ScenerySetup s = setup_pose(kPoses[3]);
  s.world.sky_streaks.clear();
  for (int i = 0; i < 10; ++i) {
    const f32 a = 0.35f * static_cast<f32>(i) - 1.2f, e = 0.5f + 0.04f * static_cast<f32>(i);
    const bool great = i < 2;
    s.world.sky_streaks.push_back(SkyStreak{std::sin(a) * std::cos(e), std::sin(e), std::cos(a) * std::cos(e),
                                            great ? 0.5f : 1.0f, great ? 12.0f : 3.2f, great ? 0.5f : 0.2f, 0.4f, 0.6f,
                                            0.3f * static_cast<f32>(i), great});
  }
  return s;
}

struct FrameCounts {
  std::size_t ground = 0, coast = 0, items = 0, sky_lines = 0;
};

FrameCounts frame(const ScenerySetup& s, ViewportLineList& list, RecordingPainter& painter) {
  g_ground_calls = g_coast_calls = 0;
  painter.clear();
  draw_scenery(s, ViewportPalette::Tactical, kScreen, painter, list);
  FrameCounts c{g_ground_calls, g_coast_calls, list.size(), painter.lines.size()};
  sort_viewport_lines(list, painter);
  return c;
}

void report(benchmark::State& state, const FrameCounts& c) {
  state.counters["ground_height/frame"] = static_cast<double>(c.ground);
  state.counters["coast_height/frame"] = static_cast<double>(c.coast);
  state.counters["list_items"] = static_cast<double>(c.items);
  state.counters["sky_lines"] = static_cast<double>(c.sky_lines);
}

void BM_Pose(benchmark::State& state) {
  const SceneryPose& pose = kPoses[static_cast<std::size_t>(state.range(0))];
  const ScopedWorldTime at(kHighTide);
  const ScenerySetup s = setup_pose(pose);
  state.SetLabel(std::string(pose.name));
  ViewportLineList list;
  RecordingPainter painter;
  FrameCounts c;
  for (auto _ : state) c = frame(s, list, painter);
  report(state, c);
}
BENCHMARK(BM_Pose)->DenseRange(0, static_cast<int>(kPoses.size()) - 1)->Unit(benchmark::kMicrosecond);

void BM_Heaviest(benchmark::State& state) {
  const ScopedWorldTime at(kHighTide);
  const ScenerySetup s = heaviest();
  ViewportLineList list;
  RecordingPainter painter;
  FrameCounts c;
  for (auto _ : state) c = frame(s, list, painter);
  report(state, c);
}
BENCHMARK(BM_Heaviest)->Unit(benchmark::kMicrosecond);

// Where the heaviest frame's time goes, drawer by drawer (pushes only).
void BM_HeaviestByDrawer(benchmark::State& state) {
  const ScopedWorldTime at(kHighTide);
  const ScenerySetup s = heaviest();
  const ViewportCamera camera = s.camera();
  ViewportLineList list;
  RecordingPainter painter;
  const int which = static_cast<int>(state.range(0));
  static constexpr std::array<const char*, 5> kNames = {"sky", "ground", "hall_path", "spring", "palms"};
  state.SetLabel(kNames[static_cast<std::size_t>(which)]);
  for (auto _ : state) {
    g_ground_calls = 0;
    list.begin_pass(kOutdoorLineRoom);
    painter.clear();
    switch (which) {
      case 0: draw_sky(s.world, painter, kScreen, ViewportPalette::Tactical, 1.0f, camera); break;
      case 1: draw_ground(s.world, list, kScreen, GroundPass::Outdoor, ViewportPalette::Tactical, camera); break;
      case 2: draw_hall_path(s.world.world_clock, false, list, kScreen, ViewportPalette::Tactical, camera); break;
      case 3: draw_oasis_spring(s.world, list, kScreen, ViewportPalette::Tactical, camera); break;
      default:
        for (const PalmPlacement& palm : kPalmTable)
          draw_palm(s.world, list, kScreen, ViewportPalette::Tactical, palm, PalmMode::Standing, camera);
    }
    benchmark::DoNotOptimize(list.items().data());
  }
  state.counters["ground_height/frame"] = static_cast<double>(g_ground_calls);
  state.counters["items"] = static_cast<double>(list.size() + painter.calls.size());
}
BENCHMARK(BM_HeaviestByDrawer)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// On the pier deck at high tide, looking back at the beach: the pier, the
// camp, the surf, the swell and the canyon walls and ranges all in view.
const SceneryPose kPierPose{"pier", 440.0f, 2690.0f, 3.5f, 5.0f, 1.5f, -0.08f, 33.3f};

struct CoastCounts {
  std::size_t ground = 0, coast = 0, waterline = 0, items = 0;
};

CoastCounts coast_frame(const ScenerySetup& s, ViewportLineList& list, RecordingPainter& painter,
                        WaterlineLookup lookup) {
  g_ground_calls = g_coast_calls = g_waterline_calls = 0;
  painter.clear();
  draw_all_scenery(s, ViewportPalette::Tactical, kScreen, painter, list, lookup);
  const CoastCounts c{g_ground_calls, g_coast_calls, g_waterline_calls, list.size()};
  sort_viewport_lines(list, painter);
  return c;
}

// Every scenery drawer plus the sort, with the shoreline remembered per
// frame (0) or asked anew (1), at the pier (range 1 = 0) or the camp pose.
void BM_CoastAll(benchmark::State& state) {
  const WaterlineLookup lookup = state.range(0) == 0 ? WaterlineLookup::Memoised : WaterlineLookup::Direct;
  const SceneryPose& pose = state.range(1) == 0 ? kPierPose : kFarPoses[1];
  const ScopedWorldTime at(kHighTide);
  const ScenerySetup s = setup_pose(pose);
  state.SetLabel(fmt::format("{} {}", pose.name, lookup == WaterlineLookup::Memoised ? "memoised" : "direct"));
  ViewportLineList list;
  RecordingPainter painter;
  CoastCounts c;
  for (auto _ : state) c = coast_frame(s, list, painter, lookup);
  state.counters["find_waterline_z/frame"] = static_cast<double>(c.waterline);
  state.counters["ground_height/frame"] = static_cast<double>(c.ground);
  state.counters["coast_height/frame"] = static_cast<double>(c.coast);
  state.counters["list_items"] = static_cast<double>(c.items);
}
BENCHMARK(BM_CoastAll)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The coast frame's drawers apart (memoised), pushes only.
void BM_CoastByDrawer(benchmark::State& state) {
  const ScopedWorldTime at(kHighTide);
  const ScenerySetup s = setup_pose(kPierPose);
  const ViewportCamera camera = s.camera();
  ViewportLineList list;
  RecordingPainter painter;
  const int which = static_cast<int>(state.range(0));
  static constexpr std::array<const char*, 6> kNames = {"sky", "ground", "mountains", "titan+scatter", "shelter", "coast"};
  state.SetLabel(kNames[static_cast<std::size_t>(which)]);
  for (auto _ : state) {
    list.begin_pass(kOutdoorLineRoom);
    painter.clear();
    switch (which) {
      case 0: draw_sky(s.world, painter, kScreen, ViewportPalette::Tactical, 1.0f, camera); break;
      case 1: draw_ground(s.world, list, kScreen, GroundPass::Outdoor, ViewportPalette::Tactical, camera); break;
      case 2: draw_mountain_ranges(list, kScreen, ViewportPalette::Tactical, camera); break;
      case 3: draw_titan_wreck(s.world, list, kScreen, ViewportPalette::Tactical, camera); break;
      case 4: draw_shelter(s.world, list, kScreen, ViewportPalette::Tactical, camera); break;
      default: draw_pass_and_shoals(s.world, list, kScreen, ViewportPalette::Tactical, camera); break;
    }
    benchmark::DoNotOptimize(list.items().data());
  }
  state.counters["items"] = static_cast<double>(list.size() + painter.calls.size());
}
BENCHMARK(BM_CoastByDrawer)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

void imgui_frame(const ScenerySetup& s, ViewportLineList& list, const UiFonts& fonts) {
  ImGui::NewFrame();
  DrawListPainter painter(ImGui::GetBackgroundDrawList(), fonts);
  draw_scenery(s, ViewportPalette::Tactical, kScreen, painter, list);
  sort_viewport_lines(list, painter);
  ImGui::Render();
}

void BM_HeaviestImGui(benchmark::State& state) {
  const ScopedWorldTime at(kHighTide);
  const ScenerySetup s = heaviest();
  bench::HeadlessImGui gui;
  const UiFonts fonts{};
  ViewportLineList list;
  for (auto _ : state) imgui_frame(s, list, fonts);
  state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
}
BENCHMARK(BM_HeaviestImGui)->Unit(benchmark::kMicrosecond);

// The anchor: the render core with as many plain segments as the heaviest
// frame pushes and paints (list items plus direct sky lines), spread ahead.
void BM_AnchorPlainSegments(benchmark::State& state) {
  const ScopedWorldTime at(kHighTide);
  const ScenerySetup s = heaviest();
  ViewportLineList list;
  RecordingPainter painter;
  const FrameCounts c = frame(s, list, painter);
  const std::size_t n = c.items + c.sky_lines;
  std::mt19937 rng(6);
  std::uniform_real_distribution<f32> x(-200.0f, 200.0f), y(-3.0f, 25.0f), z(5.0f, 200.0f), step(-4.0f, 4.0f);
  std::vector<std::pair<Vec3f, Vec3f>> segments(n);
  for (auto& [a, b] : segments) {
    a = {x(rng), y(rng), z(rng)};
    b = {a.x + step(rng), a.y + step(rng), a.z + step(rng)};
  }
  const ViewportCamera camera({0.0f, 2.0f, 0.0f}, 0.0f, 0.0f);
  for (auto _ : state) {
    painter.clear();
    list.begin_pass(kOutdoorLineRoom);
    for (const auto& [a, b] : segments)
      project_segment(false, list, kScreen, camera, a, b, Rgba{200, 150, 100, 255}, 0.002f, 1.0f);
    sort_viewport_lines(list, painter);
    benchmark::DoNotOptimize(painter.lines.data());
  }
  state.counters["segments"] = static_cast<double>(n);
}
BENCHMARK(BM_AnchorPlainSegments)->Unit(benchmark::kMicrosecond);

// A fresh process's first frame at the heaviest pose (list reserved, sky
// list made, terrain code paged in) and a warm frame after 50 more, into the
// recording painter and into ImGui, in thread CPU microseconds.
int first_frame() {
  using clock = bench::ThreadCpuClock;
  const ScopedWorldTime at(kHighTide);
  const ScenerySetup s = heaviest();
  bench::HeadlessImGui gui;
  const UiFonts fonts{};
  auto micros = [](clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };

  clock::time_point t0 = clock::now();
  ViewportLineList list;
  RecordingPainter recorder;
  const FrameCounts c = frame(s, list, recorder);
  const double first_recording = micros(clock::now() - t0);

  t0 = clock::now();
  imgui_frame(s, list, fonts);
  const double first_imgui = micros(clock::now() - t0);

  for (int i = 0; i < 50; ++i) frame(s, list, recorder);
  t0 = clock::now();
  frame(s, list, recorder);
  const double warm_recording = micros(clock::now() - t0);
  for (int i = 0; i < 50; ++i) imgui_frame(s, list, fonts);
  t0 = clock::now();
  imgui_frame(s, list, fonts);
  const double warm_imgui = micros(clock::now() - t0);
  std::printf("first frame: recording %.1f us, imgui %.1f us; warm: recording %.1f us, imgui %.1f us; "
              "ground_height %zu, coast_height %zu per frame\n",
              first_recording, first_imgui, warm_recording, warm_imgui, c.ground, c.coast);
  return 0;
}

// The coast frame at the pier the same way: a fresh process's first frame,
// then a warm one, memoised and direct.
int first_coast_frame() {
  using clock = bench::ThreadCpuClock;
  const ScopedWorldTime at(kHighTide);
  const ScenerySetup s = setup_pose(kPierPose);
  auto micros = [](clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
  clock::time_point t0 = clock::now();
  ViewportLineList list;
  RecordingPainter recorder;
  const CoastCounts first = coast_frame(s, list, recorder, WaterlineLookup::Memoised);
  const double first_us = micros(clock::now() - t0);
  for (int i = 0; i < 50; ++i) coast_frame(s, list, recorder, WaterlineLookup::Memoised);
  t0 = clock::now();
  coast_frame(s, list, recorder, WaterlineLookup::Memoised);
  const double warm_us = micros(clock::now() - t0);
  for (int i = 0; i < 50; ++i) coast_frame(s, list, recorder, WaterlineLookup::Direct);
  t0 = clock::now();
  const CoastCounts direct = coast_frame(s, list, recorder, WaterlineLookup::Direct);
  const double warm_direct_us = micros(clock::now() - t0);
  std::printf("coast at the pier, all scenery plus sort: first frame %.1f us, warm %.1f us (memoised), "
              "warm %.1f us (direct); find_waterline_z %zu (memoised) vs %zu (direct) per frame; %zu items\n",
              first_us, warm_us, warm_direct_us, first.waterline, direct.waterline, first.items);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string_view(argv[1]) == "--first-frame" && std::string_view(argv[2]) == "coast")
    return first_coast_frame();
  if (argc > 1 && std::string_view(argv[1]) == "--first-frame") return first_frame();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
