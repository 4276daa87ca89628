#pragma once
// `Boxed<T>`: a member that owns its T on the heap, so the holder's header
// needs only a declaration of T. Headers read by most of the tree hold the
// big models this way; only the files that look inside a model include its
// header. Always holds a value (never null); constness carries through, as
// it would for a member held by value.
//
// The constructor and destructor need the complete T: define the holder's
// own constructor and destructor out of line, where T's header is included.
#include <memory>
#include <utility>

namespace talvo {

template <class T>
class Boxed {
 public:
  Boxed() : value_(std::make_unique<T>()) {}
  Boxed(const Boxed&) = delete;
  Boxed& operator=(const Boxed&) = delete;
  ~Boxed() = default;

  // Replacing the whole value, as assigning a by-value member would.
  Boxed& operator=(T value) {
    *value_ = std::move(value);
    return *this;
  }

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }

  // Call sites that pass the model on to a function read as before.
  operator T&() { return *value_; }
  operator const T&() const { return *value_; }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace talvo
