/*
 * Turns the typed lines of a macro button into actions, and judges whether an ability can be used.
 * Each line is first parsed into an optional pause and an optional command; the command is then
 * tried as an ability, and after that as one of a fixed set of slash words. The runner keeps its
 * place between frames in RunningMacro, as the next line to read and the pause time left, so one
 * call handles all lines up to the next pause. The caller clamps the frame's step before passing
 * it in.
 */
#include "client/macros/macro_lines.hpp"
#include "client/macros/macro_notice.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "client/chat/chat_text_cap.hpp"
#include "proto/classes.hpp"
#include "wire/ids.hpp"

namespace talvo {
namespace {

// Lower-case words that may be passed on as a slash line. "tar" and "target" are absent because
// the runner gives them action kinds of their own, and "/cast" and "/doability" because they
// become abilities; any other word is dropped without a notice.
constexpr std::array<std::string_view, 20> kMacroSlashWords = {
    "g",   "s",    "t",    "say",   "ooc",  "sit",    "loc",    "con",    "afk",      "gsay",
    "tell", "loot", "hail", "group", "stand", "follow", "invite", "corpse", "location", "consider"};

// Position and byte length of the first white-space character; npos if none.
std::pair<std::size_t, std::size_t> first_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<Utf8Char> c = decode_utf8_char(text, pos);
    if (c && is_unicode_white_space(c->code_point)) return {pos, c->length};
    pos += c ? c->length : 1;
  }
  return {std::string_view::npos, 0};
}

// Both views borrow from the command given to split_command, so that text must outlive them.
struct WordRest {
  std::string_view word;  // as typed
  std::string_view rest;  // trimmed
};

// The text after '/' up to the first white space, and what follows it.
WordRest split_command(std::string_view command) {
  // The command must not be empty, as substr(1) would throw; both callers have checked for the
  // leading '/'.
  const std::string_view body = command.substr(1);
  const auto [at, len] = first_white_space(body);
  if (at == std::string_view::npos) return {body, {}};
  return {body.substr(0, at), trim_white_space(body.substr(at + len))};
}

// The whole text must be a number: "5s" and "-5" give nullopt. from_chars takes no leading '+', so
// one is removed by hand. A value over the cap is lowered to it (900 gives 600), but one too large
// for u32 is an error and gives nullopt instead.
std::optional<u32> read_tenths(std::string_view number) {
  if (number.starts_with('+')) number.remove_prefix(1);
  if (number.empty()) return std::nullopt;
  u32 v = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return std::min(v, MACRO_PAUSE_MAX_TENTHS);
}

bool starts_with_pause_word(std::string_view t) {
  // The text comes in trimmed, so a bare "/pause" has nothing after its six bytes and is no pause
  // line; nor is "/paused 5", whose next character is not white space.
  if (t.size() <= 6 || !ascii_ieq(t.substr(0, 6), "/pause")) return false;
  const std::optional<Utf8Char> c = decode_utf8_char(t, 6);
  return c && is_unicode_white_space(c->code_point);
}

bool has_placeholder(std::string_view text) {
  return text.find("%t") != std::string_view::npos || text.find("%T") != std::string_view::npos;
}

// The commands whose text after the word names an operator: a target name
// with a blank would read there as a shorter name and then text.
bool names_an_operator(std::string_view word) {
  // Expects the word already in lower case, as the runner passes it.
  return word == "tar" || word == "target" || word == "tell" || word == "t" || word == "invite" || word == "follow";
}

// A name that may stand in plain text: valid UTF-8 without control
// characters, which would break the line.
bool fits_in_text(std::string_view name) {
  std::size_t pos = 0;
  while (pos < name.size()) {
    const std::optional<Utf8Char> c = decode_utf8_char(name, pos);
    if (!c || is_control_char(c->code_point)) return false;
    pos += c->length;
  }
  return true;
}

// Every %t, then every %T, each in one pass (the name holds no '%', so the
// second pass finds only what the line had).
std::string fill_target(std::string_view text, std::string_view name) {
  constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max() - 1;
  return replace_each(replace_each(text, "%t", name, kNoLimit), "%T", name, kNoLimit);
}

}  // namespace

// A blank line gives a Run with no command. "/pause 15, /sit" and "/pause 15 /sit" both give 15
// tenths and the command "/sit". The forms differ on a bad number: with a comma it counts as 0 and
// the command is kept, while without one the whole line falls back to an ordinary Run.
MacroLine parse_macro_line(std::string_view line) {
  const std::string_view t = trim_white_space(line);
  if (t.empty()) return {};
  const MacroLine run{MacroLineKind::Run, 0, t};
  if (!starts_with_pause_word(t)) return run;
  std::string_view rest = t.substr(6);
  if (const std::size_t comma = rest.find(','); comma != std::string_view::npos) {
    const u32 tenths = read_tenths(trim_white_space(rest.substr(0, comma))).value_or(0);
    const std::string_view text = trim_white_space(rest.substr(comma + 1));
    return {MacroLineKind::Pause, tenths, text.empty() ? std::nullopt : std::optional(text)};
  }
  rest = trim_white_space(rest);
  if (rest.empty()) return run;
  const auto [at, len] = first_white_space(rest);
  // Without white space `at` is npos, so substr takes all of the rest as the number and the text
  // stays empty.
  const std::string_view number = rest.substr(0, at);
  const std::string_view text = at == std::string_view::npos ? std::string_view() : trim_white_space(rest.substr(at + len));
  const std::optional<u32> tenths = read_tenths(number);
  if (!tenths) return run;
  return {MacroLineKind::Pause, *tenths, text.empty() ? std::nullopt : std::optional(text)};
}

// Case does not matter, as both word and rest are lowered first. A "/cast" line is settled here
// and never reaches the "/doability" names.
u8 macro_line_ability(std::string_view command) {
  const std::string_view t = trim_white_space(command);
  if (!t.starts_with('/')) return MACRO_NO_ABILITY;
  const WordRest wr = split_command(t);
  const std::string word = ascii_lowered(wr.word);
  const std::string rest = ascii_lowered(wr.rest);
  if (word == "cast") {
    // The chat's own short forms (digits, "rez") are not macro spellings.
    if (rest == "1" || rest == "2" || rest == "3" || rest == "rez") return MACRO_NO_ABILITY;
    const std::optional<AbilityId> a = parse_ability_name(rest);
    return a ? static_cast<u8>(*a) : MACRO_NO_ABILITY;
  }
  if (word != "doability") return MACRO_NO_ABILITY;
  struct Name {
    std::string_view text;
    AbilityId ability;
  };
  static constexpr std::array<Name, 10> kNames = {{{"kick", AbilityId::Kick},
                                                   {"taunt", AbilityId::Taunt},
                                                   {"sense", AbilityId::SenseHeading},
                                                   {"sense heading", AbilityId::SenseHeading},
                                                   {"sense_heading", AbilityId::SenseHeading},
                                                   {"bind", AbilityId::BindWound},
                                                   {"bind wound", AbilityId::BindWound},
                                                   {"bind_wound", AbilityId::BindWound},
                                                   {"fish", AbilityId::Fish},
                                                   {"fishing", AbilityId::Fish}}};
  // The rest must equal a name in full, so "/doability kick now" gives no ability.
  for (const Name& n : kNames)
    if (n.text == rest) return static_cast<u8>(n.ability);
  return MACRO_NO_ABILITY;
}

// The first line that invokes an ability decides for the button. The command behind a pause counts
// too: "/pause 10, /cast mend" gives mend.
u8 macro_lines_ability(const std::array<std::string, MACRO_LINES>& lines) {
  for (const std::string& line : lines) {
    const MacroLine m = parse_macro_line(line);
    if (!m.command) continue;
    if (const u8 a = macro_line_ability(*m.command); a != MACRO_NO_ABILITY) return a;
  }
  return MACRO_NO_ABILITY;
}

u8 macro_button_ability(const MacroButton& button) { return macro_lines_ability(button.lines); }

i32 ability_src_cost(u8 ability, i32 level) {
  switch (static_cast<AbilityId>(ability)) {
    // 12 up to level 4, 22 from level 5.
    case AbilityId::Mend: return level < 5 ? 12 : 22;
    case AbilityId::PhaseWard: return 18;
    case AbilityId::ReviveSpark: return 120;
    case AbilityId::BastionPulse: return 10;
    case AbilityId::VectorStride: return 12;
    case AbilityId::SolarLance: return 16;
    case AbilityId::AegisHarmonic: return 20;
    default: return 0;
  }
}

bool ability_ready(u8 ability, f32 cooldown_left, const AbilityReadiness& r) {
  // The 0.05 is slack for float remainders: a cooldown with 0.04 s left counts as over, and below
  // an endurance of 7.96 passes kick's need of 8.
  if (cooldown_left > 0.05f) return false;
  const i32 cost = ability_src_cost(ability, r.level);
  // Shared by the spells cast on a friendly target. The range flag and the distance limit are
  // separate inputs, and both must hold.
  const auto friendly = [&](i32 min_level) {
    return r.level >= min_level && r.src >= cost && r.friendly_in_range && r.friendly_target &&
           r.friendly_distance <= 25.0f;
  };
  switch (static_cast<AbilityId>(ability)) {
    case AbilityId::Kick: return r.endurance + 0.05f >= 8.0f && r.hostile_target && r.hostile_distance <= 5.8f;
    case AbilityId::Taunt: return r.hostile_target && r.hostile_distance <= 8.5f;
    case AbilityId::SenseHeading:
    case AbilityId::BindWound: return true;
    case AbilityId::Fish: return r.can_fish;
    // The 120 here and the 16 of Solar Lance repeat the figures in ability_src_cost; a changed
    // cost has to be changed in both places.
    case AbilityId::ReviveSpark: return r.level >= 8 && r.src >= 120 && r.revive_target;
    case AbilityId::BastionPulse:
    case AbilityId::VectorStride: return r.level > 0 && r.src >= cost;
    case AbilityId::SolarLance: return r.level > 0 && r.src >= 16 && r.hostile_target && r.hostile_distance <= 25.0f;
    case AbilityId::Mend:
    case AbilityId::PhaseWard: return friendly(1);
    case AbilityId::AegisHarmonic: return friendly(2);
  }
  // Reached by numbers that are no ability, such as MACRO_NO_ABILITY.
  return false;
}

// An empty name passes, so the runner tests for that separately.
bool macro_target_name_safe(std::string_view name) {
  std::size_t pos = 0;
  while (pos < name.size()) {
    const std::optional<Utf8Char> c = decode_utf8_char(name, pos);
    if (!c) return false;
    const char32_t cp = c->code_point;
    if (is_unicode_white_space(cp) || is_control_char(cp) || cp == ',' || cp == '/' || cp == '%') return false;
    pos += c->length;
  }
  return true;
}

f32 clamp_macro_step(f32 dt) {
  // Written as a negated test so that NaN also gives 0; std::min would hand a NaN straight
  // through.
  if (!(dt > 0.0f)) return 0.0f;
  return std::min(dt, MACRO_STEP_MAX_SECS);
}

std::vector<MacroAction> run_macro(std::optional<RunningMacro>& running, f32 dt,
                                   std::optional<std::string_view> target_name) {
  std::vector<MacroAction> actions;
  if (!running) return actions;
  RunningMacro& m = *running;
  if (m.pause_left > 0.0f) {
    // Once the pause runs out, the next lines are read in the same call. Time beyond it is not
    // carried over: 0.1 s left and a step of 0.25 s drops 0.15 s.
    const f32 left = std::max(m.pause_left - dt, 0.0f);
    if (left > 0.0001f) {
      m.pause_left = left;
      return actions;
    }
    m.pause_left = 0.0f;
  }
  // The name that fills %t. Where it names an operator it must be one safe
  // word, never pasted into a command otherwise; in text it stands as it
  // is, "no target" without one.
  const std::string_view name = target_name ? trim_white_space(*target_name) : std::string_view();
  // A target "Big Bob" fails here yet is fit for text, so "/say %t" says the name while "/tell %t
  // hi" becomes a notice.
  const bool name_usable = !name.empty() && macro_target_name_safe(name);
  const std::string_view text_name = name.empty() ? kMacroNoTargetName : name;
  const bool text_name_usable = fits_in_text(text_name);

  while (m.next_line < MACRO_LINES) {
    const std::string& raw = m.lines[m.next_line];
    // Advanced before the line is handled, so that the return at a pause resumes with the
    // following line and does not run this one again.
    ++m.next_line;
    if (trim_white_space(raw).empty()) continue;
    const MacroLine line = parse_macro_line(raw);
    if (line.command) {
      const std::string_view cmd = trim_white_space(*line.command);
      if (!cmd.empty()) {
        // Tried before the slash words, since "/cast" and "/doability" are not among them. No
        // placeholder is filled on this path.
        if (const u8 a = macro_line_ability(cmd); a != MACRO_NO_ABILITY) {
          actions.push_back({MacroActionKind::UseAbility, a, {}});
        } else if (cmd.size() > 1 && cmd.starts_with('/')) {
          const WordRest wr = split_command(cmd);
          const std::string word = ascii_lowered(wr.word);
          const bool runs = word == "tar" || word == "target" ||
                            std::find(kMacroSlashWords.begin(), kMacroSlashWords.end(), word) != kMacroSlashWords.end();
          const bool needs_name = has_placeholder(wr.rest);
          const bool operator_name = names_an_operator(word);
          const bool fills = operator_name ? name_usable : text_name_usable;
          const std::string rest =
              needs_name && fills ? fill_target(wr.rest, operator_name ? name : text_name) : std::string(wr.rest);
          // Only for words that would have run; an unknown command with %t is dropped silently.
          // Testing this first keeps an unfilled %t out of the target and slash actions below.
          if (runs && needs_name && !fills) {
            actions.push_back({MacroActionKind::Notice, MACRO_NO_ABILITY, std::string(kMacroNoTargetLine)});
          } else if (word == "tar" || word == "target") {
            // "/target" alone and "/target self" pick oneself. Leading '@' are stripped from a
            // name, so "@Bob" gives "Bob" and a lone "@" an empty name.
            if (rest.empty() || ascii_ieq(rest, "self")) {
              actions.push_back({MacroActionKind::TargetSelf, MACRO_NO_ABILITY, {}});
            } else {
              const std::size_t first = rest.find_first_not_of('@');
              actions.push_back({MacroActionKind::TargetName, MACRO_NO_ABILITY,
                                 first == std::string::npos ? std::string() : rest.substr(first)});
            }
          } else if (std::find(kMacroSlashWords.begin(), kMacroSlashWords.end(), word) != kMacroSlashWords.end()) {
            // The command word stays as typed; only its argument text is filled.
            std::string whole(cmd);
            // Without a fill the command goes out with its inner spacing untouched. After one it
            // is rebuilt with a single blank: "/SAY   hi %t" and the target Bob give "/SAY hi
            // Bob".
            if (rest != wr.rest) {
              whole = std::string(cmd.substr(0, 1 + wr.word.size()));
              if (!rest.empty()) whole += " " + rest;
            }
            actions.push_back({MacroActionKind::SlashLine, MACRO_NO_ABILITY, std::move(whole)});
          }
        }
      }
    }
    // The line's own command has already been queued, so "/pause 15, /sit" sits first and then
    // waits 1.5 s before the next line. On the fifth line there is nothing left to delay, so its
    // pause is skipped and the macro ends at once.
    if (line.kind == MacroLineKind::Pause && line.tenths > 0 && m.next_line < MACRO_LINES) {
      m.pause_left = static_cast<f32>(line.tenths) * 0.1f;
      return actions;
    }
  }
  // Destroys the lines that `m` refers to. The actions hold their own strings, so they stay valid.
  running.reset();
  return actions;
}

}  // namespace talvo
