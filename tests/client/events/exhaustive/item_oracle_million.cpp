// The item oracle over a million mutated item-bearing frames: minutes long,
// built only on request (`bash scripts/test.sh --exhaustive`).
#include <cstdio>

#include "../item_oracle.hpp"

namespace talvo::test {
namespace {

TEST(ItemOracleExhaustive, AMillionMutatedFramesLoseAndGrowNothingUnnamed) {
  const items::OracleCounts counts = items::run_item_oracle(items::oracle_frames(1'000'000), 0x0b5e55ed76u);
  std::printf("item oracle: %llu frames mutated, %llu applied\n", static_cast<unsigned long long>(counts.mutated),
              static_cast<unsigned long long>(counts.applied));
  EXPECT_GT(counts.applied, counts.mutated / 2);
}

}  // namespace
}  // namespace talvo::test
