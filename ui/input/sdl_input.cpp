/*
 * Translates a list of SDL events into the client's own input types. collect_input_frame opens a
 * frame from the carry and walks the list in order, using key_from_sdl and mods_from_sdl for key
 * events. Events of other kinds add nothing but still use up an index, so a source number points
 * straight into the caller's list.
 */
#include "ui/input/sdl_input.hpp"

namespace talvo {

// Letters and function keys are mapped by offset, so Key must list A to Z and F1 to F12 without
// gaps: SDLK_c is two past SDLK_a and becomes the second key after Key::A. Keypad digits have
// their own SDL codes outside these ranges and end as Key::Other.
Key key_from_sdl(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<Key>(static_cast<u8>(Key::A) + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return digit_key(static_cast<u8>(key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<Key>(static_cast<u8>(Key::F1) + (key - SDLK_F1));
  switch (key) {
    case SDLK_TAB: return Key::Tab;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_SPACE: return Key::Space;
    case SDLK_BACKQUOTE: return Key::Backtick;
    case SDLK_SLASH: return Key::Slash;
    case SDLK_LEFT: return Key::ArrowLeft;
    case SDLK_RIGHT: return Key::ArrowRight;
    case SDLK_UP: return Key::ArrowUp;
    case SDLK_DOWN: return Key::ArrowDown;
    case SDLK_INSERT: return Key::Insert;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_COPY: return Key::Copy;
    default: return Key::Other;
  }
}

// Each mask covers the left and the right key, so either one sets the flag.
KeyMods mods_from_sdl(Uint16 mod) {
  KeyMods m;
  m.alt = (mod & KMOD_ALT) != 0;
  m.ctrl = (mod & KMOD_CTRL) != 0;
  m.shift = (mod & KMOD_SHIFT) != 0;
  m.command = m.ctrl;  // Ctrl is the command key here
  return m;
}

InputFrame collect_input_frame(std::span<const SDL_Event> events, InputCarry& carry) {
  InputFrame frame = start_input_frame(carry);
  for (std::size_t i = 0; i < events.size(); ++i) {
    const SDL_Event& e = events[i];
    const u32 source = static_cast<u32>(i);
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        add_input_event(frame, carry,
                        KeyPress{key_from_sdl(e.key.keysym.sym), e.type == SDL_KEYDOWN, e.key.repeat != 0,
                                 mods_from_sdl(e.key.keysym.mod)},
                        source);
        break;
      // Text comes as an event apart from the key press, with its own source number, so routing
      // can judge the two separately.
      case SDL_TEXTINPUT: add_input_event(frame, carry, TextInput{e.text.text}, source); break;
      case SDL_TEXTEDITING: add_input_event(frame, carry, Composition{e.edit.text}, source); break;
      case SDL_MOUSEMOTION:
        add_input_event(frame, carry, PointerMove{static_cast<f32>(e.motion.x), static_cast<f32>(e.motion.y)}, source);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        // Extra buttons, such as those on the side of a mouse, are reported as Other and not
        // dropped.
        PointerButtonId b = PointerButtonId::Other;
        if (e.button.button == SDL_BUTTON_LEFT) b = PointerButtonId::Primary;
        else if (e.button.button == SDL_BUTTON_RIGHT) b = PointerButtonId::Secondary;
        else if (e.button.button == SDL_BUTTON_MIDDLE) b = PointerButtonId::Middle;
        add_input_event(frame, carry,
                        PointerButton{b, e.type == SDL_MOUSEBUTTONDOWN, static_cast<f32>(e.button.x),
                                      static_cast<f32>(e.button.y)},
                        source);
        break;
      }
      // The precise values keep fractions of a step, which the whole-number wheel fields would
      // lose.
      case SDL_MOUSEWHEEL: add_input_event(frame, carry, Wheel{e.wheel.preciseX, e.wheel.preciseY}, source); break;
      case SDL_WINDOWEVENT:
        // Keys released while another window has the keyboard never arrive.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) release_all_keys(frame, carry, source);
        break;
      default: break;
    }
  }
  return frame;
}

}  // namespace talvo
