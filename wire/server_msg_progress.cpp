// Decoders of the kinds declared in server_msg_progress.hpp.
#include "wire/server_msg_kind.hpp"

namespace talvo {

// These instances carry the ten progress kinds from a buffered payload into ServerWsMsg. None of
// them is ChatBroadcast, so each takes the general branch of the template, where the payload is
// decoded by the kind's own field table.
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::CombatEvent>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::CastStarted>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::CastInterrupted>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::AbilityResult>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::ClassSelected>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::SkillUp>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::XpGain>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::DeathPenalty>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::QuestCompleted>(BufferedValue);
// Only the buffered path is instantiated in these lines. stream_server_msg_kind, which reads from
// a JsonParser, is a separate template and gets no instance from them.
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::WaveformScribed>(BufferedValue);

// The field tables of these kinds.
template DecodeResult<server_msg::CombatEvent> decode_record<server_msg::CombatEvent>(BufferedValue);
// The wrappers above call these functions. They are listed separately because the header declares
// them extern, so the calls alone would not make the compiler emit the bodies.
template DecodeResult<server_msg::CastStarted> decode_record<server_msg::CastStarted>(BufferedValue);
template DecodeResult<server_msg::CastInterrupted> decode_record<server_msg::CastInterrupted>(BufferedValue);
template DecodeResult<server_msg::AbilityResult> decode_record<server_msg::AbilityResult>(BufferedValue);
template DecodeResult<server_msg::ClassSelected> decode_record<server_msg::ClassSelected>(BufferedValue);
template DecodeResult<server_msg::SkillUp> decode_record<server_msg::SkillUp>(BufferedValue);
template DecodeResult<server_msg::XpGain> decode_record<server_msg::XpGain>(BufferedValue);
template DecodeResult<server_msg::DeathPenalty> decode_record<server_msg::DeathPenalty>(BufferedValue);
template DecodeResult<server_msg::QuestCompleted> decode_record<server_msg::QuestCompleted>(BufferedValue);
// Keep this list in step with the extern lines in server_msg_progress.hpp: an extra extern line
// there compiles, then fails to link once it is called.
template DecodeResult<server_msg::WaveformScribed> decode_record<server_msg::WaveformScribed>(BufferedValue);

}  // namespace talvo
