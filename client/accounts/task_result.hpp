#pragma once
// What the background tasks report to the UI thread. Each kind is a small
// struct with its kind number; the frame update visits the variant.
#include <string>
#include <variant>
#include <vector>

#include "base/types.hpp"
#include "client/accounts/account_records.hpp"
#include "client/accounts/character_records.hpp"
#include "core/install_verify.hpp"
#include "core/manifest.hpp"
#include "wire/ledger_records.hpp"

namespace talvo {

// [SECTION] TaskResult

struct StatusLine { static constexpr u32 kind = 0; std::string text; };
struct ClientUpdating { static constexpr u32 kind = 1; std::string version; };
struct ClientCheckDone { static constexpr u32 kind = 2; };
struct ManifestNotPublished { static constexpr u32 kind = 3; };
// The whole verified manifest and the whole scan: the games deck shows them
// and the launch checks against them.
struct BuildVerified { static constexpr u32 kind = 4; BuildManifest manifest; };
struct ScanDone { static constexpr u32 kind = 5; InstallScan scan; };
struct HealStarted {
  static constexpr u32 kind = 6;
  u64 chunks_to_fetch = 0;
  u64 bytes_to_fetch = 0;
};
struct HealProgress {
  static constexpr u32 kind = 7;
  u64 chunks_done = 0;
  u64 chunks_total = 0;
  u64 bytes_done = 0;
  u64 bytes_total = 0;
  f64 mib_per_sec = 0.0;
};
struct BuildReady { static constexpr u32 kind = 8; };
struct GameExited { static constexpr u32 kind = 9; i32 exit_code = 0; };
struct Fault {
  static constexpr u32 kind = 10;
  std::string text;
  bool said = false;  // the same fault a retry followed: no line, no log
};
// The arena ledger's boards exactly as the relay sent them.
struct LedgerBoards { static constexpr u32 kind = 11; std::vector<HmgLevelBoard> boards; };

// The start-up check of a stored session.
struct SessionRestore {
  static constexpr u32 kind = 15;
  struct Restored { LoginResponse response; };
  struct Expired {};
  struct Unreachable { std::string text; };
  std::variant<Restored, Expired, Unreachable> outcome;
};
struct SignedIn { static constexpr u32 kind = 16; LoginResponse response; };
struct AccountCreated {
  static constexpr u32 kind = 17;
  RegisterResponse response;
  std::string root_signing_key_hex;
  std::string root_pubkey_hex;
};
struct AccountRecovered { static constexpr u32 kind = 18; RecoverResponse response; };
struct AuthFailed { static constexpr u32 kind = 19; std::string text; };

using TaskResult = std::variant<StatusLine, ClientUpdating, ClientCheckDone, ManifestNotPublished, BuildVerified,
                                ScanDone, HealStarted, HealProgress, BuildReady, GameExited, Fault, LedgerBoards, SessionRestore, SignedIn, AccountCreated,
                                AccountRecovered, AuthFailed>;

inline u32 task_result_kind(const TaskResult& r) {
  return std::visit([](const auto& v) { return std::remove_cvref_t<decltype(v)>::kind; }, r);
}

// [SECTION] CharacterResult

struct CharacterListLoaded {
  static constexpr u32 kind = 0;
  std::vector<CharacterSlotSummary> characters;
  bool require_choice = false;
};
struct CharacterCreated { static constexpr u32 kind = 1; CharacterSlotSummary slot; };
struct CharacterDeleted { static constexpr u32 kind = 2; std::string char_id; };
struct CharacterRequestFailed { static constexpr u32 kind = 3; std::string text; };

using CharacterResult = std::variant<CharacterListLoaded, CharacterCreated, CharacterDeleted, CharacterRequestFailed>;

}  // namespace talvo
