#pragma once
// Wraps a failed Result's error with an outer message (the standard
// library here has no expected::transform_error yet).
#include <string>
#include <utility>

#include "base/error.hpp"

namespace talvo {

template <class T>
Result<T> add_context(Result<T> result, std::string context) {
  if (!result) return std::unexpected(std::move(result).error().wrap(std::move(context)));
  return result;
}

}  // namespace talvo
