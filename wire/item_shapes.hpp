#pragma once
// Items and positions in the relay's compact positional forms:
//   ItemStack          ["key", count]            exactly two elements
//   container contents [null, ["key", 1], ...]   one entry per sub-slot
//   slot contents      [[...], [], ...]          one contents list per corpse slot
//   optional key list  [null, "key", ...]        one item key per corpse slot
//   Pos3               [x, y, z]                 exactly three numbers
// No catalog check here: keys and counts are carried as written.
#include <optional>
#include <string>
#include <vector>

#include "base/json_decode.hpp"
#include "base/types.hpp"
#include "wire/item_stack.hpp"

namespace talvo {

// One entry per sub-slot of a container; none is an empty sub-slot.
using ItemContents = std::vector<std::optional<ItemStack>>;

struct Pos3 {
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
  friend bool operator==(const Pos3&, const Pos3&) = default;
};

template <>
struct JsonDecode<ItemStack> {
  static DecodeResult<ItemStack> read(BufferedValue v, const FieldOpts&);
};

template <>
struct JsonDecode<Pos3> {
  static DecodeResult<Pos3> read(BufferedValue v, const FieldOpts&);
};

// Both readers refuse a longer list after its first elements.
template <>
inline constexpr u32 json_detail::elements_read<ItemStack> = 2;
template <>
inline constexpr u32 json_detail::elements_read<Pos3> = 3;

inline DecodeResult<ItemStack> decode_item_stack(BufferedValue v) { return JsonDecode<ItemStack>::read(v, {}); }
inline DecodeResult<ItemContents> decode_item_stack_list(BufferedValue v) {
  return JsonDecode<ItemContents>::read(v, {});
}
// A null entry is refused: an empty slot is an empty list.
inline DecodeResult<std::vector<ItemContents>> decode_slot_contents_list(BufferedValue v) {
  return JsonDecode<std::vector<ItemContents>>::read(v, {});
}
inline DecodeResult<std::vector<std::optional<std::string>>> decode_opt_id_key_list(BufferedValue v) {
  return JsonDecode<std::vector<std::optional<std::string>>>::read(v, {});
}
inline DecodeResult<Pos3> decode_position_triple(BufferedValue v) { return JsonDecode<Pos3>::read(v, {}); }

// Compact writers: null or ["key",count]; a list as its entries in
// brackets. A container's entries are written with a count of at least 1.
void append_opt_item_stack(std::string& out, const std::optional<ItemStack>& stack);
void append_item_stack_list(std::string& out, const ItemContents& contents);

}  // namespace talvo
