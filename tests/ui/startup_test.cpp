/*
 * Feeds fixed inputs to the launcher's start-up decisions, the GL driver preload, leftover
 * clean-up, alias, cpuinfo and meminfo parsing, and the Lanczos image resize, and compares the
 * results with expected values. Decisions that depend on environment variables receive a lookup
 * built from a map, so each table row states its whole environment and the process's own is not
 * changed. Tests that need real files work in a folder under the system's temporary directory
 * whose name ends in the process id. They clear it before use, as a stopped run may have left one
 * behind, and again afterwards.
 */
#include "client/launcher/startup.hpp"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <fstream>
#include <cmath>
#include <map>
#include <numbers>

#include "proto/aliases.hpp"
#include "ui/shell/image.hpp"
#include "ui/shell/startup_prefetch.hpp"
#include "client/platform/system_info.hpp"

namespace talvo {
namespace {

// The lambda holds its own copy of the map, so the lookup stays valid after the argument is gone.
// A name missing from the map gives nullopt, which stands for an unset variable.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ChooseLanguage, FirstDecidingVariableWins) {
  struct Case { std::map<std::string, std::string> env; bool japanese; };
  // An unrecognised value passes the question on instead of ending the search: with
  // LANG=ja_JP.UTF-8, TALVO_LANG=en gives false but TALVO_LANG=fr gives true. The jpn row shows
  // that starting with "ja" or "jp" is not enough, and "  JA  " shows that blanks and case do not
  // count.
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

// The GL driver loaded ahead of the window: the files the window's set-up
// loads with Mesa on X11, resident afterwards, and nothing where the
// environment has the window use other files.
TEST(GlDriverPreload, MesasFilesUnlessTheEnvironmentChoosesOthers) {
  struct Case {
    std::map<std::string, std::string> env;
    bool loads;
  };
  const Case cases[] = {
      {{}, true},
      {{{"SDL_VIDEODRIVER", "x11"}, {"__GLX_VENDOR_LIBRARY_NAME", "mesa"}, {"SDL_OPENGL_LIBRARY", ""}}, true},
      {{{"SDL_VIDEODRIVER", "wayland"}}, false},
      {{{"SDL_OPENGL_LIBRARY", "/opt/gl/libGL.so.1"}}, false},
      {{{"__GLX_VENDOR_LIBRARY_NAME", "nvidia"}}, false},
      {{{"LIBGL_DRIVERS_PATH", "/opt/mesa/dri"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.env));
    // Libraries loaded by an earlier row stay in the process, so a row that expects no loading is
    // judged by the returned list alone.
    const std::vector<std::string> loaded = preload_gl_driver(env_of(c.env));
    if (!c.loads) {
      EXPECT_TRUE(loaded.empty());
      continue;
    }
    // Must be an ASSERT, because the lines below index three entries.
    ASSERT_EQ(loaded.size(), 3u) << "Mesa with its software driver is installed where the window tests run";
    EXPECT_EQ(loaded[0], "libGL.so.1");
    EXPECT_EQ(loaded[1], "libGLX_mesa.so.0");
    const std::filesystem::path driver(loaded[2]);
    EXPECT_EQ(driver.filename(), "swrast_dri.so");
    EXPECT_EQ(driver.parent_path().filename(), "dri");
    // RTLD_NOLOAD loads nothing and gives a handle only for a library already in the process, so a
    // non-null result proves that the preload left the file resident.
    for (const std::string& path : loaded) EXPECT_NE(::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr) << path;
  }
}

TEST(SelfUpdateDecision, Switches) {
  // The rows fix the precedence and the spelling: force beats skip, "  1 " counts as 1 after
  // trimming, "true" does not switch the check off, and an unknown program path still checks.
  struct Case { std::map<std::string, std::string> env; std::optional<std::filesystem::path> exe; SelfUpdateDecision d; };
  using enum SelfUpdateDecision;
  const Case cases[] = {
      {{{"TALVO_FORCE_SELF_UPDATE_CHECK", "1"}, {"TALVO_SKIP_SELF_UPDATE", "1"}}, "/opt/x", Check},
      {{{"TALVO_SKIP_SELF_UPDATE", "  1 "}}, "/opt/x", Skip},
      {{{"TALVO_SKIP_SELF_UPDATE", "true"}}, "/opt/x", Check},
      {{}, "/opt/talvo/talvo", Check},
      {{}, std::nullopt, Check},
  };
  for (const Case& c : cases) EXPECT_EQ(decide_self_update(env_of(c.env), c.exe), c.d);
}

// The build tree is told by its own cache file, not by folder names: a
// developer's tree by any name skips the check, an installed copy checks
// even under folders named like a build tree, and a force switch wins.
TEST(SelfUpdateDecision, BuildTreesByTheirCacheNotTheirNames) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("talvo_dev_host_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  struct Case {
    const char* what;
    std::string exe;    // below root
    std::string cache;  // below root, "" for none
    const char* cache_text;
    std::map<std::string, std::string> env;
    SelfUpdateDecision d;
  };
  using enum SelfUpdateDecision;
  constexpr const char* kOurs = "# This is the CMakeCache file.\nCMAKE_BUILD_TYPE:STRING=Release\ntalvo_BINARY_DIR:STATIC=/x\n";
  // Each row has its own top folder, a to i, so no row can find another's cache. A cache counts
  // beside the program (c/out) or one folder up (a/build for a/build/ui/talvo), but not two up
  // (h/tree for h/tree/x/ui/talvo). It must also be a regular file with this project's entry.
  const Case cases[] = {
      {"a tree named build", "a/build/ui/talvo", "a/build/CMakeCache.txt", kOurs, {}, Skip},
      {"a tree by any name", "b/rel-clang/ui/talvo", "b/rel-clang/CMakeCache.txt", kOurs, {}, Skip},
      {"a tree holding the program itself", "c/out/talvo", "c/out/CMakeCache.txt", kOurs, {}, Skip},
      {"a tree, the check forced", "d/out/ui/talvo", "d/out/CMakeCache.txt", kOurs,
       {{"TALVO_FORCE_SELF_UPDATE_CHECK", "1"}}, Check},
      {"installed under build/ui", "e/build/ui/talvo", "", "", {}, Check},
      {"installed under build-release/ui", "f/build-release/ui/talvo", "", "", {}, Check},
      {"another project's tree", "g/build/ui/talvo", "g/build/CMakeCache.txt",
       "CMAKE_BUILD_TYPE:STRING=Release\nother_BINARY_DIR:STATIC=/x\n", {}, Check},
      {"a cache two folders up", "h/tree/x/ui/talvo", "h/tree/CMakeCache.txt", kOurs, {}, Check},
      {"a folder named like the cache", "i/build/ui/talvo", "i/build/CMakeCache.txt/", "", {}, Check},
  };
  for (const Case& c : cases) {
    const std::filesystem::path exe = root / c.exe;
    // Has to come before the cache is written: in these rows the cache lies in the program's
    // folder or one above it, and ofstream creates no folders.
    std::filesystem::create_directories(exe.parent_path());
    std::ofstream(exe) << "#!/bin/sh\n";
    if (!c.cache.empty()) {
      // A trailing slash in the row asks for a folder of that name instead of a file.
      if (c.cache.ends_with('/')) std::filesystem::create_directories(root / c.cache);
      else std::ofstream(root / c.cache) << c.cache_text;
    }
    EXPECT_EQ(decide_self_update(env_of(c.env), exe), c.d) << c.what;
  }
  std::filesystem::remove_all(root);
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
  // The suffix is appended after the extension, so x.exe gives x.exe.old and not x.old.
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
  // The child folder makes ".old" non-empty, so a plain remove fails on it at every attempt.
  std::filesystem::create_directories(exe.native() + ".old/inside");
  // The checks follow with no join or wait, so the attempts must be over when the call returns.
  remove_update_leftovers(leftover_paths(exe), std::chrono::milliseconds(1));
  EXPECT_FALSE(std::filesystem::exists(exe.native() + ".new"));
  EXPECT_TRUE(std::filesystem::exists(exe.native() + ".old"));  // a non-empty folder stays after four attempts
}

TEST(GhostAlias, TenCharactersIndependentOfCaseAndBlanks) {
  const std::string a = ghost_alias("Operator-7", "GHOST");
  EXPECT_EQ(a.size(), 10u);
  EXPECT_TRUE(a.starts_with("GHOST-"));
  // Six characters of "GHOST-" plus four upper-case hex digits make the ten. Four digits allow
  // 65536 values, so different names can share an alias; the last check only needs these two names
  // to differ.
  for (char c : a.substr(6)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << a;
  EXPECT_EQ(ghost_alias("  operator-7 ", "GHOST"), a);
  EXPECT_NE(ghost_alias("operator-8", "GHOST"), a);
}

// The kB figure counts units of 1024 bytes: 16672358 * 1024 is 17072494592, and shifting right by
// 30 drops the fraction. Text without the wanted line gives nullopt for the brand and 0 for the
// memory.
TEST(SystemInfo, ParsesCpuinfoAndMeminfo) {
  EXPECT_EQ(cpu_brand_from_cpuinfo("processor\t: 0\nmodel name\t: AMD EPYC 7B13\nflags\t: x\n"), "AMD EPYC 7B13");
  EXPECT_FALSE(cpu_brand_from_cpuinfo("processor : 0\n").has_value());
  // 15.9 GiB reports 15.
  EXPECT_EQ(total_memory_from_meminfo("MemTotal:       16672358 kB\nMemFree: 1 kB\n") >> 30, 15u);
  EXPECT_EQ(total_memory_from_meminfo("nothing"), 0u);
}

TEST(Lanczos3, UniformImageStaysUniformAndTransparentStaysClear) {
  RgbaImage src{20, 20, {}};
  // With every source pixel equal, weights that sum to one must return the same value, whatever
  // the negative lobes of the kernel do.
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

// The separable passes against the filter written out in two dimensions:
// every output pixel is the normalised Lanczos-3 sum over the edge-clamped
// source of premultiplied colour, divided by its alpha.
TEST(Lanczos3, MatchesTheTwoDimensionalFilterWhenShrinkingAndGrowing) {
  // Product of sinc(x) and sinc(x/3), zero from distance 3 outwards. Zero is handled apart because
  // the formula would divide 0 by 0 there.
  const auto kernel = [](f64 x) {
    if (x == 0.0) return 1.0;
    if (x <= -3.0 || x >= 3.0) return 0.0;
    const f64 px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
  };
  // Weights of one output index along an axis, keyed by the clamped source index.
  const auto axis = [&](u32 src_len, u32 dst_len, u32 i) {
    const f64 scale = static_cast<f64>(src_len) / dst_len;
    // Shrinking widens the kernel to cover all the source pixels merged into one: 37 to 11 gives
    // 3.36. Growing keeps it at 1, as 5 to 13 gives 0.38.
    const f64 stretch = std::max(scale, 1.0);
    const f64 centre = (i + 0.5) * scale;
    std::map<i64, f64> w;
    f64 sum = 0.0;
    // For 37 to 11 and index 0 the centre is 1.68 and the reach 10.09, so s runs from -9 to 12.
    // The negative positions all clamp to source index 0, which is why weights are added up and
    // not assigned.
    for (i64 s = static_cast<i64>(std::floor(centre - 3.0 * stretch)); s <= static_cast<i64>(std::ceil(centre + 3.0 * stretch)); ++s) {
      const f64 k = kernel((s + 0.5 - centre) / stretch);
      w[std::clamp<i64>(s, 0, src_len - 1)] += k;
      sum += k;
    }
    // Sampled kernel values do not sum exactly to one, so without this division brightness would
    // shift from pixel to pixel.
    for (auto& [s, k] : w) k /= sum;
    return w;
  };
  struct Case {
    u32 sw, sh, dw, dh;
  };
  // The last case grows in width while it shrinks in height, so mixing up the two axes shows.
  for (const Case c : {Case{37, 23, 11, 7}, Case{5, 4, 13, 9}, Case{9, 30, 30, 6}}) {
    SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh);
    RgbaImage src{c.sw, c.sh, {}};
    u32 seed = 7;
    for (u32 i = 0; i < c.sw * c.sh * 4; ++i) {
      // A fixed seed gives the same pixels on every run. The shift keeps bits 23 to 30, since the
      // low bits of such a generator repeat after short periods.
      seed = seed * 1103515245u + 12345u;
      src.pixels.push_back(static_cast<u8>(seed >> 23));
    }
    const RgbaImage out = resize_lanczos3(src, c.dw, c.dh);
    ASSERT_EQ(out.pixels.size(), std::size_t{c.dw} * c.dh * 4);
    for (u32 y = 0; y < c.dh; ++y)
      for (u32 x = 0; x < c.dw; ++x) {
        f64 acc[4] = {0, 0, 0, 0};
        for (const auto& [sy, wy] : axis(c.sh, c.dh, y))
          for (const auto& [sx, wx] : axis(c.sw, c.dw, x)) {
            const u8* p = &src.pixels[(static_cast<std::size_t>(sy) * c.sw + sx) * 4];
            const f64 a = p[3] / 255.0;
            for (int ch = 0; ch < 3; ++ch) acc[ch] += wy * wx * p[ch] / 255.0 * a;
            acc[3] += wy * wx * a;
          }
        // Negative lobes can push the sum below 0 or above 1, so it is clamped before it serves as
        // the divisor for colour.
        const f64 a = std::clamp(acc[3], 0.0, 1.0);
        const u8* got = &out.pixels[(static_cast<std::size_t>(y) * c.dw + x) * 4];
        // Rounding to a byte can be off by half a unit; the extra 0.01 allows for arithmetic
        // differences between the two computations.
        EXPECT_NEAR(got[3], a * 255.0, 0.51) << x << "," << y;
        if (a * 255.0 < 4.0) continue;  // colour under near-zero alpha is ill-conditioned
        for (int ch = 0; ch < 3; ++ch)
          EXPECT_NEAR(got[ch], std::clamp(acc[ch] / a, 0.0, 1.0) * 255.0, 0.51) << x << "," << y << " channel " << ch;
      }
  }
}

}  // namespace
}  // namespace talvo
