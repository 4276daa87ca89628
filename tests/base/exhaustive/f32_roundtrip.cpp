// Every finite f32 written by the JSON writer reads back to the same bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "base/json_decode.hpp"
#include "base/json_writer.hpp"

namespace talvo {
namespace {

TEST(JsonF32Exhaustive, EveryFiniteFloatRoundTrips) {
  // hardware_concurrency may return 0 when the count is unknown; max keeps at least one worker.
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  std::vector<u64> failures(workers, 0);
  std::vector<u32> first_bad(workers, 0);
  std::vector<std::thread> threads;
  // 2^32 needs 64 bits, and so does the counter: a u32 would wrap and never reach the end.
  constexpr u64 kTotal = u64{1} << 32;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      std::string text;
      BufferedDoc doc;
      // Worker w takes w, w + workers and so on, so each bit pattern is tested exactly once. Each
      // worker writes only its own slots, and they are read after the joins, so no lock is needed.
      for (u64 bits = w; bits < kTotal; bits += workers) {
        const f32 v = std::bit_cast<f32>(static_cast<u32>(bits));
        if (!std::isfinite(v)) continue;
        text.clear();
        append_json_f32(text, v);
        // Alone, and with room after it for the reader's word-at-a-time path.
        auto round_trips = [&] {
          auto root = parse_json(text, doc);
          if (!root) return false;
          auto back = content_to_f32(*root);
          // Comparing bits tells -0.0 from 0.0, which == would not.
          return back && std::bit_cast<u32>(*back) == static_cast<u32>(bits);
        };
        bool ok = round_trips();
        text.append(8, ' ');
        ok = ok && round_trips();
        // The post-increment is 0 only at the first failure, so first_bad keeps the worker's
        // lowest failing pattern.
        if (!ok && failures[w]++ == 0) first_bad[w] = static_cast<u32>(bits);
      }
    });
  }
  for (auto& t : threads) t.join();
  for (unsigned w = 0; w < workers; ++w) {
    EXPECT_EQ(failures[w], 0u) << "first failing bits 0x" << std::hex << first_bad[w];
  }
}

}  // namespace
}  // namespace talvo
