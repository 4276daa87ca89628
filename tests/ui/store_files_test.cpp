// Every store of the data folder (identity, settings, tell pins, macro
// profiles, the font atlas cache) against the same hostile files: nothing
// blocks, nothing crashes, nothing is written over that was not first set
// aside, and what the store does not know survives its next save.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "base/file_io.hpp"
#include "base/store_file.hpp"
#include "client/accounts/client_settings.hpp"
#include "client/accounts/stored_identity.hpp"
#include "client/chat/tell_pins.hpp"
#include "client/macros/macro_profile.hpp"
#include "proto/tell_keys.hpp"
#include "support/temp_dir.hpp"
#include "ui/shell/style.hpp"

namespace talvo {
namespace {
namespace fs = std::filesystem;

// Passed to the loads as the current time, which makes the ".bad-" names predictable for the test
// that occupies them all.
constexpr i64 kSecs = 1'765'000'000;

// One row per store, so the tests below can run the same steps without knowing any format. Texts
// are functions because some are generated anew at each call.
struct Store {
  std::string_view name;
  // May point into a subfolder of `data`, so the tests create the parent folder before they put a
  // file there.
  fs::path (*file)(const fs::path& data);
  std::function<std::string()> good_text;  // usable, with members the store does not know
  std::string unknown_marker;              // one of those members; empty where none is kept
  std::function<std::string()> wrong_shape;
  std::function<std::string()> one_bad_value;
  std::string readable_value;  // kept from the file with the bad value; empty where the file is refused whole
  bool replaces_damaged = false;  // a cache: content of the wrong shape is rebuilt in place
  // Loads the store from `data` as a start does, then changes it once so
  // that it writes. The status line, if any.
  std::function<std::optional<std::string>(const fs::path& data, i64 secs)> load_then_save;
};

// A new key pair at each call keeps the two hex members matching. The extra text is placed
// straight before the closing brace, so it has to begin with a comma, as in `,"alias":5`. Two
// calls give different texts: keep the result if it is to be compared later.
std::string identity_text(std::string_view extra) {
  const Ed25519KeyPairHex pair = generate_ed25519_keypair();
  return fmt::format(R"({{"device_signing_key_hex":"{}","device_pubkey_hex":"{}","session_token":"tok"{}}})",
                     pair.signing_key_hex, pair.public_key_hex, extra);
}

// The atlas without the CJK candidates: a bake of milliseconds.
FileReader latin_fonts() {
  FileReader disk = disk_file_reader();
  return [disk](const fs::path& p) -> std::optional<std::vector<u8>> {
    // The search covers the whole path, so a font inside a folder with CJK in its name is reported
    // as missing too.
    if (p.native().find("CJK") != std::string::npos) return std::nullopt;
    return disk(p);
  };
}

FontBuildReport build_with_cache(const fs::path& cache) {
  ImGuiContext* ctx = ImGui::CreateContext();
  FontBuildReport rep;
  {
    // The inner scope ends the atlas's life before the context is destroyed. The report lives
    // outside it because it is returned after both are gone.
    ImFontAtlas atlas;
    build_fonts(atlas, std::nullopt, latin_fonts(), cache, &rep);
  }
  ImGui::DestroyContext(ctx);
  return rep;
}

std::string good_atlas_cache() {
  testing::TempDir scratch;
  const fs::path cache = font_atlas_cache_path(scratch.path());
  build_with_cache(cache);
  // The bytes are copied out while the scratch folder still exists. If the bake wrote no cache,
  // value() throws and the test fails here instead of going on with empty text.
  return read_file_bytes(cache, kAtlasCacheMaxBytes).value();
}

std::vector<Store> stores() {
  return {
      {"identity", [](const fs::path& d) { return d / "identity.json"; },
       [] { return identity_text(R"(,"future":{"a":[1,2]})"); }, "\"future\"",
       [] { return std::string(R"({"version":2,"keys":[]})"); },
       [] { return identity_text(R"(,"alias":5)"); }, "", false,
       [](const fs::path& d, i64 secs) {
         LoadedIdentity loaded = load_identity_file(d / "identity.json", secs);
         // A changed field makes the saved identity differ from the loaded one, while members the
         // store does not know have to come through the same save.
         loaded.identity.bio = "changed";
         (void)save_stored_identity_at(loaded.identity, d / "identity.json");
         return loaded.notice;
       }},
      {"settings", [](const fs::path& d) { return d / "settings.json"; },
       [] { return std::string(R"({"friends_watchlist":["kaz"],"future":[1,2]})"); }, "\"future\"",
       [] { return std::string("42"); },
       [] { return std::string(R"({"chat_history_limit":"lots","friends_watchlist":["kaz"]})"); }, "\"kaz\"", false,
       [](const fs::path& d, i64 secs) {
         LoadedSettings loaded = load_settings_file(d / "settings.json", secs);
         // Inverting the flag gives a change whatever value the file held.
         loaded.settings.audio_enabled = !loaded.settings.audio_enabled;
         (void)save_settings_at(loaded.settings, d / "settings.json");
         return loaded.notice;
       }},
      {"pins", [](const fs::path& d) { return d / "tell_pins.json"; },
       [] {
         return std::string(
             R"({"pins":[{"operator_id":"op-1","signer_pubkey_hex":"aa","alias":"kaz","future":true}],"version":3})");
       },
       "\"future\"", [] { return std::string(R"({"version":2,"peers":[{"id":"op-1","key":"aa"}]})"); },
       [] { return std::string(R"({"pins":[{"operator_id":"op-1","signer_pubkey_hex":"aa","alias":5}]})"); }, "",
       false,
       [](const fs::path& d, i64 secs) {
         // No save call follows: pinning op-2 is itself what has to write the file, and the tests
         // check that a regular file is there afterwards.
         TellPins::Loaded loaded = TellPins::load(d / "tell_pins.json", secs);
         (void)loaded.pins.pin(TellPin{"op-2", "bb", "vel"});
         return loaded.notice;
       }},
      // The profile's layout is fixed: keys it does not know are skipped.
      {"macro profile", [](const fs::path& d) { return *macro_profile_path(d, kOfflineProfileKey); },
       [] { return write_macro_profile(default_macro_profile(ClassId::Conduit)); }, "",
       [] { return std::string(R"({"version":2,"buttons":[]})"); },
       [] { return std::string(R"({"slots":[{"label":"MINE","color_idx":300,"lines":["","","","",""]}]})"); }, "",
       false,
       [](const fs::path& d, i64 secs) {
         const fs::path path = *macro_profile_path(d, kOfflineProfileKey);
         // The load and the later save share one path, and the notice comes from the load, so a
         // failed save would show only in the file.
         LoadedProfile loaded = load_profile_file(path, ClassId::Guardian, secs);
         loaded.slots[0].label = "CHANGED";
         (void)save_profile_file(path, loaded.slots);
         return loaded.notice;
       }},
      {"font atlas cache", [](const fs::path& d) { return font_atlas_cache_path(d); }, good_atlas_cache, "",
       [] { return std::string("not an atlas"); },
       [] {
         std::string bytes = good_atlas_cache();
         // XOR with a non-zero mask is certain to change the byte, and the length stays the same,
         // so a check of the size alone would not notice the damage.
         bytes[bytes.size() / 2] ^= 0x5a;
         return bytes;
       },
       "", true,
       [](const fs::path& d, i64) { return build_with_cache(font_atlas_cache_path(d)).notice; }},
  };
}

// What lies at a path, to tell whether it is still the same thing.
std::string fingerprint(const fs::path& p) {
  struct stat st {};
  // lstat describes a link itself, where stat would follow it to /dev/zero. Types are told apart
  // before anything is read, because opening a FIFO without a writer blocks and /dev/zero never
  // ends.
  if (::lstat(p.c_str(), &st) != 0) return "nothing";
  if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(p).string();
  if (S_ISFIFO(st.st_mode)) return "fifo";
  // Includes the text of the file inside, so a folder that was recreated empty does not pass for
  // the one set aside.
  if (S_ISDIR(st.st_mode)) return "folder holding " + read_file_bytes(p / "inner").value_or("?");
  if (!S_ISREG(st.st_mode)) return "other";
  // Too large to read into memory, so the size stands for the content: the sparse file gives
  // "21474836480 bytes".
  if (static_cast<u64>(st.st_size) > kAtlasCacheMaxBytes) return fmt::format("{} bytes", st.st_size);
  return "file " + read_file_bytes(p, kAtlasCacheMaxBytes).value_or("?");
}

// Used means the content was loaded and saved again with no copy made. SetAside means the old
// thing was moved to a ".bad-" name before the write. Replaced means it was overwritten in place,
// allowed only for a store with replaces_damaged.
enum class Expect { Used, SetAside, Replaced };

struct Shape {
  std::string_view name;
  // Gets the store as well as the path, since some shapes are built from that store's own texts.
  std::function<void(const fs::path&, const Store&)> make;
  Expect expect;
};

void write_text(const fs::path& p, const std::string& text) {
  // A failed ASSERT leaves only this function, not its caller, so a caller that must stop has to
  // look at HasFatalFailure itself.
  ASSERT_TRUE(write_file_atomic(p, text, FileAccess::Shared).has_value());
}

std::vector<Shape> shapes() {
  return {
      {"FIFO", [](const fs::path& p, const Store&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, Expect::SetAside},
      {"folder",
       [](const fs::path& p, const Store&) {
         fs::create_directory(p);
         // Gives the folder content, which the fingerprint then follows to its new name.
         write_text(p / "inner", "kept");
       },
       Expect::SetAside},
      {"link to /dev/zero", [](const fs::path& p, const Store&) { fs::create_symlink("/dev/zero", p); },
       Expect::SetAside},
      {"20 GiB sparse file",
       [](const fs::path& p, const Store&) {
         const UniqueFd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
         ASSERT_TRUE(fd.valid());
         // Sets the length without writing data, so the file takes almost no disk space. The off_t
         // cast comes before the shift because 20 << 30 does not fit in a 32-bit int.
         ASSERT_EQ(::ftruncate(fd.get(), off_t{20} << 30), 0);
       },
       Expect::SetAside},
      {"owned by another user",
       [](const fs::path& p, const Store& s) {
         write_text(p, s.good_text());
         // Only root can give a file away; others test their own file.
         if (::geteuid() == 0) {
           ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0);
         }
       },
       Expect::Used},
      {"wrong shape", [](const fs::path& p, const Store& s) { write_text(p, s.wrong_shape()); }, Expect::SetAside},
      {"one bad value", [](const fs::path& p, const Store& s) { write_text(p, s.one_bad_value()); },
       Expect::SetAside},
      {"unknown keys", [](const fs::path& p, const Store& s) { write_text(p, s.good_text()); }, Expect::Used},
  };
}

// Matching on the prefix finds both the plain name, such as settings.json.bad-1765000000, and the
// numbered ones that end in -1, -2 and so on.
std::vector<fs::path> set_aside_copies(const fs::path& file) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(file.parent_path()))
    if (e.path().filename().string().starts_with(file.filename().string() + ".bad-")) out.push_back(e.path());
  return out;
}

TEST(StoreFiles, HostileFilesAreSetAsideBeforeAnyWrite) {
  for (const Store& store : stores()) {
    for (const Shape& shape : shapes()) {
      SCOPED_TRACE(fmt::format("{}: {}", store.name, shape.name));
      // A new folder for each pair of store and shape, so copies from one combination are not
      // counted in the next.
      testing::TempDir dir;
      const fs::path data = dir / "data";
      const fs::path file = store.file(data);
      fs::create_directories(file.parent_path());
      shape.make(file, store);
      // Without the intended shape in place, the checks below would judge something else.
      if (::testing::Test::HasFatalFailure()) return;
      // Has to be taken before the load, which may already move the file away.
      const std::string before = fingerprint(file);

      const std::optional<std::string> notice = store.load_then_save(data, kSecs);

      Expect expect = shape.expect;
      // Only damaged content is rebuilt in place. A FIFO, folder, link or oversized file at the
      // cache's path is still expected to be set aside.
      if (store.replaces_damaged && (shape.name == "wrong shape" || shape.name == "one bad value"))
        expect = Expect::Replaced;
      const std::vector<fs::path> copies = set_aside_copies(file);
      const std::string after = fingerprint(file);
      // Holds for all three outcomes. A store that wrote through the link would leave "link to
      // /dev/zero" here and fail.
      EXPECT_TRUE(after.starts_with("file ")) << after;  // the store's own file, written afresh
      switch (expect) {
        case Expect::SetAside:
          ASSERT_EQ(copies.size(), 1u);
          // The same kind of thing with the same content must lie under the new name: a FIFO stays
          // a FIFO and a link stays a link.
          EXPECT_EQ(fingerprint(copies[0]), before);
          ASSERT_TRUE(notice.has_value());
          // The status line has to name the copy, so the user can find the old file.
          EXPECT_NE(notice->find(copies[0].filename().string()), std::string::npos) << *notice;
          // Being set aside does not mean starting from nothing: settings with a bad
          // chat_history_limit still keep "kaz" in the new file.
          if (shape.name == "one bad value" && !store.readable_value.empty()) {
            EXPECT_NE(after.find(store.readable_value), std::string::npos) << after;
          }
          break;
        case Expect::Used:
          EXPECT_TRUE(copies.empty());
          // The notice is dereferenced only when the check fails, which is just when it holds a
          // value.
          EXPECT_FALSE(notice.has_value()) << *notice;
          if (!store.unknown_marker.empty()) {
            EXPECT_NE(after.find(store.unknown_marker), std::string::npos) << after;
          }
          break;
        case Expect::Replaced:
          EXPECT_TRUE(copies.empty());
          EXPECT_NE(after, before);
          break;
      }
    }
  }
}

TEST(StoreFiles, AnUnreadableFileIsSetAside) {
  // Root ignores permission bits, so the file would be read as usual and never set aside.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
  for (const Store& store : stores()) {
    SCOPED_TRACE(store.name);
    testing::TempDir dir;
    const fs::path data = dir / "data";
    const fs::path file = store.file(data);
    fs::create_directories(file.parent_path());
    // Kept in a variable because the identity text has new keys at each call, and the final
    // comparison needs the exact text written.
    const std::string text = store.good_text();
    write_text(file, text);
    // Takes away reading and writing the file, but renaming depends on the folder's permissions,
    // so it can still be moved.
    fs::permissions(file, fs::perms::none);
    const std::optional<std::string> notice = store.load_then_save(data, kSecs);
    const std::vector<fs::path> copies = set_aside_copies(file);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(notice.has_value());
    // The copy keeps mode 000 from the original, so reading must be allowed again before its
    // content can be compared.
    fs::permissions(copies[0], fs::perms::owner_read);
    EXPECT_EQ(read_file_bytes(copies[0], kAtlasCacheMaxBytes).value(), text);
  }
}

// Every name a file could be set aside under is taken: the store keeps its
// changes in memory and never writes over the file.
TEST(StoreFiles, AFileThatCannotBeSetAsideIsNeverWrittenOver) {
  for (const Store& store : stores()) {
    if (store.replaces_damaged) continue;  // the cache takes the system clock's time
    SCOPED_TRACE(store.name);
    testing::TempDir dir;
    const fs::path data = dir / "data";
    const fs::path file = store.file(data);
    fs::create_directories(file.parent_path());
    const std::string text = store.wrong_shape();
    write_text(file, text);
    const std::string taken = fmt::format("{}.bad-{}", file.string(), kSecs);
    write_text(taken, "taken");
    // Together with the plain name this occupies 100 names: settings.json.bad-1765000000, then the
    // same with -1 to -99.
    for (int i = 1; i < 100; ++i) write_text(fmt::format("{}-{}", taken, i), "taken");

    const std::optional<std::string> notice = store.load_then_save(data, kSecs);
    ASSERT_TRUE(notice.has_value());
    EXPECT_NE(notice->find("set aside"), std::string::npos) << *notice;
    // The file still holds the text of the wrong shape, although the store changed its data and
    // tried to save.
    EXPECT_EQ(read_file_bytes(file).value(), text);
    // A later save of the same session is refused as well.
    (void)store.load_then_save(data, kSecs);
    EXPECT_EQ(read_file_bytes(file).value(), text);
    // The hold is recorded for the path and is still in force after the second load and save.
    EXPECT_TRUE(store_file_held(file));
  }
}

}  // namespace
}  // namespace talvo
