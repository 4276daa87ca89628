#pragma once
// The chat commands on the client state: the figures they read (clocks,
// level and experience, the avatar's side of the sector line) gathered from
// it, and the lines run on the operator's behalf, which act at once.
#include <string_view>

#include "client/chat/chat_commands.hpp"
#include "client/client_state.hpp"

namespace talvo {

ChatCommandEnv chat_command_env(const ClientState& state);

// A typed line of the chat deck or a break-out window.
void run_slash_command(ClientState& state, std::string_view line, const ChatInputSource& source);

// A line run for the operator (a macro step, a speak-with-NPC event), as if
// typed on the Base Terminal's `tab`, followed at once by the pending world
// commands so that its request acts in this frame.
void run_command_line(ClientState& state, std::string_view line, u8 tab = 0);

// The Unix time of the state's clock in whole microseconds, 0 before 1970.
u64 unix_time_micros(const ClientState& state);

}  // namespace talvo
