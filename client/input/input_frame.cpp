#include "client/input/input_frame.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

namespace talvo {

namespace {

std::size_t key_index(Key k) { return static_cast<std::size_t>(k); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Every unconsumed key press event that nobody holds, in order.
template <class F>
void for_each_press(InputFrame& frame, F&& f) {
  for (InputEvent& e : frame.events) {
    if (e.consumed || e.holder != KeyHolder::None) continue;
    if (KeyPress* kp = std::get_if<KeyPress>(&e.kind); kp != nullptr && kp->pressed) f(e, *kp);
  }
}

template <class F>
void for_each_press(const InputFrame& frame, F&& f) {
  for (const InputEvent& e : frame.events) {
    if (e.consumed || e.holder != KeyHolder::None) continue;
    if (const KeyPress* kp = std::get_if<KeyPress>(&e.kind); kp != nullptr && kp->pressed) f(e, *kp);
  }
}

// The world and a field act once per press; the panes act on every repeat.
bool spends_repeats(KeyHolder h) { return h == KeyHolder::World || h == KeyHolder::Field; }

// The keys the inventory, loot and merchant panes step with, which act on
// every repeat.
bool pane_key(Key k) {
  switch (k) {
    case Key::H: case Key::J: case Key::K: case Key::L: case Key::U: case Key::E: case Key::D: case Key::Space:
    case Key::ArrowLeft: case Key::ArrowRight: case Key::ArrowUp: case Key::ArrowDown: return true;
    default: return false;
  }
}

// The key that types `text` when it is one letter, digit, space, slash or
// backtick.
std::optional<Key> key_typing(const std::string& text) {
  if (text.size() != 1) return std::nullopt;
  const char c = text[0];
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return letter_key(c);
  if (c >= '0' && c <= '9') return digit_key(static_cast<u8>(c - '0'));
  if (c == ' ') return Key::Space;
  if (c == '/') return Key::Slash;
  if (c == '`') return Key::Backtick;
  return std::nullopt;
}

// A key press that types a character: a letter, digit, space, slash or
// backtick without Ctrl, Alt or the command key.
bool types_text(const KeyPress& kp) {
  const bool typing_key = (kp.key >= Key::A && kp.key <= Key::Num9) || kp.key == Key::Space ||
                          kp.key == Key::Slash || kp.key == Key::Backtick;
  return typing_key && !kp.mods.ctrl && !kp.mods.alt && !kp.mods.command;
}

// A press whose character `key_typing` names: shifted, a digit, the slash
// and the backtick type characters the client does not map to a key.
bool types_named_text(const KeyPress& kp) {
  if (!types_text(kp)) return false;
  return !kp.mods.shift || (kp.key >= Key::A && kp.key <= Key::Z) || kp.key == Key::Space;
}

// The text event's key, when it types one character of a key.
std::optional<Key> typed_key(const InputEvent& e) {
  const TextInput* t = std::get_if<TextInput>(&e.kind);
  return t == nullptr ? std::nullopt : key_typing(t->text);
}

// `holder` takes the press at `at` (nobody held it): the repeats after it in
// the frame are its too, and so is the key when the frame ends without a
// release or a new press of it. `consume` also spends the press and those
// repeats.
void hold_from(InputFrame& frame, std::size_t at, Key key, KeyHolder holder, bool consume = false) {
  frame.events[at].holder = holder;
  frame.events[at].consumed |= consume;
  for (std::size_t i = at + 1; i < frame.events.size(); ++i) {
    const KeyPress* kp = std::get_if<KeyPress>(&frame.events[i].kind);
    if (kp == nullptr || kp->key != key) continue;
    if (!kp->pressed || !kp->repeat) return;
    frame.events[i].holder = holder;
    frame.events[i].consumed |= consume;
  }
  frame.holders[key_index(key)] = holder;
}

// Each unconsumed press of `key` matching `pattern`, with its index.
template <class F>
void for_each_press_of(InputFrame& frame, Key key, ModPattern pattern, F&& f) {
  for (std::size_t i = 0; i < frame.events.size(); ++i) {
    InputEvent& e = frame.events[i];
    const KeyPress* kp = std::get_if<KeyPress>(&e.kind);
    if (e.consumed || kp == nullptr || !kp->pressed || kp->key != key || !mods_match(kp->mods, pattern)) continue;
    f(e, i);
  }
}

}  // namespace

InputFrame start_input_frame(const InputCarry& carry) {
  InputFrame frame;
  frame.modifiers = carry.modifiers;
  frame.held = carry.held;
  frame.holders = carry.holders;
  frame.debts = carry.debts;
  frame.composing = !carry.composition.empty();
  frame.pointer = carry.pointer;
  frame.start = carry;
  return frame;
}

namespace {

// What an event changes in the carry.
void note_in_carry(InputCarry& carry, const InputEventKind& kind) {
  if (const KeyPress* kp = std::get_if<KeyPress>(&kind)) {
    carry.modifiers = kp->mods;
    carry.held.set(key_index(kp->key), kp->pressed);
  } else if (const Composition* c = std::get_if<Composition>(&kind)) {
    carry.composition = c->text;
  } else if (std::holds_alternative<TextInput>(kind)) {
    carry.composition.clear();  // the composition was committed
  } else if (const PointerMove* m = std::get_if<PointerMove>(&kind)) {
    carry.pointer = *m;
  } else if (const PointerButton* b = std::get_if<PointerButton>(&kind)) {
    carry.pointer = PointerMove{b->x, b->y};
  }
}

void lose_keys(InputCarry& carry) {
  carry.field_tabbed = false;
  carry.held.reset();
  carry.owners = {};
  carry.toolkit_release_late.reset();
  carry.holders = {};
  carry.debts = {};
  carry.modifiers = {};
}

// The carry after the frame's events as they now stand.
InputCarry carry_after_events(const InputFrame& frame) {
  InputCarry carry = frame.start;
  for (std::size_t i = 0; i <= frame.events.size(); ++i) {
    if (frame.keys_lost_at == i) lose_keys(carry);
    if (i < frame.events.size()) note_in_carry(carry, frame.events[i].kind);
  }
  return carry;
}

}  // namespace

void add_input_event(InputFrame& frame, InputCarry& carry, InputEventKind kind, u32 source) {
  note_in_carry(carry, kind);
  frame.modifiers = carry.modifiers;
  frame.held = carry.held;
  frame.pointer = carry.pointer;
  KeyHolder holder = KeyHolder::None;
  if (const KeyPress* kp = std::get_if<KeyPress>(&kind)) {
    // A repeat belongs where its press went; a new press or a release ends that.
    KeyHolder& now = frame.holders[key_index(kp->key)];
    if (kp->pressed && kp->repeat) holder = now;
    else now = KeyHolder::None;
  } else if (const Composition* c = std::get_if<Composition>(&kind); c != nullptr && !c->text.empty()) {
    frame.composing = true;
  }
  frame.events.push_back(InputEvent{std::move(kind), source, false, holder});
}

void release_all_keys(InputFrame& frame, InputCarry& carry, std::optional<u32> source) {
  lose_keys(carry);
  // The first loss is where the frame ends (`cut_at_keyboard_loss`); a
  // later one in the same frame only finds nothing held.
  if (!frame.keys_lost_at) {
    frame.keys_lost_at = frame.events.size();
    frame.keys_lost_source = source;
  }
  frame.held.reset();
  frame.holders = {};
  frame.debts = {};
  frame.modifiers = {};
}

std::optional<std::size_t> frame_cut(const InputFrame& frame, Typist typist) {
  bool acted = false;  // a key other than typing was read
  bool typed = false;  // text went to the field
  std::optional<Key> acted_key;
  // The world's key keeps only its own characters in its frame: one per
  // press or repeat, none when it came before the press. A character ahead
  // of the key is a late one still owed, or the credit of a press to come.
  int own_chars = 0;
  std::array<int, kKeyCount> owed{};
  std::bitset<kKeyCount> credited;
  for (std::size_t k = 0; k < kKeyCount; ++k) {
    owed[k] = std::max<int>(frame.start.debts.text_owed[k], 0);
    credited.set(k, frame.start.debts.text_owed[k] < 0);
  }
  // The toolkit reads keys as held at the frame's start: a key let go and
  // pressed again in one frame would never read as up.
  std::bitset<kKeyCount> released;
  bool tab_read = false;
  KeyMods mods = frame.start.modifiers;
  for (std::size_t i = 0; i < frame.events.size(); ++i) {
    const InputEvent& e = frame.events[i];
    if (const KeyPress* kp = std::get_if<KeyPress>(&e.kind)) {
      // Readers see the modifiers as the frame ends: a key read keeps
      // those it was pressed with, and the toolkit drops text typed while
      // Ctrl shows as held.
      const bool ctrl_changed = kp->mods.ctrl != mods.ctrl || kp->mods.alt != mods.alt ||
                                kp->mods.command != mods.command;
      if ((acted && kp->mods != mods) || (typed && ctrl_changed)) return i;
      mods = kp->mods;
      // A pane steps on every repeat of its keys: each in a frame of its
      // own, as when the repeats come slowly.
      if (typist == Typist::World && kp->pressed && kp->repeat) {
        if (pane_key(kp->key)) {
          if (acted) return i;
          acted = true;
          acted_key = kp->key;
          own_chars = types_named_text(*kp) ? 1 : 0;
          continue;
        }
        if (acted_key == kp->key && types_named_text(*kp)) ++own_chars;
      }
      if (tab_read) return i;
      // The toolkit hears the release late of a key it saw go down and up
      // in the last frame: a new press of it waits a frame, whoever types
      // (a form's Enter with no field holding the keyboard).
      if (kp->pressed && !kp->repeat && !types_text(*kp) && kp->key != Key::F11 && kp->key != Key::Other &&
          frame.start.toolkit_release_late.test(key_index(kp->key)))
        return i;
      if (!kp->pressed) released.set(key_index(kp->key));
      else if (!kp->repeat && released.test(key_index(kp->key)) && !types_text(*kp)) return i;
      // The toolkit moves its focus on a Tab: even its release waits until
      // the field it moves to holds the keyboard.
      if (kp->pressed && !kp->repeat && kp->key == Key::Tab && !kp->mods.ctrl && !kp->mods.command &&
          typist != Typist::Line)
        tab_read = true;
      // Releases, repeats, F11 and keys no reader names (modifiers among
      // them) change nobody's state; the line the client types leaves a key
      // it cannot name, with what it types, to the field.
      if (!kp->pressed || kp->repeat || kp->key == Key::F11) continue;
      if (kp->key == Key::Other) {
        if (typist == Typist::Line && kp->mods != KeyMods{}) return i;
        continue;
      }
      const bool typing = types_text(*kp);
      switch (typist) {
        case Typist::World:
          if (acted) return i;
          acted = true;
          acted_key = kp->key;
          own_chars = types_named_text(*kp) && !credited.test(key_index(kp->key)) ? 1 : 0;
          break;
        case Typist::Line:
          // The client types text, sends with Enter and closes with
          // Escape; every other key (Backspace among them: held, its
          // repeats are the toolkit's to time) waits for the field.
          if (acted) return i;
          if (kp->key == Key::Enter || kp->key == Key::Escape) acted = true;
          else if (!typing && kp->key != Key::Tab) return i;
          break;
        case Typist::Field:
          if (acted) return i;
          if (typing) {
            typed = true;
            break;
          }
          if (typed || frame.start.toolkit_release_late.test(key_index(kp->key))) return i;
          acted = true;
          break;
      }
      continue;
    }
    // A click may give a field the keyboard, and an input method's
    // composition decides whose an Enter is: the keys after either wait.
    const PointerButton* b = std::get_if<PointerButton>(&e.kind);
    if ((b != nullptr && b->pressed) || std::holds_alternative<Composition>(e.kind)) {
      if (acted || typed) return i;
      acted = true;
      acted_key.reset();
      continue;
    }
    const TextInput* t = std::get_if<TextInput>(&e.kind);
    if (t == nullptr) continue;
    switch (typist) {
      case Typist::World:
        if (!acted) {
          // "/" and ":" open the line whichever key typed them.
          if (t->text == "/" || t->text == ":") acted = true;
          if (const std::optional<Key> k = typed_key(e)) {
            if (owed[key_index(*k)] > 0) --owed[key_index(*k)];
            else credited.set(key_index(*k));
          }
        } else if (!acted_key || typed_key(e) != acted_key || own_chars == 0) {
          return i;  // the key read may have opened a line: the text waits for it
        } else {
          --own_chars;
        }
        break;
      case Typist::Line:
        if (acted) return i;
        break;
      case Typist::Field:
        if (acted) return i;
        typed = true;
        break;
    }
  }
  return std::nullopt;
}

bool cut_at_keyboard_loss(InputFrame& frame) {
  if (!frame.keys_lost_at || !frame.keys_lost_source) return false;
  const std::size_t lost = std::min(*frame.keys_lost_at, frame.events.size());
  const auto typing = [](const InputEvent& e) {
    return std::holds_alternative<KeyPress>(e.kind) || std::holds_alternative<TextInput>(e.kind) ||
           std::holds_alternative<Composition>(e.kind);
  };
  const auto begin = frame.events.begin();
  const bool typed_before = std::any_of(begin, begin + static_cast<std::ptrdiff_t>(lost), typing);
  // Laid again with the events before the loss; the loss stays when nothing
  // was typed before it. All after it goes again from the platform event
  // after it: a return of the keyboard too, with which the toolkit would
  // never let go of the keys it holds.
  InputCarry carry = frame.start;
  InputFrame laid = start_input_frame(carry);
  for (std::size_t i = 0; i < lost; ++i)
    add_input_event(laid, carry, std::move(frame.events[i].kind), frame.events[i].source);
  if (!typed_before) release_all_keys(laid, carry, frame.keys_lost_source);
  laid.typist = frame.typist;
  laid.deferred_source = *frame.keys_lost_source + (typed_before ? 0 : 1);
  frame = std::move(laid);
  return true;
}

void defer_all_input(InputFrame& frame) {
  InputCarry carry = frame.start;
  InputFrame laid = start_input_frame(carry);
  laid.typist = frame.typist;
  laid.deferred_source = 0;
  frame = std::move(laid);
}

void defer_input_from(InputFrame& frame, std::size_t at) {
  if (at >= frame.events.size()) return;
  // The frame is laid again from its start with the events before `at`, as
  // the event pump laid it, the keyboard's loss included when it came
  // before them.
  InputCarry carry = frame.start;
  InputFrame laid = start_input_frame(carry);
  for (std::size_t i = 0; i <= at; ++i) {
    if (frame.keys_lost_at == i) release_all_keys(laid, carry, frame.keys_lost_source);
    if (i < at) add_input_event(laid, carry, std::move(frame.events[i].kind), frame.events[i].source);
  }
  laid.typist = frame.typist;
  laid.deferred_source = frame.events[at].source;
  frame = std::move(laid);
}

void spend_text_for_nobody(InputFrame& frame, bool world_keyboard) {
  // One walk in the order typed. Per key, `owed`: the characters its
  // presses and repeats made while the world had the keyboard have not
  // come yet; -1: a character came first, and its key's next press (or
  // repeat) is owed none, unless another named key is pressed in between:
  // the character then stood for no press (an input method's own).
  // From the frame's start: the events before a loss of the keyboard owe
  // what was owed before it.
  frame.debts = frame.start.debts;
  std::array<int, kKeyCount> owed{};
  for (std::size_t k = 0; k < kKeyCount; ++k) owed[k] = frame.debts.text_owed[k];
  // Where in this frame a credit's character stands: the press that
  // takes the credit in the same frame types it for nobody.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::array<std::size_t, kKeyCount> credit_at;
  credit_at.fill(kNone);
  const auto lose = [&] {
    frame.debts = {};
    owed = {};
    credit_at.fill(kNone);
  };
  for (std::size_t i = 0; i < frame.events.size(); ++i) {
    // Nothing is owed past the window's loss of the keyboard.
    if (frame.keys_lost_at == i) lose();
    InputEvent& e = frame.events[i];
    if (const KeyPress* kp = std::get_if<KeyPress>(&e.kind)) {
      const std::size_t k = key_index(kp->key);
      if (!kp->pressed) {
        frame.debts.world_pressed.reset(k);
        continue;
      }
      if (!kp->repeat) {
        // A key the client does not name (the keypad's) types the next
        // character, in this frame or a later one.
        if (kp->mods == KeyMods{}) frame.debts.unnamed_typing = kp->key == Key::Other;
        if (kp->key != Key::Other)
          for (std::size_t j = 0; j < kKeyCount; ++j)
            if (j != k && owed[j] < 0) owed[j] = 0;
        frame.debts.world_pressed.set(k, world_keyboard && kp->key != Key::Other);
        // A press made while something types ends the debt: what follows
        // is its own.
        if (!frame.debts.world_pressed.test(k)) owed[k] = 0;
      }
      if (frame.debts.world_pressed.test(k) && types_named_text(*kp)) {
        if (owed[k] < 0) {
          owed[k] = 0;  // its character came first
          if (credit_at[k] != kNone) frame.events[credit_at[k]].consumed = true;
        } else {
          ++owed[k];
        }
      } else if (!kp->repeat && owed[k] < 0) {
        owed[k] = 0;  // the key typed something else
      }
      credit_at[k] = kNone;
      // The world acts once per press; the panes step on every repeat.
      if (kp->repeat && frame.debts.world_pressed.test(k) && e.holder == KeyHolder::None && !pane_key(kp->key))
        e.consumed = true;
      continue;
    }
    const bool unnamed = std::exchange(frame.debts.unnamed_typing,
                                       frame.debts.unnamed_typing && !std::holds_alternative<TextInput>(e.kind));
    const std::optional<Key> key = typed_key(e);
    if (e.consumed || !key) continue;
    const std::size_t k = key_index(*key);
    if (owed[k] > 0) {
      e.consumed = true;
      --owed[k];
    } else if (owed[k] == 0 && frame.debts.world_pressed.test(k) && !unnamed) {
      // A key held since the world took its press types for nobody: this
      // is its next repeat's character, come first.
      e.consumed = true;
      owed[k] = -1;
    } else if (owed[k] == 0 && world_keyboard && !unnamed) {
      owed[k] = -1;  // ahead of its key's press, which may come later
      credit_at[k] = i;
    }
  }
  if (frame.keys_lost_at && *frame.keys_lost_at >= frame.events.size()) lose();
  for (std::size_t k = 0; k < kKeyCount; ++k) frame.debts.text_owed[k] = static_cast<i8>(std::clamp(owed[k], -1, 127));
}

std::vector<bool> finish_input_frame(const InputFrame& frame, InputCarry& carry) {
  if (frame.deferred_source) carry = carry_after_events(frame);
  // A character owed stays owed until the key is pressed again (that
  // press's characters are its own): an input method may commit it frames
  // after the key came up.
  carry.debts = frame.debts;
  carry.holders = frame.holders;
  carry.toolkit_release_late.reset();
  carry.field_tabbed = false;
  std::bitset<kKeyCount> toolkit_pressed;  // the toolkit saw the key go down in this frame
  std::vector<bool> forward(frame.events.size(), false);
  for (std::size_t i = 0; i < frame.events.size(); ++i) {
    // The toolkit let every key go with the keyboard: what it saw before is
    // nobody's.
    if (frame.keys_lost_at == i) carry.owners = {};
    const InputEvent& e = frame.events[i];
    if (const PointerButton* b = std::get_if<PointerButton>(&e.kind); b != nullptr && b->button == PointerButtonId::Primary)
      carry.primary_down_at = b->pressed ? std::optional<PointerMove>(PointerMove{b->x, b->y}) : std::nullopt;
    const KeyPress* kp = std::get_if<KeyPress>(&e.kind);
    if (kp == nullptr) {
      forward[i] = !e.consumed;
      continue;
    }
    const std::size_t k = key_index(kp->key);
    KeyOwner& owner = carry.owners[k];
    if (kp->pressed) {
      // A press a reader holds is that reader's, read when it is drawn.
      if (e.consumed || (e.holder != KeyHolder::None && !kp->repeat)) {
        // A key the toolkit saw go down stays its until it sees it come up.
        if (owner != KeyOwner::Toolkit) owner = KeyOwner::Client;
      } else if (owner == KeyOwner::Client && kp->repeat) {
        // still the client's key
      } else {
        owner = KeyOwner::Toolkit;
        if (!kp->repeat) toolkit_pressed.set(k);
        if (kp->key == Key::Tab && !kp->mods.ctrl && !kp->mods.command) carry.field_tabbed = true;
        forward[i] = true;
      }
    } else {
      // The toolkit would hold a key down for good that it saw go down and
      // never come up; a release of a key whose press nobody saw is its too.
      forward[i] = owner != KeyOwner::Client;
      if (forward[i] && toolkit_pressed.test(k)) carry.toolkit_release_late.set(k);
      owner = KeyOwner::None;
    }
  }
  if (frame.keys_lost_at && *frame.keys_lost_at >= frame.events.size()) carry.owners = {};
  return forward;
}

std::vector<bool> forward_by_source(const InputFrame& frame, const std::vector<bool>& forward,
                                    std::size_t source_count) {
  std::vector<bool> out(source_count, true);
  for (std::size_t i = 0; i < frame.events.size() && i < forward.size(); ++i)
    if (frame.events[i].source < source_count) out[frame.events[i].source] = forward[i];
  return out;
}

bool mods_match(const KeyMods& mods, ModPattern p) {
  if (p.alt && !mods.alt) return false;
  if (p.shift && !mods.shift) return false;
  const bool ctrl = mods.ctrl || mods.command;
  return p.ctrl ? mods.ctrl : !ctrl;
}

u32 consume_key(InputFrame& frame, Key key, ModPattern pattern) {
  u32 n = 0;
  for_each_press(frame, [&](InputEvent& e, const KeyPress& kp) {
    if (kp.key != key || !mods_match(kp.mods, pattern)) return;
    e.consumed = true;
    ++n;
  });
  return n;
}

u32 count_presses(const InputFrame& frame, Key key) {
  u32 n = 0;
  for_each_press(frame, [&](const InputEvent&, const KeyPress& kp) { n += kp.key == key ? 1 : 0; });
  return n;
}

u32 take_presses(InputFrame& frame, Key key, KeyHolder holder, ModPattern pattern) {
  u32 n = 0;
  for_each_press_of(frame, key, pattern, [&](InputEvent& e, std::size_t i) {
    // A repeat of a press nobody took stays nobody's.
    if (e.holder == KeyHolder::None && !std::get<KeyPress>(e.kind).repeat) hold_from(frame, i, key, holder);
    if (e.holder != holder) return;
    e.consumed = true;
    ++n;
  });
  return n;
}

u32 hold_presses(InputFrame& frame, Key key, KeyHolder holder) {
  u32 n = 0;
  for (std::size_t i = 0; i < frame.events.size(); ++i) {
    const InputEvent& e = frame.events[i];
    const KeyPress* kp = std::get_if<KeyPress>(&e.kind);
    if (e.consumed || kp == nullptr || !kp->pressed || kp->key != key || e.holder != KeyHolder::None) continue;
    hold_from(frame, i, key, holder);
    ++n;
  }
  return n;
}

u32 spend_held_repeats(InputFrame& frame) {
  u32 n = 0;
  // What follows a new press of a key is that press's own.
  std::bitset<kKeyCount> pressed_anew;
  for (InputEvent& e : frame.events) {
    const KeyPress* kp = std::get_if<KeyPress>(&e.kind);
    if (kp == nullptr || !kp->pressed) continue;
    const std::size_t k = key_index(kp->key);
    if (!kp->repeat) pressed_anew.set(k);
    if (!kp->repeat || pressed_anew.test(k) || e.consumed || !spends_repeats(e.holder)) continue;
    e.consumed = true;
    ++n;
  }
  return n;
}

void take_press_at(InputFrame& frame, std::size_t at, KeyHolder holder) {
  hold_from(frame, at, std::get<KeyPress>(frame.events[at].kind).key, holder, true);
}

void hold_press_at(InputFrame& frame, std::size_t at, KeyHolder holder) {
  hold_from(frame, at, std::get<KeyPress>(frame.events[at].kind).key, holder);
}

KeyHolder key_holder(const InputFrame& frame, Key key) { return frame.holders[key_index(key)]; }

bool key_pressed(const InputFrame& frame, Key key) { return count_presses(frame, key) > 0; }
bool key_held(const InputFrame& frame, Key key) { return frame.held.test(key_index(key)); }

void remove_typed_letter(InputFrame& frame, char letter) {
  const char want = ascii_lower(letter);
  for (InputEvent& e : frame.events) {
    const TextInput* t = std::get_if<TextInput>(&e.kind);
    if (e.consumed || t == nullptr || t->text.size() != 1) continue;
    if (ascii_lower(t->text[0]) == want) e.consumed = true;
  }
}

void remove_typed_text(InputFrame& frame, std::string_view text) {
  for (InputEvent& e : frame.events) {
    const TextInput* t = std::get_if<TextInput>(&e.kind);
    if (!e.consumed && t != nullptr && t->text == text) e.consumed = true;
  }
}

bool enter_pressed(const InputFrame& frame) { return key_pressed(frame, Key::Enter); }

bool primary_click_released(const InputFrame& frame, const InputCarry& carry) {
  std::optional<PointerMove> down = carry.primary_down_at;
  for (const InputEvent& e : frame.events) {
    const PointerButton* b = std::get_if<PointerButton>(&e.kind);
    if (e.consumed || b == nullptr || b->button != PointerButtonId::Primary) continue;
    if (b->pressed) {
      down = PointerMove{b->x, b->y};
    } else if (down) {
      if (std::hypot(b->x - down->x, b->y - down->y) <= kClickSlop) return true;
      down.reset();
    }
  }
  return false;
}

bool consume_ctrl_shift_tab(InputFrame& frame) { return consume_key(frame, Key::Tab, {.shift = true, .ctrl = true}) > 0; }
bool consume_ctrl_tab(InputFrame& frame) { return consume_key(frame, Key::Tab, {.ctrl = true}) > 0; }
bool consume_shift_tab(InputFrame& frame) { return consume_key(frame, Key::Tab, {.shift = true}) > 0; }
bool consume_tab(InputFrame& frame) { return consume_key(frame, Key::Tab) > 0; }

void consume_any_tab(InputFrame& frame) {
  consume_ctrl_shift_tab(frame);
  consume_ctrl_tab(frame);
  consume_shift_tab(frame);
  consume_tab(frame);
}

bool consume_escape(InputFrame& frame) { return consume_key(frame, Key::Escape) > 0; }
bool consume_backspace(InputFrame& frame) { return consume_key(frame, Key::Backspace) > 0; }
bool consume_i_key(InputFrame& frame) { return consume_key(frame, Key::I) > 0; }

bool no_ctrl_or_alt(const InputFrame& frame) {
  return !frame.modifiers.ctrl && !frame.modifiers.command && !frame.modifiers.alt;
}


}  // namespace talvo
