// The start-up work done ahead of the window: the fonts read and baked ahead
// on another thread build the atlas a direct build on the UI thread makes
// (whatever state the cache file is in, and the cache written the same), the
// icons baked into the executable are the source art resized, and a prefetch
// is taken once, for the data folder the environment names, and a
// client built from it has the atlas and emblems of a direct start.
#include "ui/shell/startup_prefetch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <imgui.h>

#include "client/platform/data_dir.hpp"
#include "client/platform/env.hpp"
#include "ui/assets/embedded_assets.hpp"
#include "ui/shell/window_host.hpp"
#include "ui/ui_test_support.hpp"

namespace talvo::test {
namespace {

namespace fs = std::filesystem;

std::optional<std::vector<u8>> file_bytes(const fs::path& p) { return disk_file_reader()(p); }

// The Latin faces from disk, never a CJK candidate: a bake of the Japanese
// range takes seconds under the sanitizers.
FileReader latin_only() {
  return [](const fs::path& p) -> std::optional<std::vector<u8>> {
    if (p.native().find("CJK") != std::string::npos) return std::nullopt;
    return disk_file_reader()(p);
  };
}

class StartupPrefetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = ImGui::CreateContext();
    dir_ = fs::temp_directory_path() /
           ("talvo_prefetch_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (const char* v = std::getenv("LOCALAPPDATA")) saved_local_ = v;
  }
  void TearDown() override {
    (void)take_startup_prefetch();
    if (saved_local_) setenv("LOCALAPPDATA", saved_local_->c_str(), 1);
    else unsetenv("LOCALAPPDATA");
    ImGui::DestroyContext(ctx_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  ImGuiContext* ctx_ = nullptr;
  fs::path dir_;
  std::optional<std::string> saved_local_;
};

enum class CacheState { Missing, Good, Damaged, Stale, NotAFile };

TEST_F(StartupPrefetchTest, FontsReadAheadBuildWhatADirectBuildBuilds) {
  // A good cache to start the other states from, and one of another key.
  const fs::path seed = dir_ / "seed" / "font_atlas.bin";
  std::string stale;
  {
    ImFontAtlas atlas;
    build_fonts(atlas, std::nullopt, latin_only(), seed);
    ASSERT_TRUE(fs::exists(seed));
    Blake3Hash other{};
    other[0] = 1;
    stale = encode_atlas_cache(other, snapshot_atlas(atlas));
  }
  const struct {
    const char* name;
    CacheState state;
    AtlasSource source;
  } cases[] = {
      {"missing", CacheState::Missing, AtlasSource::Baked},
      {"good", CacheState::Good, AtlasSource::Cache},
      {"damaged", CacheState::Damaged, AtlasSource::Baked},
      {"stale", CacheState::Stale, AtlasSource::Baked},
      {"not a file", CacheState::NotAFile, AtlasSource::Baked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same cache state in two folders: one for each way of building.
    fs::path files[2];
    for (int i = 0; i < 2; ++i) {
      files[i] = dir_ / (std::string(c.name) + std::to_string(i)) / "font_atlas.bin";
      fs::create_directories(files[i].parent_path());
      if (c.state == CacheState::Good || c.state == CacheState::Damaged) fs::copy_file(seed, files[i]);
      if (c.state == CacheState::Damaged) {
        std::vector<u8> bytes = *file_bytes(seed);
        bytes[bytes.size() / 2] ^= 0xFF;
        std::ofstream(files[i], std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      }
      if (c.state == CacheState::Stale)
        std::ofstream(files[i], std::ios::binary).write(stale.data(), static_cast<std::streamsize>(stale.size()));
      if (c.state == CacheState::NotAFile) fs::create_directories(files[i]);
    }

    // Directly, into the context's atlas after ImGui built its own font in
    // it, as the window does; ahead, read and baked on another thread
    // while this one holds the context.
    ImFontAtlas& direct = *ImGui::GetIO().Fonts;
    direct.Clear();
    direct.AddFontDefault();
    direct.Build();
    FontBuildReport direct_report, ahead_report;
    const UiFonts a = build_fonts(direct, std::nullopt, latin_only(), files[0], &direct_report);
    FontInputs inputs;
    std::thread worker([&] {
      inputs = read_font_inputs(std::nullopt, latin_only(), files[1]);
      bake_font_inputs(inputs);
    });
    worker.join();
    ASSERT_TRUE(inputs.atlas.has_value());
    ImFontAtlas ahead;
    const UiFonts b = build_fonts_from(ahead, inputs, &ahead_report);

    EXPECT_EQ(ahead_report.source, c.source);
    EXPECT_EQ(direct_report.source, c.source);
    EXPECT_EQ(ahead_report.cache_problem.has_value(), direct_report.cache_problem.has_value());
    EXPECT_EQ(direct_report.cache_problem.has_value(), c.state != CacheState::Missing && c.state != CacheState::Good);
    EXPECT_EQ(ahead_report.notice.has_value(), direct_report.notice.has_value());
    // Pixels, glyph tables, rectangles and lookup inputs alike.
    const AtlasSnapshot direct_snapshot = snapshot_atlas(direct), ahead_snapshot = snapshot_atlas(ahead);
    EXPECT_EQ(ahead_snapshot.alpha8, direct_snapshot.alpha8);
    EXPECT_EQ(ahead_snapshot.fonts, direct_snapshot.fonts);
    EXPECT_EQ(ahead_snapshot, direct_snapshot);
    for (std::size_t i = 0; i < kBakedFontSizes.size(); ++i) {
      ASSERT_NE(b.proportional[i], nullptr);
      ASSERT_NE(b.monospace[i], nullptr);
      EXPECT_EQ(b.proportional[i]->FontSize, a.proportional[i]->FontSize);
      EXPECT_EQ(b.monospace[i]->FontSize, a.monospace[i]->FontSize);
      EXPECT_EQ(b.proportional[i]->FindGlyph(u'Å')->U0, a.proportional[i]->FindGlyph(u'Å')->U0);
    }
    // Whatever was written in place of the file is the same too, and a
    // later start finds it good.
    EXPECT_EQ(fs::is_regular_file(files[1]), fs::is_regular_file(files[0]));
    if (fs::is_regular_file(files[0])) {
      EXPECT_EQ(file_bytes(files[1]), file_bytes(files[0]));
      const FontInputs later = read_font_inputs(std::nullopt, latin_only(), files[1]);
      EXPECT_EQ(later.report.source, AtlasSource::Cache);
      EXPECT_EQ(later.atlas, inputs.atlas);
    }
  }
}

// The icons baked into the executable are the source art decoded and
// resized, pixel for pixel: the emblems at both sizes and the window icon.
TEST_F(StartupPrefetchTest, BakedIconsAreTheSourceArtResized) {
  Result<EmblemImages> emblems = make_emblem_images();
  ASSERT_TRUE(emblems.has_value());
  const RunnerOptions options = client_window_options();
  ASSERT_TRUE(options.icon.has_value());
  ASSERT_TRUE(options.icon->has_value());
  const struct {
    const char* art;
    const RgbaImage& made;
    u32 edge;
  } cases[] = {{"morrowgale_icon.png", emblems->hero, 128},
               {"morrowgale_icon.png", emblems->rail, 56},
               {"orlem_icon.png", **options.icon, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.art) + " at " + std::to_string(c.edge));
    const std::optional<std::vector<u8>> png = file_bytes(fs::path(TALVO_SOURCE_DIR) / "ui/assets" / c.art);
    ASSERT_TRUE(png.has_value());
    const Result<RgbaImage> art = decode_image(*png);
    ASSERT_TRUE(art.has_value());
    const RgbaImage expected = resize_lanczos3(*art, c.edge, c.edge);
    EXPECT_EQ(c.made.width, c.edge);
    EXPECT_EQ(c.made.height, c.edge);
    EXPECT_EQ(c.made.pixels, expected.pixels);
  }
}

// An icon asked for at a size it was not baked at, or one not baked, is an
// error, not pixels read past the end.
TEST_F(StartupPrefetchTest, ABakedIconIsOnlyGivenAtItsOwnSize) {
  EXPECT_TRUE(baked_image("morrowgale_icon_56.rgba", 56).has_value());
  EXPECT_FALSE(baked_image("morrowgale_icon_56.rgba", 128).has_value());
  EXPECT_FALSE(baked_image("morrowgale_icon.png", 56).has_value());
}

TEST_F(StartupPrefetchTest, APrefetchIsTakenOnceForTheEnvironmentsDataFolder) {
  EXPECT_FALSE(take_startup_prefetch().has_value());  // none begun
  setenv("LOCALAPPDATA", dir_.c_str(), 1);
  const fs::path data_dir = resolve_data_dir(process_env());

  begin_startup_prefetch();
  begin_startup_prefetch();  // still the one pending
  std::optional<StartupPrefetch> p = take_startup_prefetch();
  ASSERT_TRUE(p.has_value());
  EXPECT_FALSE(take_startup_prefetch().has_value());
  EXPECT_EQ(p->data_dir, data_dir);
  EXPECT_EQ(p->fonts.cache_file, font_atlas_cache_path(data_dir));
  // A fresh folder: nothing cached, so the worker baked the atlas and
  // wrote the cache a read on this thread now finds.
  ASSERT_TRUE(p->fonts.atlas.has_value());
  EXPECT_EQ(p->fonts.report.source, AtlasSource::Baked);
  EXPECT_FALSE(p->fonts.report.cache_problem.has_value());
  // The same inputs a read on this thread finds, CJK fallback included.
  const std::optional<CjkFallback> cjk = find_cjk_fallback_mapped(kCjkFontCandidates);
  EXPECT_EQ(p->cjk.has_value(), cjk.has_value());
  const FontInputs here = read_font_inputs(cjk, disk_file_reader(), font_atlas_cache_path(data_dir));
  EXPECT_EQ(p->fonts.key, here.key);
  EXPECT_EQ(p->fonts.latin, here.latin);
  EXPECT_EQ(p->fonts.mono, here.mono);
  EXPECT_EQ(p->fonts.cjk.has_value(), here.cjk.has_value());
  EXPECT_EQ(here.report.source, AtlasSource::Cache);
  EXPECT_EQ(here.atlas, p->fonts.atlas);
  ASSERT_TRUE(p->emblems.has_value());
  Result<EmblemImages> emblems = make_emblem_images();
  ASSERT_TRUE(emblems.has_value());
  EXPECT_EQ(p->emblems->hero.pixels, emblems->hero.pixels);
  EXPECT_EQ(p->emblems->rail.pixels, emblems->rail.pixels);
}

// A client built the way the executable builds it: fonts from disk, the
// prefetch begun first.
class PrefetchedClientTest : public UiFrameTest {
 protected:
  void TearDown() override {
    UiFrameTest::TearDown();
    if (saved_local_) setenv("LOCALAPPDATA", saved_local_->c_str(), 1);
    else unsetenv("LOCALAPPDATA");
  }
  std::optional<std::string> saved_local_ =
      std::getenv("LOCALAPPDATA") ? std::optional<std::string>(std::getenv("LOCALAPPDATA")) : std::nullopt;
};

TEST_F(PrefetchedClientTest, AClientBuiltFromThePrefetchHasTheAtlasAndEmblemsOfADirectStart) {
  setenv("LOCALAPPDATA", dir_.c_str(), 1);
  const fs::path data_dir = resolve_data_dir(process_env());
  begin_startup_prefetch();

  env_["TALVO_RELAY_URL"] = testing::TestRelay::refused_base_url();
  ClientAppDeps deps;
  deps.env = [this](const char* name) -> std::optional<std::string> {
    auto it = env_.find(name);
    if (it == env_.end()) return std::nullopt;
    return it->second;
  };
  deps.clock = &clock_;
  deps.data_dir = data_dir;
  deps.self_update_at_start = false;
  std::map<std::string, RgbaImage, std::less<>> textures;
  deps.make_texture = [&textures](std::string_view name, const RgbaImage& image) {
    textures[std::string(name)] = image;
    return ImTextureID{};
  };
  app_ = client_app_new(std::move(deps));
  EXPECT_FALSE(take_startup_prefetch().has_value());  // taken by the client

  // The atlas a bake from the same files makes, without any cache.
  const std::optional<CjkFallback> cjk = find_cjk_fallback_mapped(kCjkFontCandidates);
  EXPECT_EQ(app_->cjk_registered, cjk.has_value());
  ImFontAtlas direct;
  build_fonts(direct, cjk, disk_file_reader());
  EXPECT_EQ(snapshot_atlas(*ImGui::GetIO().Fonts), snapshot_atlas(direct));
  EXPECT_EQ(app_->fonts.proportional[0], ImGui::GetIO().Fonts->Fonts[0]);
  // Its fonts were made on the prefetch thread: they belong to the context's
  // atlas and find their glyphs as the direct build's do.
  const ImFontAtlas& installed = *ImGui::GetIO().Fonts;
  ASSERT_EQ(installed.Fonts.Size, direct.Fonts.Size);
  for (int i = 0; i < installed.Fonts.Size; ++i) {
    const ImFont &a = *installed.Fonts[i], &b = *direct.Fonts[i];
    EXPECT_EQ(a.ContainerAtlas, &installed);
    EXPECT_EQ(a.IndexLookup.Size, b.IndexLookup.Size);
    EXPECT_EQ(a.FallbackGlyph->Codepoint, b.FallbackGlyph->Codepoint);
    for (ImWchar c : {ImWchar{'W'}, ImWchar{'\t'}, ImWchar{0x8A2D}, ImWchar{0xFFFD}})
      EXPECT_EQ(a.GetCharAdvance(c), b.GetCharAdvance(c)) << i << " " << c;
  }
  EXPECT_TRUE(fs::exists(font_atlas_cache_path(data_dir)));  // written for the next start

  Result<EmblemImages> emblems = make_emblem_images();
  ASSERT_TRUE(emblems.has_value());
  ASSERT_TRUE(textures.contains("morrowgale_hero_128"));
  ASSERT_TRUE(textures.contains("morrowgale_rail_56"));
  EXPECT_EQ(textures["morrowgale_hero_128"].pixels, emblems->hero.pixels);
  EXPECT_EQ(textures["morrowgale_rail_56"].pixels, emblems->rail.pixels);
}

}  // namespace
}  // namespace talvo::test
