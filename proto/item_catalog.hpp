/*
 * Holds the item data as one compile-time table that the rest of the program reads through
 * find_item_def. Each row fills an ItemDef by position, and the number behind a row is its index.
 * A wear slot in a row is an index into the label array, so reordering the labels would move items
 * to other slots. The source file checks keys, slots and small codes with a static_assert, so a
 * row that breaks those rules stops the build. Names, texts, prices and combat numbers are not
 * checked there.
 */
#pragma once
// The item catalog: every item the game knows, in a fixed order. An item is
// identified everywhere by its key alone; its properties come from here.
//
// Index
//   [SECTION] Worn slots
//   [SECTION] ItemDef
//   [SECTION] The catalog table
//   [SECTION] Lookups and coin text
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"

namespace talvo {

// [SECTION] Worn slots ---------------------------------------------------

inline constexpr std::size_t EQUIP_SLOT_COUNT = 21;

// Labels of the worn slots by index.
inline constexpr std::array<std::string_view, EQUIP_SLOT_COUNT> EQUIP_SLOT_LABELS = {
    "EAR_L",    "HEAD",     "FACE",  "EAR_R",   "NECK",      "SHOULDERS", "ARMS",
    "WRIST_L",  "BACK",     "CHEST", "WAIST",   "WRIST_R",   "HANDS",     "FINGER_L",
    "FINGER_R", "LEGS",     "FEET",  "PRIMARY", "SECONDARY", "RANGE",     "AMMO",
};

// Index of "PRIMARY" in EQUIP_SLOT_LABELS. The table rows write 17 as a plain number, so changing
// this constant alone would not move the weapons. In the table, the rows in this slot are exactly
// those whose weapon kind is slashing or blunt.
inline constexpr u64 EQUIP_SLOT_PRIMARY = 17;

// [SECTION] ItemDef ------------------------------------------------------

// Stacks of a stackable item hold at most this many.
inline constexpr u32 MAX_STACK = 20;

// The numbers matter, because the table rows store them as bare digits and SwingWeapon uses the
// same 0 for slashing. A swing reads any other kind as blunt, so NotAWeapon handed to it unchanged
// would count as blunt instead of being refused.
enum class WeaponKind : u8 { Slashing = 0, Blunt = 1, NotAWeapon = 2 };

// An aggregate that the table fills by position, so the order of the fields is part of the table's
// format. Swapping two neighbours of the same type, such as dmg and delay, would still compile and
// silently change every row. A new field is easiest to add at the end with a default, which leaves
// the existing rows valid. The text views point at string literals, so copying a record copies no
// text and the views never dangle.
struct ItemDef {
  // Test for a value before using it: slot 0 is EAR_L, not "none". An item names a single slot
  // even where the labels have a left and a right one, so tattered_wristband has 7 (WRIST_L) and
  // no row has 11 (WRIST_R). The compile-time check requires an index below 21 and refuses a wear
  // slot on a container. Stackable items may have one, as micro_dart does with 20.
  std::optional<u64> wear_slot;  // index into EQUIP_SLOT_LABELS; none when not wearable
  // Between 1 and 27 bytes of lower-case letters, digits and underscores, and unique in the table;
  // pristine_prismatic_carapace uses all 27. Since held items carry only this key, renaming one
  // turns items already held under the old key into unknown ones, which fill_container_contents
  // then counts as 1 each.
  std::string_view id_key;
  // At most 6 bytes, counting a leading '*' or '+', as in "*RTAIL". Uniqueness is not checked, so
  // it cannot stand in for the key. The star is no test for wearable items either: "*PCAR" has no
  // wear slot, and "DART" has one without a star.
  std::string_view short_code;
  // Text only, and not a form of the key: wyrmling_scale is named "Sandwormling Plate". Some names
  // contain underscores and others spaces, so a key cannot be derived from a name by replacing
  // characters.
  std::string_view item_name;
  // Free text that repeats some of the fields below, and the compile-time check does not compare
  // the two. After changing dmg, delay or ac, edit the text by hand as well. Bonuses such as the
  // "+25 HP" of prismatic_carapace_cuirass have no field in this record. The "·" takes more than
  // one byte in UTF-8, so size() is not the number of characters.
  std::string_view stats_lore;
  // Counted in VECP, so the 1765 of cracked_staff reads as "1 VEPP 7 VEGP 6 VESP 5 VECP". The
  // field is unsigned while format_coin_amount takes a signed i64; every price in the table fits
  // both. A value of 0 is also one of the conditions of is_lore_item, so giving such an item a
  // price changes whether it counts as lore.
  u64 value = 0;  // price in the smallest coin
  // Set only on rows with a wear slot, from 1 on tattered_sandals to 9 on
  // prismatic_carapace_cuirass. The weapon rows have 0. Read the number from here and not from the
  // text: crystallized_pumice has 2, which its text does not mention.
  u32 ac = 0;
  // Non-zero only for the rows in slot 17, from 4 for the starter weapons to 11 for cracked_staff.
  // Items for the RANGE and AMMO slots have 0. The field is unsigned, while SwingWeapon holds its
  // damage as a signed i32.
  u32 dmg = 0;
  // Set together with dmg: the weapon rows range from 24 to 33, and all others have 0. Code that
  // divides by the delay must therefore rule out an item that is no weapon first.
  u32 delay = 0;
  // Decides whether a count means anything. For a stackable item fill_container_contents keeps the
  // count within 1 to MAX_STACK; for any other item it writes 1 whatever was held. Clearing this
  // flag on an item would thus cut a held stack of 20 down to 1.
  bool stackable = false;
  // True on the five weapons whose text names GUARDIAN alone. It cannot express a pair of classes:
  // cracked_staff, whose text says GUARDIAN CONDUIT, has false here.
  bool guardian_only = false;
  // Necessary for a lore item but not enough. The two starter weapons are no-drop yet wearable, so
  // is_lore_item rejects them; in the present table only tattered_deck_key passes.
  bool no_drop = false;
  // Only poison_lash has 1. The compile-time check refuses anything above 1, so a new effect also
  // needs that limit raised. The "LV 6+" in the item's text has no field in this record.
  u8 proc_effect = 0;  // 0 none, 1 venomous lash
  // Held as a plain u8, so comparing it with a WeaponKind needs a cast. The default 2 makes a
  // record that leaves it out no weapon, where 0 would make it a slashing one. Values above 2 fail
  // the compile-time check.
  u8 weapon_kind = 2;  // a WeaponKind value
  // Sets the exact length of the list fill_container_contents returns: 4 for an_empty_carapace and
  // 6 for reinforced_field_pack. Any non-zero value also makes the item count as a bag, so it is
  // dropped when found inside another bag and is never a lore item. Lowering the number for an
  // existing bag loses the entries beyond the new end the next time its contents are filled or
  // written.
  u8 container_slots = 0;  // sub-slots of a bag, 0 for every other item
};

// [SECTION] The catalog table --------------------------------------------

inline constexpr std::size_t ITEM_CATALOG_SIZE = 65;

// Lookups scan this table in order.
inline constexpr std::array<ItemDef, ITEM_CATALOG_SIZE> ITEM_CATALOG = {{
    {std::nullopt, "tattered_deck_key", "KEY_01", "TATTERED_DECK_KEY",
     "LORE // NO DROP // TALVO TERMINAL ACCESS KEY",
     0, 0, 0, 0, false, false, true, 0, 2, 0},  // 0
    {17, "starter_energy_lash", "*LASH", "Starter_Energy_Lash",
     "PRIMARY // 1H SLASHING · DMG 4 · DELAY 28 // CLASS: GUARDIAN",
     0, 0, 4, 28, false, true, true, 0, 0, 0},  // 1
    {17, "starter_resonance_baton", "*BATN", "Starter_Resonance_Baton",
     "PRIMARY // 1H BLUNT · DMG 4 · DELAY 28 // CLASS: GUARDIAN CONDUIT",
     0, 0, 4, 28, false, false, true, 0, 1, 0},  // 2
    {17, "a_rat_tail", "*RTAIL", "A rat tail",
     "PRIMARY // 1H SLASHING · DMG 5 · DELAY 29 // CLASS: GUARDIAN",
     18, 0, 5, 29, false, true, false, 0, 0, 0},  // 3
    {17, "a_spiked_rat_tail", "*SRTL", "A spiked rat tail",
     "PRIMARY // 1H SLASHING · DMG 7 · DELAY 27 // CLASS: GUARDIAN",
     64, 0, 7, 27, false, true, false, 0, 0, 0},  // 4
    {17, "poison_lash", "*PLSH", "Poison lash",
     "PRIMARY // 1H SLASHING · DMG 8 · DELAY 25 // EFFECT: VENOMOUS LASH (LV 6+) // CLASS: GUARDIAN",
     240, 0, 8, 25, false, true, false, 1, 0, 0},  // 5
    {17, "cracked_staff", "*CSTF", "Cracked staff",
     "PRIMARY // 1H BLUNT · DMG 11 · DELAY 33 // CLASS: GUARDIAN CONDUIT",
     1765, 0, 11, 33, false, false, false, 0, 1, 0},  // 6
    {std::nullopt, "an_empty_carapace", "BAG_4", "An empty carapace",
     "CONTAINER // 4 SLOTS // HOLLOWED SCORPION SHELL PACK",
     150, 0, 0, 0, false, false, false, 0, 2, 4},  // 7
    {std::nullopt, "reinforced_field_pack", "BAG_6", "Reinforced Field Pack",
     "CONTAINER // 6 SLOTS // HEAVY DESERT EXPEDITION SATCHEL",
     496, 0, 0, 0, false, false, false, 0, 2, 6},  // 8
    {std::nullopt, "ruined_rat_pelt", "PELT", "Ruined Rat Pelt",
     "SALVAGE // MATTED DUNE SCAVENGER HIDE",
     4, 0, 0, 0, true, false, false, 0, 2, 0},  // 9
    {std::nullopt, "snake_scales", "SCALS", "Snake Scales",
     "SALVAGE // SUN-HARDENED DESERT VIPER SCALES",
     9, 0, 0, 0, true, false, false, 0, 2, 0},  // 10
    {std::nullopt, "snake_egg", "S_EGG", "Snake_Egg",
     "PROVISION // SUN-WARMED SPECKLED VIPER EGG",
     7, 0, 0, 0, true, false, false, 0, 2, 0},  // 11
    {std::nullopt, "scorpion_chitin", "CHITN", "Scorpion Chitin",
     "SALVAGE // SEGMENTED ARACHNID EXOSKELETON PLATE",
     26, 0, 0, 0, true, false, false, 0, 2, 0},  // 12
    {20, "micro_dart", "DART", "Micro-Dart",
     "AMMO // BALANCED CARBON-TIPPED FLECHETTE",
     13, 0, 0, 0, true, false, false, 0, 2, 0},  // 13
    {std::nullopt, "synth_bandages", "+BAND", "Synth-Bandages",
     "FIELD MED // OUT-OF-COMBAT BIND WOUND UP TO 50% HP",
     82, 0, 0, 0, true, false, false, 0, 2, 0},  // 14
    {18, "crystallized_pumice", "*PUMC", "Crystallized Pumice",
     "RELIC // RESONANT NULLIFYING STONE FROM DEEP DUNES",
     24842, 2, 0, 0, false, false, false, 0, 2, 0},  // 15
    {std::nullopt, "harvest_crystal", "HRVST", "Harvest Crystal",
     "REAGENT // CONDENSED SOLAR-HARMONIC PRISM",
     1656, 0, 0, 0, true, false, false, 0, 2, 0},  // 16
    {std::nullopt, "compressed_ration", "RATN", "Compressed Ration",
     "PROVISION // DENSE HIGH-CALORIE WASTELAND TRAIL PACK",
     248, 0, 0, 0, true, false, false, 0, 2, 0},  // 17
    {19, "flux_shuriken", "SHRK", "Flux Shuriken",
     "RANGE // FOUR-POINTED MAGNETIC PULLING STAR",
     16, 0, 0, 0, true, false, false, 0, 2, 0},  // 18
    {std::nullopt, "spring_crystal", "SPRNG", "Spring Crystal",
     "PROVISION // DEW-LOCKED OASIS HYDRATION SHARD",
     165, 0, 0, 0, true, false, false, 0, 2, 0},  // 19
    {19, "carbon_throwing_blade", "TBLD", "Carbon Throwing Blade",
     "RANGE // LIGHTWEIGHT DESERT PULLING KNIFE",
     16, 0, 0, 0, true, false, false, 0, 2, 0},  // 20
    {std::nullopt, "condenser_flask", "FLASK", "Condenser Flask",
     "PROVISION // DISTILLED LAGOON WATER CANTEEN",
     10, 0, 0, 0, true, false, false, 0, 2, 0},  // 21
    {17, "dune_fang_scimitar", "*SCIM", "Dune_Fang_Scimitar",
     "PRIMARY // 1H SLASHING · DMG 6 · DELAY 27 // CLASS: GUARDIAN",
     45, 0, 6, 27, false, true, false, 0, 0, 0},  // 22
    {17, "chitin_ward_mace", "*MACE", "Chitin_Ward_Mace",
     "PRIMARY // 1H BLUNT · DMG 6 · DELAY 29 // CLASS: GUARDIAN CONDUIT",
     48, 0, 6, 29, false, false, false, 0, 1, 0},  // 23
    {std::nullopt, "sidewinder_fang", "FANG", "Sidewinder_Fang",
     "CURIO // HOLLOW CRYSTALLINE VENOM FANG FROM OASIS DUNES",
     6, 0, 0, 0, true, false, false, 0, 2, 0},  // 24
    {std::nullopt, "shed_vector_scale", "SCALE", "Shed_Vector_Scale",
     "CURIO // TRANSLUCENT WIRE-MESH REPTILIAN SCALE",
     9, 0, 0, 0, true, false, false, 0, 2, 0},  // 25
    {std::nullopt, "rusted_titan_bolt", "BOLT", "Rusted_Titan_Bolt",
     "SALVAGE // HEX-HEAD FASTENER SWALLOWED BY A DUNE VIPER",
     5, 0, 0, 0, true, false, false, 0, 2, 0},  // 26
    {4, "viper_fang_charm", "*CHRM", "Viper_Fang_Charm",
     "WEARABLE NECK // +2 AC // CLICK OR RIGHT-CLICK TO EQUIP",
     35, 2, 0, 0, false, false, false, 0, 2, 0},  // 27
    {std::nullopt, "mirage_carp", "CARP", "Mirage_Carp",
     "FRESH CATCH // SHIMMERING OASIS LAGOON DWELLER",
     5, 0, 0, 0, true, false, false, 0, 2, 0},  // 28
    {std::nullopt, "cobalt_darter", "DARTR", "Cobalt_Darter",
     "FRESH CATCH // SWIFT DEEP-POOL FINFISH",
     8, 0, 0, 0, true, false, false, 0, 2, 0},  // 29
    {std::nullopt, "oasis_glass_eel", "G_EEL", "Oasis_Glass_Eel",
     "RARE CATCH // BIOLUMINESCENT TRANSPARENT LAGOON EEL",
     18, 0, 0, 0, true, false, false, 0, 2, 0},  // 30
    {std::nullopt, "sunken_data_shard", "SHARD", "Sunken_Data_Shard",
     "RELIC // CORRODED PRE-COLLAPSE TELEMETRY WAFER",
     14, 0, 0, 0, true, false, false, 0, 2, 0},  // 31
    {16, "tattered_sandals", "*SNDL", "Tattered_Sandals",
     "WEARABLE FEET // +1 AC // WATERLOGGED LAGOON FOOTWEAR",
     12, 1, 0, 0, false, false, false, 0, 2, 0},  // 32
    {1, "tattered_skullcap", "*TCAP", "Tattered_Skullcap",
     "WEARABLE HEAD // +2 AC // WEATHERED ARENA LEATHER COIF",
     18, 2, 0, 0, false, false, false, 0, 2, 0},  // 33
    {2, "tattered_mask", "*TMSK", "Tattered_Mask",
     "WEARABLE FACE // +1 AC // SUN-SCORCHED ARENA VISAGE WRAP",
     14, 1, 0, 0, false, false, false, 0, 2, 0},  // 34
    {4, "tattered_gorget", "*TGRG", "Tattered_Gorget",
     "WEARABLE NECK // +2 AC // STITCHED ARENA THROAT GUARD",
     16, 2, 0, 0, false, false, false, 0, 2, 0},  // 35
    {5, "tattered_mantle", "*TMNT", "Tattered_Mantle",
     "WEARABLE SHOULDERS // +2 AC // FRAYED IMPERIAL PAULDRON WRAP",
     20, 2, 0, 0, false, false, false, 0, 2, 0},  // 36
    {6, "tattered_sleeves", "*TSLV", "Tattered_Sleeves",
     "WEARABLE ARMS // +2 AC // CRACKED ARENA LEATHER VAMBRACES",
     22, 2, 0, 0, false, false, false, 0, 2, 0},  // 37
    {7, "tattered_wristband", "*TWRS", "Tattered_Wristband",
     "WEARABLE WRIST // +1 AC // SCUFFED ARENA LEATHER BRACER",
     15, 1, 0, 0, false, false, false, 0, 2, 0},  // 38
    {8, "tattered_cloak", "*TCLK", "Tattered_Cloak",
     "WEARABLE BACK // +2 AC // ASH-STAINED HALL OF MORROWGALE DRAPE",
     22, 2, 0, 0, false, false, false, 0, 2, 0},  // 39
    {9, "tattered_tunic", "*TTUN", "Tattered_Tunic",
     "WEARABLE CHEST // +4 AC // BATTLE-WORN IMPERIAL ARENA JERKIN",
     32, 4, 0, 0, false, false, false, 0, 2, 0},  // 40
    {10, "tattered_belt", "*TBLT", "Tattered_Belt",
     "WEARABLE WAIST // +2 AC // BUCKLED ARENA CORD",
     16, 2, 0, 0, false, false, false, 0, 2, 0},  // 41
    {12, "tattered_gloves", "*TGLV", "Tattered_Gloves",
     "WEARABLE HANDS // +2 AC // SCORED ARENA HANDWRAPS",
     18, 2, 0, 0, false, false, false, 0, 2, 0},  // 42
    {15, "tattered_leggings", "*TLEG", "Tattered_Leggings",
     "WEARABLE LEGS // +3 AC // REINFORCED ARENA GREAVES",
     26, 3, 0, 0, false, false, false, 0, 2, 0},  // 43
    {std::nullopt, "pristine_prismatic_carapace", "*PCAR", "Pristine Prismatic Carapace",
     "[QUEST ITEM] // IRIDESCENT FACETED CHITIN SHELL FROM CRYSTAL HOT SPRING GROTTO",
     0, 0, 0, 0, false, false, false, 0, 2, 0},  // 44
    {std::nullopt, "sandwormling_chitin", "SWCHT", "Sandwormling Chitin",
     "SALVAGE // SEGMENTED CHITIN RING FROM JUVENILE ALOS SANDWORM",
     38, 0, 0, 0, true, false, false, 0, 2, 0},  // 45
    {std::nullopt, "wyrmling_scale", "WSCAL", "Sandwormling Plate",
     "SALVAGE // ALKALI-CRUSTED JUVENILE SANDWORM CHITIN PLATE",
     38, 0, 0, 0, true, false, false, 0, 2, 0},  // 46
    {std::nullopt, "crystal_spinneret", "CSPIN", "Crystal Spinneret",
     "SALVAGE // REFRACTIVE QUARTZ SILK GLAND FROM CRYSTAL GROTTO",
     34, 0, 0, 0, true, false, false, 0, 2, 0},  // 47
    {std::nullopt, "grotto_beetle_shell", "BSHEL", "Grotto Beetle Shell",
     "SALVAGE // MINERAL-CRUSTED SUBTERRANEAN CARAPACE FRAGMENT",
     36, 0, 0, 0, true, false, false, 0, 2, 0},  // 48
    {9, "prismatic_carapace_cuirass", "*PCUI", "Prismatic Carapace Cuirass",
     "WEARABLE CHEST // +9 AC · +25 HP · +25 SRC · +4 STA · +4 WIS · +4 INT · +3 RES // CLASS: ALL",
     850, 9, 0, 0, false, false, false, 0, 2, 0},  // 49
    {std::nullopt, "caiman_tooth", "CTUTH", "Caiman Tooth",
     "SALVAGE // SERRATED CONICAL TOOTH FROM SALTWATER CAIMAN",
     44, 0, 0, 0, true, false, false, 0, 2, 0},  // 50
    {std::nullopt, "saltwater_croc_hide", "CHIDE", "Saltwater Croc Hide",
     "SALVAGE // THICK OSTEODERM-RIDGED TERMINATOR CROCODILIAN HIDE",
     58, 0, 0, 0, true, false, false, 0, 2, 0},  // 51
    {17, "lockjaw_fang_sabre", "*LJAW", "Lockjaw Fang Sabre",
     "PRIMARY // 1H SLASHING · DMG 10 · DELAY 24 // CLASS: GUARDIAN EXPLORER",
     540, 0, 10, 24, false, false, false, 0, 0, 0},  // 52
    {9, "lockjaw_scale_vest", "*LVST", "Lockjaw Scale Vest",
     "WEARABLE CHEST // +8 AC · +15 HP · +3 STA · +2 RES // ANCIENT MATRIARCH CROCODILE HIDE",
     620, 8, 0, 0, false, false, false, 0, 2, 0},  // 53
    {10, "lockjaw_hide_belt", "*LBLT", "Lockjaw Hide Belt",
     "WEARABLE WAIST // +4 AC · +10 HP · +2 STR · +2 STA // HEAVY SCUTE-STITCHED CINCH",
     380, 4, 0, 0, false, false, false, 0, 2, 0},  // 54
    {std::nullopt, "tidal_kelp_ration", "KRATN", "Tidal Kelp Ration",
     "PROVISION // SALT-CURED TERMINATOR KELP & MYCELIAL TRAIL CAKE",
     185, 0, 0, 0, true, false, false, 0, 2, 0},  // 55
    {18, "brine_lantern_cell", "*BLNT", "Brine Lantern Cell",
     "WEARABLE SECONDARY // +3 AC // WARM AMBER NOMAD DRIFTWOOD LANTERN",
     420, 3, 0, 0, false, false, false, 0, 2, 0},  // 56
    {std::nullopt, "blind_crystal_loach", "CLOCH", "Blind Crystal Loach",
     "FRESH CATCH // TRANSLUCENT EYELESS LOACH FROM THE GEOTHERMAL CRYSTAL POOL",
     26, 0, 0, 0, true, false, false, 0, 2, 0},  // 57
    {std::nullopt, "pale_cavern_prawn", "CPRWN", "Pale Cavern Prawn",
     "FRESH CATCH // MINERAL-SHELLED PRAWN GRAZING SUBTERRANEAN QUARTZ VENTS",
     32, 0, 0, 0, true, false, false, 0, 2, 0},  // 58
    {std::nullopt, "terminator_brine_fin", "BRFIN", "Terminator Brine-fin",
     "FRESH CATCH // SILVER-SCALED SHOAL FISH OF THE TERMINATOR MELTWATER SEA",
     34, 0, 0, 0, true, false, false, 0, 2, 0},  // 59
    {std::nullopt, "spore_fed_reef_eel", "RFEEL", "Spore-Fed Reef Eel",
     "RARE CATCH // BIOLUMINESCENT REEF EEL GRAZING PROTOTAXITES SPORE MATS",
     46, 0, 0, 0, true, false, false, 0, 2, 0},  // 60
    {std::nullopt, "obsidian_rock_crab", "OCRAB", "Obsidian Rock Crab",
     "FRESH CATCH // HEAVY BASALT-SHELLED INTERTIDAL CRAB FROM SECTOR TERM-01",
     38, 0, 0, 0, true, false, false, 0, 2, 0},  // 61
    {std::nullopt, "schematic_solar_lance", "SCHSL", "Field Schematic: Solar Lance",
     "FIELD SCHEMATIC // RIGHT-CLICK OR PRESS U TO SCRIBE [SOLAR LANCE] INTO FIELD BOOK (B)",
     120, 0, 0, 0, false, false, false, 0, 2, 0},  // 62
    {std::nullopt, "schematic_aegis_harmonic", "SCHAH", "Field Schematic: Aegis Harmonic",
     "FIELD SCHEMATIC // RIGHT-CLICK OR PRESS U TO SCRIBE [AEGIS HARMONIC] INTO FIELD BOOK (B)",
     145, 0, 0, 0, false, false, false, 0, 2, 0},  // 63
    {std::nullopt, "schematic_revive_spark", "SCHRS", "Field Schematic: Revive Spark",
     "FIELD SCHEMATIC // RIGHT-CLICK OR PRESS U TO SCRIBE [REVIVE SPARK] INTO FIELD BOOK (B)",
     280, 0, 0, 0, false, false, false, 0, 2, 0},  // 64
}};

// [SECTION] Lookups and coin text ----------------------------------------

// The record whose key equals `key` after trimming Unicode white space from
// both ends (case matters); nullptr when there is none. Allocates nothing.
const ItemDef* find_item_def(std::string_view key);

// A lore item stays with its owner at death: no-drop, not wearable, not a
// bag and worthless. Unknown keys are not lore items.
bool is_lore_item(std::string_view key);

// An amount of the smallest coin as "1 VEPP 2 VEGP 3 VESP 4 VECP" (zero parts
// left out); 0 or less gives "0 VECP".
std::string format_coin_amount(i64 amount);

}  // namespace talvo
