// One frame of the world's line list: project, push, sort and paint 5,600
// world segments, into the recording painter and into a real ImGui draw list
// (headless context, no window). The sort alone is timed on 6,000 items
// against std::stable_sort of the same items (the anchor).
//
//   bench_render_core                 the Google Benchmark figures (warm)
//   bench_render_core --first-frame   one fresh process's first frame and a
//                                     warm frame after it, in CPU microseconds
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <numeric>
#include <random>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "base/float.hpp"
#include "frame_clock.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/projection.hpp"
#include "ui/vector_world/recording_painter.hpp"

namespace {

using namespace talvo;

struct WorldSegment {
  Vec3f a, b;
  Rgba colour;
};

// Segments spread over a field ahead of the eye, 5 to 400 units out, in
// bright colours so the fog keeps them all.
std::vector<WorldSegment> scene(std::size_t n) {
  std::mt19937 rng(6);
  std::uniform_real_distribution<f32> x(-200.0f, 200.0f), y(-3.0f, 25.0f), z(5.0f, 400.0f), step(-4.0f, 4.0f);
  std::uniform_int_distribution<int> c(120, 255);
  std::vector<WorldSegment> out(n);
  for (WorldSegment& s : out) {
    s.a = {x(rng), y(rng), z(rng)};
    s.b = {s.a.x + step(rng), s.a.y + step(rng), s.a.z + step(rng)};
    s.colour = {static_cast<u8>(c(rng)), static_cast<u8>(c(rng)), static_cast<u8>(c(rng)), 255};
  }
  return out;
}

const ViewportScreen kScreen = ViewportScreen::for_viewport({0, 0, 1280, 720});
const ViewportCamera kCamera({0.0f, 2.0f, 0.0f}, 0.1f, -0.05f);

void project_all(ViewportLineList& list, const std::vector<WorldSegment>& segments) {
  for (const WorldSegment& s : segments)
    project_segment(false, list, kScreen, kCamera, s.a, s.b, s.colour, 0.011f, 1.15f);
}

// Projects and paints one frame into ImGui's background list.
void imgui_frame(ViewportLineList& list, const std::vector<WorldSegment>& segments, const UiFonts& fonts) {
  ImGui::NewFrame();
  DrawListPainter painter(ImGui::GetBackgroundDrawList(), fonts);
  list.begin_pass(kOutdoorLineRoom);
  project_all(list, segments);
  sort_viewport_lines(list, painter);
  ImGui::Render();
}

void BM_FrameRecordingPainter(benchmark::State& state) {
  const std::vector<WorldSegment> segments = scene(kOutdoorLineRoom);
  ViewportLineList list(kOutdoorLineRoom);
  RecordingPainter painter;
  std::size_t pushed = 0;
  for (auto _ : state) {
    painter.clear();
    list.begin_pass(kOutdoorLineRoom);
    project_all(list, segments);
    pushed = list.size();
    sort_viewport_lines(list, painter);
    benchmark::DoNotOptimize(painter.lines.data());
  }
  state.counters["pushed"] = static_cast<double>(pushed);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(segments.size()));
}
BENCHMARK(BM_FrameRecordingPainter)->Unit(benchmark::kMicrosecond);

void BM_FrameImGuiDrawList(benchmark::State& state) {
  const std::vector<WorldSegment> segments = scene(kOutdoorLineRoom);
  bench::HeadlessImGui gui;
  const UiFonts fonts{};
  ViewportLineList list(kOutdoorLineRoom);
  for (auto _ : state) imgui_frame(list, segments, fonts);
  state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(segments.size()));
}
BENCHMARK(BM_FrameImGuiDrawList)->Unit(benchmark::kMicrosecond);

// The parts of the recording frame, for where the time goes.
void BM_ProjectAndPushOnly(benchmark::State& state) {
  const std::vector<WorldSegment> segments = scene(kOutdoorLineRoom);
  ViewportLineList list(kOutdoorLineRoom);
  for (auto _ : state) {
    list.begin_pass(kOutdoorLineRoom);
    project_all(list, segments);
    benchmark::DoNotOptimize(list.items().data());
  }
}
BENCHMARK(BM_ProjectAndPushOnly)->Unit(benchmark::kMicrosecond);

// 6,000 items of a projected frame (with its ties).
std::vector<ViewportLine> sort_items() {
  ViewportLineList list(6000);
  project_all(list, scene(6000));
  return {list.items().begin(), list.items().end()};
}

void BM_SortOurs(benchmark::State& state) {
  const std::vector<ViewportLine> items = sort_items();
  std::vector<u64> order, scratch;
  for (auto _ : state) {
    far_to_near_order(items, order, scratch);
    benchmark::DoNotOptimize(order.data());
  }
  state.counters["items"] = static_cast<double>(items.size());
}
BENCHMARK(BM_SortOurs)->Unit(benchmark::kMicrosecond);

bool far_first(const ViewportLine& a, const ViewportLine& b) {
  const u32 ka = total_order_key(a.depth), kb = total_order_key(b.depth);
  return ka != kb ? ka > kb : a.sequence < b.sequence;
}

// The anchor: std::stable_sort of the items themselves (a fresh copy each
// time; the copy alone is timed below).
void BM_SortStdStableSortItems(benchmark::State& state) {
  const std::vector<ViewportLine> items = sort_items();
  std::vector<ViewportLine> work = items;
  for (auto _ : state) {
    std::copy(items.begin(), items.end(), work.begin());
    std::stable_sort(work.begin(), work.end(), far_first);
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_SortStdStableSortItems)->Unit(benchmark::kMicrosecond);

void BM_CopyItemsOnly(benchmark::State& state) {
  const std::vector<ViewportLine> items = sort_items();
  std::vector<ViewportLine> work = items;
  for (auto _ : state) {
    std::copy(items.begin(), items.end(), work.begin());
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_CopyItemsOnly)->Unit(benchmark::kMicrosecond);

// std::stable_sort of item indices, the items left in place.
void BM_SortStdStableSortIndices(benchmark::State& state) {
  const std::vector<ViewportLine> items = sort_items();
  std::vector<u32> order(items.size());
  for (auto _ : state) {
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](u32 a, u32 b) { return far_first(items[a], items[b]); });
    benchmark::DoNotOptimize(order.data());
  }
}
BENCHMARK(BM_SortStdStableSortIndices)->Unit(benchmark::kMicrosecond);

// A fresh process's first frame (list reserved, ImGui buffers grown, pages
// touched for the first time) and a warm frame after 50 more, in thread CPU
// microseconds.
int first_frame() {
  using clock = bench::ThreadCpuClock;
  const std::vector<WorldSegment> segments = scene(kOutdoorLineRoom);
  bench::HeadlessImGui gui;
  const UiFonts fonts{};
  auto micros = [](clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };

  clock::time_point t0 = clock::now();
  ViewportLineList list(kOutdoorLineRoom);
  RecordingPainter recorder;
  list.begin_pass(kOutdoorLineRoom);
  project_all(list, segments);
  sort_viewport_lines(list, recorder);
  const double first_recording = micros(clock::now() - t0);

  t0 = clock::now();
  imgui_frame(list, segments, fonts);
  const double first_imgui = micros(clock::now() - t0);

  for (int i = 0; i < 50; ++i) imgui_frame(list, segments, fonts);
  t0 = clock::now();
  imgui_frame(list, segments, fonts);
  const double warm_imgui = micros(clock::now() - t0);
  std::printf("%.1f %.1f %.1f\n", first_recording, first_imgui, warm_imgui);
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
