#pragma once
// The window's SDL events as the frame's `InputFrame`: keys by their
// logical (layout) key with the modifiers the event carries, text, IME
// composition, pointer and wheel. Each event remembers its index in the
// SDL list, so what the routing leaves can be handed on.
#include <span>

#include <SDL.h>

#include "client/input/input_frame.hpp"

namespace talvo {

Key key_from_sdl(SDL_Keycode key);
KeyMods mods_from_sdl(Uint16 mod);

// Starts the frame from `carry` and adds every input event of `events`.
InputFrame collect_input_frame(std::span<const SDL_Event> events, InputCarry& carry);

}  // namespace talvo
