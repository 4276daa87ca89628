#include "client/chat/tell_protocol.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/chat/chat_words.hpp"
#include "proto/text_helpers.hpp"

namespace talvo {
namespace {

constexpr std::string_view kDisconnectedLine = "Cannot send E2EE /tell while disconnected from TALVO relay.";
constexpr std::string_view kRefusedSenderLine =
    "E2EE_DECRYPT_FAULT // Refused a /tell whose sender alias has blanks, control characters or a leading /.";
constexpr std::string_view kRefusedBundleAliasLine =
    "E2EE_VERIFY_FAULT // Refused a DM key whose alias has blanks, control characters or a leading /.";

// Waiting tells that a session transition dropped, for one peer.
std::string unsent_tells_line(std::size_t count, std::string_view alias) {
  return fmt::format("E2EE_TELL_ERR // {} waiting /tell to {} not sent because the session ended; send again once "
                     "connected.",
                     count, alias);
}

void sys_line(TellEnv& env, std::string text) { push_sys_line(env.deck, std::move(text), env.now); }

std::string lower_trimmed(std::string_view text) { return ascii_lowered(trim_white_space(text)); }

// The signer field when it holds something, else the root key.
std::string_view signer_of(std::string_view signer, std::string_view root) {
  return trim_white_space(signer).empty() ? root : signer;
}

PeerDmKey peer_key(std::string_view plain_alias, std::string_view operator_id, std::string_view signer,
                   std::string_view ephem_hex, const X25519Key& key) {
  return PeerDmKey{std::string(plain_alias), std::string(trim_white_space(operator_id)), lower_trimmed(signer),
                   lower_trimmed(ephem_hex), key};
}

void pin_error(TellEnv& env, const Result<void>& saved) {
  if (!saved) sys_line(env, "E2EE_PIN_ERR // " + saved.error().to_string());
}

// A rename or a first contact keeps the operator's changed-key state; a new
// signer taken on request sets it.
void record_pin(TellEnv& env, std::string_view operator_id, std::string_view signer, std::string alias_key,
                bool signer_changed = false) {
  const TellPin* before = env.pins.by_operator(operator_id);
  const bool changed = signer_changed || (before && before->key_changed);
  pin_error(env, env.pins.pin(TellPin{std::string(operator_id), std::string(signer), std::move(alias_key), changed}));
}

void mark_key_changed(TellEnv& env, const TellPin* pin) {
  if (pin) pin_error(env, env.pins.set_key_changed(pin->operator_id, true));
}

// A tell typed by the operator went to the peer's current key: that settles
// the warning.
void settle_key_change(TellEnv& env, std::string_view alias_key) {
  if (const TellPin* pin = env.pins.by_alias(alias_key); pin && pin->key_changed)
    pin_error(env, env.pins.set_key_changed(pin->operator_id, false));
}

TellMark pin_mark(const TellEnv& env, std::string_view alias_key) {
  return env.pins.key_changed_for(alias_key) ? TellMark::KeyChanged : TellMark::None;
}

ChatLineKind sent_tell_kind(const TellEnv& env, std::string peer, std::string_view alias_key) {
  return ChatLineKind{ChatLineTag::TellOut, std::move(peer), 0, pin_mark(env, alias_key)};
}

// [SECTION] Trust on first use

enum class Trust : u8 {
  FirstContact,   // nothing pinned for the operator or the alias
  Known,          // the pinned signer under the pinned alias
  Renamed,        // the pinned signer under an alias no other operator holds
  SignerChanged,  // a pinned operator, another signer, under any of its aliases
  AliasMoved,     // the alias is pinned to another operator
  Forged,         // our own operator id with another signer, or one of our aliases
  Own,            // our own operator id and signer
};

struct Verdict {
  Trust trust;
  std::string pinned_signer;  // for the changes: the signer the operator trusted so far
};

Verdict check_trust(const DmSession& s, const TellEnv& env, std::string_view alias_key, std::string_view op,
                    std::string_view signer) {
  const std::string own_signer = s.session_signer.value_or("");
  if (s.session_operator && op == *s.session_operator)
    return signer == own_signer ? Verdict{Trust::Own, {}} : Verdict{Trust::Forged, own_signer};
  for (const std::string& mine : env.local_aliases)
    if (!mine.empty() && normalize_alias(mine) == alias_key) return {Trust::Forged, own_signer};
  const TellPin* by_op = env.pins.by_operator(op);
  const TellPin* by_alias = env.pins.by_alias(alias_key);
  if (by_op) {
    // A statement binds the operator id, not the alias: a new signer is that
    // operator's key change whichever of its characters brings it (the pin
    // holds the alias last seen, and an account has several).
    if (by_op->signer_pubkey_hex != signer) return {Trust::SignerChanged, by_op->signer_pubkey_hex};
    if (by_alias && by_alias != by_op) return {Trust::AliasMoved, by_alias->signer_pubkey_hex};
    return by_op->alias == alias_key ? Verdict{Trust::Known, {}} : Verdict{Trust::Renamed, {}};
  }
  if (by_alias) return {Trust::AliasMoved, by_alias->signer_pubkey_hex};
  return {Trust::FirstContact, {}};
}

bool is_change(Trust t) { return t == Trust::SignerChanged || t == Trust::AliasMoved; }

// [SECTION] Freshness

enum class KeyAge : u8 { New, Latest, Replaced };

KeyAge session_key_age(const DmSession& s, std::string_view signer, std::string_view ephem) {
  auto it = s.signer_session_keys.find(std::string(signer));
  if (it == s.signer_session_keys.end()) return KeyAge::New;
  const std::vector<std::string>& keys = it->second;
  auto at = std::find(keys.begin(), keys.end(), ephem);
  if (at == keys.end()) return KeyAge::New;
  return std::next(at) == keys.end() ? KeyAge::Latest : KeyAge::Replaced;
}

// Caches a peer's key and remembers it as its signer's newest. What this
// record calls replaced is only the order the relay showed the keys in: it
// may make the session ask, never refuse.
void cache_peer_key(DmSession& s, const std::string& alias_key, PeerDmKey entry) {
  std::vector<std::string>& keys = s.signer_session_keys[entry.signer_pubkey_hex];
  if (keys.empty() || keys.back() != entry.ephem_x25519_pubkey_hex) {
    std::erase(keys, entry.ephem_x25519_pubkey_hex);
    keys.push_back(entry.ephem_x25519_pubkey_hex);
    if (keys.size() > kSessionKeysPerSigner) keys.erase(keys.begin());
  }
  s.peer_keys[alias_key] = std::move(entry);
}


// The relay's stamp, unless it is far from the local clock (a stored frame
// sent again, or a relay whose clock is off): then the time it arrived.
i64 shown_tell_time(const TellEnv& env, i64 relay_ms) {
  if (env.unix_ms <= 0) return relay_ms;
  if (relay_ms <= 0) return env.unix_ms;
  const i64 skew = relay_ms > env.unix_ms ? relay_ms - env.unix_ms : env.unix_ms - relay_ms;
  return skew > kTellStampSkewMs ? env.unix_ms : relay_ms;
}

// [SECTION] Sealing helpers

std::size_t count_waiting(const DmSession& s, std::string_view alias_key) {
  const std::deque<PendingTell>& waiting = s.in_flight.awaiting_key;
  return static_cast<std::size_t>(
      std::count_if(waiting.begin(), waiting.end(), [&](const PendingTell& t) { return ascii_ieq(t.alias, alias_key); }));
}

// Takes the waiting tells of one alias out of the queue, others keeping their order.
std::vector<PendingTell> take_waiting(DmSession& s, std::string_view alias_key) {
  std::vector<PendingTell> taken;
  std::deque<PendingTell> rest;
  for (PendingTell& t : s.in_flight.awaiting_key) {
    if (ascii_ieq(t.alias, alias_key)) taken.push_back(std::move(t));
    else rest.push_back(std::move(t));
  }
  s.in_flight.awaiting_key = std::move(rest);
  return taken;
}

client_msg::EncryptedTell tell_message(const DmSession& s, std::string_view target_alias, std::string_view recipient_hex,
                                       SealedTell sealed) {
  return client_msg::EncryptedTell{std::string(target_alias), s.key->public_key_hex, std::string(recipient_hex),
                                   std::move(sealed.nonce_hex), std::move(sealed.ciphertext_hex)};
}

// Sends request_dm_key and records it; a request already out keeps whether
// it is a second asking.
DmKeyRequest& send_key_request(DmSession& s, TellEnv& env, std::string_view alias) {
  env.relay.send(client_msg::RequestDmKey{std::string(alias)});
  DmKeyRequest& request = s.in_flight.key_requests[ascii_lowered(alias)];
  request.alias = std::string(alias);
  request.sent_at = env.now;
  request.timeout_shown = false;
  request.refused.reset();
  return request;
}

// A clock that runs backwards counts as no time passed.
bool in_window(f64 sent_at, f64 now) { return std::max(now - sent_at, 0.0) <= kRecentTellWindow; }

void drop_expired(RecentTells& recent, f64 now) {
  std::erase_if(recent.kept, [&](const RecentTell& r) { return !in_window(r.sent_at, now); });
  std::erase_if(recent.spilled, [&](const auto& s) { return !in_window(s.second.newest_sent_at, now); });
}

// Whether a tell of the last seconds never went to `ephem`: one the peer
// may not be able to open.
bool sent_to_another_key(const DmSession& s, const TellEnv& env, const std::string& key, const std::string& ephem) {
  auto it = s.in_flight.recent_tells.find(key);
  if (it == s.in_flight.recent_tells.end()) return false;
  const RecentTells& recent = it->second;
  return std::any_of(recent.kept.begin(), recent.kept.end(),
                     [&](const RecentTell& r) { return !r.sealed_to(ephem) && in_window(r.sent_at, env.now); }) ||
         std::any_of(recent.spilled.begin(), recent.spilled.end(), [&](const auto& sp) {
           return sp.first != ephem && in_window(sp.second.newest_sent_at, env.now);
         });
}

// Asks for the peer's key unless a request is already out: its answer decides.
void ask_for_key(DmSession& s, TellEnv& env, std::string_view alias) {
  if (s.key && !s.in_flight.key_requests.contains(ascii_lowered(alias))) send_key_request(s, env, alias);
}

// Keeps a tell shown as sent for sealing again should the answer to a later
// request name another key. Past the memory bound the oldest goes, counted
// by the key it was sealed to.
void remember_sent_tell(DmSession& s, const std::string& key, const std::string& ephem, SecretText text, f64 now) {
  RecentTells& recent = s.in_flight.recent_tells[key];
  drop_expired(recent, now);
  while (recent.kept.size() >= kRecentTellsPerPeer) {
    const RecentTell& oldest = recent.kept.front();
    RecentTells::Spilled& spilled = recent.spilled[oldest.recipient_ephem_x25519_pubkey_hex];
    ++spilled.count;
    spilled.newest_sent_at = std::max(spilled.newest_sent_at, oldest.sent_at);
    recent.kept.pop_front();
  }
  recent.kept.push_back(RecentTell{ephem, std::move(text), now, {}});
}

// The recent tells of a peer sealed again to the key an answer named.
struct Resealed {
  std::vector<ClientWsMsg> messages;
  std::size_t not_kept = 0;  // dropped by the memory bound, sealed to another key
};

// Seals every tell of the window that never went to `ephem` to it. The
// records follow only once every sealing worked: a failure changes nothing.
CryptoResult<Resealed> reseal_recent_tells(DmSession& s, TellEnv& env, const std::string& key,
                                           const std::string& plain, const std::string& ephem, const X25519Key& peer) {
  Resealed out;
  auto it = s.in_flight.recent_tells.find(key);
  if (it == s.in_flight.recent_tells.end()) return out;
  RecentTells& recent = it->second;
  drop_expired(recent, env.now);
  std::vector<RecentTell*> moved;
  for (RecentTell& r : recent.kept) {
    if (r.sealed_to(ephem)) continue;
    auto sealed = encrypt_tell(*s.key, peer, env.local_alias, plain, r.text.view());
    if (!sealed) return std::unexpected(std::move(sealed.error()));
    out.messages.push_back(tell_message(s, plain, ephem, std::move(*sealed)));
    moved.push_back(&r);
  }
  for (RecentTell* r : moved) {
    r->sealed_before.push_back(std::exchange(r->recipient_ephem_x25519_pubkey_hex, ephem));
  }
  std::erase_if(recent.spilled, [&](const auto& sp) {
    if (sp.first == ephem) return false;
    out.not_kept += sp.second.count;
    return true;
  });
  return out;
}

// Seals every waiting tell of the alias to the peer's key and sends the
// re-sealed tells, then those. One sealing failure sends none and keeps them
// all waiting (false).
bool send_waiting_tells(DmSession& s, TellEnv& env, const std::string& key, const std::string& plain,
                        const std::string& ephem, const X25519Key& peer, std::vector<ClientWsMsg> resent) {
  std::vector<ClientWsMsg> prepared;
  for (const PendingTell& t : s.in_flight.awaiting_key) {
    if (!ascii_ieq(t.alias, key)) continue;
    auto sealed = encrypt_tell(*s.key, peer, env.local_alias, plain, t.text.view());
    if (!sealed) {
      sys_line(env, "E2EE_TELL_ERR // " + sealed.error());
      return false;
    }
    prepared.push_back(tell_message(s, plain, ephem, std::move(*sealed)));
  }
  for (ClientWsMsg& m : resent) env.relay.send(std::move(m));
  std::vector<PendingTell> sent = take_waiting(s, key);
  bool any_sent = false;
  for (std::size_t n = 0; n < prepared.size(); ++n) {
    if (!env.relay.send(std::move(prepared[n]))) {
      sys_line(env, std::string(kDisconnectedLine));
      continue;
    }
    any_sent = true;
    // Kept as every sent tell is: the key that answered may be an old one
    // the relay sent again, and the next answer must be able to seal it anew.
    remember_sent_tell(s, key, ephem, sent[n].text.clone(), env.now);
    push_log_line(env.deck, sent_tell_kind(env, key, key), std::nullopt, std::string(sent[n].text.view()), env.now);
  }
  // They were typed by hand.
  if (any_sent) settle_key_change(env, key);
  return true;
}

}  // namespace

// [SECTION] State

bool OpenedTells::seen_before(const std::string& signer, std::string nonce) {
  Window& w = by_signer[signer];
  if (w.nonces.contains(nonce)) return true;
  by_size.erase({w.order.size(), signer});
  w.nonces.insert(nonce);
  w.order.push_back(std::move(nonce));
  by_size.insert({w.order.size(), signer});
  ++total;
  while (total > kOpenedTellsKept) {
    const std::string largest = std::prev(by_size.end())->second;
    Window& l = by_signer.at(largest);
    by_size.erase(std::prev(by_size.end()));
    l.nonces.erase(l.order.front());
    l.order.pop_front();
    --total;
    if (l.order.empty()) by_signer.erase(largest);
    else by_size.insert({l.order.size(), largest});
  }
  return false;
}

bool RecentTell::sealed_to(std::string_view ephem) const {
  return recipient_ephem_x25519_pubkey_hex == ephem || std::ranges::find(sealed_before, ephem) != sealed_before.end();
}

void reset_tells_in_flight(TellsInFlight& in_flight) {
  // Counted per peer (named as first typed) before the texts go.
  std::vector<std::pair<std::string, std::size_t>> unsent;
  for (const PendingTell& t : in_flight.awaiting_key) {
    auto peer = std::ranges::find_if(unsent, [&](const auto& u) { return ascii_ieq(u.first, t.alias); });
    if (peer == unsent.end()) unsent.emplace_back(t.alias, 1);
    else ++peer->second;
  }
  in_flight.awaiting_key.clear();  // each text wipes itself
  in_flight.recent_tells.clear();
  in_flight.key_requests.clear();
  if (!in_flight.notices) return;
  for (const auto& [alias, count] : unsent) in_flight.notices(unsent_tells_line(count, alias));
}

void reset_dm_session(DmSession& session) {
  session.session_operator.reset();
  session.key.reset();  // the secret wipes itself
  session.session_signer.reset();
  session.peer_keys.clear();
  reset_tells_in_flight(session.in_flight);
  session.opened = {};
  session.signer_session_keys.clear();
}

// [SECTION] Steps

void register_dm_session_key(DmSession& session, TellEnv& env, std::string_view device_signing_key_hex,
                             std::string_view welcome_operator_id) {
  const std::string id = operator_id_key(welcome_operator_id);
  CryptoResult<DmKeySignature> signed_key = std::unexpected(std::string());
  if (!session.session_operator || *session.session_operator != id || !session.key) {
    reset_dm_session(session);
    DmSessionKey key = new_dm_session_key();
    signed_key = sign_dm_key_statement(device_signing_key_hex, welcome_operator_id, key.public_key);
    if (signed_key) {
      session.session_operator = id;
      session.key = std::move(key);
    }
  } else {
    signed_key = sign_dm_key_statement(device_signing_key_hex, welcome_operator_id, session.key->public_key);
  }
  if (!signed_key) {
    sys_line(env, "E2EE_DM_KEY_ERR // " + signed_key.error());
    return;
  }
  session.session_signer = signed_key->signer_pubkey_hex;
  env.relay.send(client_msg::RegisterDmKey{signed_key->signer_pubkey_hex, session.key->public_key_hex,
                                           signed_key->ephem_sig_hex});
  // A request the last connection never answered is asked again, once per
  // alias: for the tells waiting, and for a cached key in doubt (the tells
  // typed next would wait for an answer that never comes).
  std::vector<std::string> aliases;
  for (const PendingTell& t : session.in_flight.awaiting_key) aliases.push_back(t.alias);
  for (const auto& [key, request] : session.in_flight.key_requests) aliases.push_back(request.alias);
  std::vector<std::string> asked;
  for (const std::string& alias : aliases) {
    if (std::any_of(asked.begin(), asked.end(), [&](const std::string& a) { return ascii_ieq(a, alias); })) continue;
    asked.push_back(alias);
    send_key_request(session, env, alias);
  }
}

void send_pending_tell(DmSession& session, TellEnv& env, PendingTell tell) {
  if (!env.relay.connected || !env.relay.has_sender()) {
    sys_line(env, std::string(kDisconnectedLine));
    return;
  }
  const std::string alias(trim_alias(tell.alias));
  const std::string key = ascii_lowered(alias);
  SecretText text(cut_to_scalars(trim_white_space(tell.text.view()), kMaxTellScalars));
  tell.text.wipe();
  if (alias.empty() || text.empty()) return;
  if (!session.key) {
    sys_line(env, "E2EE_TELL_ERR // E2EE session key is not initialized yet.");
    return;
  }
  auto peer = session.peer_keys.find(key);
  // While the key is asked for, the cached one is in doubt: the tell waits
  // for the answer instead of going to a key the peer may no longer hold.
  const bool asking = session.in_flight.key_requests.contains(key);
  if (peer == session.peer_keys.end() || asking) {
    const bool already_asked = asking || count_waiting(session, key) > 0;
    session.in_flight.awaiting_key.push_back(PendingTell{alias, std::move(text)});
    if (!already_asked) send_key_request(session, env, alias);
    return;
  }
  const PeerDmKey& entry = peer->second;
  auto sealed = encrypt_tell(*session.key, entry.x25519_public_key, env.local_alias, entry.alias, text.view());
  if (!sealed) {
    sys_line(env, "E2EE_TELL_ERR // " + sealed.error());
    return;
  }
  if (!env.relay.send(tell_message(session, entry.alias, entry.ephem_x25519_pubkey_hex, std::move(*sealed)))) {
    sys_line(env, std::string(kDisconnectedLine));
    return;
  }
  remember_sent_tell(session, key, entry.ephem_x25519_pubkey_hex, text.clone(), env.now);
  push_log_line(env.deck, sent_tell_kind(env, ascii_lowered(entry.alias), key), std::nullopt,
                std::string(text.view()), env.now);
  settle_key_change(env, key);
}

void accept_dm_key_bundle(DmSession& session, TellEnv& env, const server_msg::DmKeyBundle& bundle) {
  // The alias reaches the log, the pins and the commands: refused like every other relay alias.
  if (!usable_relay_alias(bundle.alias)) return sys_line(env, std::string(kRefusedBundleAliasLine));
  const std::string_view signer_hex = signer_of(bundle.signer_pubkey_hex, bundle.root_pubkey_hex);
  const std::string plain(trim_alias(bundle.alias));
  const std::string key = ascii_lowered(plain);
  TellsInFlight& flight = session.in_flight;
  auto refuse = [&](std::string_view why) {
    sys_line(env, fmt::format("E2EE_VERIFY_FAULT // Dropped unverified DM key for {}: {}", bundle.alias, why));
    // The tells waiting for it keep waiting; their timeout line says why.
    if (auto request = flight.key_requests.find(key); request != flight.key_requests.end())
      request->second.refused = std::string(why);
  };
  auto verified = verify_dm_key(signer_hex, bundle.operator_id, bundle.ephem_x25519_pubkey_hex, bundle.ephem_sig_hex);
  if (!verified) return refuse(verified.error());
  // Such a key verifies, then breaks every tell sealed to it.
  if (is_low_order_x25519(*verified)) return refuse("rejected low-order X25519 public key");

  const std::string op = operator_id_key(bundle.operator_id);
  const std::string signer = lower_trimmed(signer_hex);
  const Verdict verdict = check_trust(session, env, key, op, signer);
  if (verdict.trust == Trust::Forged) return refuse("it names our own operator id or alias under another signer");
  auto request = flight.key_requests.find(key);
  const bool asked = request != flight.key_requests.end();

  PeerDmKey entry = peer_key(plain, bundle.operator_id, signer, bundle.ephem_x25519_pubkey_hex, *verified);
  const std::string ephem = entry.ephem_x25519_pubkey_hex;
  auto cached = session.peer_keys.find(key);
  const bool same_as_cached = cached != session.peer_keys.end() && cached->second.ephem_x25519_pubkey_hex == ephem &&
                              cached->second.signer_pubkey_hex == signer;
  if (!asked && (!same_as_cached || is_change(verdict.trust))) {
    // The relay decides the order of the bundles it sends, so one nobody
    // asked for cannot tell which key is newer (after a restart every key is
    // new to us): it caches, pins and marks nothing. When it may matter, the
    // key is asked for; the answer decides and seals the recent tells again.
    // A peer that only reconnected sends the key it had: nothing to say.
    const bool matters = cached != session.peer_keys.end() || sent_to_another_key(session, env, key, ephem);
    if (matters && session.key) send_key_request(session, env, plain);
    return;
  }

  if (is_change(verdict.trust)) {
    sys_line(env, fmt::format("E2EE_KEY_FAULT // The tell key of {} changed: pinned signer {}, new signer {}. "
                              "Earlier tells are not sent again; tells typed from now on go to the new key.",
                              plain, key_fingerprint(verdict.pinned_signer), key_fingerprint(signer)));
    const bool warned_before = env.pins.key_changed_for(key);
    // Nothing typed before the warning goes to the new key.
    flight.recent_tells.erase(key);
    if (!warned_before) {
      const std::size_t dropped = take_waiting(session, key).size();
      if (dropped > 0) {
        sys_line(env, fmt::format("E2EE_TELL_ERR // {} waiting /tell to {} not sent because the key changed; "
                                  "send again to use the new key.",
                                  dropped, plain));
      }
    }
    record_pin(env, op, signer, key, true);
    cache_peer_key(session, key, std::move(entry));
    if (!session.key) return;
    flight.key_requests.erase(key);
    if (!warned_before) return;
    // Warned before: the tells waiting now were typed after the warning.
    (void)send_waiting_tells(session, env, key, plain, ephem, *verified, {});
    return;
  }

  // An asked answer is always taken: the order in which the relay showed a
  // signer's keys is no proof of which is current, and refusing would lock
  // the peer's real key out for good. One naming a key this session saw
  // replaced is asked for once more, though; that answer is taken as it is.
  const bool ask_again = asked && !request->second.recheck && !same_as_cached &&
                         session_key_age(session, signer, ephem) == KeyAge::Replaced;
  if (verdict.trust != Trust::Known && verdict.trust != Trust::Own) record_pin(env, op, signer, key);
  cache_peer_key(session, key, std::move(entry));
  if (!session.key) return;  // waiting tells wait for a later bundle
  flight.key_requests.erase(key);
  // What the peer may have missed of the last seconds is sealed again,
  // silently, to the key that answered.
  auto resealed = reseal_recent_tells(session, env, key, plain, ephem, *verified);
  if (!resealed) return sys_line(env, "E2EE_TELL_ERR // " + resealed.error());
  if (resealed->not_kept > 0) {
    sys_line(env, fmt::format("E2EE_TELL_ERR // {} /tell to {} of the last {:.0f} s were too many to keep and were "
                              "not sealed again to the new key; send again what {} did not get.",
                              resealed->not_kept, plain, kRecentTellWindow, plain));
  }
  (void)send_waiting_tells(session, env, key, plain, ephem, *verified, std::move(resealed->messages));
  if (ask_again) send_key_request(session, env, plain).recheck = true;
}

void drop_unavailable_peer(DmSession& session, TellEnv& env, const server_msg::DmKeyUnavailable& msg) {
  const std::string key = normalize_alias(msg.target_alias);
  (void)take_waiting(session, key);
  session.in_flight.recent_tells.erase(key);
  session.peer_keys.erase(key);
  session.in_flight.key_requests.erase(key);
  sys_line(env, msg.reason);
}

void open_incoming_tell(DmSession& session, TellEnv& env, const server_msg::EncryptedTell& tell) {
  // The sender becomes the reply target and a tell window's name.
  if (!usable_relay_alias(tell.from_alias)) return sys_line(env, std::string(kRefusedSenderLine));
  // An ignored sender leaves no trace: no line, no key, and no room taken
  // from the memory of opened tells.
  if (env.deck.ignored.contains(normalize_alias(tell.from_alias))) return;
  auto fault = [&](std::string_view why) {
    sys_line(env, fmt::format("E2EE_DECRYPT_FAULT // Could not open /tell from {}: {}", tell.from_alias, why));
  };
  const std::string_view signer_hex = signer_of(tell.from_signer_pubkey_hex, tell.from_root_pubkey_hex);
  auto verified =
      verify_dm_key(signer_hex, tell.from_operator_id, tell.from_ephem_x25519_pubkey_hex, tell.from_ephem_sig_hex);
  if (!verified) return fault(verified.error());
  if (!session.key) return fault("local E2EE session key unavailable");
  if (!ascii_ieq(trim_white_space(tell.recipient_ephem_x25519_pubkey_hex), session.key->public_key_hex))
    return fault("incoming E2EE tell addressed to stale ephemeral session key");
  const std::string from(trim_alias(tell.from_alias));
  auto text = decrypt_tell(*session.key, *verified, from, tell.to_alias, tell.nonce_hex, tell.ciphertext_hex);
  if (!text) return fault(text.error());

  const std::string key = ascii_lowered(from);
  const std::string op = operator_id_key(tell.from_operator_id);
  const std::string signer = lower_trimmed(signer_hex);
  // The relay may store a tell and send it again, under any stamp.
  if (session.opened.seen_before(signer, lower_trimmed(tell.nonce_hex))) {
    return sys_line(env, fmt::format("E2EE_REPLAY_FAULT // Dropped a repeated /tell from {}: it was shown already.",
                                     from));
  }
  const i64 shown_ms = shown_tell_time(env, tell.ts_unix_ms);
  const Verdict verdict = check_trust(session, env, key, op, signer);
  if (verdict.trust == Trust::Own) {
    const std::string to_key = normalize_alias(tell.to_alias);
    push_tell_line(env.deck, from, tell.to_alias, std::string(text->view()), shown_ms, TellOrigin::Own,
                   pin_mark(env, to_key), env.now);
    return;
  }
  const bool trusted = verdict.trust == Trust::FirstContact || verdict.trust == Trust::Known ||
                       verdict.trust == Trust::Renamed;
  TellMark mark = TellMark::UnverifiedSigner;
  if (trusted) {
    if (verdict.trust != Trust::Known) record_pin(env, op, signer, key);
    PeerDmKey entry = peer_key(from, tell.from_operator_id, signer, tell.from_ephem_x25519_pubkey_hex, *verified);
    auto cached = session.peer_keys.find(key);
    const bool differs = cached != session.peer_keys.end() &&
                         (cached->second.ephem_x25519_pubkey_hex != entry.ephem_x25519_pubkey_hex ||
                          cached->second.signer_pubkey_hex != entry.signer_pubkey_hex);
    if (differs) {
      // The relay orders tells as it orders bundles: a late one sealed
      // before the peer restarted looks just like one from a newer key. It
      // caches nothing; the answer to a request decides.
      ask_for_key(session, env, from);
    } else if (cached == session.peer_keys.end() && !session.in_flight.key_requests.contains(key)) {
      // A first tell brings the key to answer with, unless it may be old
      // (its signer replaced it, as far as this session saw) or tells of the
      // last seconds went to another key: then the answer decides, and
      // seals those again.
      const std::string& ephem = entry.ephem_x25519_pubkey_hex;
      if (session_key_age(session, signer, ephem) == KeyAge::Replaced || sent_to_another_key(session, env, key, ephem))
        ask_for_key(session, env, from);
      else
        cache_peer_key(session, key, std::move(entry));
    }
    mark = pin_mark(env, key);
  } else {
    sys_line(env, fmt::format("E2EE_KEY_FAULT // /tell from {} is signed by {}, but {} is pinned to signer {}; "
                              "its text is marked unverified.",
                              from, key_fingerprint(signer), from, key_fingerprint(verdict.pinned_signer)));
    if (is_change(verdict.trust)) {
      // A new signer is marked on its operator's pin, whichever alias it
      // goes by now; a moved alias on the pin that holds it.
      mark_key_changed(env, verdict.trust == Trust::SignerChanged ? env.pins.by_operator(op) : env.pins.by_alias(key));
      // The cached key is the old signer's: replies wait for the key the
      // relay holds now, and its answer warns and pins as a bundle would.
      ask_for_key(session, env, from);
    }
  }
  push_tell_line(env.deck, from, tell.to_alias, std::string(text->view()), shown_ms, TellOrigin::Peer, mark, env.now);
}

void forget_departed_operator(DmSession& session, std::string_view operator_id) {
  const std::string op = operator_id_key(operator_id);
  std::erase_if(session.peer_keys, [&](const auto& entry) { return operator_id_key(entry.second.operator_id) == op; });
}

void note_unanswered_key_requests(DmSession& session, TellEnv& env) {
  for (auto& [key, request] : session.in_flight.key_requests) {
    if (request.timeout_shown || env.now - request.sent_at < kDmKeyRequestTimeout) continue;
    const std::size_t waiting = count_waiting(session, key);
    if (waiting == 0) continue;
    request.timeout_shown = true;
    if (request.refused) {
      sys_line(env, fmt::format("E2EE_TELL_ERR // The relay's DM key for {} was refused ({}); no other came in "
                                "{:.0f} s; {} /tell still waiting (asked again at the next reconnect).",
                                request.alias, *request.refused, kDmKeyRequestTimeout, waiting));
      continue;
    }
    sys_line(env, fmt::format("E2EE_TELL_ERR // No DM key for {} from the relay after {:.0f} s; {} /tell still "
                              "waiting (asked again at the next reconnect).",
                              request.alias, kDmKeyRequestTimeout, waiting));
  }
}

// [SECTION] Outbox

OutboxFlushResult flush_chat_outbox(DmSession& session, TellEnv& env) {
  OutboxFlushResult result;
  std::deque<ClientWsMsg> outbox = std::exchange(env.deck.outbox, {});
  for (ClientWsMsg& msg : outbox) {
    if (std::holds_alternative<client_msg::PartyAccept>(msg) || std::holds_alternative<client_msg::PartyDecline>(msg))
      result.party_invite_answered = true;
    if (const auto* p = std::get_if<client_msg::UpdateProfile>(&msg); p && p->privacy_mode)
      result.privacy_mode = *p->privacy_mode;
    if (env.relay.has_sender()) (void)env.relay.send(std::move(msg));
  }
  std::deque<PendingTell> tells = std::exchange(env.deck.pending_tells, {});
  for (PendingTell& t : tells) send_pending_tell(session, env, std::move(t));
  note_unanswered_key_requests(session, env);
  return result;
}

}  // namespace talvo
