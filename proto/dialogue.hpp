#pragma once
// What the NPCs answer: topic matchers that turn a chat line into a topic
// code, and the builders of their fixed lines. Square brackets in the lines
// mark words the operator can say next.
#include <string>
#include <string_view>

#include "base/types.hpp"
#include "proto/class_id.hpp"

namespace talvo {

// Topic codes of the Emissary Vael'Kor.
inline constexpr u8 SANCTUM_GREETING = 0;
inline constexpr u8 SANCTUM_PYRAMID = 1;
inline constexpr u8 SANCTUM_WORK = 2;
inline constexpr u8 SANCTUM_TRIBUTE = 3;
inline constexpr u8 SANCTUM_CRIMSON = 4;
inline constexpr u8 SANCTUM_NO_TOPIC = 255;

// Topic codes of Sura'Vel.
inline constexpr u8 SHOALS_GREETING = 0;
inline constexpr u8 SHOALS_GROTTO = 1;
inline constexpr u8 SHOALS_CARAPACE = 2;
inline constexpr u8 SHOALS_CRAFT = 3;
inline constexpr u8 SHOALS_NO_TOPIC = 255;

// Topic codes of the Ascetic Vael'Thun.
inline constexpr u8 MEDITATION_GREETING = 0;
inline constexpr u8 MEDITATION_LESSON = 1;
inline constexpr u8 MEDITATION_NO_TOPIC = 2;

u8 sanctum_topic(std::string_view line);
u8 shoals_topic(std::string_view line);
u8 meditation_topic(std::string_view line);

// The alias as the NPCs say it: trimmed, leading '@' removed, "drifter" when
// nothing remains.
std::string dialogue_name(std::string_view alias);

// "Guardian", "Conduit" or "Explorer"; no class, and any byte outside the
// table, is addressed as "Guardian".
std::string_view class_display_name(ClassId class_id);

// Emissary Vael'Kor. Standing above 99 earns the second greeting.
std::string sanctum_greeting(std::string_view alias, i32 standing);
std::string red_pyramid_line(std::string_view alias);
std::string proving_ground_line(std::string_view alias);
std::string empty_tribute_line(std::string_view alias);
std::string ashen_tribute_line(std::string_view alias);
std::string crimson_tribute_line(std::string_view alias, std::string_view item_name);
std::string crimson_refusal_line(std::string_view alias);

// Kael'Zir.
std::string wayfarer_post_welcome(std::string_view alias);

// Sura'Vel.
std::string shoals_greeting(std::string_view alias);
std::string grotto_hint_line(std::string_view alias);
std::string cuirass_offer_line(std::string_view alias);
std::string cuirass_crafted_line(std::string_view alias);
std::string no_carapace_line(std::string_view alias);

// Ascetic Vael'Thun.
std::string meditation_lesson_line(ClassId class_id);
std::string meditation_known_line(ClassId class_id);

}  // namespace talvo
