// The item oracle over a few thousand mutated item-bearing frames (a fixed
// seed). TALVO_ITEM_ORACLE_FRAMES asks for more; the exhaustive suite runs
// a million.
#include "item_oracle.hpp"

namespace talvo::test {
namespace {

TEST(ItemOracle, MutatedFramesLoseAndGrowNothingUnnamed) {
  const items::OracleCounts counts = items::run_item_oracle(items::oracle_frames(3000), 0x0b5e55ed76u);
  RecordProperty("applied_frames", std::to_string(counts.applied));
  EXPECT_GT(counts.applied, counts.mutated / 2) << "most mutated frames still decode";
}

}  // namespace
}  // namespace talvo::test
