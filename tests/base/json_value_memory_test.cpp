// JSON value trees built while memory runs out. Whichever allocation
// fails, the caller gets a std::bad_alloc it can catch and nothing stays
// behind: the tree type's own destructor asks for a heap stack for any
// non-empty array or object, and throws out of a noexcept destructor (the
// process ends) when that finds no memory either, so what a failed decode
// built is taken apart without allocating.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json_decode.hpp"
#include "support/alloc_meter.hpp"

namespace talvo {

// A record that keeps a tree and reads a list after it: the list can fail
// (out of memory, or a value of the wrong kind) once the tree is whole.
struct TreeAndTail {
  std::string name;
  JsonValue tree;
  std::optional<JsonValue> more;
  std::vector<std::string> tail;
};
template <>
struct JsonRecord<TreeAndTail> {
  static constexpr std::string_view name = "struct TreeAndTail";
  static constexpr auto fields = std::tuple{
      field("name", &TreeAndTail::name, Presence::Default),
      field("tree", &TreeAndTail::tree),
      field("more", &TreeAndTail::more, Presence::Optional),
      field("tail", &TreeAndTail::tail, Presence::Default),
  };
};

namespace {

using testing::AllocBudget;
using testing::AllocMeter;

std::string repeated(std::string_view unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::string(unit);
  return s;
}

// Trees of nested and flat containers, repeated keys, and a record that
// fails after its tree was built.
std::vector<std::string> tree_texts() {
  const std::string nested = R"([[1,[2,{"a":[3,"four"],"b":{"c":[5]}}]],{"d":{"e":[[],{}]}}])";
  return {
      R"({"name":"n","tree":[)" + repeated(nested, 12) + R"(],"tail":["x","y"]})",
      R"({"tree":[)" + repeated("{}", 200) + "]}",
      R"({"tree":{)" + repeated(R"("k":[1,{"z":[2]}])", 20) + R"(},"more":{"a":[[[1]]],"a":[2]}})",
      R"({"tree":[)" + repeated(nested, 6) + R"(],"more":[)" + repeated("[[]]", 30) + R"(],"tail":[1]})",
  };
}

// Decodes `text` under budgets from nothing up to what the whole decode
// takes, a few dozen bytes apart: at each, the decode gives its value,
// its failure or a std::bad_alloc, and leaves nothing live. Returns false
// (after saying why) on a leak; an abort ends the process.
bool decode_under_every_budget(const std::string& text) {
  std::int64_t whole = 0;
  {
    AllocMeter meter;
    (void)decode_json_text<TreeAndTail>(text);
    whole = meter.peak();
  }
  AllocBudget::enlist_this_thread();
  int ran_out = 0;
  for (std::int64_t bytes = 0; bytes <= whole + 64; bytes += 48) {
    AllocBudget budget(bytes);
    try {
      (void)decode_json_text<TreeAndTail>(text);
    } catch (const std::bad_alloc&) {
      ++ran_out;
    }
    if (budget.live() != 0) {
      std::fprintf(stderr, "%lld bytes left live at a budget of %lld\n", static_cast<long long>(budget.live()),
                   static_cast<long long>(bytes));
      return false;
    }
  }
  AllocBudget::enlist_this_thread(false);
  if (ran_out == 0) {
    std::fprintf(stderr, "no budget ran out of memory\n");
    return false;
  }
  return true;
}

TEST(JsonValueMemory, ADecodeThatRunsOutOfMemoryLetsItsTreesGoWithoutAllocating) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a child: the fault this guards against ends the process.
  EXPECT_EXIT(
      {
        bool ok = true;
        for (const auto& text : tree_texts()) ok = decode_under_every_budget(text) && ok;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(JsonValueMemory, ReleasedTreesAreEmptiedInnermostFirst) {
  BufferedDoc doc;
  auto root = parse_json(R"([[1,[2,{"a":[3,"four"]}]],{"d":{"e":[[],{}]}},"x"])", doc);
  ASSERT_TRUE(root.has_value());
  JsonValue tree = content_to_json_value(*root);
  const JsonValue copy = tree;
  release_json_value(tree);
  EXPECT_TRUE(tree.is_array());
  EXPECT_TRUE(tree.empty());
  // Scalars and empty containers have nothing to let go.
  for (JsonValue v : {JsonValue(1), JsonValue("a"), JsonValue::array(), JsonValue::object(), JsonValue(nullptr)}) {
    const JsonValue before = v;
    release_json_value(v);
    EXPECT_EQ(v, before);
  }
  // Deeper than the walk's own path.
  JsonValue deep = JsonValue::array();
  JsonValue* at = &deep;
  for (int i = 0; i < 300; ++i) at = &at->emplace_back(JsonValue::object())["k"];
  *at = 1;
  AllocMeter meter;
  release_json_value(deep);
  EXPECT_TRUE(deep.empty());
  EXPECT_EQ(meter.peak(), 0);
  EXPECT_EQ(copy.size(), 3u);
}

TEST(JsonValueMemory, AMapOfTreesKeepsTheLastValueOfARepeatedKey) {
  auto r = decode_json_text<std::map<std::string, JsonValue>>(R"({"a":[1,[2]],"b":{},"a":{"c":[3]}})");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->size(), 2u);
  EXPECT_EQ(r->at("a"), JsonValue::parse(R"({"c":[3]})"));
}

}  // namespace
}  // namespace talvo
