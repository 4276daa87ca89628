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
#include "client/sheet/inventory_item.hpp"
#include "client/world/world_action_state.hpp"
#include "client/world/world_effect.hpp"
#include "client/world/world_event.hpp"
#include "wire/client_msg.hpp"
#include "wire/trade_records.hpp"

namespace talvo {

struct ChatDeck;
struct OperatorSheet;
struct VectorWorld;

// Where requests for the relay go; push answers whether the queue took the
// message (false once the session task has ended and closed it).
class RelayRequestSink {
 public:
  virtual ~RelayRequestSink() = default;
  virtual bool push(ClientWsMsg msg) = 0;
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
