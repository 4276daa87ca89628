#pragma once
// The repaint request a task makes after posting a result: the window wires
// it to an SDL user event; headless code leaves it empty. Copies share one
// callback, which may be called from any thread.
#include <functional>
#include <memory>

namespace talvo {

class RepaintHandle {
 public:
  RepaintHandle() = default;
  explicit RepaintHandle(std::function<void()> request)
      : request_(std::make_shared<const std::function<void()>>(std::move(request))) {}

  void request_repaint() const {
    if (request_ && *request_) (*request_)();
  }

 private:
  std::shared_ptr<const std::function<void()>> request_;
};

}  // namespace talvo
