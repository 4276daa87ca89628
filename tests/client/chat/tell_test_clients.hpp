#pragma once
// Two or more tell clients in one process: each has its own deck, tell
// session, pins file and relay link, and records what it pushes. The
// in-process router plays the relay's part of the tell protocol, so the
// protocol can be driven message by message.
#include <deque>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "client/chat/chat_commands.hpp"
#include "client/chat/chat_events.hpp"
#include "client/chat/tell_protocol.hpp"
#include "proto/tell_keys.hpp"
#include "wire/server_msg.hpp"

namespace talvo::testing {

// The stamp the test routers give every tell they deliver; the clients'
// wall clock starts there too.
inline constexpr i64 kTestRelayStampMs = 1700000000000;

class TellTestClient {
 public:
  TellTestClient(std::string alias, std::string operator_id, std::filesystem::path pins_path)
      : alias_(std::move(alias)),
        operator_id_(std::move(operator_id)),
        device_(generate_ed25519_keypair()),
        pins_(TellPins::load(pins_path).pins) {
    link_.connected = true;
    link_.push = [this](ClientWsMsg m) {
      if (closed_) return false;
      outgoing_.push_back(std::move(m));
      return true;
    };
    deck_.online = true;
    deck_.own_alias = alias_;
  }
  TellTestClient(const TellTestClient&) = delete;
  TellTestClient& operator=(const TellTestClient&) = delete;

  TellEnv env() { return TellEnv{deck_, pins_, link_, alias_, {alias_}, now_, unix_ms_}; }
  void welcome() {
    TellEnv e = env();
    register_dm_session_key(session_, e, device_.signing_key_hex, operator_id_);
  }
  void tell(std::string_view to, std::string_view text) {
    queue_tell(deck_, to, text, now_);
    flush();
  }
  void flush() {
    TellEnv e = env();
    (void)flush_chat_outbox(session_, e);
  }
  // A line typed into the Base Terminal ("/tell bob hi", "/clear"), then the frame's flush.
  void type(std::string_view line) {
    ChatCommandEnv e;
    e.now = now_;
    e.unix_us = static_cast<u64>(unix_ms_) * 1000;
    run_slash_command(deck_, line, ChatInputDeck{}, e);
    flush();
  }
  // The program starts again: pins read back from their file, a fresh log
  // and tell session (the caller registers again with welcome()).
  void restart() {
    pins_ = TellPins::load(pins_.path()).pins;
    deck_ = ChatDeck{};
    deck_.online = true;
    deck_.own_alias = alias_;
    reset_dm_session(session_);
  }
  void receive(const ServerWsMsg& msg) {
    TellEnv e = env();
    apply_chat_frame(session_, e, msg);
  }
  // Sends through `push` (a relay command queue) instead of recording.
  void use_push(std::function<bool(ClientWsMsg)> push) { link_.push = std::move(push); }
  // A new device key: the same operator on another machine, or a takeover.
  void replace_device_key() { device_ = generate_ed25519_keypair(); }
  void close_link() { closed_ = true; }
  void disconnect() { link_.connected = false; }
  void advance(f64 seconds) { now_ += seconds; }
  // The local wall clock, Unix milliseconds.
  void set_unix_ms(i64 ms) { unix_ms_ = ms; }

  std::vector<ClientWsMsg> take_outgoing() {
    std::vector<ClientWsMsg> out(std::make_move_iterator(outgoing_.begin()), std::make_move_iterator(outgoing_.end()));
    outgoing_.clear();
    return out;
  }
  template <class K>
  std::vector<K> outgoing_of() const {
    std::vector<K> out;
    for (const ClientWsMsg& m : outgoing_)
      if (const K* k = std::get_if<K>(&m)) out.push_back(*k);
    return out;
  }

  std::vector<const ChatLine*> lines_of(ChatLineTag tag) const {
    std::vector<const ChatLine*> out;
    for (const ChatLine& l : deck_.lines)
      if (l.kind.tag == tag) out.push_back(&l);
    return out;
  }
  std::vector<std::string> system_texts() const {
    std::vector<std::string> out;
    for (const ChatLine* l : lines_of(ChatLineTag::System)) out.push_back(l->text);
    return out;
  }
  bool has_system_line_containing(std::string_view part) const {
    for (const std::string& t : system_texts())
      if (t.find(part) != std::string::npos) return true;
    return false;
  }

  const std::string& alias() const { return alias_; }
  const std::string& operator_id() const { return operator_id_; }
  const Ed25519KeyPairHex& device() const { return device_; }
  ChatDeck& deck() { return deck_; }
  DmSession& session() { return session_; }
  TellPins& pins() { return pins_; }
  f64 now() const { return now_; }

 private:
  std::string alias_;
  std::string operator_id_;
  Ed25519KeyPairHex device_;
  ChatDeck deck_;
  DmSession session_;
  TellPins pins_;
  RelayOutlet link_;
  std::deque<ClientWsMsg> outgoing_;
  bool closed_ = false;
  f64 now_ = 100.0;
  i64 unix_ms_ = kTestRelayStampMs;
};

// The relay's side of the tell protocol, in process: registrations are kept
// per alias, key requests answered with bundles, and sealed tells handed to
// their target with the sender's registration.
class TellRouter {
 public:
  void add(TellTestClient& c) { clients_[ascii_lowered(c.alias())] = &c; }

  struct Registration {
    std::string alias, operator_id;
    client_msg::RegisterDmKey key;
  };

  server_msg::DmKeyBundle bundle_of(const std::string& alias) const {
    const Registration& r = registrations_.at(ascii_lowered(alias));
    return server_msg::DmKeyBundle{r.alias, r.operator_id, r.key.signer_pubkey_hex, "", r.key.ephem_x25519_pubkey_hex,
                                   r.key.ephem_sig_hex};
  }

  // Moves every pushed message to where it goes until no client has any left.
  // Returns the tells delivered, as the receivers got them.
  std::vector<server_msg::EncryptedTell> run() {
    std::vector<server_msg::EncryptedTell> delivered;
    for (bool moved = true; moved;) {
      moved = false;
      for (auto& [key, c] : clients_) {
        for (ClientWsMsg& m : c->take_outgoing()) {
          moved = true;
          route(*c, m, delivered);
        }
      }
    }
    return delivered;
  }

 private:
  void route(TellTestClient& from, const ClientWsMsg& m, std::vector<server_msg::EncryptedTell>& delivered) {
    if (const auto* reg = std::get_if<client_msg::RegisterDmKey>(&m)) {
      registrations_[ascii_lowered(from.alias())] = Registration{from.alias(), from.operator_id(), *reg};
    } else if (const auto* req = std::get_if<client_msg::RequestDmKey>(&m)) {
      const std::string key = ascii_lowered(req->target_alias);
      if (registrations_.contains(key)) from.receive(bundle_of(key));
      else from.receive(server_msg::DmKeyUnavailable{req->target_alias, "TALVO // operator offline"});
    } else if (const auto* tell = std::get_if<client_msg::EncryptedTell>(&m)) {
      const Registration& r = registrations_.at(ascii_lowered(from.alias()));
      server_msg::EncryptedTell out{from.alias(),          from.operator_id(),
                                    r.key.signer_pubkey_hex, "",
                                    tell->sender_ephem_x25519_pubkey_hex, r.key.ephem_sig_hex,
                                    tell->target_alias,    tell->recipient_ephem_x25519_pubkey_hex,
                                    tell->nonce_hex,       tell->ciphertext_hex,
                                    kTestRelayStampMs};
      delivered.push_back(out);
      auto target = clients_.find(ascii_lowered(tell->target_alias));
      if (target != clients_.end()) target->second->receive(out);
    }
  }

  std::map<std::string, TellTestClient*> clients_;
  std::map<std::string, Registration> registrations_;
};

}  // namespace talvo::testing
