/*
 * Checks how names are cleaned, hidden, searched and sorted, using table cases and small
 * hand-built lists. Hashed names are compared with the external b3sum program, so that tool must
 * be on the path; the visible-name cases then take ghost_alias as given and test which input gets
 * hashed. The searches receive small field readers and return pointers or indexes into the
 * caller's list, which therefore has to stay alive and unmoved while results are compared. The
 * tests share no mutable state and can run in any order.
 */
#include "proto/aliases.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvo {
namespace {

namespace fs = std::filesystem;

// For a failing row the result is compared with the whole error text, so rewording a message
// breaks these rows as well.
struct AliasCase {
  const char* text;
  const char* result;  // the alias, or the failure text
  bool ok;
};

TEST(Aliases, InvisibleCharactersInNames) {
  // Many code points sit in pairs around the end of a range: 0x0605 is invisible and 0x0606 is
  // not, 0x206F is and 0x2070 is not. A range limit moved by one then fails at a definite value.
  struct Case {
    char32_t code_point;
    bool invisible;
  };
  const Case cases[] = {
      {U'a', false},      {0x00AC, false},    {0x00AD, true},     {0x00AE, false},   {0x034F, true},
      {0x0600, true},     {0x0605, true},     {0x0606, false},    {0x115F, true},    {0x1160, true},
      {0x1161, false},    {0x17B4, true},     {0x180B, true},     {0x180F, true},    {0x200A, false},
      {0x200B, true},     {0x200F, true},     {0x2010, false},    {0x202A, true},    {0x202E, true},
      {0x202F, false},    {0x2060, true},     {0x2065, true},     {0x206F, true},    {0x2070, false},
      {0x3164, true},     {0xFE00, true},     {0xFE0F, true},     {0xFE10, false},   {0xFEFF, true},
      {0xFFA0, true},     {0xFFF0, true},     {0xFFFB, true},     {0xFFFC, false},   {0x110BD, true},
      {0x13430, true},    {0x1343F, true},    {0x1BCA3, true},    {0x1D17A, true},   {0x1D17B, false},
      {0xDFFFF, false},   {0xE0000, true},    {0xE0001, true},    {0xE007F, true},   {0xE01EF, true},
      {0xE0FFF, true},    {0xE1000, false},   {0x10FFFF, false},
  };
  // The cast is needed because C++20 deletes the operator that would print a char32_t to a char
  // stream. Hex output lets the failing value be found in the table.
  for (const Case& c : cases)
    EXPECT_EQ(is_invisible_in_names(c.code_point), c.invisible) << std::hex << static_cast<u32>(c.code_point);
}

// The rows fix the order of the steps: trim, refuse '@', check the length, then check the
// characters. " Ab " has four characters but two after trimming, so it fails on length, while
// "nova!" fits and fails at the character check. Twenty letters pass and twenty-one do not.
TEST(Aliases, ValidateAlias) {
  const AliasCase cases[] = {
      {"abc", "abc", true},
      {"  Nova_7-x \t", "Nova_7-x", true},
      {"abcdefghijklmnopqrst", "abcdefghijklmnopqrst", true},
      {"abcdefghijklmnopqrstu", "alias must be 3..=20 characters", false},
      {" Ab ", "alias must be 3..=20 characters", false},
      {"", "alias must be 3..=20 characters", false},
      {"\u3000", "alias must be 3..=20 characters", false},  // only white space
      {"a@", "alias must not contain '@'", false},           // the at sign is checked before the length
      {"@nova", "alias must not contain '@'", false},
      {"\u00e9\u00e9\u00e9", "alias may only contain ASCII letters, digits, '_', and '-'", false},  // 6 bytes
      {"no va", "alias may only contain ASCII letters, digits, '_', and '-'", false},
      {"nova!", "alias may only contain ASCII letters, digits, '_', and '-'", false},
  };
  for (const AliasCase& c : cases) {
    const Result<std::string> r = validate_alias(c.text);
    // ASSERT ends the whole test at the first row whose outcome is wrong, since comparing an alias
    // with an error text would say little. A mismatch in the text alone lets the later rows run.
    ASSERT_EQ(r.has_value(), c.ok) << c.text;
    EXPECT_EQ(r ? *r : r.error().to_string(), c.result) << c.text;
  }
}

// Runs a shell command and returns its standard output without the newline.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  // A failed popen is not reported here. The caller gets an empty string, cuts an empty tag from
  // it, and its comparison then fails.
  if (!pipe) return out;
  char buf[512];
  // The count from fread limits the append, because buf has no terminating null and the last block
  // may be shorter than 512 bytes.
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // A missing program or a failing one shows up as a non-zero exit status. EXPECT is used because
  // ASSERT cannot leave a function that returns a value.
  EXPECT_EQ(::pclose(pipe), 0) << command;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Recomputes the tag on a separate path: the context followed by the name is hashed, and the first
// four hex digits, in upper case, must follow the prefix. The name that starts with a capital
// accented letter is hashed unchanged, so lowering must touch ASCII letters alone; folding that
// letter too would give another tag.
TEST(Aliases, GhostAliasMatchesB3sum) {
  // The process id keeps two test runs on one machine from overwriting each other's input.
  const fs::path file = fs::temp_directory_path() / ("talvo-ghost-" + std::to_string(::getpid()));
  // Each name is given already trimmed and lowered, as the tool must hash it.
  for (const std::string name : {"nova", "", "local-operator", "op-7f3a", "\u00c9lan", "a b"}) {
    {
      // The inner block closes and so flushes the stream before b3sum opens the file. No newline
      // may follow the name, as it would be hashed too.
      std::ofstream f(file, std::ios::binary);
      f << GHOST_CONTEXT << name;
    }
    std::string tag = run("b3sum --no-names '" + file.string() + "'").substr(0, 4);
    // Digits sort below 'a' and stay as they are, while 'c' becomes 'c' - 'a' + 'A' = 'C'.
    std::transform(tag.begin(), tag.end(), tag.begin(), [](char c) { return c >= 'a' ? c - 'a' + 'A' : c; });
    EXPECT_EQ(ghost_alias(name, "GHOST"), "GHOST-" + tag) << name;
  }
  fs::remove(file);
}

// The prefix takes no part in the hash, so "X" and "GHOST" carry the same tag. The length is 5 + 1
// + 4 = 10 bytes.
TEST(Aliases, GhostAliasIgnoresCaseAndSurroundingBlanks) {
  EXPECT_EQ(ghost_alias("nova", "GHOST"), "GHOST-CA91");
  EXPECT_EQ(ghost_alias("  NoVa\t", "GHOST"), "GHOST-CA91");
  EXPECT_EQ(ghost_alias("nova", "X"), "X-CA91");
  EXPECT_EQ(ghost_alias("nova", "GHOST").size(), 10u);
}

// The expected text is an owned string because several rows build it at run time with ghost_alias.
struct VisibleCase {
  const char* seed;
  const char* alias;
  const char* mode;
  std::string shown;
};

// Any mode other than "ghost", compared without case or outer blanks, shows the alias with its
// leading '@' signs removed, or UNKNOWN when nothing is left. In ghost mode a non-blank seed is
// hashed first of all; otherwise an existing ghost alias is kept, a REDACTED- prefix is swapped
// for GHOST-, and other aliases are hashed.
TEST(Aliases, VisibleAlias) {
  const std::string nova = ghost_alias("nova", "GHOST");
  const std::string seeded = ghost_alias("op-1", "GHOST");
  const std::string long_one = ghost_alias("longername", "GHOST");
  const VisibleCase cases[] = {
      {"", " @@Nova ", "public", "Nova"},
      {"op-1", "Nova", "anon", "Nova"},
      {"", "@@@", "public", "UNKNOWN"},
      {"", "", "whatever", "UNKNOWN"},
      {"", "@GHOST-1A2B", "Ghost", "GHOST-1A2B"},     // already a ghost alias
      {"", "REDACTED-Q9", "ghost", "GHOST-Q9"},
      {" op-1 ", "Nova", " GHOST ", seeded},  // the seed wins
      {"", "nova", "ghost", nova},            // short alias
      {"", "@NOVA", "ghost", nova},
      {"", "longername", "ghost", long_one},
      {"", "GHOST-1A2B3", "ghost", ghost_alias("GHOST-1A2B3", "GHOST")},  // 11 bytes: not one
      {"  ", "", "ghost", ghost_alias("", "GHOST")},
  };
  for (const VisibleCase& c : cases) {
    EXPECT_EQ(visible_alias(c.seed, c.alias, c.mode), c.shown) << c.seed << "|" << c.alias << "|" << c.mode;
  }
}

struct Entry {
  std::string alias;
  std::string id;
  bool player = false;
};

TEST(Aliases, LookupsTakeTheFirstMatchInListOrder) {
  const std::vector<Entry> list = {{"@Nova", "id-1"}, {"novak", "id-2"}, {"NOVA", "id-3"}, {"rex", "id-4"}};
  const std::span<const Entry> entries(list);
  // The written return type matters: without it the lambda would return a copy of the string
  // instead of a reference into the entry.
  auto alias = [](const Entry& e) -> const std::string& { return e.alias; };
  auto id = [](const Entry& e) -> const std::string& { return e.id; };

  // The stored "@Nova" matches "nova", so its '@' is skipped. Otherwise the answer would be the
  // third entry, "NOVA".
  EXPECT_EQ(find_alias_ignore_case(entries, "nova", alias), &list[0]);
  EXPECT_EQ(find_alias_ignore_case(entries, "no", alias), nullptr);
  // Part of an alias is enough here, and an empty word therefore matches the first entry.
  EXPECT_EQ(find_operator_by_alias(entries, "no", alias), &list[0]);
  EXPECT_EQ(find_operator_by_alias(entries, "novak", alias), &list[1]);
  EXPECT_EQ(find_operator_by_alias(entries, "NO", alias), nullptr);  // the caller lowers the word
  EXPECT_EQ(find_operator_by_alias(entries, "", alias), &list[0]);
  EXPECT_EQ(find_by_exact_key(entries, "NOVA", alias), &list[2]);
  EXPECT_EQ(find_by_exact_key(entries, "nova", alias), nullptr);
  EXPECT_TRUE(any_entry_matches_name_or_id(entries, "REX", std::nullopt, alias, id));
  EXPECT_FALSE(any_entry_matches_name_or_id(entries, "nov", std::nullopt, alias, id));
  // This check does not skip a stored '@': the single entry "@Nova" is no match for "nova", unlike
  // in find_alias_ignore_case. Ids are compared with their case kept.
  EXPECT_FALSE(any_entry_matches_name_or_id(std::span(entries.first(1)), "nova", std::nullopt, alias, id));
  EXPECT_TRUE(any_entry_matches_name_or_id(entries, "zed", std::string_view("id-2"), alias, id));
  EXPECT_FALSE(any_entry_matches_name_or_id(entries, "zed", std::string_view("ID-2"), alias, id));
  EXPECT_FALSE(any_entry_matches_name_or_id(std::span<const Entry>(), "rex", std::nullopt, alias, id));

  const std::vector<std::string> names = {"Kael'Zir", "kael'zir", "Sura'Vel"};
  EXPECT_EQ(find_name_ignore_case(names, "KAEL'ZIR"), &names[0]);
  EXPECT_EQ(find_name_ignore_case(names, "sura"), nullptr);
}

// A word may match any part of the lowered name. The exact word "corpse" also finds a player's
// entry whose name lacks it, so "Nova" is returned for "corpse" but not for "corpses".
TEST(Aliases, CorpseLookup) {
  auto name = [](const Entry& e) -> const std::string& { return e.alias; };
  auto player = [](const Entry& e) { return e.player; };
  const std::vector<Entry> creature_first = {
      {"rat", "", false}, {"Corpse of a giant rat", "", false}, {"nova's remains", "", true}};
  EXPECT_EQ(find_corpse_by_name(std::span<const Entry>(creature_first), "corpse", name, player), &creature_first[1]);
  EXPECT_EQ(find_corpse_by_name(std::span<const Entry>(creature_first), "rat", name, player), &creature_first[0]);
  EXPECT_EQ(find_corpse_by_name(std::span<const Entry>(creature_first), "remains", name, player),
            &creature_first[2]);

  const std::vector<Entry> player_only = {{"a rat", "", false}, {"Nova", "", true}};
  EXPECT_EQ(find_corpse_by_name(std::span<const Entry>(player_only), "corpse", name, player), &player_only[1]);
  EXPECT_EQ(find_corpse_by_name(std::span<const Entry>(player_only), "corpses", name, player), nullptr);
}

struct Mob {
  i64 hp;
  MobKind kind;
  std::optional<SandwormPhase> phase;
  bool down = false;
};

// The two views differ in what they can skip. The relay view has no down flag, so "rat" finds the
// downed large rat at index 3; the sandbox view passes the flag and moves on to index 4.
TEST(Aliases, MobLookupsSkipTheDeadAndTheHidden) {
  const std::vector<Mob> mobs = {
      {0, MobKind::GiantRat, std::nullopt},
      {50, MobKind::AncientSandworm, SandwormPhase::BurrowedTravel},
      {50, MobKind::AncientSandworm, SandwormPhase::SubmergedStalk},
      {50, MobKind::LargeRat, std::nullopt, true},
      {50, MobKind::GiantRat, std::nullopt},
      {50, MobKind::AncientSandworm, SandwormPhase::ApexLoom},
  };
  const std::span<const Mob> list(mobs);
  auto relay_view = [](const Mob& m) { return MobLookupView{m.hp, m.kind, m.phase}; };
  EXPECT_EQ(find_mob_by_kind_name(list, "rat", relay_view), &mobs[3]);
  EXPECT_EQ(find_mob_by_kind_name(list, "giant", relay_view), &mobs[4]);
  EXPECT_EQ(find_mob_by_kind_name(list, "sandworm", relay_view), &mobs[5]);
  EXPECT_EQ(find_mob_by_kind_name(list, "Rat", relay_view), nullptr);  // the caller lowers the word
  EXPECT_EQ(find_mob_by_kind_name(list, "spider", relay_view), nullptr);

  auto sandbox_view = [](const Mob& m) { return CreatureLookupView{m.hp, m.down, m.kind}; };
  EXPECT_EQ(find_mob_index_by_kind_name(list, "rat", sandbox_view), std::optional<std::size_t>(4));
  // The sandbox view carries no phase, so the burrowed sandworm at index 1 is found here although
  // the relay lookup passes over it. The underscore shows that the match runs on the stored form
  // of the name.
  EXPECT_EQ(find_mob_index_by_kind_name(list, "an_", sandbox_view), std::optional<std::size_t>(1));
  EXPECT_EQ(find_mob_index_by_kind_name(list, "beetle", sandbox_view), std::nullopt);

  for (const SandwormPhase phase : {SandwormPhase::BreachDevour, SandwormPhase::ApexLoom, SandwormPhase::Submerging}) {
    EXPECT_TRUE(findable_sandworm_phase(phase));
  }
  EXPECT_FALSE(findable_sandworm_phase(SandwormPhase::BurrowedTravel));
  EXPECT_FALSE(findable_sandworm_phase(SandwormPhase::SubmergedStalk));
  EXPECT_EQ(mob_kind_name(MobKind::AncientSandworm), "an_ancient_sandworm");
  EXPECT_EQ(mob_kind_name(MobKind::LockjawMatriarch), "a_lockjaw_matriarch");
  // A value without a name gives empty text rather than reading past the known kinds.
  EXPECT_EQ(mob_kind_name(static_cast<MobKind>(13)), "");
}

TEST(Aliases, PalAndAliasOrder) {
  std::vector<std::pair<bool, std::string>> pals = {
      {false, "zed"}, {true, "Rex"}, {false, "abc"}, {true, "rex_b"}, {true, "REX"}, {false, "ab"}, {true, "Ana"}};
  // Pals come first, then lowered aliases in order. "Rex" and "REX" compare equal, so stable_sort
  // is needed to keep them in input order; plain sort could swap them and fail the test at random.
  std::stable_sort(pals.begin(), pals.end(), [](const auto& a, const auto& b) {
    return pal_comes_before(a.first, a.second, b.first, b.second);
  });
  const std::vector<std::pair<bool, std::string>> expected = {
      {true, "Ana"}, {true, "Rex"}, {true, "REX"}, {true, "rex_b"}, {false, "ab"}, {false, "abc"}, {false, "zed"}};
  EXPECT_EQ(pals, expected);

  EXPECT_TRUE(alias_comes_before("Ab", "abc"));
  EXPECT_FALSE(alias_comes_before("abc", "AB"));
  EXPECT_FALSE(alias_comes_before("ABC", "abc"));  // equal after lowering
  // Lowered first: 'Z' (0x5a) would sort before '_' (0x5f), 'z' (0x7a) does not.
  EXPECT_TRUE(alias_comes_before("_", "Z"));
  EXPECT_FALSE(alias_comes_before("Z", "_"));
}

// Text that is no number counts as 999. So "998" precedes "x", "x" precedes "1000", and "999" ties
// with "x", which must give false both ways for a valid sort order.
TEST(Aliases, NumericTextOrder) {
  EXPECT_TRUE(numeric_text_comes_before("+7", "12"));
  EXPECT_TRUE(numeric_text_comes_before("998", "x"));
  EXPECT_FALSE(numeric_text_comes_before("x", "999"));
  EXPECT_FALSE(numeric_text_comes_before("999", "x"));
  EXPECT_TRUE(numeric_text_comes_before("x", "1000"));
  struct ValueCase {
    const char* text;
    u64 value;
  };
  // One leading plus is allowed, but no blanks and no minus. The largest u64 is read in full, and
  // one more falls back to 999 instead of wrapping to 0.
  const ValueCase cases[] = {
      {"0", 0},     {"+0", 0},   {"007", 7},   {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", 999}, {"+", 999}, {"-", 999}, {"-5", 999}, {"", 999}, {"++5", 999},
      {" 5", 999},  {"5 ", 999}, {"1e3", 999},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(numeric_text_value(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace talvo
