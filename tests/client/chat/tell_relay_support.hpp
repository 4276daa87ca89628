#pragma once
// Tells between clients through the test relay's WebSocket: the relay's part
// of the tell protocol as a router, and one client's tell state with its own
// relay session.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/unicode.hpp"
#include "client/runtime/runtime.hpp"
#include "client/session/net_event_channel.hpp"
#include "client/session/relay_session.hpp"
#include "support/test_relay.hpp"
#include "tell_test_clients.hpp"

namespace talvo::testing {

// The relay's part of the tell protocol. Connection n is identity n; an
// alias names its newest connection that has registered a key and not left.
class TellRelayRouter {
  using json = nlohmann::json;

 public:
  struct Identity {
    std::string alias, operator_id;
  };
  explicit TellRelayRouter(std::vector<Identity> ids) : ids_(std::move(ids)) {}

  std::vector<testing::WsOutbound> route(std::size_t from, const std::string& text) {
    std::lock_guard lock(mutex_);
    const json msg = json::parse(text);
    const std::string type = msg.at("type").get<std::string>();
    std::vector<testing::WsOutbound> out;
    if (type == "register_dm_key") {
      keys_[from] = msg;
      // Whoever asked for this operator's key before gets the new one.
      for (std::size_t asker : askers_[from]) out.push_back({asker, bundle(from)});
    } else if (type == "request_dm_key") {
      const auto target = find(msg.at("target_alias").get<std::string>());
      if (target && keys_.contains(*target)) {
        askers_[*target].insert(from);
        out.push_back({from, bundle(*target)});
      } else {
        out.push_back({from, json{{"type", "dm_key_unavailable"},
                                  {"target_alias", msg.at("target_alias")},
                                  {"reason", "TALVO // OPERATOR NOT ONLINE"}}
                                 .dump()});
      }
    } else if (type == "encrypted_tell") {
      const auto target = find(msg.at("target_alias").get<std::string>());
      if (!target) return out;
      const json& key = keys_.at(from);
      json tell{{"type", "encrypted_tell"},
                {"from_alias", ids_[from].alias},
                {"from_operator_id", ids_[from].operator_id},
                {"from_signer_pubkey_hex", key.at("signer_pubkey_hex")},
                {"from_root_pubkey_hex", ""},
                {"from_ephem_x25519_pubkey_hex", msg.at("sender_ephem_x25519_pubkey_hex")},
                {"from_ephem_sig_hex", key.at("ephem_sig_hex")},
                {"to_alias", msg.at("target_alias")},
                {"recipient_ephem_x25519_pubkey_hex", msg.at("recipient_ephem_x25519_pubkey_hex")},
                {"nonce_hex", msg.at("nonce_hex")},
                {"ciphertext_hex", msg.at("ciphertext_hex")},
                {"ts_unix_ms", 1700000000000}};
      delivered_.push_back(tell);
      out.push_back({*target, tell.dump()});
    }
    return out;
  }

  std::vector<json> delivered() const {
    std::lock_guard lock(mutex_);
    return delivered_;
  }
  // The bundle the relay gives out now for a connection's key.
  std::string bundle_of(std::size_t conn) const {
    std::lock_guard lock(mutex_);
    return bundle(conn);
  }
  // The connection's operator signed out: its key and askers are forgotten.
  void leave(std::size_t conn) {
    std::lock_guard lock(mutex_);
    keys_.erase(conn);
    askers_.erase(conn);
  }

 private:
  std::optional<std::size_t> find(const std::string& alias) const {
    for (std::size_t i = ids_.size(); i-- > 0;)
      if (ascii_ieq(ids_[i].alias, trim_white_space(alias)) && keys_.contains(i)) return i;
    return std::nullopt;
  }
  std::string bundle(std::size_t of) const {
    const json& key = keys_.at(of);
    return json{{"type", "dm_key_bundle"},
                {"alias", ids_[of].alias},
                {"operator_id", ids_[of].operator_id},
                {"signer_pubkey_hex", key.at("signer_pubkey_hex")},
                {"root_pubkey_hex", ""},
                {"ephem_x25519_pubkey_hex", key.at("ephem_x25519_pubkey_hex")},
                {"ephem_sig_hex", key.at("ephem_sig_hex")}}
        .dump();
  }

  mutable std::mutex mutex_;
  std::vector<Identity> ids_;
  std::map<std::size_t, json> keys_;
  std::map<std::size_t, std::set<std::size_t>> askers_;
  std::vector<json> delivered_;
};

// One client: its tell state and its relay session.
struct Peer {
  Peer(std::string alias, std::string op, std::filesystem::path pins) : tell(std::move(alias), std::move(op), std::move(pins)) {}
  TellTestClient tell;
  std::pair<NetEventSender, NetEventReceiver> channel = make_net_event_channel();
  std::optional<RelaySessionHandle> handle;
  bool connected = false;

  void start(Runtime& runtime, const std::string& base_url) {
    RelaySessionConfig config;
    config.base_url = base_url;
    config.token = "tok-" + tell.alias();
    config.timings.keepalive_secs = 1000;
    handle = spawn_relay_session(runtime, config, channel.first, {});
    tell.use_push([this](ClientWsMsg m) { return handle && handle->queue.push(std::move(m)); });
  }
  // One frame of the client: apply the session's events, then flush.
  void pump() {
    drain_net_events(channel.second, current_relay_generation(handle), [this](NetEvent ev) {
      if (std::holds_alternative<net_event::Connected>(ev.body)) {
        connected = true;
        tell.welcome();  // what the welcome handler does for tells
      } else if (const auto* msg = std::get_if<ServerWsMsg>(&ev.body)) {
        tell.receive(*msg);
      }
    });
    tell.flush();
  }
  // The operator signs out: the session ends and the tell state is wiped.
  void sign_out() {
    release_relay_session(handle);
    connected = false;
    reset_dm_session(tell.session());
  }
  ~Peer() { release_relay_session(handle); }
};

}  // namespace talvo::testing
