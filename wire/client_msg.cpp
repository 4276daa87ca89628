#include "wire/client_msg.hpp"

#include "base/json_writer.hpp"

namespace talvo {

void append_client_value(std::string& out, const std::string& v) { append_json_string(out, v); }
void append_client_value(std::string& out, bool v) { append_json_bool(out, v); }
void append_client_value(std::string& out, u8 v) { append_json_u64(out, v); }
void append_client_value(std::string& out, u32 v) { append_json_u64(out, v); }
void append_client_value(std::string& out, u64 v) { append_json_u64(out, v); }
void append_client_value(std::string& out, i32 v) { append_json_i64(out, v); }
void append_client_value(std::string& out, i64 v) { append_json_i64(out, v); }
void append_client_value(std::string& out, f32 v) { append_json_f32(out, v); }
void append_client_value(std::string& out, const JsonValue& v) { append_json_value(out, v); }

void append_client_value(std::string& out, const ItemStack& v) {
  out += '[';
  append_json_string(out, v.id_key);
  out += ',';
  append_json_u64(out, v.count);
  out += ']';
}

void append_client_value(std::string& out, AbilityId v) { append_json_string(out, wire_name(v)); }
void append_client_value(std::string& out, ArenaFaction v) { append_json_string(out, wire_name(v)); }

namespace {

template <class K>
void write_kind(std::string& out, const K& kind) {
  JsonObjectWriter w(out);
  w.string_field("type", K::tag);
  std::apply([&](const auto&... m) { (append_client_value(w.key(m.key), kind.*(m.ptr)), ...); }, K::members());
  w.close();
}

}  // namespace

// Room taken up front so a message is written without regrowing: a "move"
// with every float at its longest is under 200 bytes, and so is every other
// frequent kind; a full "sync_oasis_state" with its inventory trees runs to a
// few KB.
constexpr std::size_t kMessageReserve = 256;
constexpr std::size_t kStateSyncReserve = 4096;

std::string encode_client_ws_msg(const ClientWsMsg& msg) {
  std::string out;
  out.reserve(std::holds_alternative<client_msg::SyncOasisState>(msg) ? kStateSyncReserve : kMessageReserve);
  std::visit([&out](const auto& kind) { write_kind(out, kind); }, msg);
  return out;
}

}  // namespace talvo
