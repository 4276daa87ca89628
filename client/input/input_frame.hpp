#pragma once
// `InputFrame`: one frame's keyboard, text, IME, pointer, wheel and
// controller input as consumable events. The window's event pump fills it
// from the platform's events (each event remembers which platform event it
// came from); the hotkey and chat routing run on it before the GUI toolkit
// starts its frame, and only the events nobody consumed reach the toolkit.
// Readers later in the frame (the world view) see the same frame, consumed
// events left out.
//
//   InputFrame f = start_input_frame(carry);
//   add_input_event(f, carry, KeyPress{Key::Escape, true, false, {}}, 7);
//   if (consume_escape(f)) ...;            // later readers no longer see it
//   auto gui = finish_input_frame(f, carry);  // which events the toolkit gets
//   forward_by_source(f, gui, n);             // the same for each of the n
//                                             // platform events
//
// [SECTION] Keys and events
// [SECTION] InputFrame and its carry between frames
// [SECTION] Reading and consuming
#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/types.hpp"
#include "client/input/gamepad.hpp"

namespace talvo {

// [SECTION] Keys and events

// The logical keys the client reads; every other key is `Other`.
enum class Key : u8 {
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,  // the main row
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Tab, Escape, Enter, Backspace, Space, Backtick, Slash,
  ArrowLeft, ArrowRight, ArrowUp, ArrowDown,
  Insert, Delete, Home, End,
  Copy,  // a keyboard's own copy key
  Other,
};
inline constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::Other) + 1;

constexpr Key letter_key(char c) {
  return static_cast<Key>(static_cast<u8>(Key::A) + static_cast<u8>((c >= 'a' ? c - 'a' : c - 'A')));
}
constexpr Key digit_key(u8 d) { return static_cast<Key>(static_cast<u8>(Key::Num0) + d); }

// The command key is Ctrl on the client's platforms.
struct KeyMods {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool command = false;
  bool operator==(const KeyMods&) const = default;
};

struct KeyPress {
  Key key = Key::Other;
  bool pressed = true;  // false: a release
  bool repeat = false;
  KeyMods mods;
};
struct TextInput {
  std::string text;
};
// An input method's composition (preedit) text; empty when it ends.
struct Composition {
  std::string text;
};
struct PointerMove {
  f32 x = 0.0f;
  f32 y = 0.0f;
};
enum class PointerButtonId : u8 { Primary = 0, Secondary = 1, Middle = 2, Other = 3 };
struct PointerButton {
  PointerButtonId button = PointerButtonId::Primary;
  bool pressed = true;
  f32 x = 0.0f;
  f32 y = 0.0f;
};
struct Wheel {
  f32 dx = 0.0f;
  f32 dy = 0.0f;
};
using InputEventKind = std::variant<KeyPress, TextInput, Composition, PointerMove, PointerButton, Wheel>;

// Who took a key's press. Its repeats are the holder's until the key is
// released: the world's interaction and reply keys, the inventory keys of
// each pane (the character window's, the corpse loot's, the merchant's),
// the Escape that made a text field let the keyboard go and the Enter that
// opened or sent the chat line are held; every other reader reads only
// presses that nobody holds. The world and a field act once per press: the
// repeats of their presses are spent (`spend_held_repeats`).
enum class KeyHolder : u8 { None, World, Windows, CorpseLoot, Merchant, Field };

struct InputEvent {
  InputEventKind kind;
  u32 source = 0;  // the index of the platform event it came from
  bool consumed = false;
  KeyHolder holder = KeyHolder::None;  // a key press: who holds it (a repeat: who held its press)
};

// [SECTION] InputFrame and its carry between frames

// Pointer travel up to which a press and release still make a click.
inline constexpr f32 kClickSlop = 6.0f;

// Where a key down now went, from its press to its release: to the GUI
// toolkit (its repeats and release follow) or to the client (its repeats
// stay with the client; `holders` names the reader holding it).
enum class KeyOwner : u8 { None, Toolkit, Client };

// The characters typed for nobody, per key: its press down now was made
// while the world had the keyboard, so it and its repeats type for nobody
// and its repeats act nowhere (but in a pane); the characters such presses
// typed that have not come yet (an input method commits text on its own
// schedule), or -1: a character came ahead of the key's press; and
// whether a key the client does not name (the keypad's) went down whose
// character has not come yet (the next character is its). One record,
// ended as a whole when the keyboard is lost.
struct TypedDebts {
  std::bitset<kKeyCount> world_pressed;
  std::array<i8, kKeyCount> text_owed{};
  bool unnamed_typing = false;
};

// What outlives a frame: held keys and modifiers, the composition under
// way, where the primary button went down, each key's owner and who holds
// its press, and the characters typed for nobody that have not come yet.
struct InputCarry {
  KeyMods modifiers;
  std::bitset<kKeyCount> held;
  std::array<KeyOwner, kKeyCount> owners{};
  // The toolkit saw these keys go down and up in the last frame: it hears
  // the release at the start of the next one, where a new press of the key
  // would read as the same press still held.
  std::bitset<kKeyCount> toolkit_release_late;
  std::array<KeyHolder, kKeyCount> holders{};
  TypedDebts debts;
  // The toolkit read a Tab last frame: the field it moves its focus to
  // takes the keyboard only when drawn in this one.
  bool field_tabbed = false;
  std::string composition;
  std::optional<PointerMove> pointer;
  std::optional<PointerMove> primary_down_at;
};

// Who types what the keyboard gives this frame, as the frame starts: the
// world (its keys act, each in a frame of its own), the chat line the
// client types until its field takes the keyboard (text, the Enter that
// sends it and the Escape that closes it; Tab stays out of it; a shifted
// key it cannot name waits with its character for the field), or a field
// of the toolkit.
enum class Typist : u8 { World, Line, Field };

struct InputFrame {
  std::vector<InputEvent> events;
  // Decided once by the routing before anything reads the keys: every
  // later reader (the windows drawn in the frame) asks this, not the
  // toolkit's focus of the last frame.
  Typist typist = Typist::World;
  KeyMods modifiers;                // as the frame's key events last showed them
  std::bitset<kKeyCount> held;      // keys down at the end of the frame
  std::array<KeyHolder, kKeyCount> holders{};  // who holds each key's press as the frame stands
  TypedDebts debts;                 // as the carry's, while `spend_text_for_nobody` walks
  bool composing = false;           // an input method composes text in this frame
  std::optional<PointerMove> pointer;
  GamepadFrame gamepad;             // filled by the controller poll
  bool gamepad_back_unclaimed = false;
  // The carry as the frame started, and where among the events the window
  // lost the keyboard: a frame cut short is laid again from them.
  InputCarry start;
  std::optional<std::size_t> keys_lost_at;
  std::optional<u32> keys_lost_source;  // the platform event that said so
  // The platform event from which on the events were left for the next
  // frame (`defer_input_from`).
  std::optional<u32> deferred_source;
};

InputFrame start_input_frame(const InputCarry& carry);
void add_input_event(InputFrame& frame, InputCarry& carry, InputEventKind kind, u32 source);
// The window lost the keyboard (platform event `source`): nothing counts
// as held any more.
void release_all_keys(InputFrame& frame, InputCarry& carry, std::optional<u32> source = std::nullopt);

// After the routing: notes the keys whose press was consumed, who holds
// each press still down and the characters spent presses still owe, and
// returns, per event, whether the GUI toolkit may see it. A consumed press
// is never passed on, nor are the repeats of a key whose press was
// consumed. The release of a key goes wherever its press went: to the
// toolkit when it saw the press, however its repeats were read.
std::vector<bool> finish_input_frame(const InputFrame& frame, InputCarry& carry);
// The same answer per platform event, of which there were `source_count`:
// the answer of the input event each one became; one that became none (a
// window or controller event, a repaint request) passes on. The frame's
// events skip those, so the two counts differ in any frame that has them.
std::vector<bool> forward_by_source(const InputFrame& frame, const std::vector<bool>& forward,
                                    std::size_t source_count);

// Where the frame must end so that every key is read in the state slow
// typing would leave for it, the events from there on waiting for the next
// frame. Nothing reads past a key that may change who types: the world
// reads one key a frame (with the character it typed); the client's line
// types and waits at any other key until its field takes the keyboard; a
// field takes text and then at most one other key, which the
// toolkit would otherwise read before the text or not at all (a second
// press of a key whose release it hears late). The world's key keeps only
// its own characters in its frame, and a pane's key each repeat in a frame
// of its own (the pane steps once a frame).
std::optional<std::size_t> frame_cut(const InputFrame& frame, Typist typist);
// The toolkit drops every key and character of a frame in which the
// window lost the keyboard: the loss takes a frame of its own. Leaves for
// the next frame the loss with what follows it, when something was typed
// before it, else what follows it. Returns whether the frame had a loss.
bool cut_at_keyboard_loss(InputFrame& frame);
// Leaves every platform event of the frame for the next one, window
// events among them.
void defer_all_input(InputFrame& frame);
// Leaves the events from `at` on for the next frame: they leave this one,
// whose keys, modifiers and pointer stand as they did before them, and
// their platform events go again (from `deferred_source`).
void defer_input_from(InputFrame& frame, std::size_t at);

// The characters typed for nobody: a key pressed while the world has the
// keyboard types a character that no line and no field may receive, in
// this frame or a later one, with those of its repeats. Walks the frame in
// order: such a press (or repeat) owes its character, a press made while
// something types owes none, and each character of a key that owes one is
// consumed. The repeats of such a press are consumed too, but for the keys
// a pane steps with: the world acts once per press. What is still owed
// stays owed until the key's next press; a character the world's frame
// gets before its key's press (and after no key the client does not name,
// which typed it) is that press's, which then owes none, if no other named
// key is pressed in between (in whatever frames they fall).
void spend_text_for_nobody(InputFrame& frame, bool world_keyboard);

// [SECTION] Reading and consuming

// Which modifiers a press must show. Alt and Shift must be held when named
// and may be held when not; Ctrl (or the command key) must be held exactly
// when named. So Tab matches Shift+Tab and Alt+Tab, never Ctrl+Tab.
struct ModPattern {
  bool alt = false;
  bool shift = false;
  bool ctrl = false;
};
bool mods_match(const KeyMods& mods, ModPattern pattern);

// Consumes every unconsumed press (repeats included) of `key` that matches
// and that nobody holds; returns how many.
u32 consume_key(InputFrame& frame, Key key, ModPattern pattern = {});
// Unconsumed presses of `key` that nobody holds, whatever the modifiers;
// nothing is consumed.
u32 count_presses(const InputFrame& frame, Key key);

// The presses a holder reads: consumes the matching new presses of `key`
// that nobody holds, which `holder` then holds with their repeats to come,
// and the repeats of a press it holds. A repeat of a press nobody took is
// left alone. Returns how many.
u32 take_presses(InputFrame& frame, Key key, KeyHolder holder, ModPattern pattern = {});
// Gives the presses of `key` that nobody holds to `holder` without taking
// them: its reader takes them later in the frame. Returns how many.
u32 hold_presses(InputFrame& frame, Key key, KeyHolder holder);
// The world and a text field act once per press: every repeat of a press
// they hold is consumed before anything reads the frame. Returns how many.
u32 spend_held_repeats(InputFrame& frame);
// Gives the press at `at` (nobody holds it) to `holder` and consumes it
// with the repeats after it in the frame.
void take_press_at(InputFrame& frame, std::size_t at, KeyHolder holder);
// Gives the press at `at` to `holder` without taking it: its reader takes
// it later in the frame.
void hold_press_at(InputFrame& frame, std::size_t at, KeyHolder holder);
KeyHolder key_holder(const InputFrame& frame, Key key);
bool key_pressed(const InputFrame& frame, Key key);
bool key_held(const InputFrame& frame, Key key);

// Removes every text event of exactly one character equal to `letter`
// (ASCII letters compared without case).
void remove_typed_letter(InputFrame& frame, char letter);
// Removes every text event equal to `text`.
void remove_typed_text(InputFrame& frame, std::string_view text);

// The shared input helpers.
bool enter_pressed(const InputFrame& frame);
bool primary_click_released(const InputFrame& frame, const InputCarry& carry);
void consume_any_tab(InputFrame& frame);  // Ctrl+Shift, Ctrl, Shift, plain: all four
bool consume_ctrl_shift_tab(InputFrame& frame);
bool consume_ctrl_tab(InputFrame& frame);
bool consume_shift_tab(InputFrame& frame);
bool consume_tab(InputFrame& frame);
bool consume_escape(InputFrame& frame);
bool consume_backspace(InputFrame& frame);
bool consume_i_key(InputFrame& frame);

// True when neither Ctrl, the command key nor Alt is held in the frame.
bool no_ctrl_or_alt(const InputFrame& frame);

}  // namespace talvo
