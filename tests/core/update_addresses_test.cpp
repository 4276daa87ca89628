// Manifest and chunk addresses, platform ids, bundle paths, and the checks
// on manifest-given paths and chunk names.
#include <gtest/gtest.h>

#include "core/manifest_paths.hpp"
#include "core/update_addresses.hpp"

namespace talvo {
namespace {

// Checks how addresses, platform ids and install paths are formed from loosely written input, and
// which manifest-given paths and chunk names are refused. Most tests compare exact strings or run
// a table of inputs against expected results, with the input printed when a row fails. This
// constant is 64 lower-case hex digits, the one accepted form of a chunk name; the chunk address
// test uses it whole, and the chunk name test also derives its near misses from it.
constexpr std::string_view kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(UpdateAddresses, ManifestUrlTrimsAndDropsEveryTrailingSlash) {
  EXPECT_EQ(manifest_url(" https://relay.example//", " morrowgale ", "linux-x64\n"),
            "https://relay.example/v1/games/morrowgale/manifest/linux-x64");
  // Empty parts are not refused: they leave their slots empty, and the fixed segments stay.
  EXPECT_EQ(manifest_url("", "", ""), "/v1/games//manifest/");
}

TEST(UpdateAddresses, ChunkUrlDropsOneZstSuffix) {
  const std::string plain = chunk_url("https://r.example/", "morrowgale", kHash);
  EXPECT_EQ(plain, "https://r.example/v1/games/morrowgale/chunks/" + std::string(kHash));
  EXPECT_EQ(chunk_url("https://r.example/", "morrowgale", std::string(kHash) + ".zst"), plain);
  // Only the last suffix goes, so x.zst.zst becomes x.zst. Without its dot, as in the last case,
  // zst is an ordinary name.
  EXPECT_EQ(chunk_url("b", "g", "x.zst.zst"), "b/v1/games/g/chunks/x.zst");
  EXPECT_EQ(chunk_url("b", "g", ".zst"), "b/v1/games/g/chunks/");
  EXPECT_EQ(chunk_url("b", "g", "zst"), "b/v1/games/g/chunks/zst");
}

TEST(UpdateAddresses, ChunkUrlFromBase) {
  struct Case {
    std::string_view base, name, expected;
  };
  // Three shapes of base: one ending in /chunks gets just the name, one ending in .zst is already
  // the full address and the name is ignored, and any other gets /chunks/ first. The match on
  // chunks is case-sensitive, so CHUNKS counts as an ordinary folder. Unlike chunk_url, the result
  // carries .zst, added only when the name lacks it.
  constexpr Case cases[] = {
      {"https://cdn.example/game/chunks/", "abc", "https://cdn.example/game/chunks/abc.zst"},
      {"https://cdn.example/game", "abc.zst", "https://cdn.example/game/chunks/abc.zst"},
      {"https://cdn.example/one/abc.zst", "other", "https://cdn.example/one/abc.zst"},
      {"https://cdn.example/game/CHUNKS", "abc", "https://cdn.example/game/CHUNKS/chunks/abc.zst"},
      {"", "abc", "/chunks/abc.zst"},
      {" /c/ ", " abc ", "/c/chunks/abc.zst"},
      {"/chunks", "abc", "/chunks/abc.zst"},
      {"x/chunks", "abc", "x/chunks/abc.zst"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chunk_url_from_base(c.base, c.name), c.expected) << c.base;
  }
}

TEST(UpdateAddresses, CanonicalPlatformIds) {
  struct Case {
    std::string_view text, id;
  };
  constexpr Case accepted[] = {
      {"win-x64", "win-x64"},     {" Windows \n", "win-x64"}, {"WINDOWS-X64", "win-x64"},
      {"linux", "linux-x64"},     {"Linux-X64", "linux-x64"}, {"MacOS", "macos-arm64"},
      {"macos-arm64", "macos-arm64"}, {"darwin-arm64", "macos-arm64"},
  };
  for (const auto& c : accepted) EXPECT_EQ(canonical_platform_id(c.text).value(), c.id) << c.text;
  // The message quotes the text after trimming and lower-casing, so " Win64 " appears as 'win64'.
  EXPECT_EQ(canonical_platform_id(" Win64 ").error().to_string(),
            "Unsupported platform 'win64' (expected win-x64, linux-x64, or macos-arm64)");
  EXPECT_EQ(canonical_platform_id(kHostPlatformId).value(), kHostPlatformId);
  EXPECT_EQ(default_platform(), kHostPlatformId);
}

TEST(UpdateAddresses, MacosAndBundleTests) {
  EXPECT_TRUE(is_macos_arm64("MACOS-ARM64"));
  // Case is ignored here but spaces are not trimmed and the short name is not accepted, unlike in
  // canonical_platform_id.
  EXPECT_FALSE(is_macos_arm64(" macos-arm64"));
  EXPECT_FALSE(is_macos_arm64("macos-arm64 "));
  EXPECT_FALSE(is_macos_arm64("macos"));

  EXPECT_TRUE(path_in_app_bundle("Game.app/Contents/MacOS/game"));
  EXPECT_TRUE(path_in_app_bundle("bin\\Tool.APP\\x"));
  // A path that ends at the bundle folder is not inside it; something must follow the .app
  // component.
  EXPECT_FALSE(path_in_app_bundle("dist/game.app"));
  EXPECT_FALSE(path_in_app_bundle("apps/game"));
  EXPECT_FALSE(path_in_app_bundle(""));
}

TEST(ManifestPaths, OnlyPlainRelativePathsAreSafe) {
  struct Case {
    std::string_view path;
    bool safe;
  };
  // Dots are refused only as a whole component, so a..b passes. Backslashes separate components
  // too, and an empty component, as in data//a or data/, is refused. The explicit length 3 keeps
  // the zero byte in the last path; without it the view would end after "a".
  constexpr Case cases[] = {
      {"game.exe", true},
      {"data/maps/a.pak", true},
      {"Game.app/Contents/MacOS/game", true},
      {"a..b/c", true},
      {"", false},
      {"/etc/passwd", false},
      {"\\windows\\system32", false},
      {"../outside", false},
      {"data/../../outside", false},
      {"data\\..\\..\\outside", false},
      {"data//a", false},
      {"data/", false},
      {"./a", false},
      {"C:\\game.exe", false},
      {"c:game.exe", false},
      {std::string_view("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_safe_rel_path(c.path), c.safe) << c.path;

  // Names and paths the system could never open: the file would be missing
  // at every scan and never healed.
  const std::string name_max(255, 'n'), name_over(256, 'n');
  // Folders of 199 bytes down to the given total length.
  auto long_path = [](std::size_t len) {
    std::string p(len, 'a');
    // Stopping before the last byte keeps the path from ending in a slash, which would be refused
    // whatever its length. For 100000 the next slash would fall on index 99999, exactly the last
    // byte.
    for (std::size_t i = 199; i < len - 1; i += 200) p[i] = '/';
    return p;
  };
  // A component may have 255 bytes and a whole path 4095. The long paths keep their components at
  // 200 bytes or less, so only the total can refuse them.
  const struct {
    std::string path;
    bool safe;
  } lengths[] = {
      {name_max, true},
      {"data/" + name_max + "/x", true},
      {name_over, false},
      {"data/" + name_over + "/x", false},
      {"data\\" + name_over, false},
      {long_path(4095), true},
      {long_path(4096), false},
      {long_path(100000), false},
  };
  for (const auto& c : lengths) EXPECT_EQ(is_safe_rel_path(c.path), c.safe) << c.path.size() << " bytes";

  EXPECT_EQ(install_file_path("/games/m", "data/a.pak").value(), std::filesystem::path("/games/m/data/a.pak"));
  EXPECT_EQ(install_file_path("/games/m", "../x").error().to_string(),
            "Refusing manifest path '../x' outside the install root");
}

TEST(ManifestPaths, ChunkNamesAreExactly64LowerCaseHexDigits) {
  EXPECT_TRUE(is_chunk_name(kHash));
  // Computed digests are lower case: an upper-case name could never match.
  std::string upper(kHash);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(is_chunk_name(upper));
  EXPECT_FALSE(is_chunk_name(kHash.substr(1)));
  EXPECT_FALSE(is_chunk_name(std::string(kHash) + "0"));
  EXPECT_FALSE(is_chunk_name("../../../../../../../../../../../../../../../../../../../../../etc"));
  // 60 digits and the 4 characters of .zst make 64, so the length is right and only the check of
  // the characters can refuse it.
  EXPECT_FALSE(is_chunk_name(std::string(kHash.substr(0, 60)) + ".zst"));
}

}  // namespace
}  // namespace talvo
