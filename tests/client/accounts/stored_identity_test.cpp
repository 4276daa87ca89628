// identity.json: byte-exact layout, loading with its repairs, the fault
// cases (moved aside, never overwritten; owner-only), and the account
// adoptions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "proto/tell_keys.hpp"
#include "support/temp_dir.hpp"
#include "client/accounts/stored_identity.hpp"
#include "base/file_io.hpp"

namespace talvo {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// A 32-byte Ed25519 seed as 64 lower-case hex digits; kPub below is the public key that belongs to
// it. Change both together or not at all: the load tests expect kPub wherever this seed survives,
// and SettleRecoveryRootKey derives kPub from the seed alone.
constexpr const char* kSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr const char* kPub = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

// The cast to unsigned char is needed because std::toupper is undefined for negative char values.
// Digits stay as they are, so upper(kSeed) is the same key in another spelling.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Matches on the prefix only and looks directly in the given folder, not below it. Directory order
// is unspecified, so callers assert the number of copies before they read copies[0].
std::vector<fs::path> bad_copies(const TempDir& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.path().filename().string().starts_with("identity.json.bad-")) out.push_back(e.path());
  }
  return out;
}

// Sets each of the thirteen stored fields to something other than its default, so that a field
// lost in writing, loading or adopting shows up in a comparison.
StoredIdentity full_identity() {
  StoredIdentity s;
  s.device_signing_key_hex = kSeed;
  s.device_pubkey_hex = kPub;
  // The quote has to be escaped in the JSON. The value is not hex either, so the round trip also
  // shows that loading leaves root keys alone and checks only the device key.
  s.root_signing_key_hex = "r\"s";
  s.root_pubkey_hex = "rp";
  s.identity_cert_sig_hex = "cert";
  s.server_pubkey_hex = "srv";
  s.operator_id = "op-1";
  s.zvid = "ZV-1";
  s.alias = "Kestrel";
  s.role = "user";
  s.privacy_mode = PrivacyMode::Ghost;
  s.bio = "line\nnext \u00e9";
  s.session_token = "tok";
  return s;
}

TEST(StoredIdentityFile, WritesThirteenKeysInOrderWithNulls) {
  StoredIdentity s;
  s.device_signing_key_hex = kSeed;
  s.device_pubkey_hex = kPub;
  // Present but empty must stay distinct from absent: this is written as "", while the optional
  // fields left unset below become null.
  s.alias = "";
  // The comparison covers key order, the two-space indent and the missing newline after the
  // closing brace. Starting from a std::string is what lets the literals and the char pointers be
  // joined with +.
  EXPECT_EQ(stored_identity_json(s), std::string("{\n") +
                                         "  \"device_signing_key_hex\": \"" + kSeed + "\",\n" +
                                         "  \"device_pubkey_hex\": \"" + kPub + "\",\n" +
                                         "  \"root_signing_key_hex\": null,\n"
                                         "  \"root_pubkey_hex\": null,\n"
                                         "  \"identity_cert_sig_hex\": null,\n"
                                         "  \"server_pubkey_hex\": null,\n"
                                         "  \"operator_id\": null,\n"
                                         "  \"zvid\": null,\n"
                                         "  \"alias\": \"\",\n"
                                         "  \"role\": null,\n"
                                         "  \"privacy_mode\": \"public\",\n"
                                         "  \"bio\": \"\",\n"
                                         "  \"session_token\": null\n"
                                         "}");
}

TEST(StoredIdentityFile, RoundTripsByteForByteWithOwnerOnlyMode) {
  TempDir dir;
  // The data folder does not exist yet, so the save has to create it; its mode is checked at the
  // end of the test.
  const fs::path path = dir / "data/identity.json";
  const StoredIdentity s = full_identity();
  ASSERT_TRUE(save_stored_identity_at(s, path).has_value());
  const std::string written = read_file_bytes(path).value();
  EXPECT_EQ(written, stored_identity_json(s));
  EXPECT_EQ(load_stored_identity(path), s);
  EXPECT_EQ(read_file_bytes(path).value(), written);  // nothing to repair: not rewritten
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask removes the file type bits that st_mode also carries, leaving the permissions alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir / "data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(StoredIdentityLoad, MissingFileGivesAFreshIdentityWrittenAtOnce) {
  TempDir dir;
  const fs::path path = dir / "identity.json";
  const StoredIdentity s = load_stored_identity(path);
  // The new key cannot be predicted, so the test derives the public half again and checks that the
  // two belong together.
  EXPECT_EQ(ed25519_public_key_hex(s.device_signing_key_hex).value(), s.device_pubkey_hex);
  EXPECT_EQ(s.privacy_mode, PrivacyMode::Public);
  EXPECT_EQ(s.bio, "");
  // One set value is enough to fail here: a fresh identity must not look signed in or own root
  // keys.
  EXPECT_FALSE(s.session_token || s.operator_id || s.root_signing_key_hex);
  EXPECT_EQ(read_file_bytes(path).value(), stored_identity_json(s));
  // There was no earlier file, so nothing may be set aside.
  EXPECT_TRUE(bad_copies(dir).empty());
}

// Three outcomes are told apart. A key that is only spelled differently, or whose public half is
// missing or wrong, is kept and the file rewritten in place. A correct pair leaves the file
// untouched. A value that does not decode to 32 bytes is replaced by a new key, and the old file
// stays beside the new one.
TEST(StoredIdentityLoad, RepairsTheDeviceKey) {
  struct Case {
    std::string text;
    std::string expected_key;  // empty: replaced by a new key
    bool rewritten;
    bool set_aside = false;  // no usable key: the old file is kept beside
  };
  const std::string seed = kSeed;
  // In the second case the JSON escape puts a newline inside the value, which must be trimmed
  // before the key is judged. The third has a good seed with the wrong public key, which is
  // derived again as kPub instead of costing the user the seed.
  const Case cases[] = {
      {"{\"device_signing_key_hex\":\"" + upper(seed) + "\"}", seed, true},
      {"{\"device_signing_key_hex\":\"" + seed + "\\n\",\"device_pubkey_hex\":\"" + kPub + "\"}", seed, true},
      {"{\"device_signing_key_hex\":\"" + seed + "\",\"device_pubkey_hex\":\"00\"}", seed, true},
      {"{\"device_signing_key_hex\":\"" + seed + "\",\"device_pubkey_hex\":\"" + kPub + "\"}", seed, false},
      {"{\"device_signing_key_hex\":\"" + seed.substr(2) + "\"}", "", true, true},  // 31 bytes
      {"{\"device_signing_key_hex\":\"" + seed + "00\"}", "", true, true},          // 33 bytes
      {"{\"device_signing_key_hex\":\"xyz\"}", "", true, true},
      {"{}", "", true, true},
  };
  for (const auto& c : cases) {
    // A folder for each case, so that copies set aside by an earlier case are not counted in a
    // later one.
    TempDir dir;
    const fs::path path = dir / "identity.json";
    ASSERT_TRUE(write_file_atomic(path, c.text, FileAccess::OwnerOnly).has_value());
    const StoredIdentity s = load_stored_identity(path);
    if (!c.expected_key.empty()) {
      EXPECT_EQ(s.device_signing_key_hex, c.expected_key) << c.text;
      EXPECT_EQ(s.device_pubkey_hex, kPub) << c.text;
    } else {
      EXPECT_EQ(ed25519_public_key_hex(s.device_signing_key_hex).value(), s.device_pubkey_hex) << c.text;
    }
    // Checks both directions at once: the bytes on disk equal the original text exactly when no
    // rewrite is expected.
    EXPECT_EQ(read_file_bytes(path).value() == c.text, !c.rewritten) << c.text;
    if (c.rewritten) {
      EXPECT_EQ(read_file_bytes(path).value(), stored_identity_json(s)) << c.text;
    }
    const auto copies = bad_copies(dir);
    // This has to be an ASSERT, since copies[0] is read below and an empty list would be indexed
    // out of range.
    ASSERT_EQ(copies.size(), c.set_aside ? 1u : 0u) << c.text;
    if (c.set_aside) {
      EXPECT_EQ(read_file_bytes(copies[0]).value(), c.text);
    }
  }
}

TEST(StoredIdentityLoad, SetsAsideAParsedFileWithoutAUsableDeviceKey) {
  // These parse, yet no key of this client is in them: a fresh key would
  // overwrite their account and session for good.
  const std::string seed = kSeed;
  struct Case {
    std::string text;
    // nullopt where the document carries no token to take over.
    std::optional<std::string> token;  // kept in the rewritten file
  };
  // Key names are case-sensitive, so Device_Signing_Key_Hex counts as an unknown key and its seed
  // is not used. The last case is the array form with thirteen entries: the device pair in front
  // is empty, op-1 is the seventh and the token the thirteenth.
  const Case cases[] = {
      {"{}", std::nullopt},
      {"[]", std::nullopt},
      {"{\"device_key_hex\":\"" + seed + "\",\"session_token\":\"tok\"}", "tok"},
      {"{\"Device_Signing_Key_Hex\":\"" + seed + "\",\"session_token\":\"tok\"}", "tok"},
      {"[\"\",\"\",null,null,null,null,\"op-1\",null,null,null,\"public\",\"\",\"tok\"]", "tok"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path path = dir / "identity.json";
    ASSERT_TRUE(write_file_atomic(path, c.text, FileAccess::OwnerOnly).has_value());
    const StoredIdentity s = load_stored_identity(path);
    EXPECT_EQ(ed25519_public_key_hex(s.device_signing_key_hex).value(), s.device_pubkey_hex) << c.text;
    // Replacing the device key must not sign the user out: what could be read from the old file
    // goes into the new record.
    EXPECT_EQ(s.session_token, c.token) << c.text;
    const auto copies = bad_copies(dir);
    ASSERT_EQ(copies.size(), 1u) << c.text;
    EXPECT_EQ(read_file_bytes(copies[0]).value(), c.text);
    EXPECT_EQ(read_file_bytes(path).value(), stored_identity_json(s)) << c.text;
  }
}

// Keys this client does not know are kept and written after its own, so a rewrite does not lose
// them. Keys of a nested object come out sorted: "b" stands before "a" in the input and after it
// in the output.
TEST(StoredIdentityFile, CarriesUnknownKeysThroughARewrite) {
  TempDir dir;
  const fs::path path = dir / "identity.json";
  // An upper-case key forces a rewrite at load.
  const std::string text = "{\"later\":{\"b\":[1,2.5],\"a\":null},\"device_signing_key_hex\":\"" + upper(kSeed) +
                           "\",\"x\":\"keep\",\"session_token\":\"tok\"}";
  ASSERT_TRUE(write_file_atomic(path, text, FileAccess::OwnerOnly).has_value());
  const StoredIdentity s = load_stored_identity(path);
  EXPECT_EQ(s.session_token, "tok");
  const std::string written = read_file_bytes(path).value();
  // session_token is the last of the known keys, so the text from there on holds all the carried
  // ones and nothing else.
  EXPECT_EQ(written.substr(written.find("  \"session_token\"")), "  \"session_token\": \"tok\",\n"
                                                                   "  \"later\": {\n"
                                                                   "    \"a\": null,\n"
                                                                   "    \"b\": [\n"
                                                                   "      1,\n"
                                                                   "      2.5\n"
                                                                   "    ]\n"
                                                                   "  },\n"
                                                                   "  \"x\": \"keep\"\n"
                                                                   "}");
  EXPECT_TRUE(bad_copies(dir).empty());
  // A second load reads the same record and has nothing to rewrite.
  EXPECT_EQ(load_stored_identity(path), s);
  EXPECT_EQ(read_file_bytes(path).value(), written);
}

// The privacy word is trimmed and its case ignored, so " Anonymous " loads as Anon. That alone is
// no reason to rewrite, and neither are the absent fields or the unknown "x"; the device pair is
// correct, so the file must keep its exact bytes.
TEST(StoredIdentityLoad, NormalisesPrivacyInMemoryOnly) {
  TempDir dir;
  const fs::path path = dir / "identity.json";
  const std::string text = std::string("{\"device_signing_key_hex\":\"") + kSeed + "\",\"device_pubkey_hex\":\"" +
                           kPub + "\",\"privacy_mode\":\" Anonymous \",\"x\":1}";
  ASSERT_TRUE(write_file_atomic(path, text, FileAccess::OwnerOnly).has_value());
  const StoredIdentity s = load_stored_identity(path);
  EXPECT_EQ(s.privacy_mode, PrivacyMode::Anon);
  EXPECT_EQ(read_file_bytes(path).value(), text);
}

TEST(StoredIdentityLoad, ReadsTheArrayForm) {
  TempDir dir;
  const fs::path path = dir / "identity.json";
  const StoredIdentity s = full_identity();
  // Array entries are found by position, so they must follow the key order pinned in
  // WritesThirteenKeysInOrderWithNulls. The values repeat full_identity(), with the quote and the
  // newline escaped for JSON.
  std::string arr = std::string("[\"") + kSeed + "\",\"" + kPub +
                    "\",\"r\\\"s\",\"rp\",\"cert\",\"srv\",\"op-1\",\"ZV-1\",\"Kestrel\",\"user\",\"ghost\","
                    "\"line\\nnext \u00e9\",\"tok\"]";
  ASSERT_TRUE(write_file_atomic(path, arr, FileAccess::OwnerOnly).has_value());
  EXPECT_EQ(load_stored_identity(path), s);
}

// Unlike a document that parses but lacks a device key, these are rejected as a whole: no field is
// taken over, and the fresh identity replaces the file only after the old bytes have been kept
// under another name.
TEST(StoredIdentityLoad, MovesAnUnusableFileAsideBeforeWritingAFreshOne) {
  const std::string seed = kSeed;
  // A null bio, a number as alias and a repeated key are well-formed enough for many parsers but
  // must be refused here. Empty and blank files count as unusable, not as missing, so they leave a
  // copy too.
  const std::string cases[] = {
      "{\"bio\":null}",
      "{\"alias\":5}",
      "{\"zvid\":\"a\",\"zvid\":\"b\"}",
      "{\"session_token\":\"t\"} trailing",
      "",
      "   ",
      "\xef\xbb\xbf{}",                       // byte-order mark
      "{\"session_token\":\"\xff\"}",         // not UTF-8
      "[1,2,3,4,5,6,7,8,9,10,11,12,13,14]",  // too long
  };
  for (const auto& text : cases) {
    TempDir dir;
    const fs::path path = dir / "identity.json";
    ASSERT_TRUE(write_file_atomic(path, text, FileAccess::OwnerOnly).has_value());
    const StoredIdentity s = load_stored_identity(path);
    // The case with trailing text has a readable token "t" in front of it, and even that must not
    // be used.
    EXPECT_FALSE(s.session_token.has_value()) << text;
    const auto copies = bad_copies(dir);
    ASSERT_EQ(copies.size(), 1u) << text;
    EXPECT_EQ(read_file_bytes(copies[0]).value(), text);
    EXPECT_EQ(read_file_bytes(path).value(), stored_identity_json(s)) << text;
  }
}

TEST(StoredIdentityLoad, SetsAsideWhatIsNotARegularFileWithoutBlocking) {
  TempDir dir;
  const fs::path path = dir / "identity.json";
  // A FIFO blocked start-up for good; a link to /dev/zero ran out of memory.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // Opening a FIFO for reading waits until a writer appears, and none ever does here, so a loader
  // that opened it plainly would hang the test instead of failing it.
  StoredIdentity s = load_stored_identity(path);
  EXPECT_EQ(ed25519_public_key_hex(s.device_signing_key_hex).value(), s.device_pubkey_hex);
  EXPECT_EQ(bad_copies(dir).size(), 1u);
  EXPECT_EQ(read_file_bytes(path).value(), stored_identity_json(s));

  // The first load left a regular file at this path, which must go before the link can be created
  // there.
  fs::remove(path);
  fs::create_symlink("/dev/zero", path);
  s = load_stored_identity(path);
  // The FIFO and the link are both still there, so the second copy needs a name of its own; with a
  // reused name it would replace the first and the count would stay at one.
  EXPECT_EQ(bad_copies(dir).size(), 2u);
  EXPECT_EQ(read_file_bytes(path).value(), stored_identity_json(s));
}

// When the old file cannot be moved aside, keeping it matters more than storing the new identity:
// the client runs on a key held in memory only.
TEST(StoredIdentityLoad, KeepsAnUnmovableBadFileAndWritesNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  TempDir dir;
  const fs::path path = dir / "identity.json";
  ASSERT_TRUE(write_file_atomic(path, "{broken", FileAccess::OwnerOnly).has_value());
  // Read and search permission remain, so the file can still be found and opened. Without write
  // permission on the folder it cannot be renamed, nor a new one created beside it.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const StoredIdentity s = load_stored_identity(path);
  EXPECT_FALSE(s.device_pubkey_hex.empty());
  // Write access has to return before the folder's contents can be removed. No ASSERT stands
  // between the two permission changes, because a failing one would leave the test with the folder
  // still locked.
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(read_file_bytes(path).value(), "{broken");
}

// The key in memory is valid and unchanged, so a check for changes alone would skip the write and
// leave no file. The vanished file must come back with the same key.
TEST(EnsureDeviceKey, RewritesAVanishedFileEvenWhenNothingChanged) {
  TempDir dir;
  const fs::path path = dir / "identity.json";
  StoredIdentity s = load_stored_identity(path);
  const std::string before = s.device_signing_key_hex;
  fs::remove(path);
  const DeviceKeyHex keys = ensure_device_key_at(s, path);
  EXPECT_EQ(keys.signing_key_hex, before);
  EXPECT_EQ(keys.public_key_hex, s.device_pubkey_hex);
  EXPECT_EQ(read_file_bytes(path).value(), stored_identity_json(s));
}

TEST(EnsureDeviceKey, DropsWriteFailuresAndKeepsTheKeyInMemory) {
  TempDir dir;
  // A regular file stands where the folder would have to be, so neither the folder nor
  // identity.json below it can be created.
  ASSERT_TRUE(write_file_atomic(dir / "blocker", "x", FileAccess::Shared).has_value());
  StoredIdentity s;
  // ensure_device_key_at reports no error and still returns a matching pair, also stored in s. The
  // direct save below shows that the same path does fail.
  const DeviceKeyHex keys = ensure_device_key_at(s, dir / "blocker/identity.json");
  EXPECT_EQ(ed25519_public_key_hex(keys.signing_key_hex).value(), keys.public_key_hex);
  EXPECT_EQ(s.device_pubkey_hex, keys.public_key_hex);
  auto r = save_stored_identity_at(s, dir / "blocker/identity.json");
  ASSERT_FALSE(r.has_value());
  // The first entry of the error chain names the folder that could not be created, not the file.
  EXPECT_EQ(r.error().chain().front(), "Failed to create " + (dir / "blocker").string());
}

// The parameters run bio, then privacy, while LoginResponse takes privacy before bio, so mind the
// order when editing. The fixed values differ from those in full_identity(), which makes an
// adopted field recognisable.
LoginResponse login(std::string operator_id, std::string bio, std::string privacy) {
  return LoginResponse{std::move(operator_id), "ZV-2", "Wren", "admin", std::move(privacy), std::move(bio), "tok-2",
                       "srv-2"};
}

// The root pair and its certificate belong to one operator, so they survive a login only if the
// stored operator_id equals the one in the answer. The other profile fields follow the answer,
// apart from an empty bio.
TEST(AdoptAccountProfile, KeepsRootKeysOnlyForTheSameOperator) {
  StoredIdentity same = full_identity();
  adopt_account_profile(same, login("op-1", "", "Unlisted"));
  EXPECT_EQ(same.root_signing_key_hex, "r\"s");
  EXPECT_EQ(same.identity_cert_sig_hex, "cert");
  EXPECT_EQ(same.bio, "line\nnext \u00e9");  // an empty answer bio keeps the stored one
  EXPECT_EQ(same.privacy_mode, PrivacyMode::Anon);
  EXPECT_EQ(same.session_token, "tok-2");
  EXPECT_EQ(same.zvid, "ZV-2");

  // A different operator: all three root fields go, while the device key stays, since it is not
  // tied to the account.
  StoredIdentity other = full_identity();
  adopt_account_profile(other, login("op-9", "new bio", "GHOST "));
  EXPECT_FALSE(other.root_signing_key_hex || other.root_pubkey_hex || other.identity_cert_sig_hex);
  EXPECT_EQ(other.bio, "new bio");
  EXPECT_EQ(other.privacy_mode, PrivacyMode::Ghost);
  EXPECT_EQ(other.device_signing_key_hex, kSeed);

  // Without a stored operator_id there is nothing to match, so a leftover root key is dropped even
  // though "op-1" arrives. An unknown privacy word falls back to Public.
  StoredIdentity fresh;
  fresh.root_pubkey_hex = "x";
  adopt_account_profile(fresh, login("op-1", "", "whatever"));
  EXPECT_FALSE(fresh.root_pubkey_hex.has_value());
  EXPECT_EQ(fresh.privacy_mode, PrivacyMode::Public);
}

// Settling comes first, because the public root key is sent with the recovery. Adoption must then
// keep that pair although s has no operator_id, a state in which adopt_account_profile would drop
// it. The old certificate does not survive.
TEST(AdoptRecoveredAccount, KeepsTheRootPairSentWithTheRecovery) {
  StoredIdentity s;
  s.identity_cert_sig_hex = "old-cert";
  const std::string root_pub = settle_recovery_root_key(s);
  // Copied before the adoption changes s, so that the later comparison is against the value made
  // here.
  const std::string root_key = *s.root_signing_key_hex;
  adopt_recovered_account(s, RecoverResponse{"op-5", "ZV-5", "Ibis", "user", " Anonymous", "", "tok-5",
                                             "new-key", "srv-5"});
  EXPECT_EQ(s.root_pubkey_hex, root_pub);
  EXPECT_EQ(s.root_signing_key_hex, root_key);
  EXPECT_FALSE(s.identity_cert_sig_hex.has_value());
  EXPECT_EQ(s.privacy_mode, PrivacyMode::Anon);
  EXPECT_EQ(s.session_token, "tok-5");
}

// A usable key is trimmed and lower-cased in place, and its public half is derived even if none
// was stored. "abcd" is valid hex but only two bytes long, so it is replaced just like text that
// is not hex.
TEST(SettleRecoveryRootKey, KeepsAUsableKeyOrMakesANewPair) {
  StoredIdentity padded;
  padded.root_signing_key_hex = " " + upper(kSeed) + " ";
  EXPECT_EQ(settle_recovery_root_key(padded), kPub);
  EXPECT_EQ(padded.root_signing_key_hex, kSeed);
  EXPECT_EQ(padded.root_pubkey_hex, kPub);

  for (const char* bad : {"not hex", "abcd"}) {
    StoredIdentity s;
    s.root_signing_key_hex = bad;
    const std::string pub = settle_recovery_root_key(s);
    EXPECT_EQ(ed25519_public_key_hex(*s.root_signing_key_hex).value(), pub);
    EXPECT_EQ(s.root_pubkey_hex, pub);
  }
}

// The root pair comes in as separate arguments and replaces the stored one, along with the
// certificate. Privacy goes back from Ghost to Public, while the bio and the device key are left
// as they were.
TEST(AdoptCreatedAccount, StoresTheNewRootPairAndFixedRole) {
  StoredIdentity s = full_identity();
  adopt_created_account(s, RegisterResponse{"op-7", "ZV-7", "Finch", "rk", "tok-7", "sig-7", "srv-7"}, "sk7", "pk7");
  EXPECT_EQ(s.root_signing_key_hex, "sk7");
  EXPECT_EQ(s.root_pubkey_hex, "pk7");
  EXPECT_EQ(s.identity_cert_sig_hex, "sig-7");
  EXPECT_EQ(s.role, "user");
  EXPECT_EQ(s.privacy_mode, PrivacyMode::Public);
  EXPECT_EQ(s.bio, "line\nnext \u00e9");
  EXPECT_EQ(s.device_pubkey_hex, kPub);
}

}  // namespace
}  // namespace talvo
