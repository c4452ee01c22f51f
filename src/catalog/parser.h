// The catalog file parser: reads an existing "shaders.txt" back one entry per call, making each
// entry the current shader of a Catalog through begin_shader and add_parameter. It puts nothing
// into the bucket; the caller decides what becomes of each entry.
//
// Written by hand, it takes tokens and runs the actions of the catalog grammar in the order that
// a table-driven LALR(1) parser runs them: a token is asked for only where the grammar must
// look at one, so blanks survive in default texts as the format says, errors are reported at
// the positions a user is shown, and the next call starts at the byte after the end-of-entry
// mark. The parser owns its scanner; the position of an error is the scanner's when the call
// returns (line() and column()).
#pragma once

#include <string>

#include "catalog/model.h"
#include "catalog/scanner.h"
#include "catalog/status.h"
#include "dos/dos.h"

namespace catalog {

// A place in the catalog: its line and column, counted from 1 as the scanner counts them.
struct text_position {
  long line = 1;
  long column = 1;
};

enum class entry_read {
  entry,  // one whole entry has been read (entry_status tells whether it is the current shader)
  end,    // the end of the catalog
};

class Parser {
 public:
  // Sets the stream the parser reads (none: the end of the catalog at once): a text stream, or
  // the untranslated bytes of the file (see Scanner).
  void set_input(dos::File* input, input_bytes bytes = input_bytes::text_stream) {
    scanner_.set_input(input, bytes);
  }

  // See Scanner::set_read_size.
  void set_read_size(std::size_t n) { scanner_.set_read_size(n); }

  // Reads the next entry into `catalog`. A malformed entry answers its corrupt status ("syntax
  // error", "too many characters in string", the model's name and type rules, ...), or
  // duplicate_current when the catalog already had a current shader.
  Result<entry_read> read_catalog_entry(Catalog& catalog);

  // After read_catalog_entry has answered `end`: the line of the first text of the file that
  // reading left behind (what stands after a second empty line, an empty first line, a stray
  // token in the place of an entry or a NUL byte), or 0 when only blanks and line breaks follow.
  // It reads the rest of the file.
  long catalog_unread_line();

  // The outcome of begin_shader for the entry last read: 0 made, -1 skipped (its type digit was
  // out of range). The caller reads it and sets it back to 0.
  int entry_status() const { return entry_status_; }
  void set_entry_status(int status) { entry_status_ = status; }

  // Where the texts of the entry last begun stand: its "(", its type digit and the first
  // character of its name (the name's opening quote while it has none). They are where a
  // problem of the entry is shown, whereas an error is reported where the scanner stands.
  text_position entry_position() const { return entry_at_; }
  text_position type_position() const { return type_at_; }
  text_position name_position() const { return name_at_; }

  // The scanner's position: where an error was found, or how far reading has come.
  long line() const { return scanner_.line(); }
  long column() const { return scanner_.column(); }

  const Scanner& scanner() const { return scanner_; }

 private:
  enum class target { none = 0, name = 1, default_text = 2, nowhere = -1 };

  // A text that the parser holds until it is used; its storage is kept for the next one.
  struct held_text {
    std::string text;
    bool held = false;

    void take(const std::string& from);
    // The text (empty when none is held); it is released, and stays readable until the next
    // take.
    std::string_view release();
  };

  bool read_entry_in_writer_form(Catalog& catalog, Status& status);
  bool read_header_in_writer_form(Catalog& catalog, Status& status);
  bool read_param_in_writer_form(Catalog& catalog, Status& status);
  Status expect(catalog_token wanted);
  Status expect_digit(int& value);
  Status append_char(char c);
  // `mark_start`: name_position() becomes the place of the text's first character.
  Status read_text_after_quote(bool mark_start = false);
  Status read_text();
  Status read_header(Catalog& catalog, bool& in_writer_form);
  Status read_param(Catalog& catalog, bool& in_writer_form);
  Status begin(Catalog& catalog, int type, std::string_view name);
  bool writer_form_goes_on() const;
  // The place `columns` columns after the scanner's next byte, on its line (before it when
  // negative).
  text_position from_next(long columns) const {
    return {scanner_.line(), scanner_.column() + columns};
  }

  Scanner scanner_;
  std::string string_buffer_;  // characters of the text being read, at most 256
  target string_target_ = target::none;
  held_text name_text_;
  held_text default_text_;
  int entry_status_ = 0;
  catalog_token stop_token_ = catalog_token::end_of_input;  // the token that ended the catalog
  long stop_line_ = 0;                                      // and its line
  text_position entry_at_;
  text_position type_at_;
  text_position name_at_;
};

}  // namespace catalog
