// The frame loop's wait as a function of the clock: a frame's requested
// delay is the longest the next frame may wait after the frame began, so its
// drawing and swap are taken out of the wait instead of added to it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/shell/window_host.hpp"

namespace talvo::test {
namespace {

// The loop's steps on an injected clock: the frame starts, draws and swaps
// for `drawing` seconds, asks for its next frame, then waits as
// event_wait_ms says (no event comes). Returns the periods from one frame's
// start to the next's.
std::vector<f64> frame_periods(f64 start, f64 drawing, f64 request, int frames) {
  std::vector<f64> periods;
  FramePace pace;
  f64 now = start;
  for (int i = 0; i < frames; ++i) {
    const f64 began = now;
    pace.frame_started_at = now;  // 4. the frame
    now += drawing;
    pace.repaint_after = request;  // 6. its request
    const int wait = event_wait_ms(false, pace, now);  // 1. the next wait
    EXPECT_GE(wait, 0);
    now += wait / 1000.0;
    periods.push_back(now - began);
  }
  return periods;
}

TEST(FramePacing, ThePeriodIsTheRequestNotTheRequestPlusTheDrawing) {
  struct Case {
    f64 drawing, request;
  };
  // The LIBRARY screen's tenth of a second, the world's 24 and 33 ms, a frame
  // slower than its request, one that draws in no time; at a start of zero
  // and at a clock far into the day (its rounding).
  const std::vector<Case> cases = {
      {0.005, 0.1}, {0.023, 0.024}, {0.017, 0.033}, {0.0305, 0.033}, {0.040, 0.024}, {0.0, 0.016},
  };
  for (const f64 start : {0.0, 86'000.25}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "start " << start << " drawing " << c.drawing << " request " << c.request);
      for (const f64 period : frame_periods(start, c.drawing, c.request, 5)) {
        // Never sooner than asked, never later by the frame's own work: the
        // wait rounds up to whole milliseconds only.
        EXPECT_GE(period, std::fmax(c.request, c.drawing) - 1e-9);
        EXPECT_LE(period, std::fmax(c.request, c.drawing) + 0.001 + 1e-6);
        if (c.drawing > 0.001) {
          EXPECT_LT(period - c.request, c.drawing);
        }
      }
    }
  }
}

TEST(FramePacing, BusyWaitsNotAndNoRequestWaitsForAnEvent) {
  EXPECT_EQ(event_wait_ms(true, FramePace{0.0, 5.0}, 0.0), 0);
  EXPECT_EQ(event_wait_ms(false, FramePace{10.0, std::nullopt}, 10.0), -1);
  EXPECT_EQ(event_wait_ms(false, FramePace{10.0, 0.5}, 10.25), 250);
  EXPECT_EQ(event_wait_ms(false, FramePace{10.0, 0.5}, 11.0), 0) << "overdue: at once";
  EXPECT_EQ(event_wait_ms(false, FramePace{0.0, 0.0}, 3.0), 0) << "the loop's first frame";
}

}  // namespace
}  // namespace talvo::test
