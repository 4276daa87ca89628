// Relay messages end to end: decoding a ~136 KB "world_snapshot" frame (64
// operators, 256 mobs, 64 corpses, 128 ground items) into ServerWsMsg, with
// nlohmann::json::parse and simdjson's DOM parse of the same bytes as
// anchors; encoding "move" and a full "sync_oasis_state", with nlohmann's
// dump of the same tree as the anchor. Warm figures reuse memory across
// iterations (one BufferedDoc, one simdjson parser); the fresh figures time
// one call per process (see bench_report.hpp).
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "bench_report.hpp"

#include "wire/client_msg.hpp"
#include "wire/server_msg.hpp"
#include "wire/skills_encoding.hpp"

namespace talvo {
namespace {

constexpr const char* kMobKinds[] = {"desert_snake", "large_rat", "desert_scorpion", "giant_rat", "crystal_spider",
                                     "grotto_beetle", "saltwater_caiman"};

std::string make_world_snapshot() {
  std::string s = R"({"type":"world_snapshot","operators":[)";
  for (int i = 0; i < 64; ++i) {
    if (i) s += ',';
    s += fmt::format(
        R"({{"operator_id":"op-{:08x}-4c1d-9a7e","alias":"Drifter{}","client_kind":"desktop","x":{:.3f},"y":{:.3f},)"
        R"("z":{:.3f},"yaw":{:.5f},"vx":{:.3f},"vz":{:.3f},"sitting":false,"skiff_id":{},"skiff_seat":0,"hp":{},)"
        R"("max_hp":{},"level":{},"xp":{},"attack_seq":{},"kick_seq":{},"is_linkdead":false,"is_afk":{},)"
        R"("class_id":"conduit","mana":{},"max_mana":80,"phase_ward_secs":0,"poisoned_secs":{},)"
        R"("casting_ability":{},"cast_progress":{:.3f},"cast_complete_seq":{},"heal_effect_seq":{},"in_arena":false,)"
        R"("equipped_chest_id":"padded_vest","ducking":false,"combat_target_mob_id":{}}})",
        static_cast<unsigned>(i) * 2654435761u, i, 100.0 + i * 1.37, 2.0 + i * 0.01, 1800.0 - i * 2.11, i * 0.123,
        0.5, -0.25, i % 5 ? "null" : "1", 100 + i, 200, 1 + i % 60, i * 1234, i * 7, i * 3,
        i % 2 ? "true" : "false", 50 + i % 7, i % 4, i % 3 ? "null" : "\"mend\"", (i % 10) / 10.0, i, i * 2,
        i % 4 ? "null" : "10007");
  }
  s += R"(],"mobs":[)";
  for (int i = 0; i < 256; ++i) {
    if (i) s += ',';
    s += fmt::format(
        R"({{"mob_id":{},"kind":"{}","level":{},"x":{:.3f},"z":{:.3f},"yaw":{:.4f},"vx":{:.3f},"vz":{:.3f},)"
        R"("hp":{},"max_hp":{},"aggro":{},"target_operator_id":{},"sandworm_phase":null,)"
        R"("sandworm_phase_t":0.0,"sandworm_exposure":0.0}})",
        10000 + i, kMobKinds[i % 7], 1 + i % 12, -50.0 + i * 0.77, 900.0 + i * 1.9, i * 0.31, 0.1 * (i % 3),
        -0.05 * (i % 4), 20 + i % 9, 40, i % 3 ? "false" : "true",
        i % 3 ? "null" : "\"op-00000007-4c1d-9a7e\"");
  }
  s += R"(],"corpses":[)";
  for (int i = 0; i < 64; ++i) {
    if (i) s += ',';
    s += fmt::format(
        R"({{"corpse_id":{},"mob_kind":"{}","mob_name":"a {} corpse","level":{},"x":{:.3f},"y":{:.3f},"z":{:.3f},)"
        R"("yaw":{:.4f},"age_secs":{:.2f},"decay_secs":300.0,"locked_by_operator_id":{},"has_loot":true,)"
        R"("is_player_corpse":false,"owner_operator_id":null,"rezzed":false}})",
        500000 + i, kMobKinds[i % 7], kMobKinds[i % 7], 1 + i % 12, 10.0 + i, 1.25, 700.0 + i * 3.5, i * 0.2,
        i * 1.5, i % 5 ? "null" : "\"op-00000003-4c1d-9a7e\"");
  }
  s += R"(],"ground_items":[)";
  for (int i = 0; i < 128; ++i) {
    if (i) s += ',';
    s += fmt::format(
        R"({{"ground_id":{},"x":{:.3f},"y":{:.3f},"z":{:.3f},"yaw":{:.3f},"id_key":"{}","count":{},)"
        R"("contents":{}}})",
        900000 + i, -20.0 + i * 0.5, 0.75, 1200.0 + i * 0.9, i * 0.05, i % 2 ? "bandage" : "small_satchel",
        1 + i % 5, i % 2 ? "[]" : R"([["bandage",2],null,["rat_tail",1],null])");
  }
  s += R"(],"skiffs":[{"skiff_id":0,"kind":"mk1","x":1.0,"z":2.0,"yaw":0.0},)"
       R"({"skiff_id":1,"kind":"mk1","x":3.0,"z":4.0,"yaw":0.5},)"
       R"({"skiff_id":2,"kind":"tandem","x":5.0,"z":6.0,"yaw":1.0,"pilot_id":"op-1","pilot_alias":"Drifter1"}],)"
       R"("guards":[{"guard_id":0,"name":"Warden Ilse","x":0.0,"z":0.0,"yaw":0.0},)"
       R"({"guard_id":1,"name":"Warden Oru","x":9.0,"z":9.0,"yaw":3.1}],)"
       R"("npcs":[{"npc_id":"kraa_vek","home_yaw":0.0,"facing_yaw":0.5,"convo_reset_timer":0.0}]})";
  return s;
}

const std::string& snapshot_frame() {
  static const std::string f = make_world_snapshot();
  return f;
}

const simdjson::padded_string& padded_snapshot_frame() {
  static const simdjson::padded_string f(snapshot_frame());
  return f;
}

bool is_snapshot(const DecodeResult<ServerWsMsg>& msg) {
  return msg && msg->index() == server_msg_index<server_msg::WorldSnapshot>;
}

// The frame decoder's own entry: it keeps its buffer per thread.
void BM_DecodeWorldSnapshot(benchmark::State& state) {
  const std::string& text = snapshot_frame();
  for (auto _ : state) {
    auto msg = decode_server_ws_msg(text);
    if (!is_snapshot(msg)) {
      state.SkipWithError(msg ? "wrong kind" : msg.error().to_string().c_str());
      break;
    }
    benchmark::DoNotOptimize(msg);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["frame_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_DecodeWorldSnapshot);

// As a relay session decodes: one BufferedDoc reset for every frame.
void BM_DecodeWorldSnapshotReusedDoc(benchmark::State& state) {
  const std::string& text = snapshot_frame();
  BufferedDoc doc;
  for (auto _ : state) {
    auto msg = decode_server_ws_msg(text, doc);
    if (!is_snapshot(msg)) {
      state.SkipWithError(msg ? "wrong kind" : msg.error().to_string().c_str());
      break;
    }
    benchmark::DoNotOptimize(msg);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeWorldSnapshotReusedDoc);

void BM_NlohmannParseWorldSnapshot(benchmark::State& state) {
  const std::string& text = snapshot_frame();
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParseWorldSnapshot);

// simdjson as it is meant to be used: one parser, its buffers reused.
void BM_SimdjsonDomParseWorldSnapshot(benchmark::State& state) {
  const auto& text = padded_snapshot_frame();
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(text).get(root) != simdjson::SUCCESS) {
      state.SkipWithError("simdjson parse failed");
      break;
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SimdjsonDomParseWorldSnapshot);

void BM_EncodeMove(benchmark::State& state) {
  const ClientWsMsg msg = client_msg::Move{412.375f, 3.25f, -1207.5f, 2.3561945f, 0.75f, -1.5f, false, false, 2};
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = encode_client_ws_msg(msg);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_EncodeMove);

ClientWsMsg full_sync() {
  client_msg::SyncOasisState s;
  s.level = 17;
  s.xp = 48213;
  s.fishing_skill = 42;
  JsonValue items = JsonValue::array();
  for (int slot = 0; slot < 10; ++slot) {
    items.push_back(JsonValue::object({{"id_key", fmt::format("worn_item_{}", slot)}, {"count", 1}, {"slot", slot}}));
  }
  s.equipped_json = JsonValue::object({{"items", items}});
  JsonValue bags = JsonValue::array();
  for (int slot = 0; slot < 8; ++slot) {
    JsonValue contents = JsonValue::array();
    for (int sub = 0; sub < 6; ++sub) {
      contents.push_back(sub % 3 ? JsonValue(nullptr)
                                 : JsonValue::object({{"id_key", "bandage"}, {"count", 5}, {"slot", sub}}));
    }
    bags.push_back(JsonValue::object(
        {{"id_key", "small_satchel"}, {"count", 1}, {"slot", slot}, {"contents", JsonValue::object({{"items", contents}})}}));
  }
  s.bags_json = bags;
  s.last_x = 412.375f;
  s.pos_y = 3.25f;
  s.last_z = -1207.5f;
  s.yaw = 2.3561945f;
  CharacterSkills skills;
  s.skills_json = encode_character_skills(skills);
  s.cursor_item = ItemStack{"small_satchel", 1};
  s.cursor_contents = {ItemStack{"bandage", 3}, std::nullopt, ItemStack{"rat_tail", 1}, std::nullopt};
  s.scribed_waveforms = {"mend", "phase_ward", "revive_spark", "kick", "taunt"};
  return s;
}

void BM_EncodeSyncOasisState(benchmark::State& state) {
  const ClientWsMsg msg = full_sync();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = encode_client_ws_msg(msg);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["text_bytes"] = static_cast<double>(encode_client_ws_msg(msg).size());
}
BENCHMARK(BM_EncodeSyncOasisState);

// The same message as a nlohmann tree, written by its dump().
void BM_NlohmannDumpSyncOasisState(benchmark::State& state) {
  const nlohmann::json tree = nlohmann::json::parse(encode_client_ws_msg(full_sync()));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = tree.dump();
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_NlohmannDumpSyncOasisState);

// One call each, in a process of its own.
std::optional<DecodeResult<ServerWsMsg>> g_msg;
std::optional<nlohmann::json> g_tree;

const bench::FreshCase kFresh[] = {
    {"BM_DecodeWorldSnapshot", [] { (void)snapshot_frame(); },
     [] {
       g_msg.emplace(decode_server_ws_msg(snapshot_frame()));
       if (!is_snapshot(*g_msg)) std::abort();
     }},
    {"BM_NlohmannParseWorldSnapshot", [] { (void)snapshot_frame(); },
     [] { g_tree.emplace(nlohmann::json::parse(snapshot_frame())); }},
    {"BM_SimdjsonDomParseWorldSnapshot", [] { (void)padded_snapshot_frame(); },
     [] {
       simdjson::dom::parser parser;
       simdjson::dom::element root;
       if (parser.parse(padded_snapshot_frame()).get(root) != simdjson::SUCCESS) std::abort();
       benchmark::DoNotOptimize(root);
     }},
};

const bench::RatioPair kPairs[] = {
    {"BM_DecodeWorldSnapshot", "BM_NlohmannParseWorldSnapshot"},
    {"BM_DecodeWorldSnapshot", "BM_SimdjsonDomParseWorldSnapshot"},
    {"BM_DecodeWorldSnapshotReusedDoc", "BM_NlohmannParseWorldSnapshot"},
    {"BM_DecodeWorldSnapshotReusedDoc", "BM_SimdjsonDomParseWorldSnapshot"},
    {"BM_EncodeSyncOasisState", "BM_NlohmannDumpSyncOasisState"},
};

}  // namespace
}  // namespace talvo

int main(int argc, char** argv) { return talvo::bench::bench_main(argc, argv, talvo::kFresh, talvo::kPairs); }
