#pragma once
// Up to four game controllers through SDL2's GameController API (SDL's own
// mapping database), read as the controller state record. Controllers are
// opened as they are plugged in, into the first free user index; a fifth
// waits until an index frees up. Without the game-controller subsystem no
// pad is ever present.
#include <array>
#include <optional>

#include <SDL.h>

#include "client/input/gamepad.hpp"

namespace talvo {

class SdlPads final : public PadSource {
 public:
  SdlPads();
  ~SdlPads() override;
  SdlPads(const SdlPads&) = delete;
  SdlPads& operator=(const SdlPads&) = delete;

  // Hot-plug: an added or removed controller.
  void handle_event(const SDL_Event& e);
  std::optional<RawPadState> get_state(u8 index) override;

  SDL_GameController* controller(u8 index) const { return index < kPadCount ? slots_[index] : nullptr; }

 private:
  void refill();
  std::array<SDL_GameController*, kPadCount> slots_{};
};

// A controller's state in the record's layout: y up positive, triggers
// 0..255.
RawPadState read_pad_state(SDL_GameController* pad);

}  // namespace talvo
