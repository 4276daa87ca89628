#pragma once
// The frame update's drain of the TaskResult channel: one handler per kind,
// visited in send order. Handlers change ClientState and hand the frontend's
// part back as notices; they never fail.
#include "client/client_state.hpp"
#include "client/session/ui_notice.hpp"

namespace talvo {

// Frame step 2: every record waiting in the channel.
UiNotices drain_task_results(ClientState& state);
void apply_task_result(ClientState& state, TaskResult result, UiNotices& notices);

}  // namespace talvo
