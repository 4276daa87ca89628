#pragma once
// The character select screen's state, owned by ClientApp. The character
// tasks report through its channel; the frame update drains it.
#include <optional>
#include <string>
#include <vector>

#include "base/types.hpp"
#include "client/accounts/character_records.hpp"
#include "client/accounts/task_result.hpp"
#include "client/runtime/channel.hpp"

namespace talvo {

struct CharacterSelectState {
  ChannelSender<CharacterResult> result_tx;
  ChannelReceiver<CharacterResult> result_rx;
  std::vector<CharacterSlotSummary> slots;  // sorted by slot_index
  std::string alias_input;
  std::string confirm_input;
  std::optional<std::string> error_text;
  std::optional<std::string> status_text;
  u64 selected = 0;
  f32 preview_angle = 0.0f;
  bool create_open = false;
  bool confirm_open = false;
  bool busy = false;
  u8 create_class = 0;  // 0 guardian, 1 conduit

  CharacterSelectState() {
    auto [tx, rx] = make_channel<CharacterResult>();
    result_tx = std::move(tx);
    result_rx = std::move(rx);
  }
};

// Back to an empty screen; the preview angle, the chosen class and the
// channel stay.
inline void reset_character_select(CharacterSelectState& s) {
  s.slots.clear();
  s.selected = 0;
  s.create_open = false;
  s.confirm_open = false;
  s.busy = false;
  s.alias_input.clear();
  s.confirm_input.clear();
  s.error_text.reset();
  s.status_text.reset();
}

}  // namespace talvo
