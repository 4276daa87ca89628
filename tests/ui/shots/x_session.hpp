#pragma once
// One connection to the X server for a driver's run, and openbox when asked
// for. Xlib stays out of this header: its macros (None, Status, True, ...)
// would reach every file compiled after a driver in the same batch.
#include <sys/types.h>

struct _XDisplay;

namespace talvo::shots {

// The server resets when its last client leaves, and a client connecting
// during the reset fails: openbox then fails to start, and SDL would fall
// back to its offscreen driver, where the pointer never comes. Holding the
// connection for the run's length keeps the server up.
class XSession {
 public:
  XSession() = default;
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;
  ~XSession();

  bool open();
  bool start_window_manager();
  // Whether a window manager has announced itself on the root window.
  bool window_manager_running() const;

 private:
  pid_t pid_ = 0;
  _XDisplay* held_ = nullptr;
};

}  // namespace talvo::shots
