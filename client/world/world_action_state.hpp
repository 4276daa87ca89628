#pragma once
// The in-world windows and prompts that world actions open: the corpse loot,
// the merchant, the ledger and the resurrection offer.
#include <optional>
#include <string>
#include <vector>

#include "base/types.hpp"
#include "client/sheet/inventory_item.hpp"
#include "client/sheet/window_placement.hpp"
#include "wire/trade_records.hpp"

namespace talvo {

inline constexpr std::size_t LOOT_WINDOW_MIN_SLOTS = 8;

// The corpse-loot window's session.
struct CorpseLootSession {
  bool open = false;
  bool local_sandbox = false;  // the client loots this corpse itself
  std::optional<u64> corpse_id;
  std::optional<u64> last_corpse_id;  // of the last loot window closed
  std::string title;
  std::vector<ItemSlot> slots = std::vector<ItemSlot>(LOOT_WINDOW_MIN_SLOTS);
  std::size_t selected = 0;
  std::optional<std::string> text;
  std::optional<u64> pending_slot;  // transient window state
  std::optional<u64> hovered_slot;
  WindowPlacement placement;  // survives closing: the window reopens where it was left
};

enum class Trader : u8 { KraaVek = 0, KaelZir = 1 };

// The merchant window; its open flag is the sheet's merchant_open. The
// requests it sent wait in the sheet's requests in flight.
struct MerchantWindow {
  Trader trader = Trader::KraaVek;
  std::vector<MerchantStockEntry> dynamic_stock;  // resold goods; online the relay replaces the list whole
  std::optional<std::string> status;              // the greeting, then the trader's last answer
  u64 row = 0;
  f32 scroll = 0.0f;
  // The window's tab (0 BUY, 1 SELL) and each tab's selected row; they stay
  // from one visit to the next, as does the placement.
  u8 tab = 0;
  u64 buy_selected = 0;
  u64 sell_selected = 0;
  WindowPlacement placement;
};

struct LedgerWindow {
  bool open = false;
  u8 board = 0;
  u64 row = 0;
  f32 scroll = 0.0f;
};

struct ResurrectionOffer {
  std::string caster;
  u64 corpse_id = 0;
  u32 xp_percent = 0;
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
};

// State of the in-world windows and prompts that world actions open.
struct WorldActionState {
  CorpseLootSession loot;
  MerchantWindow merchant;
  LedgerWindow ledger;
  std::optional<ResurrectionOffer> resurrection_offer;
  bool arena_portal_prompt = false;
  bool arena_state_sent = false;
  bool modal_focus = false;  // the loot window takes the keyboard
};

}  // namespace talvo
