// The whole world frame as the viewport host runs it: the headless frame
// (input, clock, simulation, camera placement) and the drawing step (every
// scenery and figure drawer, the Hall interior or the outdoor extras, the
// depth sort) painted into a real ImGui draw list with a headless context,
// at the heaviest places of the world:
//   origin       the spawn spring, palms, skiffs, merchant and residents
//   hall         inside the Hall: the outdoor world through it, the
//                interior, the monuments and the portal
//   canyon       in the pass looking down it to the sea
//   pier         on the pier deck at high tide, the coast in view
//   titan        before the titan wreck
//   scatter      among the desert's monoliths and crystals
//   population   every sandbox creature alive within 40 units, the sandworm
//                stalking 30 units off (the camera shakes)
//
//   bench_world_frame                 the Google Benchmark figures (warm), in
//                                     microseconds per frame on one core
//   bench_world_frame --first-frame [place]
//                                     a fresh process's first frame at the
//                                     place (else at each place in turn, only
//                                     the first one fresh) and a warm frame
//                                     after it, in thread CPU microseconds
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>

#include <imgui.h>

#include "base/clock.hpp"
#include "client/input/focus_port.hpp"
#include "client/world/click_targeting.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_frame.hpp"
#include "frame_clock.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "ui/vector_world/scenery_scene.hpp"
#include "ui/vector_world/world_drawing.hpp"

namespace {

using namespace talvo;
using namespace talvo::scenery_test;

constexpr ViewportRect kViewport{0.0f, 0.0f, 1280.0f, 720.0f};
constexpr f64 kFrameStep = 1.0 / 60.0;

const SceneryPose kPierPose{"pier", 440.0f, 2690.0f, 3.5f, 5.0f, 1.5f, -0.08f, 33.3f};
const SceneryPose kPopulationPose{"population", 120.0f, -60.0f, 0.0f, 6.0f, 2.0f, -0.15f, 12.0f};

struct Place {
  std::string_view name;
  const SceneryPose& pose;
};
const Place kPlaces[] = {
    {"origin", kPoses[0]},   {"hall", kPoses[1]},    {"canyon", kFarPoses[0]},        {"pier", kPierPose},
    {"titan", kFarPoses[4]}, {"scatter", kFarPoses[5]}, {"population", kPopulationPose},
};

// Every sandbox creature alive on rings around the avatar, and the worm
// stalking nearby.
void gather_population(VectorWorld& w) {
  const f32 ax = w.avatar_x, az = w.avatar_z;
  auto around = [&](std::size_t i, std::size_t n, f32 radius, f32& x, f32& z) {
    const f32 a = 6.2831853f * static_cast<f32>(i) / static_cast<f32>(n);
    x = ax + radius * std::sin(a);
    z = az + radius * std::cos(a);
  };
  for (std::size_t i = 0; i < w.sidewinders.size(); ++i) {
    SidewinderSlot& s = w.sidewinders[i];
    s.hp = s.max_hp = std::max(s.max_hp, 20);
    s.respawn_timer = 0.0f;
    around(i, w.sidewinders.size(), 12.0f, s.x, s.z);
  }
  for (std::size_t i = 0; i < w.creature_slots.size(); ++i) {
    CreatureSlot& c = w.creature_slots[i];
    c.hp = c.max_hp = std::max(c.max_hp, 30);
    c.respawn_timer = 0.0f;
    around(i, w.creature_slots.size(), 20.0f + 4.0f * static_cast<f32>(i % 3), c.x, c.z);
    c.home_x = c.x;
    c.home_z = c.z;
  }
  for (std::size_t i = 0; i < w.sandbox_creatures.size(); ++i) {
    SandboxCreature& c = w.sandbox_creatures[i];
    c.hp = c.max_hp = std::max(c.max_hp, 30);
    c.respawn_timer = 0.0f;
    around(i, w.sandbox_creatures.size(), 32.0f, c.x, c.z);
    c.home_x = c.x;
    c.home_z = c.z;
  }
  w.worm_hp = w.worm_max_hp;
  w.worm_phase = WormPhase::Stalking;
  w.worm_x = ax + 30.0f;
  w.worm_z = az + 10.0f;
}

// One place's world, its frame input and everything a frame keeps.
struct Frame {
  VectorWorld world;
  WorldPointerState pointer;
  SimpleFocus gui;
  OperatorFrameStats stats;
  WorldFrameOutput out;
  WorldFrameInput in;
  WorldDrawer drawer;
  WorldDrawing drawing;
  UiFonts fonts{};
  f64 now = 100.0;

  explicit Frame(const Place& p) : world(setup_pose(p.pose).world) {
    world.camera_distance = p.pose.chase;
    world.camera_pitch = p.pose.pitch;
    if (p.name == "population") gather_population(world);
    in.viewport = kViewport;
    stats.level = 8;
    stats.hp = stats.max_hp = 200;
    stats.main_hand_key = "starter_energy_lash";
  }

  void run() {
    now += kFrameStep;
    in.now = now;
    InputFrame keys;
    run_world_frame(out, world, pointer, in, keys, gui, stats);
    ImGui::NewFrame();
    if (out.camera) {
      WorldDrawingInput d;
      d.viewport = kViewport;
      d.eye = {out.camera->camera.x, out.camera->camera.y, out.camera->camera.z};
      d.yaw = out.camera->yaw;
      d.pitch = out.camera->pitch;
      d.operator_level = stats.level;
      d.gear.weapon = stats.main_hand_key;
      DrawListPainter painter(ImGui::GetBackgroundDrawList(), fonts);
      drawer.draw(world, painter, d, drawing);
    }
    // No click arrives here: the second half only chooses the prompt and
    // hands out the sound values and effects.
    finish_world_frame(out, world, pointer, in, ClickMaterial{});
    ImGui::Render();
  }
};

void BM_WorldFrame(benchmark::State& state) {
  const Place& place = kPlaces[static_cast<std::size_t>(state.range(0))];
  const ScopedWorldTime at(kHighTide);
  bench::HeadlessImGui gui;
  Frame f(place);
  state.SetLabel(std::string(place.name));
  for (auto _ : state) f.run();
  state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
  state.counters["screen_picks"] = static_cast<double>(f.drawing.screen_picks.size());
}
BENCHMARK(BM_WorldFrame)->DenseRange(0, static_cast<int>(std::size(kPlaces)) - 1)->Unit(benchmark::kMicrosecond);

// The headless frame alone, for the share of the simulation.
void BM_HeadlessFrameOnly(benchmark::State& state) {
  const Place& place = kPlaces[static_cast<std::size_t>(state.range(0))];
  const ScopedWorldTime at(kHighTide);
  Frame f(place);
  state.SetLabel(std::string(place.name));
  for (auto _ : state) {
    f.now += kFrameStep;
    f.in.now = f.now;
    InputFrame keys;
    run_world_frame(f.out, f.world, f.pointer, f.in, keys, f.gui, f.stats);
    finish_world_frame(f.out, f.world, f.pointer, f.in, ClickMaterial{});
  }
}
BENCHMARK(BM_HeadlessFrameOnly)->DenseRange(0, static_cast<int>(std::size(kPlaces)) - 1)->Unit(benchmark::kMicrosecond);

// A place's first frame in this process (lists reserved, code paged in,
// glyphs looked up for the first time) and a warm frame after 50 more.
int first_frames(std::string_view only) {
  using clock = bench::ThreadCpuClock;
  const ScopedWorldTime at(kHighTide);
  bench::HeadlessImGui gui;
  auto micros = [](clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
  for (const Place& place : kPlaces) {
    if (!only.empty() && place.name != only) continue;
    clock::time_point t0 = clock::now();
    Frame f(place);
    f.run();
    const double first = micros(clock::now() - t0);
    for (int i = 0; i < 50; ++i) f.run();
    t0 = clock::now();
    f.run();
    const double warm = micros(clock::now() - t0);
    std::printf("%-11s first frame %8.1f us, warm %7.1f us, %d vertices\n", std::string(place.name).c_str(), first,
                warm, ImGui::GetDrawData()->TotalVtxCount);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--first-frame")
    return first_frames(argc > 2 ? std::string_view(argv[2]) : std::string_view());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
