// Decoding a world-snapshot-shaped relay frame (~150 KB): our reader into a
// buffered tree, the same plus a record table, with nlohmann::json::parse and
// simdjson's DOM parse of the same bytes as anchors. Warm figures reuse one
// BufferedDoc (and one simdjson parser) across iterations; the fresh figures
// time one call per process (see bench_report.hpp).
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "bench_report.hpp"

#include "base/json_decode.hpp"

namespace talvo {

// Decode target for one element of the frame's "operators" array. Most scalars carry a zero or
// false initialiser, so a field the decoder leaves alone holds a defined value.
struct BenchOperator {
  std::string operator_id, alias;
  f32 x = 0, y = 0, z = 0, yaw = 0, vx = 0, vz = 0;
  u32 level = 0, hp = 0, max_hp = 0, energy = 0, max_energy = 0;
  bool sitting = false, ducking = false, afk = false;
  // Set for one operator in five: make_frame() writes 3 when i is a multiple of 5 (44 of 220) and
  // null for the rest.
  std::optional<u8> skiff_id;
  std::string class_id;
  JsonValue equipped;
  std::vector<std::string> effects;
  u64 swing_seq = 0, cast_seq = 0;
};
template <>
struct JsonRecord<BenchOperator> {
  static constexpr std::string_view name = "struct BenchOperator";
  // Binds each JSON key to the member it fills. A key need not equal the member's name:
  // "equipped_json" lands in equipped, as a generic JsonValue rather than a typed record.
  // make_frame() writes all 22 keys listed here, so a key renamed on one side has to be renamed on
  // the other.
  static constexpr auto fields = std::tuple{
      field("operator_id", &BenchOperator::operator_id), field("alias", &BenchOperator::alias),
      field("x", &BenchOperator::x), field("y", &BenchOperator::y), field("z", &BenchOperator::z),
      field("yaw", &BenchOperator::yaw), field("vx", &BenchOperator::vx, Presence::Default),
      field("vz", &BenchOperator::vz, Presence::Default), field("level", &BenchOperator::level),
      field("hp", &BenchOperator::hp), field("max_hp", &BenchOperator::max_hp),
      field("energy", &BenchOperator::energy), field("max_energy", &BenchOperator::max_energy),
      field("sitting", &BenchOperator::sitting, Presence::Default),
      field("ducking", &BenchOperator::ducking, Presence::Default),
      field("afk", &BenchOperator::afk, Presence::Default),
      field("skiff_id", &BenchOperator::skiff_id, Presence::Optional),
      field("class_id", &BenchOperator::class_id, Presence::Default),
      field("equipped_json", &BenchOperator::equipped, Presence::Default),
      field("effects", &BenchOperator::effects, Presence::Default),
      field("swing_seq", &BenchOperator::swing_seq, Presence::Default),
      field("cast_seq", &BenchOperator::cast_seq, Presence::Default),
  };
};

struct BenchMob {
  u32 mob_id = 0;
  std::string kind, name;
  f32 x = 0, y = 0, z = 0, yaw = 0;
  u32 hp = 0, max_hp = 0;
  // Eight bits suffice for this frame, whose mob levels are 1 + i % 12 and so run from 1 to 12.
  u8 level = 0;
  bool alive = true;
  // Null in two mobs out of three; the others, where i is a multiple of 3, name "Drifter7".
  std::optional<std::string> target_alias;
  u64 hit_seq = 0;
};
template <>
struct JsonRecord<BenchMob> {
  static constexpr std::string_view name = "struct BenchMob";
  static constexpr auto fields = std::tuple{
      field("mob_id", &BenchMob::mob_id), field("kind", &BenchMob::kind), field("name", &BenchMob::name),
      field("x", &BenchMob::x), field("y", &BenchMob::y), field("z", &BenchMob::z), field("yaw", &BenchMob::yaw),
      field("hp", &BenchMob::hp), field("max_hp", &BenchMob::max_hp), field("level", &BenchMob::level),
      field("alive", &BenchMob::alive, Presence::Default),
      field("target_alias", &BenchMob::target_alias, Presence::Optional),
      field("hit_seq", &BenchMob::hit_seq, Presence::Default),
  };
};

struct BenchSnapshot {
  u64 tick = 0;
  f64 server_time = 0;
  std::vector<BenchOperator> operators;
  std::vector<BenchMob> mobs;
};
// The specialisations for the two element types stand above this one, and all three precede
// decode_record<BenchSnapshot>: a specialisation has to be declared before the first use that
// would instantiate the template.
template <>
struct JsonRecord<BenchSnapshot> {
  static constexpr std::string_view name = "struct BenchSnapshot";
  // The frame's root also holds a "type" entry that has no field here, so the decode benchmark
  // depends on the reader accepting a key the table does not list.
  static constexpr auto fields = std::tuple{
      field("tick", &BenchSnapshot::tick), field("server_time", &BenchSnapshot::server_time),
      field("operators", &BenchSnapshot::operators), field("mobs", &BenchSnapshot::mobs),
  };
};

namespace {

// Builds the text from loop indices alone, with no randomness or clock, so every process and every
// parser gets the same bytes.
std::string make_frame() {
  std::string s = R"({"type":"world_snapshot","tick":912345,"server_time":1765630000.125,"operators":[)";
  for (int i = 0; i < 220; ++i) {
    if (i) s += ',';
    // Doubled braces come out as single literal ones, and the arguments fill the remaining
    // placeholders strictly by position. The id product is unsigned and wraps at 32 bits: i = 1
    // prints 9e3779b1, i = 2 prints 3c6ef362. The multiplier is odd, so no two operators share an
    // id.
    s += fmt::format(
        R"({{"operator_id":"op-{:08x}-4c1d","alias":"Drifter{}","x":{:.3f},"y":{:.3f},"z":{:.3f},"yaw":{:.5f},)"
        R"("vx":{:.2f},"vz":{:.2f},"level":{},"hp":{},"max_hp":{},"energy":{},"max_energy":{},"sitting":false,)"
        R"("ducking":{},"afk":false,"skiff_id":{},"class_id":"conduit","equipped_json":{{"items":[)"
        R"({{"id_key":"leather_cap","count":1,"slot":2}},{{"id_key":"rusted_blade","count":1,"slot":17}}]}},)"
        R"("effects":["poison","ward"],"swing_seq":{},"cast_seq":{}}})",
        i * 2654435761u, i, 100.0 + i * 1.37, 2.0 + i * 0.01, 1800.0 - i * 2.11, i * 0.123, 0.5, -0.25,
        1 + i % 60, 100 + i, 200, 50 + i % 7, 80, i % 2 ? "true" : "false", i % 5 ? "null" : "3", i * 7, i * 3);
  }
  s += R"(],"mobs":[)";
  for (int i = 0; i < 330; ++i) {
    if (i) s += ',';
    s += fmt::format(
        R"({{"mob_id":{},"kind":"sand_rat","name":"a sand rat \u2014 {}","x":{:.3f},"y":{:.3f},"z":{:.3f},)"
        R"("yaw":{:.4f},"hp":{},"max_hp":{},"level":{},"alive":true,"target_alias":{},"hit_seq":{}}})",
        10000 + i, i, -50.0 + i * 0.77, 1.5, 900.0 + i * 1.9, i * 0.31, 20 + i % 9, 40, 1 + i % 12,
        i % 3 ? "null" : "\"Drifter7\"", i);
  }
  s += "]}";
  return s;
}

// Built on the first call and kept for the process. Callers fetch it before their timed loop so
// that the formatting is not measured.
const std::string& frame() {
  static const std::string f = make_frame();
  return f;
}

void BM_BufferedParse(benchmark::State& state) {
  const std::string& text = frame();
  // Declared outside the loop so that later iterations can reuse what the first one allocated.
  BufferedDoc doc;
  for (auto _ : state) {
    auto root = parse_json(text, doc);
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BufferedParse);

void BM_BufferedParseAndRecordDecode(benchmark::State& state) {
  const std::string& text = frame();
  BufferedDoc doc;
  for (auto _ : state) {
    auto root = parse_json(text, doc);
    auto snap = decode_record<BenchSnapshot>(*root);
    // 220 is the operator count in make_frame(); change both together, or this benchmark reports
    // an error.
    if (!snap || snap->operators.size() != 220) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(snap);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BufferedParseAndRecordDecode);

// The tree is local to the loop body, so each iteration pays for building it and for destroying
// it.
void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = frame();
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParse);

// simdjson may read past the end of its input and needs padding there. The copy into a padded
// buffer is made once, outside the measured parse.
const simdjson::padded_string& padded_frame() {
  static const simdjson::padded_string f(frame());
  return f;
}

void BM_SimdjsonDomParse(benchmark::State& state) {
  const auto& text = padded_frame();
  simdjson::dom::parser parser;
  for (auto _ : state) {
    // A DOM element points into the parser's own document and is valid only until that parser's
    // next parse, so it is consumed within the iteration.
    simdjson::dom::element root;
    if (parser.parse(text).get(root) != simdjson::SUCCESS) {
      state.SkipWithError("simdjson parse failed");
      break;
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SimdjsonDomParse);

// Measures no decoding; it exists to put the frame's size into the report as a counter.
void BM_FrameSize(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(frame().size());
  state.counters["frame_bytes"] = static_cast<double>(frame().size());
}
BENCHMARK(BM_FrameSize);

// One call each, in a process of its own (a new BufferedDoc, a new parser).
std::optional<BufferedDoc> g_doc;
// Results held at namespace scope outlive the measured call, so their destruction falls outside
// it.
std::optional<DecodeResult<BenchSnapshot>> g_snap;
std::optional<nlohmann::json> g_tree;

// Each case is a name, a step that builds the static input, and the single call to measure. The
// first step has to touch the same input the second one reads, otherwise building the frame would
// count towards the call.
const bench::FreshCase kFresh[] = {
    {"BM_BufferedParse", [] { (void)frame(); },
     [] {
       g_doc.emplace();
       if (!parse_json(frame(), *g_doc)) std::abort();
     }},
    {"BM_BufferedParseAndRecordDecode", [] { (void)frame(); },
     [] {
       BufferedDoc doc;
       auto root = parse_json(frame(), doc);
       if (!root) std::abort();
       g_snap.emplace(decode_record<BenchSnapshot>(*root));
       // Tests the DecodeResult inside the optional; testing g_snap itself would only show that
       // emplace() ran.
       if (!*g_snap) std::abort();
     }},
    {"BM_NlohmannParse", [] { (void)frame(); }, [] { g_tree.emplace(nlohmann::json::parse(frame())); }},
    {"BM_SimdjsonDomParse", [] { (void)padded_frame(); },
     [] {
       // Constructed here so that its first allocations belong to the call. The root cannot be
       // kept in a global as the other results are, since it dies with this parser.
       simdjson::dom::parser parser;
       simdjson::dom::element root;
       if (parser.parse(padded_frame()).get(root) != simdjson::SUCCESS) std::abort();
       benchmark::DoNotOptimize(root);
     }},
};

// Ours first, the anchor second. The names are plain strings, so the compiler will not notice when
// a benchmark is renamed and its pair is not. The record-decode rows set parsing plus filling
// structs against an anchor that only parses.
const bench::RatioPair kPairs[] = {
    {"BM_BufferedParse", "BM_NlohmannParse"},
    {"BM_BufferedParse", "BM_SimdjsonDomParse"},
    {"BM_BufferedParseAndRecordDecode", "BM_NlohmannParse"},
    {"BM_BufferedParseAndRecordDecode", "BM_SimdjsonDomParse"},
};

}  // namespace
}  // namespace talvo

int main(int argc, char** argv) { return talvo::bench::bench_main(argc, argv, talvo::kFresh, talvo::kPairs); }
