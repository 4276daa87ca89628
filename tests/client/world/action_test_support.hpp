#pragma once
// A world action's surroundings for tests: world, sheet, log, window state,
// a recording relay sink that can be closed, a manual clock, recorded sound
// cues, and the context that ties them together.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/clock.hpp"
#include "base/random.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/action_context.hpp"
#include "client/world/world_fixture.hpp"
#include "world_test_support.hpp"

namespace talvo::test {

class RecordingRelaySink final : public RelayRequestSink {
 public:
  bool push(ClientWsMsg msg) override {
    if (closed) return false;
    sent.push_back(std::move(msg));
    return true;
  }
  std::vector<ClientWsMsg> sent;
  bool closed = false;
};

enum class Link : u8 { Offline, Online, Reconnecting };

struct ActionRig {
  VectorWorld world;
  OperatorSheet sheet;
  ChatDeck deck;
  WorldActionState state;
  ManualClock clock;
  RecordingRelaySink relay;
  std::vector<WorldEffect> sounds;
  std::unique_ptr<Random> random;
  std::vector<std::string> commands;  // lines run through the command hook
  std::vector<std::string> trades;    // names given to the trade hook

  explicit ActionRig(Link link = Link::Offline, std::unique_ptr<Random> rng = std::make_unique<Xoshiro256>(7))
      : world(make_fixture_world(link != Link::Offline)), random(std::move(rng)), link_(link) {
    kill_sandbox_creatures(world);
    world.corpses.clear();
    world.ground_items.clear();
    sheet.general[0].reset();
  }

  WorldActionContext ctx() {
    WorldActionContext c{world,     sheet,  deck, state, *random, clock, &relay, &sounds, WorldActionHooks{},
                         "local_op", link_ != Link::Offline, link_ == Link::Online, false, true};
    c.hooks.run_command_line = [this](std::string_view line) { commands.emplace_back(line); };
    c.hooks.trade_command = [this](std::string_view name, bool) { trades.emplace_back(name); };
    return c;
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const ChatLine& l : deck.lines) out.push_back(l.text);
    return out;
  }
  std::string last_line() const { return deck.lines.empty() ? std::string() : deck.lines.back().text; }

  Link link_;
};

inline InventoryItem catalog_item(std::string_view key, u32 count = 1) {
  ItemSlot made = item_from_key(key, count);
  if (!made) ADD_FAILURE() << "not in the catalog: " << key;
  return made ? *made : InventoryItem{};
}

}  // namespace talvo::test
