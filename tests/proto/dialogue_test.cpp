/*
 * Tests the two halves of talking to characters: turning a typed line into a topic number, and
 * building the reply. Each topic function splits the line into words, ignores case and settles
 * competing matches by a fixed priority, with a reserved number for no match. The reply builders
 * pass the player's alias through the same clean-up that dialogue_name shows and insert the result
 * literally. The expected texts are compared in full, so a change of wording, bracketed keyword or
 * spacing in a line has to be made here too.
 */
#include "proto/dialogue.hpp"

#include <gtest/gtest.h>

namespace talvo {
namespace {

struct TopicCase {
  const char* line;
  u8 topic;
};

TEST(Dialogue, SanctumTopicTakesTheFirstFlagByPriority) {
  // When several words match, the higher topic wins: "hail, give me armor" is 4, not 0, and "the
  // arena's work" is 2, not 1. Words must match whole, so "arenas" finds nothing, and 255 means no
  // topic. In the row starting with hex escapes, the escape ends because h is not a hex digit; a
  // word starting with a to f would need a split literal.
  const TopicCase cases[] = {
      {"Hail, Emissary", 0},
      {"GREETINGS", 0},
      {"tell me of the arena", 1},
      {"I accept defeat", 1},
      {"the pyramid?", 1},
      {"the arena's work", 2},
      {"for the Empire", 2},
      {"my honor and my tribute", 3},
      {"two writs", 3},
      {"ashen", 3},
      {"I bring crimson tribute", 4},
      {"hail, give me armor", 4},
      {"REGALIA", 4},
      {"arenas", 255},
      {"honour", 255},
      {"", 255},
      {"h4il", 255},
      {"hail\xC3\xA9", 0},        // a non-ASCII letter ends the word
      {"\xC3\xA9hail", 0},
      {"arena1work", 2},          // digits separate words
  };
  for (const TopicCase& c : cases) EXPECT_EQ(sanctum_topic(c.line), c.topic) << c.line;
}

TEST(Dialogue, ShoalsTopicTriesPhrasesBeforeWords) {
  // The carapace phrase beats the hot spring when both appear, giving 2. The double space breaks
  // the "craft cuirass" phrase, yet its words still lead to 3. Matches are on exact words:
  // "crystals" is a topic, but "crystal" alone is not. A greeting is the weakest match, so "hail
  // the grotto" gives 1.
  const TopicCase cases[] = {
      {"Can you SHAPE CUIRASS?", 3},
      {"please forge cuirass", 3},
      {"  craft cuirass  ", 3},
      {"craft  cuirass", 3},  // two words: craft
      {"I found a prismatic carapace", 2},
      {"prismatic carapace, hot spring", 2},
      {"where is the hot spring", 1},
      {"the crystal grotto", 1},
      {"I saw a crystal", 255},
      {"crystals", 1},
      {"beetle", 1},
      {"refraction", 2},
      {"a cuirass", 3},
      {"greetings", 0},
      {"Hail!", 0},
      {"hail the grotto", 1},
      {"hello", 255},
  };
  for (const TopicCase& c : cases) EXPECT_EQ(shoals_topic(c.line), c.topic) << c.line;
}

TEST(Dialogue, MeditationTopicHasTwoAsNoTopic) {
  // Here 2 stands for no match, unlike the 255 of the other two functions, so the results cannot
  // share one check. Meditation words outrank a greeting, and "meditating" is not among them.
  const TopicCase cases[] = {
      {"teach me the ways of meditation", 1},
      {"WAYS OF MEDITATION", 1},
      {"I want to meditate", 1},
      {"Meditation?", 1},
      {"hail", 0},
      {"greetings, teacher", 0},
      {"hail, let us meditate", 1},
      {"hello", 2},
      {"meditating", 2},
      {"", 2},
  };
  for (const TopicCase& c : cases) EXPECT_EQ(meditation_topic(c.line), c.topic) << c.line;
}

TEST(Dialogue, NamesLoseBlanksAndLeadingAts) {
  struct Case {
    const char* alias;
    const char* name;
  };
  // The order is to trim blanks, then drop leading @ signs, then fall back to "drifter" if nothing
  // is left. So "  @@Ravi " becomes "@@Ravi" and then "Ravi", while "@ Ravi" keeps its inner blank
  // because there is no second trim. An @ inside the name stays.
  const Case cases[] = {
      {"Ravi", "Ravi"},     {"  @@Ravi ", "Ravi"}, {"@Ra@vi", "Ra@vi"}, {"   ", "drifter"},
      {"@@@", "drifter"},   {"", "drifter"},       {" @ ", "drifter"}, {"@ Ravi", " Ravi"},        {"{}", "{}"},
  };
  for (const Case& c : cases) EXPECT_EQ(dialogue_name(c.alias), c.name) << c.alias;
}

TEST(Dialogue, ClassNamesDefaultToGuardian) {
  EXPECT_EQ(class_display_name(ClassId::Guardian), "Guardian");
  EXPECT_EQ(class_display_name(ClassId::Conduit), "Conduit");
  EXPECT_EQ(class_display_name(ClassId::Explorer), "Explorer");
  // None and a number without a class both fall back to Guardian, so a reply can always name a
  // class.
  EXPECT_EQ(class_display_name(ClassId::None), "Guardian");
  EXPECT_EQ(class_display_name(static_cast<ClassId>(7)), "Guardian");
  EXPECT_EQ(meditation_lesson_line(ClassId::None),
            "Close your eyes to the scorching sun, Guardian. Sit in stillness, quiet your pulse, "
            "and let the Source gather within.");
  EXPECT_EQ(meditation_known_line(ClassId::Explorer),
            "You already walk the [ways of meditation], Explorer. Sit in silence when your Source "
            "runs dry, and discipline shall sharpen your focus.");
}

TEST(Dialogue, SanctumGreetingChangesAboveStanding99) {
  const std::string first =
      "Another untested drifter steps into the Sanctum. Listen closely, Ravi -- the Veskar Empire "
      "measures worth only through [honor] forged in the [arena], and reserves its [crimson] "
      "regalia for those who endure. Do not waste my breath unless you bring [tribute].";
  const std::string second =
      "So you still draw breath, Ravi. Your blood spilled in the [arena] has earned a sliver of "
      "[honor] in Imperial ledgers. Speak if you bring [tribute] or seek [crimson] regalia -- the "
      "Veskar Empire has larger [work] for instruments that refuse to break.";
  // The alias carries an @ to show that the greeting cleans the name itself. 99 and 100 mark the
  // edge between the two texts, and the extreme values guard against a standing that is narrowed
  // or treated as unsigned.
  EXPECT_EQ(sanctum_greeting("@Ravi", 99), first);
  EXPECT_EQ(sanctum_greeting("@Ravi", -1), first);
  EXPECT_EQ(sanctum_greeting("@Ravi", INT32_MIN), first);
  EXPECT_EQ(sanctum_greeting("@Ravi", 100), second);
  EXPECT_EQ(sanctum_greeting("@Ravi", INT32_MAX), second);
}

TEST(Dialogue, LinesInsertTheNameExactly) {
  using Builder = std::string (*)(std::string_view);
  struct Case {
    Builder build;
    const char* text;
  };
  // The table relies on the builders sharing one signature, name in and text out. A line that
  // needs more, such as crimson_tribute_line with its item, has a test of its own.
  const Case cases[] = {
      {red_pyramid_line,
       "Beyond the Red Pyramid lies the crucible of Morrowgale, drifter. Meditate within its walls "
       "by your own choice -- the Empire forces no weakling inside. Brief defiance leaves [ashen] "
       "marks upon our ledger, while sustained survival earns [crimson] distinction and [honor]."},
      {proving_ground_line,
       "This Oasis is merely an outer proving ground, drifter. The Veskar Empire watches who "
       "shatters and who endures, seeking capable hands for harsher [work] beyond these dunes. "
       "Walk away if you lack the stomach -- only [tribute] from the [arena] speaks for you here."},
      {empty_tribute_line,
       "You offer empty words, drifter. Enter the Red Pyramid's [arena] and spill blood before "
       "speaking to me of [ashen] [tribute] -- though the Empire compels no one to die on its "
       "behalf."},
      {ashen_tribute_line,
       "Acceptable, drifter. The Imperial ledger confirms your struggle in the [arena]. Take your "
       "coin -- endure far longer beneath the Pyramid if you covet [crimson] regalia and higher "
       "[honor]."},
      {crimson_refusal_line,
       "Imperial [crimson] regalia is not squandered on novices who falter early, drifter. Prove "
       "sustained endurance inside the [arena] repeatedly before demanding such [honor], or offer "
       "lesser [ashen] [tribute] instead."},
      {wayfarer_post_welcome,
       "Welcome to Wayfarer's Post, drifter! Fresh kelp rations, flasks, and packs under the "
       "canopy -- rest by our driftwood fire whenever the salt spray chills your bones."},
      {shoals_greeting,
       "Warm drift-winds to you, drifter. Few cross the razor throat of The Shadeward Pass to walk "
       "our twilight shoals. Keep to the firelight if the surf-caimans stir -- or speak if you "
       "have explored the hidden [crystal grotto] and recovered a [prismatic carapace]."},
      {grotto_hint_line,
       "Halfway through The Shadeward Pass, warm mineral steam seeps from a narrow cleft in the "
       "east canyon wall, drifter. Deep within that [crystal grotto], rare refraction-plated "
       "beetles shed a flawless [prismatic carapace]."},
      {cuirass_offer_line,
       "Nothing forged in Imperial furnaces bends starlight and Source like living quartz-chitin, "
       "drifter. Hand me a Pristine Prismatic Carapace directly or ask me to [craft cuirass] while "
       "carrying one in your packs, and I will shape a Prismatic Carapace Cuirass fit for any "
       "discipline."},
      {cuirass_crafted_line,
       "Exquisite -- every facet still hums with geothermal resonance! Watch the drift-stone "
       "chisel follow the natural grain... Wear this Prismatic Carapace Cuirass well along the "
       "twilight sea, drifter."},
      {no_carapace_line,
       "Your packs hold no Pristine Prismatic Carapace, drifter. Seek the steaming [crystal "
       "grotto] inside The Shadeward Pass and return when you carry one."},
  };
  for (const Case& c : cases) {
    // " @@ " is trimmed to "@@" and then to nothing, so each expected text addresses "drifter".
    // This checks the fallback and the full wording in one go.
    EXPECT_EQ(c.build(" @@ "), c.text);
    // A name is inserted as it is, never read as a template.
    const std::string with_braces = c.build("{0}{:>99}");
    // Searching for the name is enough, since its position differs from line to line. If the name
    // were treated as a format string, the braces would be replaced or rejected and the search
    // would fail.
    EXPECT_NE(with_braces.find("{0}{:>99}"), std::string::npos);
  }
}

TEST(Dialogue, CrimsonTributeNamesTheItem) {
  // The item name goes into the text as given, underscore included; it is not turned into a
  // display name here.
  EXPECT_EQ(crimson_tribute_line("Ravi", "Tattered_Tunic"),
            "Impressive endurance, Ravi. Few stand so long beneath the Pyramid's gaze without "
            "breaking. Take this Tattered_Tunic as your due -- the Veskar Empire will remember "
            "your [honor] when larger [work] calls.");
}

}  // namespace
}  // namespace talvo
