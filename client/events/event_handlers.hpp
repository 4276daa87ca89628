#pragma once
// One handler per relay message kind; apply_server_ws_msg dispatches to
// them. Each takes the message by value, changes the client state, writes
// its log lines and sound cues, and never fails outward.
#include "client/client_state.hpp"
#include "wire/server_msg.hpp"

namespace talvo {

// Session
void apply_welcome(ClientState& state, server_msg::Welcome msg);

// World
void apply_world_snapshot(ClientState& state, server_msg::WorldSnapshot msg);
void apply_operator_left(ClientState& state, const server_msg::OperatorLeft& msg);
void apply_combat_event(ClientState& state, const server_msg::CombatEvent& msg);
void apply_skiff_mount_ack(ClientState& state, const server_msg::SkiffMountAck& msg);

// Character
void apply_class_selected(ClientState& state, const server_msg::ClassSelected& msg);
void apply_skill_up(ClientState& state, const server_msg::SkillUp& msg);
void apply_cast_started(ClientState& state, const server_msg::CastStarted& msg);
void apply_cast_interrupted(ClientState& state, server_msg::CastInterrupted msg);
void apply_ability_result(ClientState& state, server_msg::AbilityResult msg);
void apply_xp_gain(ClientState& state, const server_msg::XpGain& msg);
void apply_death_penalty(ClientState& state, const server_msg::DeathPenalty& msg);

// Other operators
void apply_party_invite_received(ClientState& state, server_msg::PartyInviteReceived msg);
void apply_party_state_update(ClientState& state, server_msg::PartyStateUpdate msg);
void apply_who_list(ClientState& state, const server_msg::WhoList& msg);
void apply_inspect_result(ClientState& state, server_msg::InspectResult msg);

// Notices, pals, played time, quests, pong
void apply_system_notice(ClientState& state, server_msg::SystemNotice msg);
void apply_played_stats(ClientState& state, const server_msg::PlayedStats& msg);
void apply_pal_state_sync(ClientState& state, server_msg::PalStateSync msg);
void apply_pal_event_notice(ClientState& state, server_msg::PalEventNotice msg);
void apply_quest_completed(ClientState& state, const server_msg::QuestCompleted& msg);
void apply_pong(ClientState& state, const server_msg::Pong& msg);

// Loot, corpses, resurrection
void apply_loot_awarded(ClientState& state, server_msg::LootAwarded msg);
void apply_bandage_used(ClientState& state, server_msg::BandageUsed msg);
void apply_corpse_opened(ClientState& state, const server_msg::CorpseOpened& msg);
void apply_corpse_updated(ClientState& state, server_msg::CorpseUpdated msg);
void apply_ground_item_picked_up(ClientState& state, server_msg::GroundItemPickedUp msg);
void apply_corpse_summoned(ClientState& state, server_msg::CorpseSummoned msg);
void apply_resurrection_offer(ClientState& state, const server_msg::ResurrectionOffer& msg);
void apply_resurrected(ClientState& state, server_msg::Resurrected msg);
void apply_corpse_closed(ClientState& state, server_msg::CorpseClosed msg);

// Merchant, trade, writs, waveforms
void apply_merchant_stock_update(ClientState& state, server_msg::MerchantStockUpdate msg);
void apply_merchant_tx_result(ClientState& state, server_msg::MerchantTxResult msg);
void apply_trade_state(ClientState& state, const server_msg::TradeState& msg);
void apply_trade_completed(ClientState& state, server_msg::TradeCompleted msg);
void apply_trade_aborted(ClientState& state, server_msg::TradeAborted msg);
void apply_arena_writ_turn_in_result(ClientState& state, server_msg::ArenaWritTurnInResult msg);
void apply_waveform_scribed(ClientState& state, server_msg::WaveformScribed msg);

// Arena ledger
void apply_hmg_announcement(ClientState& state, server_msg::HmgAnnouncement msg);
void apply_hmg_top10_update(ClientState& state, server_msg::HmgTop10Update msg);
void apply_hmg_boards_update(ClientState& state, const server_msg::HmgBoardsUpdate& msg);

// Closes the corpse loot window (remembering its corpse) and the trade.
void reset_exchange_state(ClientState& state);

// Catches that waited for answers are landed once no request is out.
void land_waiting_catches(ClientState& state);
// A pick-up whose ground item has left the world no longer makes its
// connection overdue: the relay may have given it to someone else and have
// no answer for this one. Its answer, if the relay gave it to us, is still
// applied.
void end_pickups_of_gone_items(ClientState& state);
// Says once, for each such pick-up past the request limit, that the relay
// did not answer it.
void note_unanswered_pickups(ClientState& state);

}  // namespace talvo
