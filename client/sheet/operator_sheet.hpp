#pragma once
// The local operator's sheet: level, vitals, class, skills, abilities,
// purse, the eight general slots with their bags, the cursor, the worn items
// and the small per-frame state the inventory, character, merchant and trade
// windows share. One lives in ClientState, owned by the UI thread.
//
// [SECTION] Requests and small records
// [SECTION] Requests in flight
// [SECTION] OperatorSheet
// [SECTION] Class and vitals rules
#include <array>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/screen_point.hpp"
#include "base/types.hpp"
#include "client/sheet/inventory_item.hpp"
#include "client/sheet/window_placement.hpp"
#include "proto/class_id.hpp"
#include "wire/character_skills.hpp"

namespace talvo {

// [SECTION] Requests and small records

inline constexpr std::size_t GENERAL_SLOTS = 8;
inline constexpr u8 ABILITY_NONE = 255;
inline constexpr i32 SHEET_LEVEL_MAX = 999;

// Where the inventory's keyboard selection sits.
enum class InventoryArea : u8 { Worn = 0, General = 1, Bag = 2 };
struct InventorySelection {
  InventoryArea area = InventoryArea::General;
  u8 index = 0;
  friend bool operator==(const InventorySelection&, const InventorySelection&) = default;
};

// An inventory place: a general slot, or a sub-slot of the bag in it.
struct InventoryPlace {
  u8 slot = 0;
  std::optional<u8> sub;
  friend bool operator==(const InventoryPlace&, const InventoryPlace&) = default;
};

struct PendingSale {
  InventoryPlace place;
  std::string id_key;
  u32 count = 1;
  friend bool operator==(const PendingSale&, const PendingSale&) = default;
};

struct PendingScribe {
  std::string id_key;
  InventoryPlace place;
  friend bool operator==(const PendingScribe&, const PendingScribe&) = default;
};

struct TradePick {
  u8 slot = 0;
  bool in_bag = false;
  u8 sub = 0;
  friend bool operator==(const TradePick&, const TradePick&) = default;
};

enum class CharacterTab : u8 { Inventory = 0, Skills = 1, Bio = 2 };

// [SECTION] Requests in flight
//
// Requests sent to the relay whose answers change the packs or the cursor,
// not answered yet. The relay answers each kind in the order it was asked,
// so each queue is matched oldest first, and an answer about one corpse,
// ground item or trade meets only a request about it. While a request
// whose answer carries the relay's whole listing of the packs is out, the
// packs stay as the relay read them and every other request waits; while a
// sale, a bandage use or a pick-up is out, a listing request waits, and
// what a sale or use names stays where it was named. While any of them is
// out the relay is told no sheet: it has carried the request out on its
// copy, and a sheet without the answer would take the result back out of
// it. One record, reset as a whole by every session transition. A request
// left unanswered for ITEM_REQUEST_WAIT_SECS counts as lost: the
// connection that owes it is given up, so no answer of it is applied any
// more, and the next welcome's listing stands.

inline constexpr f64 ITEM_REQUEST_WAIT_SECS = 10.0;

// A place in the packs as a request names it: a general slot, or a sub-slot
// of the bag in it.
struct RequestedPlace {
  u64 slot = 0;
  std::optional<u64> sub;
  friend bool operator==(const RequestedPlace&, const RequestedPlace&) = default;
};

// Requests answered with the relay's listing of the packs.
enum class ListingRequest : u8 { CorpseTake = 0, Scribe = 1, TradeAccept = 2, ClassChoice = 3 };

struct ListingWait {
  ListingRequest kind = ListingRequest::CorpseTake;
  f64 sent_at = 0.0;  // monotonic seconds
  // The relay holds the accept while the peer decides: no time limit then.
  bool acknowledged = false;
  // A take: the corpse it takes from; only that corpse's answer ends it.
  std::optional<u64> corpse_id;
  friend bool operator==(const ListingWait&, const ListingWait&) = default;
};

// A merchant sale (with the place and key it names) or purchase.
struct MerchantRequest {
  std::optional<RequestedPlace> sold;  // none: a purchase
  std::string id_key;
  u32 count = 1;
  f64 sent_at = 0.0;
  friend bool operator==(const MerchantRequest&, const MerchantRequest&) = default;
};

struct BandageRequest {
  RequestedPlace place;
  f64 sent_at = 0.0;
  friend bool operator==(const BandageRequest&, const BandageRequest&) = default;
};

// A ground item asked for: its answer puts the item on the cursor.
struct PickupRequest {
  u64 ground_id = 0;
  f64 sent_at = 0.0;
  std::string id_key;  // what lay there, to name it if it goes to another
  // The item left the world before the answer: another player may have it,
  // or the relay gave it to us and has not answered yet. It makes no
  // connection overdue, but holds the sheet until answered or until its
  // connection ends: a sheet told meanwhile would erase the item from the
  // relay's copy.
  bool gone = false;
  // An item action was refused while this request held the sheet: once it
  // is gone, it holds it no longer than the limit. (A refusal met by an
  // earlier hold waits on nothing here.)
  bool held_back = false;
  // The limit passed without an answer, and the log said so.
  bool unanswered_told = false;
  friend bool operator==(const PickupRequest&, const PickupRequest&) = default;
};

struct ItemRequests {
  std::deque<ListingWait> listings;
  std::deque<MerchantRequest> merchant;
  std::deque<BandageRequest> bandages;
  std::deque<PickupRequest> pickups;
  // Requests were out when their connection was lost: the relay may have
  // carried them out, so the next welcome's listing is the packs.
  bool listing_owed = false;
  // Catches landed while a request was out: they go into the packs once
  // its answer (or the welcome's listing) has been laid, never under it.
  std::vector<InventoryItem> catches;
  friend bool operator==(const ItemRequests&, const ItemRequests&) = default;
};

// [SECTION] OperatorSheet

using BagList = std::vector<ItemSlot>;

struct OperatorSheet {
  std::optional<u8> open_bag;
  std::array<ItemSlot, GENERAL_SLOTS> general{};
  ItemSlot cursor;
  InventorySelection selection;
  std::optional<PendingSale> pending_sale;
  std::optional<InventoryPlace> pending_bandage;
  std::optional<InventoryPlace> pending_trade_offer;
  std::optional<PendingScribe> pending_scribe;
  std::string alias = "local_op";
  std::string bio;
  std::array<BagList, GENERAL_SLOTS> bags{};
  std::vector<InventoryItem> worn;
  std::vector<TradePick> trade_picks;
  ItemRequests requests;  // sent to the relay, not answered yet
  std::optional<std::string> status;
  bool ward_active = false;
  i32 ward_ac = 0;
  i32 ward_hp = 0;
  u32 ward_secs = 0;
  u64 xp = 0;
  i64 coins = 0;
  std::set<u8> scribed{8};
  WindowPlacement character_window_placement;
  std::array<u8, 4> ability_bar{ABILITY_NONE, ABILITY_NONE, ABILITY_NONE, 7};
  CharacterSkills skills{1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 1};
  i32 level = 1;
  i32 hp = 24, max_hp = 24;
  i32 src = 20, max_src = 20;
  u32 fishing_skill = 1;
  bool character_window_open = false;
  bool drop_confirm_request = false;
  bool sync_needed = false;
  // A sheet was queued on the current connection: lost with it unread, it
  // goes again on the next.
  bool sync_queued = false;
  bool bio_dirty = false;
  bool trade_open = false;
  bool inventory_focus = false;
  // The BIO field held the keyboard when the character window last drew it.
  bool bio_field_focused = false;
  bool merchant_open = false;
  CharacterTab character_tab = CharacterTab::Inventory;
  ClassId class_id = ClassId::None;
  u8 pending_ability_use = ABILITY_NONE;
  u8 pending_ability_drag = ABILITY_NONE;

  friend bool operator==(const OperatorSheet&, const OperatorSheet&) = default;

  // Out of line: the members' construction, copies and teardown are compiled
  // once, not in every file that makes one.
  OperatorSheet();
  ~OperatorSheet();
  OperatorSheet(const OperatorSheet&);
  OperatorSheet(OperatorSheet&&);
  OperatorSheet& operator=(const OperatorSheet&);
  OperatorSheet& operator=(OperatorSheet&&);
};

inline constexpr std::string_view DEFAULT_OPERATOR_BIO = "ORLEM // TALVO Operator.\nExploring Oasis Sector +00, +00.";

// The sheet a new client starts with: the deck key in general slot 0 and
// the stored profile bio, or the default bio when that is blank.
OperatorSheet new_operator_sheet(std::string_view profile_bio);

// [SECTION] Class and vitals rules

// Guardian-only items need a guardian (or no class); conduits may not wear
// one-hand slashing weapons.
bool class_may_wear(ClassId class_id, const InventoryItem& item);

// The starter weapon a class wields: each class's own one it may wear.
std::string_view starter_weapon_key(ClassId class_id);
bool is_starter_weapon(std::string_view key);

i32 compute_max_hp(const OperatorSheet& sheet);
i32 compute_max_src(const OperatorSheet& sheet);

void recompute_vitals(OperatorSheet& sheet);
// Returns whether the level rose.
bool set_level_and_xp(OperatorSheet& sheet, u32 level, i64 xp);
// Full health after death or resurrection.
void reset_vitals_for_level(OperatorSheet& sheet, i32 level, i64 xp);
// As the relay reports them; an xp of 0 keeps the sheet's (from level 2).
void set_level_and_hp(OperatorSheet& sheet, i32 hp, i32 max_hp, i32 level, i64 xp);
void apply_source_and_ward(OperatorSheet& sheet, std::optional<std::string_view> class_name, i32 src, i32 max_src,
                           u32 ward_secs);
// Returns the new maximum SRC.
i32 apply_class_choice(OperatorSheet& sheet, ClassId class_id);
void ensure_starter_weapon(OperatorSheet& sheet);

// The four ability codes of a class's bar; [255, 255, 255, 7] without class.
std::array<u8, 4> class_ability_bar(ClassId class_id);

}  // namespace talvo
