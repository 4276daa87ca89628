#pragma once
// The frame update's drains of the two task channels. Each drain takes
// records until its channel is empty and applies each kind in one place.
#include "ui/shell/client_app.hpp"

namespace talvo {

// Frame step 2.
void drain_task_results(ClientApp& app, FrameIo& io);
void apply_task_result(ClientApp& app, FrameIo& io, TaskResult result);

// Frame step 4, with its closing step after the last record.
void drain_character_results(ClientApp& app, FrameIo& io);

// What the closing step needs from the list results of one frame.
struct ListArrival {
  bool arrived = false;
  std::size_t length = 0;
  bool require_choice = false;
};
void apply_character_result(ClientApp& app, CharacterResult result, ListArrival& arrival);
void finish_character_drain(ClientApp& app, FrameIo& io, const ListArrival& arrival);

}  // namespace talvo
