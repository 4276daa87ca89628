/*
 * Defines the data exchanged with the relay's account endpoints. Answer structs are paired with
 * JsonRecord specialisations that map JSON keys to members, and decode_json_text works from those
 * tables. Request structs have no such table, since they are only written, by the
 * request_body_json overloads. The paths are relative and get appended to the normalised relay
 * base URL.
 */
#pragma once
// The relay's account API: request bodies and answer records.
//
//   POST /v1/auth/login     LoginRequest    -> LoginResponse
//   POST /v1/auth/register  RegisterRequest -> RegisterResponse
//   POST /v1/auth/recover   RecoverRequest  -> RecoverResponse
//   GET  /v1/auth/me        (bearer token)  -> LoginResponse
//
// Answers decode strictly (every listed key a string, no key twice); error
// answers may carry a ServerErrorEnvelope.
#include <optional>
#include <string>
#include <string_view>

#include "base/json_decode.hpp"

namespace talvo {

inline constexpr std::string_view kLoginPath = "/v1/auth/login";
inline constexpr std::string_view kRegisterPath = "/v1/auth/register";
inline constexpr std::string_view kRecoverPath = "/v1/auth/recover";
inline constexpr std::string_view kMePath = "/v1/auth/me";
// Default for client_kind in the login and register requests, so callers need not set it.
inline constexpr std::string_view kClientKind = "desktop";

// Also the answer to the session restore request, so a change here affects both sign-in and
// restore.
struct LoginResponse {
  std::string operator_id;
  std::string zvid;
  std::string alias;
  std::string role;
  std::string privacy_mode;
  std::string bio;
  // A blank value passes the decoder but is refused afterwards by read_account_response, in this
  // record as in the other two answers.
  std::string session_token;
  std::string server_pubkey_hex;
  friend bool operator==(const LoginResponse&, const LoginResponse&) = default;
};

// Carries no role, privacy_mode or bio, unlike the login and recover answers, so code that handles
// all three cannot count on them.
struct RegisterResponse {
  std::string operator_id;
  std::string zvid;
  std::string alias;
  std::string recovery_key;
  std::string session_token;
  std::string identity_cert_sig_hex;
  std::string server_pubkey_hex;
  friend bool operator==(const RegisterResponse&, const RegisterResponse&) = default;
};

struct RecoverResponse {
  std::string operator_id;
  std::string zvid;
  std::string alias;
  std::string role;
  std::string privacy_mode;
  std::string bio;
  std::string session_token;
  // Named differently from recovery_key in RegisterResponse, and the JSON key differs in the same
  // way.
  std::string new_recovery_key;
  std::string server_pubkey_hex;
  friend bool operator==(const RecoverResponse&, const RecoverResponse&) = default;
};

// Tried on answers outside 200 to 299. When decoding fails, the caller falls back to a text made
// from the status and body.
struct ServerErrorEnvelope {
  std::string error;
};

// Each entry ties a JSON key to a member. A member added to the struct but not listed here
// compiles and stays empty after decoding, so the two must change together.
template <>
struct JsonRecord<LoginResponse> {
  static constexpr std::string_view name = "struct LoginResponse";
  // No entry passes a Presence, so every key is required: a login answer without "bio" fails as a
  // whole and the user sees the malformed-response text, even if the token was there.
  static constexpr auto fields = std::tuple{
      field("operator_id", &LoginResponse::operator_id),   field("zvid", &LoginResponse::zvid),
      field("alias", &LoginResponse::alias),               field("role", &LoginResponse::role),
      field("privacy_mode", &LoginResponse::privacy_mode), field("bio", &LoginResponse::bio),
      field("session_token", &LoginResponse::session_token),
      field("server_pubkey_hex", &LoginResponse::server_pubkey_hex),
  };
};

template <>
struct JsonRecord<RegisterResponse> {
  static constexpr std::string_view name = "struct RegisterResponse";
  static constexpr auto fields = std::tuple{
      field("operator_id", &RegisterResponse::operator_id),
      field("zvid", &RegisterResponse::zvid),
      field("alias", &RegisterResponse::alias),
      field("recovery_key", &RegisterResponse::recovery_key),
      field("session_token", &RegisterResponse::session_token),
      field("identity_cert_sig_hex", &RegisterResponse::identity_cert_sig_hex),
      field("server_pubkey_hex", &RegisterResponse::server_pubkey_hex),
  };
};

// Nine keys: the eight of LoginResponse plus new_recovery_key.
template <>
struct JsonRecord<RecoverResponse> {
  static constexpr std::string_view name = "struct RecoverResponse";
  static constexpr auto fields = std::tuple{
      field("operator_id", &RecoverResponse::operator_id),
      field("zvid", &RecoverResponse::zvid),
      field("alias", &RecoverResponse::alias),
      field("role", &RecoverResponse::role),
      field("privacy_mode", &RecoverResponse::privacy_mode),
      field("bio", &RecoverResponse::bio),
      field("session_token", &RecoverResponse::session_token),
      field("new_recovery_key", &RecoverResponse::new_recovery_key),
      field("server_pubkey_hex", &RecoverResponse::server_pubkey_hex),
  };
};

template <>
struct JsonRecord<ServerErrorEnvelope> {
  static constexpr std::string_view name = "struct ServerErrorEnvelope";
  static constexpr auto fields = std::tuple{field("error", &ServerErrorEnvelope::error)};
};

DecodeResult<ServerErrorEnvelope> decode_server_error_envelope(std::string_view body);

// Members are in the order in which they are written to the body; keep request_body_json in step
// when changing them.
struct LoginRequest {
  std::string alias_or_zvid;
  std::string password;
  std::string device_pubkey_hex;
  std::optional<std::string> root_pubkey_hex;  // sign-in always leaves it absent
  std::string client_kind{kClientKind};
  std::string platform_label;
};

struct RegisterRequest {
  std::string alias;
  std::string password;
  // A plain string, not an optional as in the other two requests, because registration always
  // sends a root key. It is handed on in AccountCreated once the relay accepts.
  std::string root_pubkey_hex;
  std::string device_pubkey_hex;
  std::string client_kind{kClientKind};
  std::string platform_label;
};

struct RecoverRequest {
  std::string zvid_or_alias;
  std::string recovery_key;
  std::string new_password;
  std::string device_pubkey_hex;
  // When unset, the body holds "root_pubkey_hex":null instead of leaving the key out.
  std::optional<std::string> root_pubkey_hex;
};

// Compact JSON, keys in declaration order, absent optionals as null.
std::string request_body_json(const LoginRequest& r);
std::string request_body_json(const RegisterRequest& r);
std::string request_body_json(const RecoverRequest& r);

}  // namespace talvo
