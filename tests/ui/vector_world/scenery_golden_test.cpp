// Golden display lists of the near scenery at fixed poses and two tides.
//
// Each drawer paints into a list (the sky into a recording painter) of its
// own; the dump of each is kept in tests/ui/vector_world/golden/ as its item
// count, a hash of the whole dump, and a sample of its lines. A pose whose
// drawing does not change with the tide says so instead of repeating itself.
// To accept a deliberate change: TALVO_UPDATE_GOLDEN=1 and run this test.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ui/vector_world/display_list_dump.hpp"
#include "ui/vector_world/recording_painter.hpp"

#include "scenery_scene.hpp"

namespace talvo {
namespace {

using namespace scenery_test;

// Caps the sampled lines in each section, not the hash, so a change in an unsampled line still
// shows in the section's header. Another value rewrites the kept sample of a long section even
// when the drawing is the same.
constexpr std::size_t kSampleLines = 120;

// Folds in one byte at a time, xor before multiply, with the product wrapping modulo 2^64. Reading
// the bytes as unsigned char keeps values from 0x80 up from being sign-extended. The result is
// stored in the golden files, so changing either constant invalidates them all.
u64 fnv1a(std::string_view s) {
  u64 h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Header, then at most kSampleLines lines spread evenly over the dump.
std::string section(std::string_view name, const std::string& dump) {
  // The views point into dump and copy nothing, so they are valid only while dump lives, which
  // covers this call.
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < dump.size();) {
    const std::size_t end = dump.find('\n', at);
    // On a last line without a newline, end is npos and the length is huge; substr cuts it to what
    // remains. A final newline adds no empty line: "a\nb\n" counts as 2 items.
    lines.push_back(std::string_view(dump).substr(at, end - at));
    at = end == std::string::npos ? dump.size() : end + 1;
  }
  std::string out = fmt::format("## {} items={} fnv1a={:016x}\n", name, lines.size(), fnv1a(dump));
  // Rounds up so that the sample never exceeds the cap: 120 lines give step 1, 121 give step 2 and
  // 61 samples, 300 give step 3 and 100 samples.
  const std::size_t step = std::max<std::size_t>(1, (lines.size() + kSampleLines - 1) / kSampleLines);
  for (std::size_t i = 0; i < lines.size(); i += step) out += fmt::format("{}\n", lines[i]);
  return out;
}

// Writes one text line per call, in call order, so the item count in the section header is the
// number of painter calls. Coordinates are rounded to a tenth, which hides smaller shifts. Calls
// other than lines and discs still count and keep their place, but without their details.
std::string dump_painter(const RecordingPainter& p) {
  std::string out;
  for (const RecordingPainter::Call& c : p.calls) {
    if (const auto* l = std::get_if<RecordingPainter::Line>(&c))
      out += fmt::format("line ({:.1f},{:.1f})-({:.1f},{:.1f}) w={:.2f} {:02x}{:02x}{:02x}\n", l->a.x, l->a.y, l->b.x,
                         l->b.y, l->width, l->colour.r, l->colour.g, l->colour.b);
    else if (const auto* d = std::get_if<RecordingPainter::Disc>(&c))
      out += fmt::format("disc ({:.1f},{:.1f}) r={:.1f}\n", d->centre.x, d->centre.y, d->radius);
    else
      out += "other\n";
  }
  return out;
}

// Every drawer of the pass apart, under the world view's conditions.
std::string pose_dump(const SceneryPose& pose, f64 tide) {
  // Declared before the setup and held to the end of the function, so the pose and all the drawers
  // run under the same time.
  const ScopedWorldTime at(tide);
  const ScenerySetup s = setup_pose(pose);
  const VectorWorld& w = s.world;
  const ViewportScreen screen = ViewportScreen::for_viewport({0, 0, 1280, 720});
  const ViewportCamera camera = s.camera();
  const ViewportPalette palette = ViewportPalette::Tactical;
  std::string out = fmt::format("eye ({:.2f}, {:.2f}, {:.2f}) yaw {:.3f} pitch {:.3f} under_water {}\n", s.eye.x, s.eye.y,
                                s.eye.z, s.view_yaw, s.pitch, w.camera_under_water);

  RecordingPainter sky;
  // Full in the Hall; elsewhere it rises linearly from 0 at eye height -2.5 to 1 at height 1. At
  // -0.75 it is 1.75 / 3.5 = 0.5.
  const f32 brightness = s.hall_pass ? 1.0f : clamp((s.eye.y + 2.5f) / 3.5f, 0.0f, 1.0f);
  draw_sky(w, sky, screen, palette, brightness, camera);
  out += section("sky", dump_painter(sky));

  ViewportLineList list;
  // Starts a new pass before each drawer, so a section holds that drawer's items alone and a
  // difference points to one drawer. The order of the calls below is part of the golden text.
  auto one = [&](std::string_view name, auto&& draw) {
    list.begin_pass(kOutdoorLineRoom);
    draw();
    out += section(name, dump_display_list(list));
  };
  one("ground", [&] { draw_ground(w, list, screen, s.hall_pass ? GroundPass::Hall : GroundPass::Outdoor, palette, camera); });
  one("hall_path", [&] { draw_hall_path(w.world_clock, w.camera_under_water, list, screen, palette, camera); });
  one("oasis_spring", [&] { draw_oasis_spring(w, list, screen, palette, camera); });
  one("fishing_line", [&] { draw_fishing_line(w, list, screen, palette, camera); });
  // All palms share one section, so reordering kPalmTable changes its hash.
  one("palms", [&] {
    for (const PalmPlacement& palm : kPalmTable) draw_palm(w, list, screen, palette, palm, PalmMode::Standing, camera);
  });
  return out;
}

// The far and coastal drawers at their own poses, each drawer apart.
std::string far_pose_dump(const SceneryPose& pose, f64 tide) {
  const ScopedWorldTime at(tide);
  const ScenerySetup s = setup_pose(pose);
  const VectorWorld& w = s.world;
  const ViewportScreen screen = ViewportScreen::for_viewport({0, 0, 1280, 720});
  const ViewportCamera camera = s.camera();
  const ViewportPalette palette = ViewportPalette::Tactical;
  std::string out = fmt::format("eye ({:.2f}, {:.2f}, {:.2f}) yaw {:.3f} pitch {:.3f} under_water {}\n", s.eye.x, s.eye.y,
                                s.eye.z, s.view_yaw, s.pitch, w.camera_under_water);
  ViewportLineList list;
  auto one = [&](std::string_view name, auto&& draw) {
    list.begin_pass(kOutdoorLineRoom);
    draw();
    out += section(name, dump_display_list(list));
  };
  one("mountain_ranges", [&] { draw_mountain_ranges(list, screen, palette, camera); });
  one("titan_wreck", [&] { draw_titan_wreck(w, list, screen, palette, camera); });
  one("shelter", [&] { draw_shelter(w, list, screen, palette, camera); });
  one("pass_and_shoals", [&] { draw_pass_and_shoals(w, list, screen, palette, camera); });
  return out;
}

// Runs the dump from scratch for each tide and compares the whole texts, eye line included. The
// short form therefore appears only if the camera and under-water flag match as well as the
// drawing.
std::string golden_text(const SceneryPose& pose, std::string (*dump)(const SceneryPose&, f64)) {
  const std::string high = dump(pose, kHighTide);
  const std::string low = dump(pose, kLowTide);
  std::string out = fmt::format("# {} at high tide (wall clock {:.0f})\n{}", pose.name, kHighTide, high);
  out += fmt::format("# {} at low tide (wall clock {:.0f})\n", pose.name, kLowTide);
  out += low == high ? "same as at high tide\n" : low;
  return out;
}

void expect_golden(const SceneryPose& pose, const std::string& actual) {
  // The file is keyed by the pose name alone and both suites write to this directory, so a near
  // and a far pose must not share a name.
  const std::filesystem::path path =
      std::filesystem::path(TALVO_SOURCE_DIR) / "tests/ui/vector_world/golden" / fmt::format("scenery_{}.txt", pose.name);
  // Only the exact value "1" rewrites the file. The skip returns before any comparison, so an
  // updating run reports skipped tests, not passed ones.
  if (const char* update = std::getenv("TALVO_UPDATE_GOLDEN"); update != nullptr && std::string_view(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    // Binary mode here and on reading keeps newlines untranslated, as the comparison is byte for
    // byte.
    std::ofstream(path, std::ios::binary) << actual;
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden file " << path << " (TALVO_UPDATE_GOLDEN=1 writes it)";
  std::stringstream kept;
  kept << in.rdbuf();
  if (kept.str() != actual) {
    const std::filesystem::path out = std::filesystem::temp_directory_path() / fmt::format("scenery_{}.actual.txt", pose.name);
    std::ofstream(out, std::ios::binary) << actual;
    FAIL() << "the drawing of " << pose.name << " differs from " << path << "; this run's dump is in " << out;
  }
}

class SceneryGolden : public ::testing::TestWithParam<SceneryPose> {};

TEST_P(SceneryGolden, MatchesTheKeptDump) { expect_golden(GetParam(), golden_text(GetParam(), pose_dump)); }

// The pose name becomes the test name's suffix, so it must be unique within the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Poses, SceneryGolden, ::testing::ValuesIn(kPoses),
                         [](const ::testing::TestParamInfo<SceneryPose>& info) { return std::string(info.param.name); });

class FarSceneryGolden : public ::testing::TestWithParam<SceneryPose> {};

TEST_P(FarSceneryGolden, MatchesTheKeptDump) { expect_golden(GetParam(), golden_text(GetParam(), far_pose_dump)); }

INSTANTIATE_TEST_SUITE_P(Poses, FarSceneryGolden, ::testing::ValuesIn(kFarPoses),
                         [](const ::testing::TestParamInfo<SceneryPose>& info) { return std::string(info.param.name); });

// The poses show what they are meant to.
TEST(SceneryPoses, FarPosesAreDryAndOutdoors) {
  // Checked at both tides, since the water level at a pose may differ between them.
  for (const SceneryPose& pose : kFarPoses)
    for (f64 tide : {kHighTide, kLowTide}) {
      const ScopedWorldTime at(tide);
      const ScenerySetup s = setup_pose(pose);
      EXPECT_FALSE(s.hall_pass) << pose.name;
      EXPECT_FALSE(s.world.camera_under_water) << pose.name;
    }
}

TEST(SceneryPoses, EachShowsItsSubject) {
  const ViewportScreen screen = ViewportScreen::for_viewport({0, 0, 1280, 720});
  for (const SceneryPose& pose : kPoses) {
    const ScopedWorldTime at(kHighTide);
    const ScenerySetup s = setup_pose(pose);
    // Holds in both directions: "hall" must use the Hall pass and every other near pose,
    // "hall_path" included, must not.
    EXPECT_EQ(s.hall_pass, pose.name == "hall") << pose.name;
    EXPECT_FALSE(s.world.camera_under_water) << pose.name;
    ViewportLineList list;
    list.begin_pass(kOutdoorLineRoom);
    if (pose.name == "fishing") {
      draw_fishing_line(s.world, list, screen, ViewportPalette::Tactical, s.camera());
      // 2 rod, 8 line and 8 bobber segments: the line is out with no bite, which would add three
      // rings of 12.
      EXPECT_EQ(list.size(), 18u) << pose.name;
    } else if (pose.name == "hall_path" || pose.name == "hall") {
      draw_hall_path(s.world.world_clock, false, list, screen, ViewportPalette::Tactical, s.camera());
      EXPECT_GT(list.size(), 100u) << pose.name;
    } else {
      // Any pose not named above lands here, so a new entry in kPoses must show the spring or get
      // its own branch. The whole spring is 178 items; the bound of 100 leaves room for parts out
      // of view.
      draw_oasis_spring(s.world, list, screen, ViewportPalette::Tactical, s.camera());
      EXPECT_GT(list.size(), 100u) << pose.name;
    }
  }
}

}  // namespace
}  // namespace talvo
