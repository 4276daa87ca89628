#pragma once
// What a world action touches beyond the world model: the operator's sheet,
// the message log, the relay request sink, the exchange windows' state, the
// sound cues, the flags that say online or offline, the random source and
// the clock. The caller (the in-world screen, the pending world commands)
// builds one per call from the client state; tests build one from locals.
//
// Online means signed in and connected. Signed in but not connected is a
// reconnect in progress: such a world is neither the relay's nor the
// sandbox's, and the actions that would change the online character
// locally are refused.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/random.hpp"
#include "base/types.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/sheet/inventory_item.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_event.hpp"
#include "wire/client_msg.hpp"
#include "wire/trade_records.hpp"

namespace talvo {

// Where requests for the relay go; push answers whether the queue took the
// message (false once the session task has ended and closed it).
class RelayRequestSink {
 public:
  virtual ~RelayRequestSink() = default;
  virtual bool push(ClientWsMsg msg) = 0;
};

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

// The merchant window; its open flag is the sheet's merchant_open.
struct MerchantWindow {
  Trader trader = Trader::KraaVek;
  std::string greeting;
  std::vector<MerchantStockEntry> dynamic_stock;  // resold goods; online the relay replaces the list whole
  std::optional<std::string> status;              // the trader's last answer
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

// Calls into parts that live elsewhere (chat commands, trade, camp, move
// sync). An empty hook does nothing.
struct WorldActionHooks {
  // Runs a line as typed in the main deck, then the pending world commands.
  std::function<void(std::string_view line)> run_command_line;
  std::function<void()> consider_target;
  std::function<void(std::string_view name, bool offer_cursor_item)> trade_command;
  std::function<void()> reset_trade_window;
  // Stops a running camp countdown; true when one was running.
  std::function<bool()> abandon_camp;
  // Makes the next frame send a move (the operator stood up).
  std::function<void()> force_move_sync;
};

struct WorldActionContext {
  VectorWorld& world;
  OperatorSheet& sheet;
  ChatDeck& deck;
  WorldActionState& state;
  Random& random;
  const Clock& clock;
  RelayRequestSink* relay = nullptr;       // none: no relay session, nothing is sent
  std::vector<WorldEffect>* sounds = nullptr;  // cues for the sound ring
  WorldActionHooks hooks;
  std::string operator_identity = "local_op";
  bool signed_in = false;
  bool relay_connected = false;
  bool japanese = false;
  bool world_is_live = true;

  bool online() const { return signed_in && relay_connected; }
  bool reconnecting() const { return signed_in && !relay_connected; }
};

// The line of an action refused while a reconnect is in progress.
inline constexpr std::string_view RECONNECTING_REFUSAL_TEXT =
    "[SYS] // Reconnecting to the relay -- try that again once the link is back.";

// [SECTION] Small helpers shared by the action files

// A notice or system line: a group line when it begins "[GRP] //".
void post_system_line(WorldActionContext& ctx, std::string text);
void post_skill_line(WorldActionContext& ctx, std::string text);
void post_say_line(WorldActionContext& ctx, std::string speaker, std::string text);
// Pushed only while the world is live.
void push_cue(WorldActionContext& ctx, SoundKind kind, bool variant = false);
// True when a sink exists and took the message.
bool queue_request(WorldActionContext& ctx, ClientWsMsg msg);

// Distance on the plane from the avatar.
f32 plane_distance_from_avatar(const VectorWorld& world, f32 x, f32 z);

i64 add_coins_saturating(i64 purse, i64 amount);

}  // namespace talvo
