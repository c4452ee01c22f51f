// Outcomes of the catalog library's operations, and the hook for its warnings.
//
// The library prints nothing and never ends the program: an operation answers a Status (or a
// Result<T>, a value or the Status of why there is none), and notes about input that is passed
// over go to a Reporter that the caller supplies. The program decides what to print and how a
// run ends. An OK status holds no allocation, so it costs nothing on the paths that succeed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace catalog {

class [[nodiscard]] Status {
 public:
  enum class Code : unsigned char {
    ok,
    // The catalog's fatal error: the message that the report puts before the position in
    // "*** Error: <message> on line <n>, column <n> of shaders.txt.".
    corrupt,
    // begin_shader while a current shader exists: the caller's order of calls is wrong.
    duplicate_current,
    // A write to the output stream came up short; error_number() is the errno it left.
    write_failed,
  };

  Status() = default;
  Status(const Status& other) : rep_(other.rep_ ? std::make_unique<Rep>(*other.rep_) : nullptr) {}
  Status& operator=(const Status& other) {
    if (this != &other) rep_ = other.rep_ ? std::make_unique<Rep>(*other.rep_) : nullptr;
    return *this;
  }
  Status(Status&&) noexcept = default;
  Status& operator=(Status&&) noexcept = default;

  static Status OK() { return Status(); }
  static Status Corrupt(std::string message) {
    return Status(Code::corrupt, std::move(message), 0);
  }
  static Status DuplicateCurrent() { return Status(Code::duplicate_current, "", 0); }
  static Status WriteFailed(int error_number) {
    return Status(Code::write_failed, "", error_number);
  }

  bool ok() const { return rep_ == nullptr; }
  Code code() const { return rep_ ? rep_->code : Code::ok; }
  bool is_corrupt() const { return code() == Code::corrupt; }
  // The message of a corrupt status; empty otherwise.
  std::string_view message() const { return rep_ ? std::string_view(rep_->message) : ""; }
  int error_number() const { return rep_ ? rep_->error_number : 0; }

  // "OK", "corrupt: <message>", ... for test failure messages.
  std::string ToString() const;

 private:
  struct Rep {
    Code code;
    std::string message;
    int error_number;
  };
  Status(Code code, std::string message, int error_number)
      : rep_(std::make_unique<Rep>(Rep{code, std::move(message), error_number})) {}

  std::unique_ptr<Rep> rep_;
};

// A value, or the Status that tells why there is none.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}          // NOLINT: implicit, as a return value
  Result(Status status) : status_(std::move(status)) {}  // NOLINT: status must not be OK

  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }
  Status take_status() { return std::move(status_); }
  const T& value() const { return value_; }
  T& value() { return value_; }
  const T& operator*() const { return value_; }
  T& operator*() { return value_; }

 private:
  T value_{};
  Status status_;
};

// Where the library's warnings go: a note about input that is passed over (an entry whose type
// is out of range, a default text that cannot be stored); the work goes on. `text` is one whole
// message line, its line end included.
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void warning(std::string_view text) = 0;
};

}  // namespace catalog
