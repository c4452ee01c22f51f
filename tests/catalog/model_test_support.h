// Shared by the catalog's tests: a collecting Reporter, streams that close themselves, a check
// of a corrupt status's exact message, a reader of whole catalogs that keeps the entries as the
// program would and tells where an error stopped it, in every way a catalog can be read, and a
// check that two readings came to the same. Each test makes its own Catalog, Writer and Parser.
#pragma once

#include <gtest/gtest.h>

#include <optional>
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
  long unread = -1;  // catalog_unread_line at the end of the catalog; -1 after an error

  // The error that stopped the reading, when its status is corrupt.
  error_at error() const {
    EXPECT_TRUE(status.is_corrupt()) << status.ToString();
    return {std::string(status.message()), line, column};
  }
};

// Reads entries with `parser` into `catalog` as the program keeps them: an entry with
// entry_status 0 is kept, and written with `writer` to `written` when that is given; a skipped
// one has entry_status set back to 0. Stops at the end of the catalog or at the first error,
// whose status it answers.
inline Status read_entries(catalog::Parser& parser, catalog::Catalog& catalog,
                           std::vector<catalog_shader>& out, catalog::Writer* writer = nullptr,
                           dos::File* written = nullptr) {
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
    if (writer != nullptr) {
      if (Status s = writer->write_current_shader(catalog, written); !s.ok()) return s;
    }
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

// How a catalog is read: through a text stream or untranslated, and how many bytes the scanner
// reads at a time (0: as it does unless told).
struct read_options {
  catalog::input_bytes bytes = catalog::input_bytes::text_stream;
  std::size_t read_size = 0;
};

inline std::ostream& operator<<(std::ostream& os, const read_options& o) {
  return os << (o.bytes == catalog::input_bytes::untranslated ? "untranslated" : "text stream")
            << ", read size " << o.read_size;
}

// The ways of reading a catalog that must all come to the same: both kinds of stream, in blocks
// of the usual size and in small ones that cut every line somewhere (and leave the parser's
// paths for lines and entries in the writer's form nothing whole to take).
inline std::vector<read_options> every_way_of_reading() {
  std::vector<read_options> ways;
  for (catalog::input_bytes bytes :
       {catalog::input_bytes::text_stream, catalog::input_bytes::untranslated}) {
    for (std::size_t size : {0, 2, 3, 7, 64, 300}) ways.push_back({bytes, size});
  }
  return ways;
}

// Reads the catalog `bytes` to its end as `how` says, with a Catalog and a Parser of its own;
// each entry kept is also written, untranslated with CR LF line ends as the update writes it,
// to the file `written` when that is given.
inline reading read_catalog(std::string bytes, const read_options& how,
                            const std::string& written = {}) {
  const bool untranslated = how.bytes == catalog::input_bytes::untranslated;
  Stream in(dos::memopen(std::move(bytes), untranslated ? "rb" : "rt"));
  reading r;
  Warnings warnings;
  catalog::Catalog catalog(&warnings);
  catalog::Parser parser;
  if (how.read_size != 0) parser.set_read_size(how.read_size);
  parser.set_input(in.get(), how.bytes);
  catalog::Writer writer(&warnings);
  writer.set_line_end(catalog::line_end::crlf);
  std::optional<Stream> out;
  if (!written.empty()) out.emplace(dos::fopen(written, "wb"));
  r.status =
      read_entries(parser, catalog, r.entries, out ? &writer : nullptr, out ? out->get() : nullptr);
  r.line = parser.line();
  r.column = parser.column();
  if (r.status.ok()) r.unread = parser.catalog_unread_line();
  r.warnings = warnings.take();
  parser.set_input(nullptr);
  return r;
}

// Passes when the two readings found the same entries, stopped at the same place with the same
// status, warned alike and left the same text behind the catalog.
inline testing::AssertionResult SameReading(const reading& a, const reading& b) {
  const auto shader_text = [](const catalog_shader& s) {
    std::string t = std::to_string(s.type) + " " + s.name + " " + s.source;
    for (const catalog_param& p : s.parameters) {
      t += " (" + std::to_string(p.type) + " " + p.name + " [" + p.default_text + "])";
    }
    return t;
  };
  if (a.status.ToString() != b.status.ToString() || a.line != b.line || a.column != b.column ||
      a.warnings != b.warnings || a.unread != b.unread) {
    return testing::AssertionFailure()
           << a.status.ToString() << " at " << a.line << ":" << a.column << " unread " << a.unread
           << " warnings " << testing::PrintToString(a.warnings) << "; against "
           << b.status.ToString() << " at " << b.line << ":" << b.column << " unread " << b.unread
           << " warnings " << testing::PrintToString(b.warnings);
  }
  if (a.entries.size() != b.entries.size()) {
    return testing::AssertionFailure()
           << a.entries.size() << " entries against " << b.entries.size();
  }
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    if (shader_text(a.entries[i]) != shader_text(b.entries[i])) {
      return testing::AssertionFailure() << "entry " << i << ": " << shader_text(a.entries[i])
                                         << " against " << shader_text(b.entries[i]);
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace catalog_testing
