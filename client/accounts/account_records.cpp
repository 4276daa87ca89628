/*
 * Turns the three account request structs into JSON text and decodes the relay's error body. Each
 * request_body_json overload lists its keys by hand, so a member added to a request struct is not
 * sent until it gets a line here.
 */
#include "client/accounts/account_records.hpp"

#include "base/json_writer.hpp"

namespace talvo {

DecodeResult<ServerErrorEnvelope> decode_server_error_envelope(std::string_view body) {
  return decode_json_text<ServerErrorEnvelope>(body);
}

std::string request_body_json(const LoginRequest& r) {
  std::string out;
  JsonObjectWriter w(out);
  w.string_field("alias_or_zvid", r.alias_or_zvid);
  w.string_field("password", r.password);
  w.string_field("device_pubkey_hex", r.device_pubkey_hex);
  // An absent key is still written, as null, so the object has the same six keys either way.
  w.opt_string_field("root_pubkey_hex", r.root_pubkey_hex);
  w.string_field("client_kind", r.client_kind);
  w.string_field("platform_label", r.platform_label);
  // Closes the object; it has to come before the return, or the text would lack its end.
  w.close();
  return out;
}

std::string request_body_json(const RegisterRequest& r) {
  std::string out;
  JsonObjectWriter w(out);
  w.string_field("alias", r.alias);
  w.string_field("password", r.password);
  w.string_field("root_pubkey_hex", r.root_pubkey_hex);
  w.string_field("device_pubkey_hex", r.device_pubkey_hex);
  w.string_field("client_kind", r.client_kind);
  w.string_field("platform_label", r.platform_label);
  w.close();
  return out;
}

// Unlike the other two bodies, this one carries no client_kind or platform_label.
std::string request_body_json(const RecoverRequest& r) {
  std::string out;
  JsonObjectWriter w(out);
  w.string_field("zvid_or_alias", r.zvid_or_alias);
  w.string_field("recovery_key", r.recovery_key);
  w.string_field("new_password", r.new_password);
  w.string_field("device_pubkey_hex", r.device_pubkey_hex);
  w.opt_string_field("root_pubkey_hex", r.root_pubkey_hex);
  w.close();
  return out;
}

}  // namespace talvo
