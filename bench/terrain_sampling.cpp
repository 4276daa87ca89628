// Cost of one landscape sample, per region of the world. The renderers call
// ground_height and water_surface for every vertex every frame, so these are
// the numbers that bound the scenery's vertex budget. Each iteration samples
// one point from a fixed pseudo-random set of 4096 in the region.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "proto/terrain.hpp"
#include "proto/water.hpp"

namespace {

using namespace talvo;

struct Region {
  const char* name;
  f32 x0, x1, z0, z1;
};

// Boxes chosen so each exercises one branch of the cascade.
constexpr Region REGIONS[] = {
    {"lagoon", -14.0f, 14.0f, -14.0f, 14.0f},
    {"dunes", -1050.0f, 1050.0f, -650.0f, 170.0f},
    {"hall_mesa", 0.0f, 110.0f, 60.0f, 260.0f},
    {"northern_ridges", -1050.0f, 1050.0f, 260.0f, 1500.0f},
    {"pass_and_walls", -1050.0f, 1050.0f, 1560.0f, 2140.0f},
    {"grotto", -182.0f, -78.0f, 1696.0f, 1748.0f},
    {"beach", -1050.0f, 1050.0f, 2140.0f, 2440.0f},
    {"sea_and_islands", -1050.0f, 1050.0f, 2750.0f, 3450.0f},
};

struct Point {
  f32 x;
  f32 z;
};

std::vector<Point> points_in(const Region& r) {
  std::mt19937 rng(0x7a1f0u);
  std::uniform_real_distribution<f32> ux(r.x0, r.x1);
  std::uniform_real_distribution<f32> uz(r.z0, r.z1);
  std::vector<Point> pts(4096);
  for (Point& p : pts) p = {ux(rng), uz(rng)};
  return pts;
}

template <class F>
void sample(benchmark::State& state, F f) {
  const std::vector<Point> pts = points_in(REGIONS[state.range(0)]);
  state.SetLabel(REGIONS[state.range(0)].name);
  std::size_t i = 0;
  for (auto _ : state) {
    const Point p = pts[i++ & 4095];
    benchmark::DoNotOptimize(f(p.x, p.z));
  }
}

void BM_ground_height(benchmark::State& s) { sample(s, [](f32 x, f32 z) { return ground_height(x, z); }); }
void BM_coast_height(benchmark::State& s) { sample(s, [](f32 x, f32 z) { return coast_height(x, z); }); }
void BM_water_surface(benchmark::State& s) {
  sample(s, [](f32 x, f32 z) { return water_surface(x, z, 1.7e9).surface; });
}

void all_regions(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < static_cast<int>(std::size(REGIONS)); ++i) b->Arg(i);
}

BENCHMARK(BM_ground_height)->Apply(all_regions);
BENCHMARK(BM_coast_height)->Arg(6)->Arg(7);
BENCHMARK(BM_water_surface)->Apply(all_regions);

// One waterline per scenery column: 64 scan steps and 10 halvings.
void BM_find_waterline_z(benchmark::State& state) {
  std::mt19937 rng(0x7a1f1u);
  std::uniform_real_distribution<f32> ux(-1050.0f, 1050.0f);
  std::vector<f32> xs(1024);
  for (f32& x : xs) x = ux(rng);
  std::size_t i = 0;
  const f32 level = tide_level(1.7e9);
  for (auto _ : state) benchmark::DoNotOptimize(find_waterline_z(xs[i++ & 1023], level));
}
BENCHMARK(BM_find_waterline_z);

}  // namespace

BENCHMARK_MAIN();
