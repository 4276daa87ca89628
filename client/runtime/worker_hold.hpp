#pragma once
// The window's hold on the runtimes' workers while the client starts.
// A runtime made while the hold is on makes no worker until it is let go:
// the tasks it is given meanwhile wait. The window puts it on before it
// builds the client and lets it go once the first frame is drawn, so on a
// machine of few cores the start-up's network work (a TLS set-up alone is
// tens of milliseconds of CPU) does not compete with that frame.
namespace talvo {

void hold_runtime_workers();
void release_runtime_workers();

}  // namespace talvo
