#pragma once
// The protocol of end-to-end encrypted tells: the session state `DmSession`
// and each step on a tell's road, from the outbox flush to the relay and from
// the relay's frames to the chat log. Everything runs on the UI thread; the
// steps write what the operator must see into the chat deck and push relay
// messages through a `RelayOutlet`.
//
// Peers are trusted on first use (TellPins): a bundle or tell is checked
// against the signer pinned for its operator id and the operator pinned for
// its alias. A changed signer, or an alias that moved to another operator, is
// shown as a warning naming both fingerprints; earlier tells are never sent
// again to a key the operator has not seen. The warning stays in the pin
// (and marks every tell line of that peer) until the operator next sends the
// peer a tell by hand; only a bundle this session asked for moves the pin.
//
// A relay that stores and re-sends frames gains nothing: a tell already
// opened is dropped. The relay also decides the order of bundles and tells,
// so a bundle nobody asked for, or a tell from another key than the cached
// one, never replaces a cached key: it only makes the session ask, and the
// answer decides. While an answer is awaited, new tells to that peer wait
// for it too, and every tell sent is kept for sealing again. What the session
// remembers of a signer's replaced keys only ever makes it ask (once more,
// after an answer naming such a key): it never refuses an answer, so one
// stored bundle cannot lock a peer's real key out.
//
// Index
//   [SECTION] State       TellsInFlight, DmSession and their resets
//   [SECTION] Links       RelayOutlet, TellEnv
//   [SECTION] Steps       register, send, bundle, unavailable, incoming, timeout
//   [SECTION] Outbox      flush_chat_outbox
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/types.hpp"
#include "client/chat/chat_line.hpp"
#include "client/chat/pending_tell.hpp"
#include "client/chat/tell_crypto.hpp"
#include "client/chat/tell_pins.hpp"
#include "wire/client_msg.hpp"
#include "wire/server_msg_chat.hpp"

namespace talvo {

struct ChatDeck;

// [SECTION] State -----------------------------------------------------------

inline constexpr std::size_t kMaxTellScalars = 320;
inline constexpr f64 kRecentTellWindow = 12.0;  // seconds a sent tell may be sealed again
// A memory bound only: every tell of the window is kept, up to this many per
// peer (about 20 a second for the whole window, which typing never comes
// near). Past it the oldest goes, and should that peer's key then change,
// a line says how many could not be sealed again.
inline constexpr std::size_t kRecentTellsPerPeer = 256;
// After this long without a bundle or an unavailable answer, the waiting
// tells of that peer get one line.
inline constexpr f64 kDmKeyRequestTimeout = 20.0;
// How many opened tells (signer key and nonce) a session remembers, over
// all signers.
inline constexpr std::size_t kOpenedTellsKept = 4096;
// How many session keys a session remembers per peer signer.
inline constexpr std::size_t kSessionKeysPerSigner = 16;
// A relay stamp further than this from the local clock is not shown.
inline constexpr i64 kTellStampSkewMs = 60'000;

// A peer's verified key.
struct PeerDmKey {
  std::string alias;                    // trimmed, leading "@" removed, case kept
  std::string operator_id;              // trimmed
  std::string signer_pubkey_hex;        // trimmed, lower-cased
  std::string ephem_x25519_pubkey_hex;  // trimmed, lower-cased
  X25519Key x25519_public_key{};
};

// A tell shown as sent, kept for sealing again should an answer name
// another key for its peer.
struct RecentTell {
  std::string recipient_ephem_x25519_pubkey_hex;  // the key it was last sealed to
  SecretText text;
  f64 sent_at = 0.0;  // monotonic seconds, when it was first sent
  // Keys it was sealed to before: never sealed to one of them again, so
  // the peer never reads it twice from one key.
  std::vector<std::string> sealed_before;

  bool sealed_to(std::string_view ephem) const;
};

// The tells of one peer kept for sealing again, and those the memory bound
// dropped while they were still in the window.
struct RecentTells {
  std::deque<RecentTell> kept;  // oldest first
  // Dropped by the bound, by the key each was last sealed to: how many, and
  // when the newest of them was sent.
  struct Spilled {
    std::size_t count = 0;
    f64 newest_sent_at = 0.0;
  };
  std::map<std::string, Spilled> spilled;
};

// An outstanding request_dm_key.
struct DmKeyRequest {
  std::string alias;  // as sent
  f64 sent_at = 0.0;
  bool timeout_shown = false;
  // Sent because the last answer named a key its signer had replaced: this
  // answer is taken without asking again.
  bool recheck = false;
  // Why the last answer to it was refused, for the timeout line.
  std::optional<std::string> refused;
};

// The tells on their way and the requests they wait for. Rules:
// - A tell to a peer whose key is unknown, or asked for, waits in
//   `awaiting_key` (one request per peer alias). It leaves when an answer is
//   taken (sent, shown as sent), when the peer is unavailable (its reason is
//   shown), or when a warned key change drops it (a line says so).
// - Every tell shown as sent is kept in `recent_tells` for kRecentTellWindow
//   with the keys it was sealed to; every answer taken seals it again to the
//   key it names if it never went there. Evidence of another key (a bundle
//   pushed unasked, a first tell from the peer) asks rather than caching it,
//   so no such tell is left behind. A warned key change drops them, saying so.
// - `key_requests` holds one request per peer alias until an answer is taken
//   or the peer is unavailable; a reconnect asks again. An answer is never
//   refused for naming a key the session saw replaced: it is taken and asked
//   for once more, and the second answer is taken as it is.
// The whole record belongs to one relay session of one character: every
// session transition clears it with reset_tells_in_flight, since its tells
// would otherwise leave later under another character's name. The tells
// still waiting then are not sent, and the user, who may have been told
// they would be asked for again, hears so through `notices`.
struct TellsInFlight {
  std::deque<PendingTell> awaiting_key;  // alias as typed (case kept)
  std::map<std::string, RecentTells> recent_tells;   // by normalized alias
  std::map<std::string, DmKeyRequest> key_requests;  // by normalized alias
  // Where a reset says what it dropped: the chat log of the client holding
  // the record. Unset (a bare session), nothing is said.
  std::function<void(std::string)> notices;

  bool empty() const { return awaiting_key.empty() && recent_tells.empty() && key_requests.empty(); }
};

// Drops every tell on its way (their texts wiped) and every request. The
// waiting tells get one line per peer, in the order they were typed.
void reset_tells_in_flight(TellsInFlight& in_flight);

// The tells a session has opened: the nonces of each signer key, oldest
// first. When they are too many, the signer with the most gives up its
// oldest, so one sender's flood cannot push out what others sent.
struct OpenedTells {
  struct Window {
    std::set<std::string> nonces;
    std::deque<std::string> order;
  };
  std::map<std::string, Window> by_signer;
  std::set<std::pair<std::size_t, std::string>> by_size;  // (window size, signer)
  std::size_t total = 0;

  // Whether the signer's tell was opened before; remembers it otherwise.
  bool seen_before(const std::string& signer, std::string nonce);
};

struct DmSession {
  TellsInFlight in_flight;
  std::optional<std::string> session_operator;
  std::optional<DmSessionKey> key;
  std::optional<std::string> session_signer;  // our signer key, for telling our own tells apart
  std::map<std::string, PeerDmKey> peer_keys;  // by normalized alias
  OpenedTells opened;
  // Per peer signer, the session keys taken from it, newest last: all but
  // the last have been replaced, as far as the session saw.
  std::map<std::string, std::vector<std::string>> signer_session_keys;
};

// Empties the whole session, the tells in flight with it; the secret and
// every plain text are wiped. The pins are not touched. Runs at sign-out,
// at a sign-in as another operator, when the relay rejects the credentials,
// on entering the offline sandbox, and when a welcome names another operator.
void reset_dm_session(DmSession& session);

// [SECTION] Links -----------------------------------------------------------

// The way to the relay: `connected` is the session's relay flag; `push` is the
// sender of the relay command queue (empty when no session exists) and says
// whether the message was accepted (false once the queue is closed).
struct RelayOutlet {
  bool connected = false;
  std::function<bool(ClientWsMsg)> push;

  bool has_sender() const { return static_cast<bool>(push); }
  bool send(ClientWsMsg msg) const { return push && push(std::move(msg)); }
};

// What the steps need of the client around them.
struct TellEnv {
  ChatDeck& deck;    // where lines go
  TellPins& pins;
  const RelayOutlet& relay;
  std::string local_alias;                 // the shown name tells are sealed from
  std::vector<std::string> local_aliases;  // every name the local operator goes by
  f64 now = 0.0;                           // monotonic seconds
  i64 unix_ms = 0;                         // the local wall clock; 0 when unknown
};

// [SECTION] Steps -----------------------------------------------------------

// At every welcome, with the device signing key: keeps the session key while
// the operator stays the same (a new one, after a reset, otherwise), signs it
// and sends register_dm_key; then asks again for the keys that tells still
// wait for.
void register_dm_session_key(DmSession& session, TellEnv& env, std::string_view device_signing_key_hex,
                             std::string_view welcome_operator_id);

// One tell from the deck: sealed and sent when the peer's key is known, else
// queued until its bundle comes (one request_dm_key per alias).
void send_pending_tell(DmSession& session, TellEnv& env, PendingTell tell);

void accept_dm_key_bundle(DmSession& session, TellEnv& env, const server_msg::DmKeyBundle& bundle);
void drop_unavailable_peer(DmSession& session, TellEnv& env, const server_msg::DmKeyUnavailable& msg);
void open_incoming_tell(DmSession& session, TellEnv& env, const server_msg::EncryptedTell& tell);

// An operator left the relay: its cached keys go, so the next tell asks for
// the key of its next session.
void forget_departed_operator(DmSession& session, std::string_view operator_id);

// One line per key request that has gone unanswered for kDmKeyRequestTimeout.
void note_unanswered_key_requests(DmSession& session, TellEnv& env);

// [SECTION] Outbox ----------------------------------------------------------

// What the caller must carry out after a flush.
struct OutboxFlushResult {
  bool party_invite_answered = false;        // clear the pending group invitation
  std::optional<std::string> privacy_mode;   // keep in the identity, save it, refresh the shown name
};

// Once per frame: the deck's relay messages in order, then every pending tell,
// then the timeout lines of unanswered key requests.
OutboxFlushResult flush_chat_outbox(DmSession& session, TellEnv& env);

}  // namespace talvo
