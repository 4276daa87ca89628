#pragma once
// The character select screen's own state, inside ClientApp: the entry
// texts, the open forms, the selection, the class chosen for a new operator
// and the preview's angle. The characters themselves and the requests'
// busy and message texts are the client's (`CharacterRoster`).
#include <string>

#include "base/types.hpp"
#include "proto/class_id.hpp"

namespace talvo {

struct CharacterSelectState {
  std::string alias_input;
  std::string confirm_input;
  u64 selected = 0;
  f32 preview_angle = 0.0f;
  bool create_open = false;
  bool confirm_open = false;
  ClassId create_class = ClassId::Guardian;  // guardian or conduit
};

// Back to an empty screen; the preview angle and the chosen class stay.
inline void reset_character_select(CharacterSelectState& s) {
  s.selected = 0;
  s.create_open = false;
  s.confirm_open = false;
  s.alias_input.clear();
  s.confirm_input.clear();
}

}  // namespace talvo
