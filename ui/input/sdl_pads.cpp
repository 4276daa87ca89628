/*
 * Keeps SDL controllers open in a fixed set of slots and reads a slot on demand as a pad record.
 * The constructor and hot-plug events lead to refill, which closes detached pads and then opens
 * new ones. The object owns the handles in slots_ and closes them when destroyed, so it must go
 * before SDL's controller subsystem is shut down.
 */
#include "ui/input/sdl_pads.hpp"

#include <algorithm>
#include <cmath>

namespace talvo {

namespace {

struct ButtonBit {
  SDL_GameControllerButton button;
  u16 bit;
};
// Buttons without an entry here, such as the guide button, are not reported.
constexpr ButtonBit kButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, pad_button::kDpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, pad_button::kDpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, pad_button::kDpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, pad_button::kDpadRight},
    {SDL_CONTROLLER_BUTTON_START, pad_button::kStart},
    {SDL_CONTROLLER_BUTTON_BACK, pad_button::kBack},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, pad_button::kLeftStick},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, pad_button::kRightStick},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, pad_button::kLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, pad_button::kRightShoulder},
    {SDL_CONTROLLER_BUTTON_A, pad_button::kA},
    {SDL_CONTROLLER_BUTTON_B, pad_button::kB},
    {SDL_CONTROLLER_BUTTON_X, pad_button::kX},
    {SDL_CONTROLLER_BUTTON_Y, pad_button::kY},
};

// SDL's y axes point down; the record's point up.
i16 flip(Sint16 v) { return static_cast<i16>(std::clamp(-static_cast<int>(v), -32768, 32767)); }

// SDL's triggers run 0..32767; the record's 0..255.
u8 trigger(Sint16 v) {
  // Adding 16383, half the divisor, rounds to the nearest step: 64 gives 0, 65 gives 1 and 32767
  // gives 255.
  const int clamped = std::clamp(static_cast<int>(v), 0, 32767);
  return static_cast<u8>((clamped * 255 + 16383) / 32767);
}

}  // namespace

RawPadState read_pad_state(SDL_GameController* pad) {
  RawPadState s;
  for (const ButtonBit& b : kButtons)
    if (SDL_GameControllerGetButton(pad, b.button) != 0) s.buttons = static_cast<u16>(s.buttons | b.bit);
  s.left_trigger = trigger(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  s.right_trigger = trigger(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  s.left_x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
  // A stick pushed fully up reads -32768, whose negation does not fit 16 bits; flip limits it to
  // 32767.
  s.left_y = flip(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
  s.right_x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
  s.right_y = flip(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
  return s;
}

SdlPads::SdlPads() { refill(); }

SdlPads::~SdlPads() {
  for (SDL_GameController*& p : slots_)
    if (p != nullptr) SDL_GameControllerClose(p);
}

// Either event causes a full rescan, so the device number in the event is not needed and a
// repeated event changes nothing.
void SdlPads::handle_event(const SDL_Event& e) {
  if (e.type == SDL_CONTROLLERDEVICEADDED || e.type == SDL_CONTROLLERDEVICEREMOVED) refill();
}

std::optional<RawPadState> SdlPads::get_state(u8 index) {
  SDL_GameController* pad = controller(index);
  // A pulled-out pad can stay in its slot until the next refill, so being attached is tested on
  // each read.
  if (pad == nullptr || SDL_GameControllerGetAttached(pad) != SDL_TRUE) return std::nullopt;
  return read_pad_state(pad);
}

void SdlPads::refill() {
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;
  for (SDL_GameController*& p : slots_) {
    // Detached pads go first, so that a new one can take their slot in the same pass.
    if (p != nullptr && SDL_GameControllerGetAttached(p) != SDL_TRUE) {
      SDL_GameControllerClose(p);
      p = nullptr;
    }
  }
  const int count = SDL_NumJoysticks();
  for (int j = 0; j < count; ++j) {
    if (SDL_IsGameController(j) != SDL_TRUE) continue;
    // The index j can shift as devices come and go, while the instance id stays with the device.
    // Without this comparison a pad already open would take a second slot.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(j);
    const bool open = std::any_of(slots_.begin(), slots_.end(), [&](SDL_GameController* p) {
      return p != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == id;
    });
    if (open) continue;
    // The lowest empty slot is used and other pads keep their index. If opening fails, the slot
    // stays null and so remains free.
    auto free_slot = std::find(slots_.begin(), slots_.end(), nullptr);
    if (free_slot == slots_.end()) return;  // four pads: the rest wait
    *free_slot = SDL_GameControllerOpen(j);
  }
}

}  // namespace talvo
