// Applying a relay world_snapshot to the client state: 100 operators, 300
// mobs, 200 corpses and 50 ground items, and ten times as many. The first
// apply of a snapshot inserts every entity; later ones match each by id and
// update it in place, which must stay linear in the list sizes. The anchor
// is decoding the same frame.
//
//   bench_event_snapshot [--benchmark_* flags] [--fresh-rounds=N]
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <fmt/format.h>

#include "bench_report.hpp"
#include "client/client_state.hpp"
#include "client/events/server_msg_apply.hpp"
#include "client/world/vector_world.hpp"
#include "wire/server_msg.hpp"

namespace {

using namespace talvo;

constexpr const char* MOB_KINDS[] = {"desert_snake", "large_rat", "desert_scorpion", "giant_rat", "crystal_spider"};

// `step` moves every entity a little, so an update changes targets.
std::string snapshot_frame(int scale, int step) {
  const int ops = 100 * scale, mobs = 300 * scale, corpses = 200 * scale, items = 50 * scale;
  std::string s = R"({"type":"world_snapshot","operators":[)";
  for (int i = 0; i < ops; ++i) {
    if (i) s += ',';
    s += fmt::format(
        R"({{"operator_id":"op-{:08x}","alias":"Drifter{}","client_kind":"desktop","x":{:.2f},"y":1.0,"z":{:.2f},)"
        R"("yaw":{:.3f},"vx":0.5,"vz":-0.25,"hp":90,"max_hp":100,"level":{},"attack_seq":{},"heal_effect_seq":{},)"
        R"("class_id":"conduit","mana":40,"max_mana":80}})",
        i * 2654435761u, i, 100.0 + i * 0.37 + step, 1800.0 - i * 0.21, i * 0.123, 1 + i % 60, step + i % 3, i % 5);
  }
  s += R"(],"mobs":[)";
  for (int i = 0; i < mobs; ++i) {
    if (i) s += ',';
    s += fmt::format(
        R"({{"mob_id":{},"kind":"{}","level":{},"x":{:.2f},"z":{:.2f},"yaw":{:.3f},"vx":0.1,"vz":0.0,"hp":{},)"
        R"("max_hp":40,"aggro":false}})",
        10000 + i, MOB_KINDS[i % 5], 1 + i % 12, -50.0 + i * 0.07 + step, 900.0 + i * 0.19, i * 0.31, 20 + i % 9);
  }
  s += R"(],"corpses":[)";
  for (int i = 0; i < corpses; ++i) {
    if (i) s += ',';
    s += fmt::format(
        R"({{"corpse_id":{},"mob_kind":"{}","mob_name":"a corpse","level":3,"x":{:.2f},"y":1.0,"z":{:.2f},"yaw":0.5,)"
        R"("age_secs":{:.1f},"decay_secs":300.0,"has_loot":true}})",
        500000 + i, MOB_KINDS[i % 5], 10.0 + i * 0.1, 700.0 + i * 0.35, step * 0.5 + i * 0.01);
  }
  s += R"(],"ground_items":[)";
  for (int i = 0; i < items; ++i) {
    if (i) s += ',';
    s += fmt::format(R"({{"ground_id":{},"x":{:.2f},"y":0.75,"z":{:.2f},"yaw":0.1,"id_key":"snake_scales","count":2}})",
                     900000 + i, -20.0 + i * 0.5, 1200.0 + i * 0.9);
  }
  s += "]}";
  return s;
}

server_msg::WorldSnapshot decoded(int scale, int step) {
  auto msg = decode_server_ws_msg(snapshot_frame(scale, step));
  if (!msg) std::abort();
  return std::get<server_msg::WorldSnapshot>(std::move(*msg));
}

std::unique_ptr<ClientState> relay_state() {
  auto state = std::make_unique<ClientState>();
  state->world = make_vector_world(0.0);
  state->account.signed_in = true;
  state->identity.operator_id = "op-local";
  refresh_local_operator(*state);
  return state;
}

void BM_DecodeSnapshot(benchmark::State& st) {
  const std::string frame = snapshot_frame(static_cast<int>(st.range(0)), 1);
  for (auto _ : st) {
    auto msg = decode_server_ws_msg(frame);
    benchmark::DoNotOptimize(msg);
  }
}

// A snapshot of a world the client already holds: every entity updated.
void BM_ApplySnapshotUpdate(benchmark::State& st) {
  const int scale = static_cast<int>(st.range(0));
  auto state = relay_state();
  apply_server_ws_msg(*state, decoded(scale, 0));
  const server_msg::WorldSnapshot next[2] = {decoded(scale, 1), decoded(scale, 2)};
  int k = 0;
  for (auto _ : st) {
    st.PauseTiming();
    server_msg::WorldSnapshot msg = next[k ^= 1];
    state->world->frame_effects.clear();
    st.ResumeTiming();
    apply_server_ws_msg(*state, std::move(msg));
  }
}

// The first snapshot after entering the world: every entity inserted.
void BM_ApplySnapshotFirst(benchmark::State& st) {
  const int scale = static_cast<int>(st.range(0));
  const server_msg::WorldSnapshot first = decoded(scale, 0);
  for (auto _ : st) {
    st.PauseTiming();
    auto state = relay_state();
    server_msg::WorldSnapshot msg = first;
    st.ResumeTiming();
    apply_server_ws_msg(*state, std::move(msg));
    st.PauseTiming();
    state.reset();
    st.ResumeTiming();
  }
}

BENCHMARK(BM_DecodeSnapshot)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplySnapshotUpdate)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplySnapshotFirst)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// Fresh process: one apply of an update after the first snapshot, the first
// time this process applies one (the update path's first use).
std::unique_ptr<ClientState> g_state;
server_msg::WorldSnapshot g_msg;
std::string g_frame;

bench::FreshCase fresh_update(std::string_view name, int scale) {
  return {name,
          [scale] {
            g_state = relay_state();
            apply_server_ws_msg(*g_state, decoded(scale, 0));
            g_msg = decoded(scale, 1);
          },
          [] { apply_server_ws_msg(*g_state, std::move(g_msg)); }};
}
bench::FreshCase fresh_decode(std::string_view name, int scale) {
  return {name, [scale] { g_frame = snapshot_frame(scale, 1); },
          [] { benchmark::DoNotOptimize(decode_server_ws_msg(g_frame)); }};
}

}  // namespace

int main(int argc, char** argv) {
  const bench::FreshCase fresh[] = {fresh_update("apply_update_x1", 1), fresh_update("apply_update_x10", 10),
                                    fresh_decode("decode_x1", 1), fresh_decode("decode_x10", 10)};
  const bench::RatioPair pairs[] = {
      {"BM_ApplySnapshotUpdate/1", "BM_DecodeSnapshot/1"},
      {"BM_ApplySnapshotUpdate/10", "BM_DecodeSnapshot/10"},
      {"BM_ApplySnapshotUpdate/10", "BM_ApplySnapshotUpdate/1"},
      {"BM_ApplySnapshotFirst/10", "BM_ApplySnapshotFirst/1"},
      {"apply_update_x1", "decode_x1"},
      {"apply_update_x10", "decode_x10"},
      {"apply_update_x10", "apply_update_x1"},
  };
  return bench::bench_main(argc, argv, fresh, pairs);
}
