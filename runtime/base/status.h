#pragma once
// Error values of the storage layers: a category and a message naming the file and the fault.
#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace quiln {

enum class ErrorCode {
  Ok,
  NotFound,  // file or record does not exist
  Corrupt,   // bytes on disk do not make sense
  Io,        // the operating system refused a read or write
  Sharing,   // open refused because the file is in use elsewhere (worth trying again)
  Locked,    // a lock is held by someone else
  Invalid,   // the caller asked for something impossible
  Denied,    // the operating system refused access: permissions, a read-only file system
  Width,     // a value does not fit its field
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(ErrorCode code, std::string message) : code_(code), message_(std::move(message)) {}
  static Status success() { return {}; }

  bool ok() const { return code_ == ErrorCode::Ok; }
  explicit operator bool() const { return ok(); }
  ErrorCode code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  ErrorCode code_ = ErrorCode::Ok;
  std::string message_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Status status) : v_(std::move(status)) { assert(!std::get<Status>(v_).ok()); }  // NOLINT

  bool ok() const { return std::holds_alternative<T>(v_); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(v_); }
  const T& value() const { return std::get<T>(v_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  Status status() const { return ok() ? Status{} : std::get<Status>(v_); }

 private:
  std::variant<T, Status> v_;
};

}  // namespace quiln
