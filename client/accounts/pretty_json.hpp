#pragma once
// The two-space pretty layout of settings.json and identity.json: "{", one
// member per line, "}" with no line feed after it.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json_writer.hpp"
#include "base/types.hpp"

namespace talvo {

class PrettyObjectWriter {
 public:
  explicit PrettyObjectWriter(std::string& out) : out_(out) { out_ += "{\n"; }
  PrettyObjectWriter(const PrettyObjectWriter&) = delete;
  PrettyObjectWriter& operator=(const PrettyObjectWriter&) = delete;

  void string_field(std::string_view k, std::string_view v) { append_json_string(key(k), v); }
  void opt_string_field(std::string_view k, const std::optional<std::string>& v) {
    auto& o = key(k);
    v ? append_json_string(o, *v) : append_json_null(o);
  }
  void u64_field(std::string_view k, u64 v) { append_json_u64(key(k), v); }
  void bool_field(std::string_view k, bool v) { append_json_bool(key(k), v); }
  // "[]" when empty, else one entry per line indented by four spaces.
  void string_list_field(std::string_view k, std::span<const std::string> list) {
    auto& o = key(k);
    if (list.empty()) {
      o += "[]";
      return;
    }
    o += "[\n";
    for (std::size_t i = 0; i < list.size(); ++i) {
      o += "    ";
      append_json_string(o, list[i]);
      if (i + 1 < list.size()) o += ',';
      o += '\n';
    }
    o += "  ]";
  }
  void close() { out_ += first_ ? "}" : "\n}"; }

 private:
  std::string& key(std::string_view k) {
    if (!first_) out_ += ",\n";
    first_ = false;
    out_ += "  ";
    append_json_string(out_, k);
    out_ += ": ";
    return out_;
  }

  std::string& out_;
  bool first_ = true;
};

}  // namespace talvo
