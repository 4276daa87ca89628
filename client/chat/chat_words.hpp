#pragma once
// Word rules of the chat commands: how an argument text splits into words,
// which /who arguments ask for friends only, the decimal parse of /vifs, the
// alias cleaning of /hail and the cut of a tell's text. Pure functions.
#include <optional>
#include <string_view>
#include <vector>

#include "base/types.hpp"

namespace talvo {

// The words of `text` in order: maximal runs of characters outside the
// Unicode White_Space set. Leading, trailing and repeated white space give
// no empty words.
std::vector<std::string_view> split_words(std::string_view text);

// The next word of `cursor`, which moves past it; none when only white space
// is left.
std::optional<std::string_view> next_word(std::string_view& cursor);

// Whether some word is "friend" or "friends" (ASCII case ignored).
bool asks_for_friends(std::string_view text);

// An optional single leading "+", then one or more ASCII digits and nothing
// else, within u64. Anything else (a lone sign, "-", blanks) fails.
std::optional<u64> parse_unsigned(std::string_view word);

// /vifs takes 1..8 and opens the macro slot one lower.
std::optional<u8> vifs_slot_from_word(std::string_view word);
inline constexpr std::string_view kVifsUsageLine =
    "USAGE: /vifs <1-8>  (opens VIFS MACRO EDITOR // SLOT 1..8 in Normal mode)";

// White space trimmed at both ends, then every leading "@"; a view of the
// input, possibly empty.
std::string_view trim_alias(std::string_view text);

// Whether an alias the relay sent may name someone in the chat: trimmed of
// surrounding white space and leading at-signs it is not empty, holds no
// white space, control, format or default-ignorable character, and does not
// begin with "/". The client refuses any other alias where it arrives, so a
// name can never be read as a command, as two words or as someone else.
bool usable_relay_alias(std::string_view alias);

// The first `max_scalars` Unicode scalar values of `text` (a byte that is
// not valid UTF-8 counts as one).
std::string_view cut_to_scalars(std::string_view text, std::size_t max_scalars);

}  // namespace talvo
