// Dispatch of relay messages to their handlers, one per kind.
#include "client/events/server_msg_apply.hpp"

#include "client/chat/chat_events.hpp"
#include "client/events/event_handlers.hpp"
#include "client/session/relay_control.hpp"

namespace talvo {

// Takes the message by value, since many handlers move strings and lists out of it. Control takes
// one of two ways: the five chat and tell kinds go to apply_chat_frame, which also works on the
// tell session in state.dm_session, and every other kind goes through the visit to a handler for
// its own type. Handlers write straight into state, so their effects are in place when this
// returns, and a caller must not hand over the next message before then if arrival order is to
// hold.
void apply_server_ws_msg(ClientState& state, ServerWsMsg msg) {
  // Chat, group chat and the three tell frames; the tell links are built
  // only for them, not for every snapshot.
  if (std::holds_alternative<server_msg::ChatBroadcast>(msg) || std::holds_alternative<server_msg::GroupChatMessage>(msg) ||
      std::holds_alternative<server_msg::DmKeyBundle>(msg) || std::holds_alternative<server_msg::DmKeyUnavailable>(msg) ||
      std::holds_alternative<server_msg::EncryptedTell>(msg)) {
    // A named local declared before env, so it outlives it: locals are destroyed in reverse order.
    // Folding it into the next line as a temporary would end its life before apply_chat_frame
    // runs.
    const RelayOutlet outlet = relay_outlet(state);
    // Built afresh for each chat frame from the current state and not kept afterwards, so nothing
    // from an earlier connection is carried into this one. It is not const because
    // apply_chat_frame receives it as an lvalue next to the session.
    TellEnv env = make_tell_env(state, outlet);
    (void)apply_chat_frame(state.dm_session, env, msg);
    // The chat kinds end here whatever apply_chat_frame returned. The visit below has no branch of
    // its own for them.
    return;
  }
  // The visit calls the lambda before it returns, so capturing state by reference is enough. msg
  // is an lvalue here, so m binds as a reference to the kind it holds; decay_t strips that
  // reference. Without it T would be a reference type, no is_same_v test would match, and every
  // message would fall silently into the last, empty branch.
  std::visit(
      [&state](auto&& m) {
        using T = std::decay_t<decltype(m)>;
        // With if constexpr only the matching branch is compiled for a given T, so each handler
        // needs to accept just its own message. For a CorpseOpened, the only call left is
        // apply_corpse_opened(state, m). Handlers that keep parts of the message get std::move(m),
        // which has to be spelled out because a named m is an lvalue. A kind added to ServerWsMsg
        // without a branch here still compiles and is dropped in the last else, so add its branch
        // together with the kind.
        if constexpr (std::is_same_v<T, server_msg::Welcome>) apply_welcome(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::WorldSnapshot>) apply_world_snapshot(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::SkiffMountAck>) apply_skiff_mount_ack(state, m);
        else if constexpr (std::is_same_v<T, server_msg::CombatEvent>) apply_combat_event(state, m);
        else if constexpr (std::is_same_v<T, server_msg::ClassSelected>) apply_class_selected(state, m);
        else if constexpr (std::is_same_v<T, server_msg::SkillUp>) apply_skill_up(state, m);
        else if constexpr (std::is_same_v<T, server_msg::CastStarted>) apply_cast_started(state, m);
        else if constexpr (std::is_same_v<T, server_msg::CastInterrupted>) apply_cast_interrupted(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::AbilityResult>) apply_ability_result(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::XpGain>) apply_xp_gain(state, m);
        else if constexpr (std::is_same_v<T, server_msg::DeathPenalty>) apply_death_penalty(state, m);
        else if constexpr (std::is_same_v<T, server_msg::PartyInviteReceived>) apply_party_invite_received(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::PartyStateUpdate>) apply_party_state_update(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::OperatorLeft>) apply_operator_left(state, m);
        else if constexpr (std::is_same_v<T, server_msg::WhoList>) apply_who_list(state, m);
        else if constexpr (std::is_same_v<T, server_msg::InspectResult>) apply_inspect_result(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::HmgAnnouncement>) apply_hmg_announcement(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::HmgTop10Update>) apply_hmg_top10_update(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::HmgBoardsUpdate>) apply_hmg_boards_update(state, m);
        else if constexpr (std::is_same_v<T, server_msg::LootAwarded>) apply_loot_awarded(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::MerchantStockUpdate>) apply_merchant_stock_update(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::MerchantTxResult>) apply_merchant_tx_result(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::BandageUsed>) apply_bandage_used(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::CorpseOpened>) apply_corpse_opened(state, m);
        else if constexpr (std::is_same_v<T, server_msg::CorpseUpdated>) apply_corpse_updated(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::GroundItemPickedUp>) apply_ground_item_picked_up(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::CorpseSummoned>) apply_corpse_summoned(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::ResurrectionOffer>) apply_resurrection_offer(state, m);
        else if constexpr (std::is_same_v<T, server_msg::Resurrected>) apply_resurrected(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::CorpseClosed>) apply_corpse_closed(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::TradeState>) apply_trade_state(state, m);
        else if constexpr (std::is_same_v<T, server_msg::TradeCompleted>) apply_trade_completed(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::TradeAborted>) apply_trade_aborted(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::ArenaWritStatus>) {
          // The writ counts are neither stored nor shown.
        } else if constexpr (std::is_same_v<T, server_msg::ArenaWritTurnInResult>)
          apply_arena_writ_turn_in_result(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::SystemNotice>) apply_system_notice(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::PlayedStats>) apply_played_stats(state, m);
        else if constexpr (std::is_same_v<T, server_msg::PalStateSync>) apply_pal_state_sync(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::PalEventNotice>) apply_pal_event_notice(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::QuestCompleted>) apply_quest_completed(state, m);
        else if constexpr (std::is_same_v<T, server_msg::WaveformScribed>) apply_waveform_scribed(state, std::move(m));
        else if constexpr (std::is_same_v<T, server_msg::Pong>) apply_pong(state, m);
        else {
          // the chat kinds, handled above
        }
      },
      msg);
}

}  // namespace talvo
