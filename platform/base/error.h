// Error values and results, the one way failures travel through the program.
//
// An Error carries a message and a kind, for the few failures that callers
// must tell apart from the others without reading the message; Result<T> holds
// either a value or an Error. Nothing here throws. Two places turn an Error
// into output and an exit status: the plugin start (cfplugin::Start), for
// the protocol's own failures, on standard output, and RecoveryPlugin::Run,
// for a command's outcome, as a log entry on standard error; the entry
// returns the status they give.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace base {

class Error {
 public:
  enum class Kind {
    kFailure,
    kEndOfStream,  // a stream ended cleanly where a new message could begin
  };

  explicit Error(std::string message, Kind kind = Kind::kFailure) : message_(std::move(message)), kind_(kind) {}

  /// An error whose message is `prefix` followed by the cause's message, of
  /// the cause's kind.
  static Error Wrap(std::string_view prefix, const Error& cause) {
    return Error(std::string(prefix) + cause.message_, cause.kind_);
  }

  const std::string& message() const { return message_; }
  Kind kind() const { return kind_; }

 private:
  std::string message_;
  Kind kind_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& operator*() & { return std::get<0>(state_); }
  const T& operator*() const& { return std::get<0>(state_); }
  T&& operator*() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }

  const Error& error() const& { return *error_; }
  Error&& error() && { return *std::move(error_); }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace base

#define BASE_CONCAT_INNER(a, b) a##b
#define BASE_CONCAT(a, b) BASE_CONCAT_INNER(a, b)

/// Returns the error of a failed Result or Status from the enclosing function.
#define TRY(expr)                                                                            \
  do {                                                                                       \
    if (auto try_result_ = (expr); !try_result_.ok()) return std::move(try_result_).error(); \
  } while (0)

/// Declares or assigns `lhs` from a Result, or returns its error.
#define TRY_ASSIGN(lhs, expr)                                                                                 \
  auto BASE_CONCAT(try_result_, __LINE__) = (expr);                                                           \
  if (!BASE_CONCAT(try_result_, __LINE__).ok()) return std::move(BASE_CONCAT(try_result_, __LINE__)).error(); \
  lhs = *std::move(BASE_CONCAT(try_result_, __LINE__))
