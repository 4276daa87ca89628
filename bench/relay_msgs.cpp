// Relay messages end to end: decoding a ~136 KB "world_snapshot" frame (64
// operators, 256 mobs, 64 corpses, 128 ground items) into ServerWsMsg, also
// with its "type" entry written last (as a sender that orders keys does), with
// nlohmann::json::parse and simdjson's DOM parse of the same bytes as
// anchors; encoding "move" and a full "sync_oasis_state", with nlohmann's
// dump of the same tree as the anchor. Warm figures reuse memory across
// iterations (one BufferedDoc, one simdjson parser); the fresh figures time
// one call per process (see bench_report.hpp).
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "bench_report.hpp"

#include "wire/client_msg.hpp"
#include "wire/server_msg.hpp"
#include "wire/skills_encoding.hpp"
#include "world_snapshot_frame.hpp"

namespace talvo {
namespace {

const std::string& snapshot_frame() {
  static const std::string f = bench::make_world_snapshot();
  return f;
}

// The same entries with "type" moved behind the payload.
const std::string& snapshot_frame_type_last() {
  static const std::string f = [] {
    constexpr std::string_view kTag = R"("type":"world_snapshot",)";
    std::string s = snapshot_frame();
    s.erase(s.find(kTag), kTag.size());
    s.insert(s.size() - 1, R"(,"type":"world_snapshot")");
    return s;
  }();
  return f;
}

const simdjson::padded_string& padded_snapshot_frame() {
  static const simdjson::padded_string f(snapshot_frame());
  return f;
}

bool is_snapshot(const DecodeResult<ServerWsMsg>& msg) {
  return msg && msg->index() == server_msg_index<server_msg::WorldSnapshot>;
}

// Each iteration decodes `text` through the frame decoder's own entry.
void decode_snapshots(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto msg = decode_server_ws_msg(text);
    if (!is_snapshot(msg)) {
      state.SkipWithError(msg ? "wrong kind" : msg.error().to_string().c_str());
      break;
    }
    benchmark::DoNotOptimize(msg);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The frame decoder's own entry: it keeps its buffer per thread.
void BM_DecodeWorldSnapshot(benchmark::State& state) {
  const std::string& text = snapshot_frame();
  decode_snapshots(state, text);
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

void BM_DecodeWorldSnapshotTypeLast(benchmark::State& state) {
  decode_snapshots(state, snapshot_frame_type_last());
}
BENCHMARK(BM_DecodeWorldSnapshotTypeLast);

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
    {"BM_DecodeWorldSnapshotTypeLast", [] { (void)snapshot_frame_type_last(); },
     [] {
       g_msg.emplace(decode_server_ws_msg(snapshot_frame_type_last()));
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
    {"BM_DecodeWorldSnapshotTypeLast", "BM_SimdjsonDomParseWorldSnapshot"},
    {"BM_DecodeWorldSnapshotReusedDoc", "BM_NlohmannParseWorldSnapshot"},
    {"BM_DecodeWorldSnapshotReusedDoc", "BM_SimdjsonDomParseWorldSnapshot"},
    {"BM_EncodeSyncOasisState", "BM_NlohmannDumpSyncOasisState"},
};

}  // namespace
}  // namespace talvo

int main(int argc, char** argv) { return talvo::bench::bench_main(argc, argv, talvo::kFresh, talvo::kPairs); }
