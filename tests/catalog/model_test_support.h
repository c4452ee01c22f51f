// Shared by the catalog's tests: a collecting Reporter, streams that close themselves, a check
// of a corrupt status's exact message, and a reader of whole catalogs that keeps the entries as
// the program would and tells where an error stopped it. Each test makes its own Catalog,
// Writer and Parser.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/model.h"
#include "catalog/parser.h"
#include "catalog/status.h"
#include "catalog/writer.h"
#include "dos/dos.h"

namespace catalog_testing {

using catalog::catalog_param;
using catalog::catalog_shader;
using catalog::Status;

// Keeps the library's warnings, in order, as the text the program would print.
class Warnings : public catalog::Reporter {
 public:
  void warning(std::string_view text) override { text_ += text; }
  const std::string& text() const { return text_; }
  // The warnings so far; they are cleared.
  std::string take() { return std::exchange(text_, {}); }

 private:
  std::string text_;
};

// A stream of the platform layer, closed when the object goes.
class Stream {
 public:
  explicit Stream(dos::File* f) : f_(f) { EXPECT_NE(f_, nullptr); }
  // A stream over `bytes` in memory, read as a DOS text stream.
  static Stream text(std::string bytes) { return Stream(dos::memopen(std::move(bytes), "rt")); }
  Stream(Stream&& other) noexcept : f_(std::exchange(other.f_, nullptr)) {}
  Stream& operator=(Stream&&) = delete;
  ~Stream() {
    if (f_ != nullptr) dos::fclose(f_);
  }

  dos::File* get() const { return f_; }
  // Closes the stream now: fclose's answer.
  int close() { return dos::fclose(std::exchange(f_, nullptr)); }

 private:
  dos::File* f_;
};

// Passes when `status` is corrupt with exactly `message`.
inline testing::AssertionResult IsCorrupt(const Status& status, std::string_view message) {
  if (status.is_corrupt() && status.message() == message) return testing::AssertionSuccess();
  return testing::AssertionFailure() << status.ToString() << ", not corrupt: " << message;
}

inline testing::AssertionResult IsOk(const Status& status) {
  if (status.ok()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << status.ToString();
}

// Passes when begin_shader made the current shader.
inline testing::AssertionResult Made(const catalog::Result<bool>& made) {
  if (!made.ok()) return testing::AssertionFailure() << made.status().ToString();
  if (!*made) return testing::AssertionFailure() << "no shader made: type out of range";
  return testing::AssertionSuccess();
}

// The position of an error as the parser gives it, with the message of its corrupt status.
struct error_at {
  std::string message;
  long line = 0;
  long column = 0;
  bool operator==(const error_at&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const error_at& e) {
  return os << "\"" << e.message << "\" at " << e.line << ":" << e.column;
}

// What reading a catalog to its end gave.
struct reading {
  std::vector<catalog_shader> entries;  // the entries kept, in file order
  Status status;                        // OK, or what stopped the reading
  long line = 0;                        // the parser's position when it stopped
  long column = 0;
  std::string warnings;

  // The error that stopped the reading, when its status is corrupt.
  error_at error() const {
    EXPECT_TRUE(status.is_corrupt()) << status.ToString();
    return {std::string(status.message()), line, column};
  }
};

// Reads entries with `parser` into `catalog` as the program keeps them: an entry with
// entry_status 0 is kept; a skipped one has entry_status set back to 0. Stops at the end of the
// catalog or at the first error, whose status it answers.
inline Status read_entries(catalog::Parser& parser, catalog::Catalog& catalog,
                           std::vector<catalog_shader>& out) {
  for (;;) {
    catalog::Result<catalog::entry_read> r = parser.read_catalog_entry(catalog);
    if (!r.ok()) return r.take_status();
    if (*r == catalog::entry_read::end) return Status::OK();
    if (parser.entry_status() != 0) {
      parser.set_entry_status(0);
      catalog.discard_current_shader();
      continue;
    }
    out.push_back(*catalog.current_shader());
    catalog.discard_current_shader();
  }
}

// Reads the whole catalog of `in` with a Catalog and a Parser of its own.
inline reading read_stream(dos::File* in) {
  reading r;
  Warnings warnings;
  catalog::Catalog catalog(&warnings);
  catalog::Parser parser;
  parser.set_input(in);
  r.status = read_entries(parser, catalog, r.entries);
  r.line = parser.line();
  r.column = parser.column();
  r.warnings = warnings.take();
  return r;
}

// Reads the catalog `bytes` as the program reads an old catalog (a DOS text stream).
inline reading read_all(std::string bytes) {
  Stream in = Stream::text(std::move(bytes));
  return read_stream(in.get());
}

}  // namespace catalog_testing
