/*
 * Converts items and positions between structs and positional JSON arrays, where an element's
 * place gives its meaning. The readers stop at the first failure and report surplus elements only
 * once the needed ones have converted. The writers append to the caller's string, and the list
 * writer formats its items through the single-item one.
 */
#include "wire/item_shapes.hpp"

#include <algorithm>

#include "base/error.hpp"
#include "base/json_writer.hpp"

namespace talvo {

DecodeResult<ItemStack> JsonDecode<ItemStack>::read(BufferedValue v, const FieldOpts&) {
  static constexpr std::string_view kExpected = "a tuple of size 2";
  if (v.kind() != JsonKind::Array) return std::unexpected(invalid_type(v.describe(), kExpected));
  // Elements in order, so the first bad element decides the failure.
  const u32 len = v.size();
  if (len < 1) return std::unexpected(invalid_length(0, kExpected));
  std::string key = TRY(content_to_string(v.element(0)));
  // ["rope"] gets this far with its key converted, then fails with length 1.
  if (len < 2) return std::unexpected(invalid_length(1, kExpected));
  const u32 count = TRY(content_to_u32(v.element(1)));
  if (len > 2) return std::unexpected(invalid_length(len, elements_in_sequence_text(2)));
  return ItemStack{std::move(key), count};
}

DecodeResult<Pos3> JsonDecode<Pos3>::read(BufferedValue v, const FieldOpts&) {
  static constexpr std::string_view kExpected = "an array of length 3";
  if (v.kind() != JsonKind::Array) return std::unexpected(invalid_type(v.describe(), kExpected));
  const u32 len = v.size();
  f32 xyz[3] = {};
  for (u32 i = 0; i < 3; ++i) {
    // Here i equals len: [1, 2] converts both numbers, then fails at i = 2 with length 2.
    if (i >= len) return std::unexpected(invalid_length(i, kExpected));
    xyz[i] = TRY(content_to_f32(v.element(i)));
  }
  if (len > 3) return std::unexpected(invalid_length(len, elements_in_sequence_text(3)));
  return Pos3{xyz[0], xyz[1], xyz[2]};
}

void append_opt_item_stack(std::string& out, const std::optional<ItemStack>& stack) {
  if (!stack) {
    append_json_null(out);
    return;
  }
  out += '[';
  append_json_string(out, stack->id_key);
  out += ',';
  // Written as stored, 0 included; only the list writer raises a count to 1.
  append_json_u64(out, stack->count);
  out += ']';
}

void append_item_stack_list(std::string& out, const ItemContents& contents) {
  out += '[';
  for (std::size_t i = 0; i < contents.size(); ++i) {
    if (i != 0) out += ',';
    const auto& entry = contents[i];
    // The raised count goes into a temporary, so contents keeps its 0.
    if (entry) {
      // A stored count of 0 still names one item.
      append_opt_item_stack(out, ItemStack{entry->id_key, std::max<u32>(entry->count, 1)});
    } else {
      // Null holds the empty sub-slot's place, so later entries keep their index.
      append_json_null(out);
    }
  }
  out += ']';
}

}  // namespace talvo
