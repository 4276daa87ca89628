#pragma once
// The completion token of the runtime's coroutines that look at an error
// themselves instead of catching it.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace talvo {

inline constexpr auto kAsTuple = boost::asio::as_tuple(boost::asio::use_awaitable);

}  // namespace talvo
