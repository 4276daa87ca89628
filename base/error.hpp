#pragma once
// Error values with a chain of context messages, and Result<T>.
//
//   Result<Config> load(...) {
//     auto text = TRY(read_file(path));          // returns the error on failure
//     return parse(text).transform_error(with_context("parse settings"));
//   }
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace talvo {

class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::string message) { chain_.push_back(std::move(message)); }

  // Adds an outer message: the chain reads outermost first.
  Error& wrap(std::string context) & {
    chain_.insert(chain_.begin(), std::move(context));
    return *this;
  }
  Error&& wrap(std::string context) && {
    chain_.insert(chain_.begin(), std::move(context));
    return std::move(*this);
  }

  const std::vector<std::string>& chain() const { return chain_; }
  // The innermost message: what actually failed.
  const std::string& root_cause() const {
    static const std::string empty;
    return chain_.empty() ? empty : chain_.back();
  }
  // Every message joined by ": ", outermost first.
  std::string to_string() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::vector<std::string> chain_;
};

template <class T>
using Result = std::expected<T, Error>;

// The system's message for an errno value.
inline Error errno_error(int err) { return Error(std::system_category().message(err)); }

// The outermost message, or nothing for an empty chain.
inline std::string outer_text(const Error& e) { return e.chain().empty() ? std::string() : e.chain().front(); }

inline std::unexpected<Error> make_error(std::string message) {
  return std::unexpected(Error(std::move(message)));
}

// For `.transform_error(with_context("..."))` and `.or_else`.
inline auto with_context(std::string context) {
  return [context = std::move(context)](Error e) { return std::move(e).wrap(context); };
}

}  // namespace talvo

// Evaluates a Result; on failure returns its error from the enclosing
// function, otherwise yields the value. Works for any std::expected whose
// error converts to the caller's error type.
#define TRY(expr)                                            \
  __extension__({                                            \
    auto&& _talvo_try = (expr);                              \
    if (!_talvo_try) return std::unexpected(std::move(_talvo_try).error()); \
    std::move(_talvo_try).value();                           \
  })

// For Result<void>.
#define TRY_VOID(expr)                                       \
  do {                                                       \
    auto&& _talvo_try = (expr);                              \
    if (!_talvo_try) return std::unexpected(std::move(_talvo_try).error()); \
  } while (0)
