// The code-sign receipt: its exact bytes, reading it back, when it is
// written, and how the install scan uses it on macos-arm64 only.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/blake3.hpp"
#include "base/file_io.hpp"
#include "core/codesign_receipt.hpp"
#include "core/install_verify.hpp"
#include "manifest_test_util.hpp"

namespace talvo {
namespace {

using namespace talvo::testing;

// Each file has two sets of bytes, those the manifest lists and those on disk. Passing different
// ones imitates a file that was signed after it was installed.
class CodesignReceiptTest : public ScratchDir {
 protected:
  // A manifest listing `bytes` at rel_path as installed; the disk then holds
  // `on_disk`.
  void add(const std::string& rel_path, std::span<const u8> listed, std::span<const u8> on_disk) {
    ManifestFile f{rel_path, listed.size(), blake3_hex(listed), {}};
    // One chunk spans the whole file, so its hash equals the file hash. The compressed size of 1
    // is a filler that no test here looks at.
    f.chunks.push_back({0, static_cast<u32>(listed.size()), 1, blake3_hex(listed)});
    manifest_.files.push_back(f);
    write_file(dir_ / rel_path, on_disk);
  }
  std::string receipt_text() {
    const auto bytes = read_file(dir_ / kCodesignReceiptName);
    return {bytes.begin(), bytes.end()};
  }
  bool receipt_exists() { return fs::exists(dir_ / kCodesignReceiptName); }

  // The signature has a leading space, capitals and a newline on purpose. The tests look for the
  // key "ab12ef", so the receipt must trim and lower-case it.
  BuildManifest manifest_ = [] {
    BuildManifest m;
    m.platform = "macos-arm64";
    m.verified_signature_hex = " AB12EF\n";
    return m;
  }();
};

TEST(CodesignReceiptText, ExactBytes) {
  CodesignReceipt one;
  one.manifests["ab12"]["Game.app/Contents/MacOS/game"] = {std::string(64, 'c'), 1234};
  // The text is compared byte for byte: two spaces per level, `blake3_hash` before `len`, and no
  // newline after the last brace.
  EXPECT_EQ(codesign_receipt_text(one),
            "{\n"
            "  \"manifests\": {\n"
            "    \"ab12\": {\n"
            "      \"Game.app/Contents/MacOS/game\": {\n"
            "        \"blake3_hash\": \"" + std::string(64, 'c') + "\",\n"
            "        \"len\": 1234\n"
            "      }\n"
            "    }\n"
            "  }\n"
            "}");

  CodesignReceipt two;
  // "b.app/x" goes in before the "a.app" path, yet the text lists them the other way round, so the
  // output follows key order and not insertion order.
  two.manifests["s"]["b.app/x"] = {"h2", 2};
  // The quotes in the path must come out escaped, and the length is 2^64 - 1, which would be
  // altered by a detour through a signed integer or a double.
  two.manifests["s"]["a.app/\"q\""] = {"h1", 18446744073709551615u};
  EXPECT_EQ(codesign_receipt_text(two),
            "{\n  \"manifests\": {\n    \"s\": {\n"
            "      \"a.app/\\\"q\\\"\": {\n        \"blake3_hash\": \"h1\",\n        \"len\": 18446744073709551615\n      },\n"
            "      \"b.app/x\": {\n        \"blake3_hash\": \"h2\",\n        \"len\": 2\n      }\n"
            "    }\n  }\n}");
}

TEST_F(CodesignReceiptTest, ReadAcceptsBothFormsAndRefusesMalformedText) {
  struct Case {
    std::string_view text;
    bool reads;
  };
  // Objects may also be written as arrays, with the fields in order: the third case is a receipt
  // holding one map, whose entry is hash, then length. Unknown fields are skipped, but a missing
  // or repeated `manifests`, a wrong type, a negative length or text after the value makes the
  // whole receipt unreadable.
  constexpr Case cases[] = {
      {R"({"manifests":{"s":{"a.app/x":{"blake3_hash":"h","len":1}}}})", true},
      {R"({"version":3,"manifests":{},"extra":[1]})", true},
      {R"([{"s":{"a.app/x":["h",1]}}])", true},
      {R"({"manifests":{"s":{"a.app/x":{"blake3_hash":"h","len":1}}}} trailing)", false},
      {R"({"manifests":{},"manifests":{}})", false},
      {R"({"other":{}})", false},
      {R"({"manifests":[]})", false},
      {R"({"manifests":{"s":{"a.app/x":{"blake3_hash":"h","len":-1}}}})", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(dir_ / kCodesignReceiptName, bytes_of(c.text));
    EXPECT_EQ(read_codesign_receipt(dir_).has_value(), c.reads);
  }
  // An absent receipt gives the same empty result as a malformed one, so callers have one case to
  // handle.
  fs::remove(dir_ / kCodesignReceiptName);
  EXPECT_FALSE(read_codesign_receipt(dir_).has_value());

  // A repeated key inside a map: the later value wins.
  write_file(dir_ / kCodesignReceiptName,
             bytes_of(R"({"manifests":{"s":{"p":["old",1],"p":["new",2]}}})"));
  const auto r = read_codesign_receipt(dir_);
  ASSERT_TRUE(r.has_value());
  // The reader treats repeats in two ways: a second `manifests` field is refused above, while a
  // second "p" inside a map replaces ("old", 1) with ("new", 2).
  EXPECT_EQ(r->manifests.at("s").at("p"), (CodesignFileEntry{"new", 2}));
}

TEST_F(CodesignReceiptTest, ReadRefusesWhatIsNotASmallRegularFile) {
  const fs::path receipt = dir_ / kCodesignReceiptName;
  // A FIFO without a writer blocked the read forever; a link to /dev/zero
  // ran out of memory.
  ASSERT_EQ(::mkfifo(receipt.c_str(), 0600), 0);
  EXPECT_FALSE(read_codesign_receipt(dir_).has_value());
  fs::remove(receipt);
  fs::create_symlink("/dev/zero", receipt);
  EXPECT_FALSE(read_codesign_receipt(dir_).has_value());
  fs::remove(receipt);
  // A huge file whose start is a valid receipt is not read at all.
  {
    std::string text = R"({"manifests":{}})";
    // JSON allows spaces after a value, so the padded text is still well formed. Its size, one
    // byte over the limit, is the only ground for refusing it.
    text.resize(kStoreFileMaxBytes + 1, ' ');
    write_file(receipt, bytes_of(text));
  }
  EXPECT_FALSE(read_codesign_receipt(dir_).has_value());
}

TEST_F(CodesignReceiptTest, RecordsOnlyChangedRegularBundleFiles) {
  const auto listed = pattern(5000, 1);
  const auto signed_bytes = pattern(5100, 2);
  add("Game.app/Contents/MacOS/game", listed, signed_bytes);    // changed: recorded
  add("Game.app/Contents/Info.plist", listed, listed);          // unchanged: not recorded
  add("tools/helper", listed, signed_bytes);                    // outside a bundle
  add("Other.APP\\lib.dylib", listed, signed_bytes);            // bundle written the Windows way
  // This path is listed but absent from the disk, and the folder below is present but not a
  // regular file. The writer must skip both and still succeed.
  manifest_.files.push_back({"Game.app/Contents/missing", 1, "h", {}});
  fs::create_directories(dir_ / "Game.app/Contents/folder");
  manifest_.files.push_back({"Game.app/Contents/folder", 1, "h", {}});

  ASSERT_TRUE(write_codesign_receipt(dir_, manifest_).has_value());
  // Both recorded files hold the same bytes, so they share this text. The hash and the length of
  // 5100 describe the disk, not the 5000 bytes the manifest lists.
  const std::string entry = "        \"blake3_hash\": \"" + blake3_hex(signed_bytes) + "\",\n        \"len\": 5100\n";
  // "Other.APP" counts as a bundle, so the case of the extension is ignored and a backslash
  // separates folders too. The path itself is stored as listed, with the backslash escaped for
  // JSON.
  EXPECT_EQ(receipt_text(), "{\n  \"manifests\": {\n    \"ab12ef\": {\n"
                            "      \"Game.app/Contents/MacOS/game\": {\n" + entry + "      },\n"
                            "      \"Other.APP\\\\lib.dylib\": {\n" + entry + "      }\n"
                            "    }\n  }\n}");

  // The scan accepts the recorded bundle files through the receipt.
  const auto scan = verify_install(dir_, manifest_).value();
  // Six is the four files added with content plus the missing one and the folder. Those last two
  // have no chunks, so the only chunks to fetch belong to tools/helper.
  EXPECT_EQ(scan.total_files, 6u);
  EXPECT_EQ(scan.intact_files, 3u);  // game, Info.plist, lib.dylib
  for (const auto& d : scan.delta_chunks) EXPECT_EQ(d.rel_path, "tools/helper");
}

TEST_F(CodesignReceiptTest, WritesNothingWithoutDifferencesOrSignature) {
  const auto listed = pattern(3000, 1);
  add("Game.app/Contents/MacOS/game", listed, listed);
  // The old text is not a valid receipt, which makes it easy to see that a run with nothing to
  // record neither rewrites nor deletes the file.
  write_file(dir_ / kCodesignReceiptName, bytes_of("old receipt"));
  ASSERT_TRUE(write_codesign_receipt(dir_, manifest_).has_value());
  EXPECT_EQ(receipt_text(), "old receipt");

  fs::remove(dir_ / kCodesignReceiptName);
  write_file(dir_ / "Game.app/Contents/MacOS/game", pattern(10, 3));
  // The file on disk now differs, so only the signature can hold the writer back. The second value
  // is blank once trimmed and counts the same as having none.
  for (const auto& sig : {std::optional<std::string>{}, std::optional<std::string>{" \n"}}) {
    manifest_.verified_signature_hex = sig;
    ASSERT_TRUE(write_codesign_receipt(dir_, manifest_).has_value());
    EXPECT_FALSE(receipt_exists());
  }
}

TEST_F(CodesignReceiptTest, OnlyMacosManifestsWriteOrReadTheReceipt) {
  const auto listed = pattern(3000, 1);
  const auto changed = pattern(3000, 2);
  manifest_.platform = "win-x64";
  add("Game.app/Contents/MacOS/game", listed, changed);
  prepare_installed_executable(dir_, manifest_);
  EXPECT_FALSE(receipt_exists());

  // A receipt lying in a win-x64 install is never consulted.
  CodesignReceipt receipt;
  // The entry matches the changed file in key, path, hash and length. The platform is therefore
  // the only reason for the 0 below, and changing it alone turns the count to 1.
  receipt.manifests["ab12ef"]["Game.app/Contents/MacOS/game"] = {blake3_hex(changed), changed.size()};
  write_file(dir_ / kCodesignReceiptName, bytes_of(codesign_receipt_text(receipt)));
  EXPECT_EQ(verify_install(dir_, manifest_)->intact_files, 0u);

  manifest_.platform = "macos-arm64";
  EXPECT_EQ(verify_install(dir_, manifest_)->intact_files, 1u);
  // Only this manifest's entries count.
  manifest_.verified_signature_hex = "ffff";
  EXPECT_EQ(verify_install(dir_, manifest_)->intact_files, 0u);
}

TEST_F(CodesignReceiptTest, SecondManifestReplacesTheFirst) {
  const auto listed = pattern(3000, 1);
  add("Game.app/Contents/MacOS/game", listed, pattern(3000, 2));
  prepare_installed_executable(dir_, manifest_);
  ASSERT_TRUE(read_codesign_receipt(dir_)->manifests.contains("ab12ef"));
  // Only the signature changes, as if another manifest had been installed over the same files.
  manifest_.verified_signature_hex = "cd34";
  prepare_installed_executable(dir_, manifest_);
  const auto r = read_codesign_receipt(dir_);
  ASSERT_TRUE(r.has_value());
  // A size of 1 shows that writing replaces the whole receipt: the entries under "ab12ef" are
  // dropped, not merged with the new ones.
  EXPECT_EQ(r->manifests.size(), 1u);
  EXPECT_TRUE(r->manifests.contains("cd34"));
}

}  // namespace
}  // namespace talvo
