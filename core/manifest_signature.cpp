#include "core/manifest_signature.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "base/hex.hpp"
#include "base/unicode.hpp"

namespace talvo {
namespace {

constexpr std::string_view kKeyHexError = "Invalid hex in public key";
constexpr std::string_view kKeyLengthError = "Ed25519 public key must be 32 bytes";
constexpr std::string_view kKeyPointError = "Failed to parse Ed25519 VerifyingKey";
constexpr std::string_view kKeyPointCause = "Cannot decompress Edwards point";
constexpr std::string_view kSignatureHexError = "Invalid hex in manifest signature";
constexpr std::string_view kSignatureLengthError = "Ed25519 signature must be 64 bytes";
constexpr std::string_view kVerifyError = "CRITICAL: Ed25519 signature verification failed! Manifest tampered.";
constexpr std::string_view kScalarCause = "Cannot use scalar with high-bit set";
constexpr std::string_view kEquationCause = "Verification equation was not satisfied";

std::unexpected<Error> fail(std::string_view message, std::string_view cause) {
  return std::unexpected(Error(std::string(cause)).wrap(std::string(message)));
}

// The character at a byte position, as it is shown in the hex error: in
// single quotes, with the usual escapes for what cannot be shown plainly.
std::string quoted_char(std::string_view text, std::size_t pos) {
  const auto decoded = decode_utf8_char(text, pos);
  const char32_t c = decoded ? decoded->code_point : static_cast<unsigned char>(text[pos]);
  switch (c) {
    case '\t': return "'\\t'";
    case '\n': return "'\\n'";
    case '\r': return "'\\r'";
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    case 0: return "'\\0'";
    default: break;
  }
  if (c < 0x20 || c == 0x7f) return fmt::format("'\\u{{{:x}}}'", static_cast<u32>(c));
  std::string out = "'";
  append_utf8(out, c);
  out += '\'';
  return out;
}

// [SECTION] Field arithmetic mod p = 2^255 - 19, only what the point
// decompression test needs (multiply, then one exponentiation).

using u128 = unsigned __int128;

struct Fe {
  u64 w[4] = {0, 0, 0, 0};  // little-endian words, always < p
};

constexpr Fe kP{{0xffffffffffffffedull, 0xffffffffffffffffull, 0xffffffffffffffffull, 0x7fffffffffffffffull}};

bool ge_p(const Fe& a) {
  for (int i = 3; i >= 0; --i) {
    if (a.w[i] != kP.w[i]) return a.w[i] > kP.w[i];
  }
  return true;
}

Fe sub_p(const Fe& a) {
  Fe r;
  u128 borrow = 0;
  for (int i = 0; i < 4; ++i) {
    const u128 d = static_cast<u128>(a.w[i]) - kP.w[i] - borrow;
    r.w[i] = static_cast<u64>(d);
    borrow = (d >> 64) & 1;
  }
  return r;
}

// Reduces a value below 2^256 (given as 4 words) to [0, p).
Fe reduce(Fe a) {
  // 2^255 = 19 mod p: fold the top bit, then subtract p at most once.
  const u64 top = a.w[3] >> 63;
  a.w[3] &= 0x7fffffffffffffffull;
  u128 carry = static_cast<u128>(top) * 19;
  for (int i = 0; i < 4; ++i) {
    const u128 s = static_cast<u128>(a.w[i]) + carry;
    a.w[i] = static_cast<u64>(s);
    carry = s >> 64;
  }
  if (ge_p(a)) a = sub_p(a);
  return a;
}

Fe from_bytes(const std::array<u8, 32>& b) {
  Fe a;
  for (int i = 0; i < 4; ++i) {
    u64 v = 0;
    for (int j = 7; j >= 0; --j) v = v << 8 | b[static_cast<std::size_t>(8 * i + j)];
    a.w[i] = v;
  }
  a.w[3] &= 0x7fffffffffffffffull;  // the top bit is the sign of x
  return reduce(a);
}

Fe mul(const Fe& a, const Fe& b) {
  u64 t[8] = {};
  for (int i = 0; i < 4; ++i) {
    u128 carry = 0;
    for (int j = 0; j < 4; ++j) {
      const u128 s = static_cast<u128>(a.w[i]) * b.w[j] + t[i + j] + carry;
      t[i + j] = static_cast<u64>(s);
      carry = s >> 64;
    }
    t[i + 4] = static_cast<u64>(carry);
  }
  // 2^256 = 38 mod p: fold the high half into the low half.
  Fe r;
  u128 carry = 0;
  for (int i = 0; i < 4; ++i) {
    const u128 s = static_cast<u128>(t[i + 4]) * 38 + t[i] + carry;
    r.w[i] = static_cast<u64>(s);
    carry = s >> 64;
  }
  // carry < 39: fold once more; the result fits 256 bits.
  u128 c2 = carry * 38;
  for (int i = 0; i < 4 && c2; ++i) {
    const u128 s = static_cast<u128>(r.w[i]) + c2;
    r.w[i] = static_cast<u64>(s);
    c2 = s >> 64;
  }
  return reduce(r);
}

Fe add(const Fe& a, const Fe& b) {
  Fe r;
  u128 carry = 0;
  for (int i = 0; i < 4; ++i) {
    const u128 s = static_cast<u128>(a.w[i]) + b.w[i] + carry;
    r.w[i] = static_cast<u64>(s);
    carry = s >> 64;
  }
  return reduce(r);  // both < p < 2^255, so the sum fits 256 bits
}

Fe sub(const Fe& a, const Fe& b) {
  // a - b = a + (p - b)
  Fe neg;
  u128 borrow = 0;
  for (int i = 0; i < 4; ++i) {
    const u128 d = static_cast<u128>(kP.w[i]) - b.w[i] - borrow;
    neg.w[i] = static_cast<u64>(d);
    borrow = (d >> 64) & 1;
  }
  return add(a, neg);
}

Fe pow(const Fe& base, const Fe& exponent) {
  Fe result{{1, 0, 0, 0}};
  for (int i = 255; i >= 0; --i) {
    result = mul(result, result);
    if ((exponent.w[i / 64] >> (i % 64)) & 1) result = mul(result, base);
  }
  return result;
}

bool is_zero(const Fe& a) { return (a.w[0] | a.w[1] | a.w[2] | a.w[3]) == 0; }
bool is_one(const Fe& a) { return a.w[0] == 1 && (a.w[1] | a.w[2] | a.w[3]) == 0; }

// d = -121665 / 121666
constexpr Fe kD{{0x75eb4dca135978a3ull, 0x00700a4d4141d8abull, 0x8cc740797779e898ull, 0x52036cee2b6ffe73ull}};

}  // namespace

bool ed25519_point_decompresses(const std::array<u8, 32>& encoded) {
  // x^2 = (y^2 - 1) / (d y^2 + 1) must have a root; the denominator is never
  // zero, and u/v has a root exactly when u*v has one.
  const Fe y = from_bytes(encoded);
  const Fe yy = mul(y, y);
  const Fe one{{1, 0, 0, 0}};
  const Fe u = sub(yy, one);
  const Fe v = add(mul(kD, yy), one);
  const Fe w = mul(u, v);
  if (is_zero(w)) return true;
  // Euler's criterion with (p - 1) / 2 = 2^254 - 10.
  const Fe half{{0xfffffffffffffff6ull, 0xffffffffffffffffull, 0xffffffffffffffffull, 0x3fffffffffffffffull}};
  return is_one(pow(w, half));
}

Result<std::vector<u8>> decode_trimmed_hex(std::string_view text) {
  text = trim_white_space(text);
  if (text.size() % 2 != 0) return make_error("Odd number of digits");
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (hex_digit_value(text[i]) < 0) {
      return make_error(fmt::format("Invalid character {} at position {}", quoted_char(text, i), i));
    }
  }
  return *hex_decode(text);
}

Result<void> verify_manifest_signature(const SignedManifestEnvelope& envelope, std::string_view public_key_hex) {
  if (sodium_init() < 0) return make_error("libsodium failed to initialise");

  // The key is settled completely before the signature text is looked at.
  auto key = decode_trimmed_hex(public_key_hex);
  if (!key) return std::unexpected(std::move(key.error()).wrap(std::string(kKeyHexError)));
  if (key->size() != crypto_sign_PUBLICKEYBYTES) return make_error(std::string(kKeyLengthError));
  std::array<u8, 32> public_key{};
  std::copy(key->begin(), key->end(), public_key.begin());
  if (!ed25519_point_decompresses(public_key)) return fail(kKeyPointError, kKeyPointCause);

  auto signature = decode_trimmed_hex(envelope.signature_hex);
  if (!signature) return std::unexpected(std::move(signature.error()).wrap(std::string(kSignatureHexError)));
  if (signature->size() != crypto_sign_BYTES) return make_error(std::string(kSignatureLengthError));

  // S must be canonical (below the group order); libsodium refuses such a
  // signature too, but without telling which check failed.
  u8 wide[crypto_core_ed25519_NONREDUCEDSCALARBYTES] = {};
  std::memcpy(wide, signature->data() + 32, 32);
  u8 reduced[crypto_core_ed25519_SCALARBYTES];
  crypto_core_ed25519_scalar_reduce(reduced, wide);
  if (std::memcmp(reduced, signature->data() + 32, 32) != 0) return fail(kVerifyError, kScalarCause);

  // R that does not decompress, small-order R or A, and a failed equation
  // all share one cause; libsodium's strict check covers them.
  const auto& payload = envelope.payload_json;
  if (crypto_sign_verify_detached(signature->data(), reinterpret_cast<const u8*>(payload.data()), payload.size(),
                                  public_key.data()) != 0) {
    return fail(kVerifyError, kEquationCause);
  }
  return {};
}

}  // namespace talvo
