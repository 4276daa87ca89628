// Decoders of the kinds declared in server_msg_progress.hpp.
#include "wire/server_msg_kind.hpp"

namespace talvo {

template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::CombatEvent>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::CastStarted>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::CastInterrupted>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::AbilityResult>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::ClassSelected>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::SkillUp>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::XpGain>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::DeathPenalty>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::QuestCompleted>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::WaveformScribed>(BufferedValue);

}  // namespace talvo
