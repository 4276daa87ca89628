#include "client/launcher/startup.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "proto/aliases.hpp"
#include "ui/shell/image.hpp"
#include "client/platform/system_info.hpp"

namespace talvo {
namespace {

EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ChooseLanguage, FirstDecidingVariableWins) {
  struct Case { std::map<std::string, std::string> env; bool japanese; };
  const Case cases[] = {
      {{{"LANG", "ja_JP.UTF-8"}}, true},
      {{{"TALVO_LANG", "en"}, {"LANG", "ja_JP.UTF-8"}}, false},
      {{{"TALVO_LANG", "fr"}, {"LANG", "ja_JP.UTF-8"}}, true},
      {{{"LC_ALL", "  JA  "}}, true},
      {{{"LANG", "en_US:ja_JP"}}, true},
      {{{"LANG", "JP"}}, true},
      {{{"LANG", "jpn"}}, false},
      {{{"LANG", "english"}}, false},
      {{{"LANG", "e"}}, false},
      {{{"QUORVALEN_LANG", "\xff\xfe"}, {"LANG", "ja"}}, true},
      {{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_language(env_of(c.env)), c.japanese);
}

TEST(SelfUpdateDecision, SwitchesAndDevelopmentPaths) {
  struct Case { std::map<std::string, std::string> env; std::optional<std::filesystem::path> exe; SelfUpdateDecision d; };
  using enum SelfUpdateDecision;
  const Case cases[] = {
      {{{"TALVO_FORCE_SELF_UPDATE_CHECK", "1"}, {"TALVO_SKIP_SELF_UPDATE", "1"}}, "/opt/x", Check},
      {{{"TALVO_SKIP_SELF_UPDATE", "  1 "}}, "/opt/x", Skip},
      {{{"TALVO_SKIP_SELF_UPDATE", "true"}}, "/opt/x", Check},
      {{{"QUORVALEN_FORCE_SELF_UPDATE_CHECK", "1"}}, "/w/target/release/talvo", Check},
      {{}, "C:\\w\\target\\release\\talvo.exe", Skip},
      {{}, "C:\\w\\Target\\Release\\talvo.exe", Check},
      {{}, "/w/target/debug/deps/x", Skip},
      {{}, std::nullopt, Check},
  };
  for (const Case& c : cases) EXPECT_EQ(decide_self_update(env_of(c.env), c.exe), c.d);
}

class LeftoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("talvo_leftover_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(LeftoverTest, SuffixGoesOnTheWholeName) {
  const LeftoverPaths p = leftover_paths("/a/x.exe");
  EXPECT_EQ(p.old_path, "/a/x.exe.old");
  EXPECT_EQ(p.new_path, "/a/x.exe.new");
}

TEST_F(LeftoverTest, NoThreadWithoutLeftovers) {
  std::ofstream(dir_ / "talvo").put('x');
  EXPECT_FALSE(start_leftover_cleanup(dir_ / "talvo"));
  EXPECT_FALSE(start_leftover_cleanup(std::nullopt));
}

TEST_F(LeftoverTest, RemovesTheNewLeftoverAndGivesUpOnAFolder) {
  const std::filesystem::path exe = dir_ / "talvo";
  std::ofstream(exe.native() + ".new").put('x');
  std::filesystem::create_directories(exe.native() + ".old/inside");
  remove_update_leftovers(leftover_paths(exe), std::chrono::milliseconds(1));
  EXPECT_FALSE(std::filesystem::exists(exe.native() + ".new"));
  EXPECT_TRUE(std::filesystem::exists(exe.native() + ".old"));  // a non-empty folder stays after four attempts
}

TEST(GhostAlias, TenCharactersIndependentOfCaseAndBlanks) {
  const std::string a = ghost_alias("Operator-7", "GHOST");
  EXPECT_EQ(a.size(), 10u);
  EXPECT_TRUE(a.starts_with("GHOST-"));
  for (char c : a.substr(6)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << a;
  EXPECT_EQ(ghost_alias("  operator-7 ", "GHOST"), a);
  EXPECT_NE(ghost_alias("operator-8", "GHOST"), a);
}

TEST(SystemInfo, ParsesCpuinfoAndMeminfo) {
  EXPECT_EQ(cpu_brand_from_cpuinfo("processor\t: 0\nmodel name\t: AMD EPYC 7B13\nflags\t: x\n"), "AMD EPYC 7B13");
  EXPECT_FALSE(cpu_brand_from_cpuinfo("processor : 0\n").has_value());
  // 15.9 GiB reports 15.
  EXPECT_EQ(total_memory_from_meminfo("MemTotal:       16672358 kB\nMemFree: 1 kB\n") >> 30, 15u);
  EXPECT_EQ(total_memory_from_meminfo("nothing"), 0u);
}

TEST(Lanczos3, UniformImageStaysUniformAndTransparentStaysClear) {
  RgbaImage src{20, 20, {}};
  for (int i = 0; i < 400; ++i) src.pixels.insert(src.pixels.end(), {200, 30, 40, 255});
  const RgbaImage out = resize_lanczos3(src, 7, 7);
  ASSERT_EQ(out.pixels.size(), 7u * 7u * 4u);
  for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
    EXPECT_EQ(out.pixels[i], 200);
    EXPECT_EQ(out.pixels[i + 3], 255);
  }
  RgbaImage clear{8, 8, std::vector<u8>(8 * 8 * 4, 0)};
  clear.pixels[0] = 255;  // colour under zero alpha must not bleed
  const RgbaImage up = resize_lanczos3(clear, 16, 16);
  for (std::size_t i = 0; i < up.pixels.size(); i += 4) EXPECT_EQ(up.pixels[i + 3], 0);
}

}  // namespace
}  // namespace talvo
