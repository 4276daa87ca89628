/*
 * Lays out a JSON tree by recursion: containers break into lines two spaces deeper per level, and
 * other values end the descent.
 */
#include "base/json_record_write.hpp"

namespace talvo {

void append_json_value_pretty(std::string& out, const JsonValue& v, int indent) {
  if (v.is_array()) {
    const auto& items = v.get_ref<const JsonValue::array_t&>();
    if (items.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out += ',';
      json_detail::newline_indent(out, indent + 2);
      append_json_value_pretty(out, items[i], indent + 2);
    }
    // With indent 2, elements sit at 4 spaces and the bracket returns to 2.
    json_detail::newline_indent(out, indent);
    out += ']';
    return;
  }
  if (v.is_object()) {
    const auto& members = v.get_ref<const JsonValue::object_t&>();
    if (members.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    for (const auto& [k, e] : members) {
      // Takes the unshifted indent because pretty_key adds the 2 itself; it also clears first.
      json_detail::pretty_key(out, first, k, indent);
      append_json_value_pretty(out, e, indent + 2);
    }
    json_detail::newline_indent(out, indent);
    out += '}';
    return;
  }
  append_json_value(out, v);
}

}  // namespace talvo
