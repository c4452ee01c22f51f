// The catalog file parser: reads an existing "shaders.txt" back one entry per call,
// making each entry the current shader of the model through begin_shader and
// add_parameter. It puts nothing into the bucket; the driver decides what becomes of
// each entry.
//
// Written by hand, it takes tokens and runs the actions of the catalog grammar in the order that
// a table-driven LALR(1) parser runs them: a token is asked for only where the grammar must
// look at one, so blanks survive in default texts exactly as specified, errors are reported at
// the specified positions, and the next call starts at the byte after the end-of-entry mark.
#pragma once

// 1: one whole entry has been read (entry_status tells whether it is the current shader);
// -1: the end of the catalog. Every error ends the run through catalog_error.
int read_catalog_entry();

// After read_catalog_entry has answered -1: the line of the first text of the file that reading
// left behind (what stands after a second empty line, an empty first line, a stray token in the
// place of an entry or a NUL byte), or 0 when only blanks and line breaks follow. It reads the
// rest of the file.
long catalog_unread_line();

// The result of begin_shader for the entry last read: 0 made, -1 skipped (its type digit was
// out of range). The driver reads it and sets it back to 0.
int entry_status();
void set_entry_status(int status);

// For tests and fuzzers only: back to the start state (no texts held, entry_status 0).
void parser_reset_for_tests();
