// Relay endpoint rules, request bodies byte for byte, and the decoding rules
// of the account and character answers.
#include <gtest/gtest.h>

#include <map>

#include "client/accounts/account_records.hpp"
#include "client/accounts/character_records.hpp"
#include "client/accounts/relay_endpoint.hpp"

namespace talvo {
namespace {

TEST(RelayBaseUrl, NormalisesTheEnvironmentValue) {
  struct Case {
    // nullopt stands for a variable that is not set, as opposed to one set to an empty string;
    // both give the default.
    std::optional<std::string> value;
    std::string expected;
  };
  const std::string def(kDefaultRelayBaseUrl);
  // White space, including the wide and no-break kinds, is trimmed from both ends first, then the
  // trailing slashes go, and if nothing is left the default is used. So " \t/// " becomes "///",
  // then empty, then the default.
  const Case cases[] = {
      {std::nullopt, def},
      {"  http://127.0.0.1:8080///  ", "http://127.0.0.1:8080"},
      {"\u2003https://relay.test/base/\u00a0", "https://relay.test/base"},
      {" \t/// ", def},
      {"", def},
      {"https://r.test/ /", "https://r.test/ "},  // white space is trimmed only before the slashes go
      {"https://r.test\xff", def},              // not UTF-8
  };
  for (const auto& c : cases) {
    // Answers for one variable name only. If the code asked for another, every row would give the
    // default and the rows with their own address would fail.
    const EnvLookup env = [&](const char* name) -> std::optional<std::string> {
      return std::string_view(name) == "TALVO_RELAY_URL" ? c.value : std::nullopt;
    };
    EXPECT_EQ(relay_base_url(env), c.expected) << c.value.value_or("<unset>");
  }
  // Endpoint paths begin with a slash, so the default must not end in one.
  EXPECT_FALSE(def.ends_with("/"));
  EXPECT_TRUE(def.starts_with("https://"));
}

// The builders clean the base themselves, so a caller may pass it with blanks or extra slashes and
// still get one slash before the path.
TEST(RelayEndpoints, AppendPathsWithOneSlash) {
  EXPECT_EQ(game_chunks_url(" https://r.test// "), "https://r.test/v1/games/morrowgale/chunks");
  EXPECT_EQ(characters_url("http://h:1//"), "http://h:1/v1/characters");
  EXPECT_EQ(character_delete_url("http://h:1/", "c-1_x.~"), "http://h:1/v1/characters/c-1_x.~");
  // Letters, digits and the marks - . _ ~ stay as they are and every other byte is encoded. The
  // slashes become %2F, so the id remains one segment, and the accented letter becomes its two
  // UTF-8 bytes, %C3%A9.
  EXPECT_EQ(character_delete_url("http://h:1", "../a/b?c#d %\u00e9"),
            "http://h:1/v1/characters/..%2Fa%2Fb%3Fc%23d%20%25%C3%A9");
}

// The bodies are compared as text, so key order and spacing count. An absent root key is written
// as null, and characters outside ASCII go out as UTF-8 without escapes.
TEST(AccountRequestBodies, AreCompactInKeyOrder) {
  LoginRequest login{"Kes\"trel", "p\\w\n", "dev", std::nullopt, "desktop", "Linux x"};
  EXPECT_EQ(request_body_json(login),
            R"({"alias_or_zvid":"Kes\"trel","password":"p\\w\n","device_pubkey_hex":"dev",)"
            R"("root_pubkey_hex":null,"client_kind":"desktop","platform_label":"Linux x"})");
  RegisterRequest reg{"Wren", "pw\u00e9", "root", "dev", "desktop", "L"};
  EXPECT_EQ(request_body_json(reg),
            "{\"alias\":\"Wren\",\"password\":\"pw\u00e9\",\"root_pubkey_hex\":\"root\",\"device_pubkey_hex\":\"dev\","
            "\"client_kind\":\"desktop\",\"platform_label\":\"L\"}");
  RecoverRequest rec{"ZV", "rk", "n\"p\t", "dev", std::nullopt};
  EXPECT_EQ(request_body_json(rec),
            R"({"zvid_or_alias":"ZV","recovery_key":"rk","new_password":"n\"p\t","device_pubkey_hex":"dev",)"
            R"("root_pubkey_hex":null})");
  // The same request with the key present, to show that the null above came from the empty
  // optional.
  rec.root_pubkey_hex = "root";
  EXPECT_NE(request_body_json(rec).find(R"("root_pubkey_hex":"root"})"), std::string::npos);
  EXPECT_EQ(create_character_body("Ib\"is", "guardian"), R"({"alias":"Ib\"is","class_id":"guardian"})");
  EXPECT_EQ(delete_character_body("ibis"), R"({"confirm_alias":"ibis"})");
}

TEST(LoginResponseDecode, RefusesMissingNullOrRepeatedFields) {
  // Left without its closing brace, so each check below can add keys or only the brace.
  const std::string ok =
      R"({"operator_id":"o","zvid":"z","alias":"a","role":"r","privacy_mode":"p","bio":"","session_token":"t","server_pubkey_hex":"s")";
  EXPECT_TRUE(decode_json_text<LoginResponse>(ok + "}").has_value());
  EXPECT_TRUE(decode_json_text<LoginResponse>(ok + R"(,"extra":[1]})").has_value());
  // The array form lists the fields by position, and all eight must be there.
  EXPECT_TRUE(decode_json_text<LoginResponse>(R"(["o","z","a","r","p","b","t","s"])").has_value());
  // Unknown keys are ignored, but a known key given twice is refused, even though each value alone
  // would do.
  EXPECT_EQ(decode_json_text<LoginResponse>(ok + R"(,"bio":"x"})").error().message, "duplicate field `bio`");
  EXPECT_FALSE(decode_json_text<LoginResponse>(ok + "} {}").has_value());
  // Several fields are missing here; the message names the first one in field order after
  // operator_id.
  EXPECT_EQ(decode_json_text<LoginResponse>(R"({"operator_id":"o"})").error().message, "missing field `zvid`");
  EXPECT_EQ(decode_json_text<LoginResponse>(R"(["o"])").error().message,
            "invalid length 1, expected struct LoginResponse with 8 elements");
  EXPECT_FALSE(decode_json_text<LoginResponse>("").has_value());
}

// The error must be a string: null does not count as one, and other keys beside it are ignored.
TEST(ServerErrorEnvelope, NeedsAStringError) {
  EXPECT_EQ(decode_server_error_envelope(R"({"error":"taken","code":4})").value().error, "taken");
  EXPECT_FALSE(decode_server_error_envelope(R"({"error":null})").has_value());
  EXPECT_FALSE(decode_server_error_envelope("").has_value());
}

// An otherwise complete slot without the closing brace and without the optional equipped_json, so
// tests can append to it or replace a part.
const std::string kOpenSlotJson =
    R"({"char_id":"c1","slot_index":2,"alias":"Ibis","class_id":"conduit","level":7,"zone_label":"Coast")";

TEST(CharacterRecords, DecodeObjectAndArrayForms) {
  auto slot = decode_json_text<CharacterSlotSummary>(kOpenSlotJson + R"(,"equipped_json":{"items":[]},"x":1})");
  ASSERT_TRUE(slot.has_value());
  EXPECT_EQ(slot->slot_index, 2);
  EXPECT_EQ(slot->level, 7);
  EXPECT_TRUE(slot->equipped_json.is_object());
  // A slot without equipped_json still decodes, and the field then reads as JSON null.
  EXPECT_TRUE(decode_json_text<CharacterSlotSummary>(kOpenSlotJson + "}").value().equipped_json.is_null());
  // Six elements are enough because the seventh, equipped_json, is optional. Five are too few, and
  // eight are refused, whereas the settings file accepts surplus elements.
  EXPECT_TRUE(decode_json_text<CharacterSlotSummary>(R"(["c",1,"a","guardian",1,"z"])").has_value());
  EXPECT_TRUE(decode_json_text<CharacterSlotSummary>(R"(["c",1,"a","guardian",1,"z",[1]])").has_value());
  EXPECT_FALSE(decode_json_text<CharacterSlotSummary>(R"(["c",1,"a","guardian",1])").has_value());
  EXPECT_FALSE(decode_json_text<CharacterSlotSummary>(R"(["c",1,"a","guardian",1,"z",null,0])").has_value());
  // The outer array is the response in its positional form and the inner one is its empty
  // character list. White space after the value is allowed.
  auto list = decode_json_text<CharacterListResponse>("[[]] \n");
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->characters.empty());
}

// The word is trimmed and compared without regard to case, and it must match in full: "g" is not
// taken for guardian. An unknown or empty word gives None and does not fail the slot.
TEST(CharacterRecords, ClassWordIsReadIntoTheClass) {
  struct Case {
    const char* word;
    ClassId expected;
  };
  const Case cases[] = {{"conduit", ClassId::Conduit}, {" Explorer ", ClassId::Explorer},
                        {"GUARDIAN", ClassId::Guardian}, {"g", ClassId::None}, {"", ClassId::None}};
  for (const auto& c : cases) {
    // Puts the word in fourth place of the array form, where class_id is read.
    const std::string text = std::string(R"(["c",1,"a",")") + c.word + R"(",1,"z"])";
    EXPECT_EQ(decode_json_text<CharacterSlotSummary>(text).value().class_id, c.expected) << c.word;
  }
  // The word must be a string: a class byte or null fails the slot.
  EXPECT_FALSE(decode_json_text<CharacterSlotSummary>(R"(["c",1,"a",1,1,"z"])").has_value());
  EXPECT_FALSE(decode_json_text<CharacterSlotSummary>(R"(["c",1,"a",null,1,"z"])").has_value());
}

// The list is all or nothing: one slot that fails to decode fails the response, and no partial
// list comes back.
TEST(CharacterRecords, OneBadSlotFailsTheList) {
  // The spliced rows cut the good slot before one field, write a new value, and go on at the next
  // key. 40000 is more than slot_index accepts, and 2.0 is not an integer for level. The others
  // have a missing zone_label, a repeated alias, or a second document after the first.
  const std::string cases[] = {
      "{}",
      R"({"characters":null})",
      R"({"characters":[{"char_id":"c","slot_index":1,"alias":"a","class_id":"g","level":1}]})",
      R"({"characters":[)" + kOpenSlotJson.substr(0, kOpenSlotJson.find("\"slot_index\":2")) + R"("slot_index":40000)" +
          kOpenSlotJson.substr(kOpenSlotJson.find(",\"alias\"")) + "}]}",
      R"({"characters":[)" + kOpenSlotJson.substr(0, kOpenSlotJson.find("\"level\":7")) + R"("level":2.0)" +
          kOpenSlotJson.substr(kOpenSlotJson.find(",\"zone_label\"")) + "}]}",
      R"({"characters":[)" + kOpenSlotJson + R"(,"alias":"b"}]})",
      R"({"characters":[]} {"characters":[]})",
  };
  for (const auto& body : cases) EXPECT_FALSE(decode_json_text<CharacterListResponse>(body).has_value()) << body;
  // The same slot in the same wrapper, unchanged, decodes. That ties the spliced failures above to
  // the changed fields and not to the splicing.
  EXPECT_EQ(decode_json_text<CharacterListResponse>(R"({"characters":[)" + kOpenSlotJson + "}]}")->characters.size(), 1u);
}

// This function always has a text to give: the relay's own words when the body is an object with a
// string "error", otherwise a line built from the status.
TEST(JsonErrorMessage, TakesTheStringErrorOfAnObjectOnly) {
  struct Case {
    const char* body;
    u16 status;
    const char* text;
  };
  // An empty "error" is still a string and is returned as such. An array holding the word "error"
  // is not an object, and stray text after a good object spoils the whole body, so both fall back
  // to the status line.
  const Case cases[] = {
      {R"({"error":"Alias taken"})", 409, "Alias taken"},
      {R"( {"error":"","x":1} )", 409, ""},
      {"plain text", 500, "Request failed (HTTP 500)"},
      {R"(["error"])", 500, "Request failed (HTTP 500)"},
      {R"({"error":5})", 500, "Request failed (HTTP 500)"},
      {R"({"error":null})", 503, "Request failed (HTTP 503)"},
      {R"({"message":"x"})", 400, "Request failed (HTTP 400)"},
      {R"({"error":"a"} x)", 400, "Request failed (HTTP 400)"},
      {"", 404, "Request failed (HTTP 404)"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_error_message(c.body, c.status), c.text) << c.body;
}

}  // namespace
}  // namespace talvo
