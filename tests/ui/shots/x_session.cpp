// Built outside the batches (see the CMakeLists): Xlib's macros must not
// reach the drivers.
#include "x_session.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "support/event_wait.hpp"

// Holds one X connection for a run and, on request, starts openbox as a child process and blocks
// until it has announced itself. open() has to succeed before the other two calls, which both use
// held_ directly. The destructor ends the child first and closes the connection last.
extern char** environ;

namespace talvo::shots {

bool XSession::open() {
  held_ = XOpenDisplay(nullptr);
  if (held_ == nullptr) std::fprintf(stderr, "no X display\n");
  return held_ != nullptr;
}

bool XSession::window_manager_running() const {
  // True means only-if-exists: the result is None when no client has interned the name yet, so
  // nothing can have been announced and the query is skipped.
  const Atom check = XInternAtom(held_, "_NET_SUPPORTING_WM_CHECK", True);
  bool found = false;
  if (check != None) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(held_, DefaultRootWindow(held_), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                           &after, &data) == Success) {
      // Success also covers a property that isn't set, which comes back with type None and no
      // items, so the type and count decide.
      found = type == XA_WINDOW && items == 1;
      if (data != nullptr) XFree(data);
    }
  }
  return found;
}

bool XSession::start_window_manager() {
  char arg0[] = "openbox";
  char arg1[] = "--sm-disable";
  char* argv[] = {arg0, arg1, nullptr};
  if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv, environ) != 0) {
    // Zero means no child, which keeps the destructor from signalling or waiting for one.
    pid_ = 0;
    std::fprintf(stderr, "openbox could not be started (install it: scripts/install-deps.sh)\n");
    return false;
  }
  // The wait ends when openbox sets its property on the root window; the
  // bound is only there so a window manager that never comes fails the run.
  XSelectInput(held_, DefaultRootWindow(held_), PropertyChangeMask);
  const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
  while (!window_manager_running()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      std::fprintf(stderr, "openbox did not announce itself\n");
      return false;
    }
    pollfd fd{ConnectionNumber(held_), POLLIN, 0};
    // Xlib may already have read events off the socket into its own queue, where poll() would not
    // see them, so the queue is asked first.
    if (XPending(held_) == 0) ::poll(&fd, 1, static_cast<int>(left.count()));
    while (XPending(held_) > 0) {
      XEvent e;
      XNextEvent(held_, &e);
    }
  }
  return true;
}

XSession::~XSession() {
  if (pid_ != 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (held_ != nullptr) XCloseDisplay(held_);
}

}  // namespace talvo::shots
