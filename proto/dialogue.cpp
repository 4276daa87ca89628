/*
 * Sorts a chat line into one topic code and builds the NPCs' reply texts, keeping no state between
 * calls. A matcher scans the whole line, raises a flag per topic and then tests the flags in a
 * fixed order, so the rank of a topic decides and not the order of the words. Two matchers first
 * look for whole phrases in a lower-cased copy. The builders insert a name or class into a fixed
 * template. Bracketed words in those templates are ones the matchers listen for, so change both
 * together.
 */
#include "proto/dialogue.hpp"

#include <algorithm>
#include <initializer_list>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "proto/aliases.hpp"

namespace talvo {

namespace {

// Plain range tests rather than isalpha, which depends on the locale and is undefined for negative
// char values, as bytes of non-ASCII text can be.
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string lower_trimmed(std::string_view line) {
  std::string out(trim_white_space(line));
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

// Ignores word boundaries, so a phrase also matches inside longer words: "aircraft cuirass"
// contains "craft cuirass".
bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// Only the word is lower-cased here. A keyword written with a capital letter would never match.
bool word_equals(std::string_view word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (ascii_lower(word[i]) != keyword[i]) return false;
  }
  return true;
}

bool word_in(std::string_view word, std::initializer_list<std::string_view> keywords) {
  return std::any_of(keywords.begin(), keywords.end(),
                     [&](std::string_view k) { return word_equals(word, k); });
}

// Calls `visit` with each maximal run of ASCII letters. Anything else,
// including every byte of a non-ASCII character, separates words.
template <class Visit>
void for_each_word(std::string_view line, Visit&& visit) {
  // "Empire's work" yields "Empire", "s" and "work", so possessives and punctuation do not hide a
  // keyword. The views passed to visit point into line and are valid only as long as its text is.
  std::size_t i = 0;
  while (i < line.size()) {
    if (!is_ascii_letter(line[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && is_ascii_letter(line[end])) ++end;
    visit(line.substr(i, end - i));
    i = end;
  }
}

}  // namespace

// [SECTION] Topic matchers

u8 sanctum_topic(std::string_view line) {
  bool greeting = false, pyramid = false, work = false, tribute = false, crimson = false;
  for_each_word(line, [&](std::string_view w) {
    greeting |= word_in(w, {"hail", "greetings"});
    pyramid |= word_in(w, {"arena", "defeat", "pyramid"});
    work |= word_in(w, {"work", "honor", "empire"});
    tribute |= word_in(w, {"writ", "writs", "ashen", "tribute"});
    crimson |= word_in(w, {"armor", "crimson", "regalia"});
  });
  if (crimson) return SANCTUM_CRIMSON;
  if (tribute) return SANCTUM_TRIBUTE;
  if (work) return SANCTUM_WORK;
  if (pyramid) return SANCTUM_PYRAMID;
  if (greeting) return SANCTUM_GREETING;
  return SANCTUM_NO_TOPIC;
}

u8 shoals_topic(std::string_view line) {
  const std::string lower = lower_trimmed(line);
  // Phrases are tried before single words and can overrule their ranking. "craft prismatic
  // carapace cuirass" does not contain "craft cuirass", so it returns SHOALS_CARAPACE below,
  // although the word pass would have ranked craft first.
  if (contains(lower, "craft cuirass") || contains(lower, "shape cuirass") ||
      contains(lower, "forge cuirass")) {
    return SHOALS_CRAFT;
  }
  if (contains(lower, "prismatic carapace")) return SHOALS_CARAPACE;
  // "hot spring" is recognised only here, since neither word is a keyword of its own. "crystal
  // grotto" typed with two spaces fails here but is still caught by "grotto" in the word pass.
  if (contains(lower, "crystal grotto") || contains(lower, "hot spring")) return SHOALS_GROTTO;

  bool craft = false, carapace = false, grotto = false, greeting = false;
  for_each_word(lower, [&](std::string_view w) {
    craft |= word_in(w, {"craft", "cuirass"});
    carapace |= word_in(w, {"carapace", "prismatic", "refraction"});
    grotto |= word_in(w, {"grotto", "beetle", "crystals"});
    greeting |= word_in(w, {"hail", "greetings"});
  });
  if (craft) return SHOALS_CRAFT;
  if (carapace) return SHOALS_CARAPACE;
  if (grotto) return SHOALS_GROTTO;
  if (greeting) return SHOALS_GREETING;
  return SHOALS_NO_TOPIC;
}

u8 meditation_topic(std::string_view line) {
  const std::string lower = lower_trimmed(line);
  if (contains(lower, "ways of meditation")) return MEDITATION_LESSON;
  bool meditate = false, greeting = false;
  for_each_word(lower, [&](std::string_view w) {
    meditate |= word_in(w, {"meditate", "meditation"});
    greeting |= word_in(w, {"hail", "greetings"});
  });
  if (meditate) return MEDITATION_LESSON;
  if (greeting) return MEDITATION_GREETING;
  // This matcher's value for no topic is 2, not 255 as in the other two, so a result must be
  // compared with the constant of the matcher that gave it.
  return MEDITATION_NO_TOPIC;
}

// [SECTION] Names

std::string dialogue_name(std::string_view alias) {
  // Trimming comes first so that an '@' behind leading spaces is still at the front: " @ana "
  // becomes "ana", and a lone "@" ends up as "drifter".
  const std::string_view name = strip_leading_at(trim_white_space(alias));
  return name.empty() ? std::string("drifter") : std::string(name);
}

// Returns views of string literals, so the result stays valid for the whole run. The default
// branch covers Guardian itself too.
std::string_view class_display_name(ClassId class_id) {
  switch (class_id) {
    case ClassId::Conduit:
      return "Conduit";
    case ClassId::Explorer:
      return "Explorer";
    default:
      return "Guardian";
  }
}

// [SECTION] Emissary Vael'Kor

std::string sanctum_greeting(std::string_view alias, i32 standing) {
  // A standing of 99 still gets the untested greeting and 100 the other. In both, [arena],
  // [honor], [tribute] and [crimson] lead sanctum_topic to its pyramid, work, tribute and crimson
  // codes.
  if (standing > 99) {
    return fmt::format(
        "So you still draw breath, {}. Your blood spilled in the [arena] has earned a sliver of "
        "[honor] in Imperial ledgers. Speak if you bring [tribute] or seek [crimson] regalia -- the "
        "Veskar Empire has larger [work] for instruments that refuse to break.",
        dialogue_name(alias));
  }
  return fmt::format(
      "Another untested drifter steps into the Sanctum. Listen closely, {} -- the Veskar Empire "
      "measures worth only through [honor] forged in the [arena], and reserves its [crimson] "
      "regalia for those who endure. Do not waste my breath unless you bring [tribute].",
      dialogue_name(alias));
}

// The alias is passed as an argument and never as part of the format text, so braces in a name are
// printed as they are. The same holds for the other builders.
std::string red_pyramid_line(std::string_view alias) {
  return fmt::format(
      "Beyond the Red Pyramid lies the crucible of Morrowgale, {}. Meditate within its walls by "
      "your own choice -- the Empire forces no weakling inside. Brief defiance leaves [ashen] marks "
      "upon our ledger, while sustained survival earns [crimson] distinction and [honor].",
      dialogue_name(alias));
}

std::string proving_ground_line(std::string_view alias) {
  return fmt::format(
      "This Oasis is merely an outer proving ground, {}. The Veskar Empire watches who shatters "
      "and who endures, seeking capable hands for harsher [work] beyond these dunes. Walk away if "
      "you lack the stomach -- only [tribute] from the [arena] speaks for you here.",
      dialogue_name(alias));
}

std::string empty_tribute_line(std::string_view alias) {
  return fmt::format(
      "You offer empty words, {}. Enter the Red Pyramid's [arena] and spill blood before speaking "
      "to me of [ashen] [tribute] -- though the Empire compels no one to die on its behalf.",
      dialogue_name(alias));
}

std::string ashen_tribute_line(std::string_view alias) {
  return fmt::format(
      "Acceptable, {}. The Imperial ledger confirms your struggle in the [arena]. Take your coin "
      "-- endure far longer beneath the Pyramid if you covet [crimson] regalia and higher [honor].",
      dialogue_name(alias));
}

// The placeholders are filled in order, the name first and the item second; swapping the arguments
// would still compile.
std::string crimson_tribute_line(std::string_view alias, std::string_view item_name) {
  return fmt::format(
      "Impressive endurance, {}. Few stand so long beneath the Pyramid's gaze without breaking. "
      "Take this {} as your due -- the Veskar Empire will remember your [honor] when larger [work] "
      "calls.",
      dialogue_name(alias), item_name);
}

std::string crimson_refusal_line(std::string_view alias) {
  return fmt::format(
      "Imperial [crimson] regalia is not squandered on novices who falter early, {}. Prove "
      "sustained endurance inside the [arena] repeatedly before demanding such [honor], or offer "
      "lesser [ashen] [tribute] instead.",
      dialogue_name(alias));
}

// [SECTION] Kael'Zir

std::string wayfarer_post_welcome(std::string_view alias) {
  // Has no bracketed words, and no topic matcher here belongs to this speaker.
  return fmt::format(
      "Welcome to Wayfarer's Post, {}! Fresh kelp rations, flasks, and packs under the canopy -- "
      "rest by our driftwood fire whenever the salt spray chills your bones.",
      dialogue_name(alias));
}

// [SECTION] Sura'Vel

std::string shoals_greeting(std::string_view alias) {
  return fmt::format(
      "Warm drift-winds to you, {}. Few cross the razor throat of The Shadeward Pass to walk our "
      "twilight shoals. Keep to the firelight if the surf-caimans stir -- or speak if you have "
      "explored the hidden [crystal grotto] and recovered a [prismatic carapace].",
      dialogue_name(alias));
}

// Repeating [crystal grotto] gives SHOALS_GROTTO, and [prismatic carapace] gives SHOALS_CARAPACE.
std::string grotto_hint_line(std::string_view alias) {
  return fmt::format(
      "Halfway through The Shadeward Pass, warm mineral steam seeps from a narrow cleft in the "
      "east canyon wall, {}. Deep within that [crystal grotto], rare refraction-plated beetles "
      "shed a flawless [prismatic carapace].",
      dialogue_name(alias));
}

// The bracketed [craft cuirass] is one of the phrases shoals_topic tests first, so saying it back
// gives SHOALS_CRAFT even when a carapace is named in the same line.
std::string cuirass_offer_line(std::string_view alias) {
  return fmt::format(
      "Nothing forged in Imperial furnaces bends starlight and Source like living quartz-chitin, "
      "{}. Hand me a Pristine Prismatic Carapace directly or ask me to [craft cuirass] while "
      "carrying one in your packs, and I will shape a Prismatic Carapace Cuirass fit for any "
      "discipline.",
      dialogue_name(alias));
}

std::string cuirass_crafted_line(std::string_view alias) {
  return fmt::format(
      "Exquisite -- every facet still hums with geothermal resonance! Watch the drift-stone chisel "
      "follow the natural grain... Wear this Prismatic Carapace Cuirass well along the twilight "
      "sea, {}.",
      dialogue_name(alias));
}

std::string no_carapace_line(std::string_view alias) {
  return fmt::format(
      "Your packs hold no Pristine Prismatic Carapace, {}. Seek the steaming [crystal grotto] "
      "inside The Shadeward Pass and return when you carry one.",
      dialogue_name(alias));
}

// [SECTION] Ascetic Vael'Thun

std::string meditation_lesson_line(ClassId class_id) {
  // Addresses the operator by class instead of alias, so a character without a class is called
  // "Guardian".
  return fmt::format(
      "Close your eyes to the scorching sun, {}. Sit in stillness, quiet your pulse, and let the "
      "Source gather within.",
      class_display_name(class_id));
}

// Saying [ways of meditation] back gives MEDITATION_LESSON, as does "meditation" alone.
std::string meditation_known_line(ClassId class_id) {
  return fmt::format(
      "You already walk the [ways of meditation], {}. Sit in silence when your Source runs dry, "
      "and discipline shall sharpen your focus.",
      class_display_name(class_id));
}

}  // namespace talvo
