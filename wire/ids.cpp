#include "wire/ids.hpp"

namespace talvo {

DecodeResult<u8> decode_wire_enum_index(BufferedValue v, std::span<const WireName> names,
                                        std::span<const std::string_view> name_list) {
  std::string_view name;
  std::optional<BufferedValue> payload;
  switch (v.kind()) {
    case JsonKind::Text:
      name = v.text();
      break;
    case JsonKind::Object:
      // The member count is checked before any name is looked at.
      if (v.size() != 1) return std::unexpected(invalid_value(describe_object(), "map with a single key"));
      name = v.key(0);
      payload = v.value(0);
      break;
    default:
      return std::unexpected(invalid_type(v.describe(), "string or map"));
  }
  const WireName* hit = nullptr;
  for (const auto& n : names) {
    if (n.name.size() == name.size() && n.name == name) {
      hit = &n;
      break;
    }
  }
  if (hit == nullptr) return std::unexpected(unknown_variant(name, name_list));
  // No variant carries data: the payload may only be null or an empty object.
  if (payload && !payload->is_null() && !(payload->kind() == JsonKind::Object && payload->size() == 0)) {
    return std::unexpected(invalid_type(payload->describe(), "unit"));
  }
  return hit->index;
}

}  // namespace talvo
