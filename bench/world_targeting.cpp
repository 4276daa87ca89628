// Per-frame world queries on a crowded relay world: the avatar's feet and
// eyes (every drawer asks, dozens of times a frame), the hostile candidates
// behind Tab cycling, and one in-view cycle. The world is the fixture the
// tests use, with N relay mobs and operators spread within reach.
#include <benchmark/benchmark.h>

#include "base/clock.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_targeting.hpp"

namespace {

using namespace talvo;

VectorWorld crowded_world(std::size_t n) {
  WorldFixtureLayout layout;
  layout.operators = n;
  layout.mobs = n;
  layout.corpses = n / 4;
  layout.centre_z = -13.4f;
  layout.radius = 60.0f;
  return build_fixture_world(layout);
}

void BM_AvatarHeightAndEye(benchmark::State& state) {
  const ScopedWorldTime pinned(1.0e9);
  VectorWorld w = crowded_world(16);
  for (auto _ : state) {
    benchmark::DoNotOptimize(avatar_height(w));
    benchmark::DoNotOptimize(avatar_eye_position(w));
  }
}
BENCHMARK(BM_AvatarHeightAndEye);

void BM_HostileCandidates(benchmark::State& state) {
  const ScopedWorldTime pinned(1.0e9);
  const VectorWorld w = crowded_world(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(hostile_candidates(w));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HostileCandidates)->Arg(16)->Arg(128)->Arg(1024);

void BM_CycleTargetInView(benchmark::State& state) {
  const ScopedWorldTime pinned(1.0e9);
  VectorWorld w = crowded_world(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) cycle_target_in_view(w, false);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CycleTargetInView)->Arg(16)->Arg(128);

}  // namespace

BENCHMARK_MAIN();
