// The replay-file dumper: the opening of a replay file with its header check (`replay`), and the
// printing of everything behind the header (`play_new_rnd`); also the opening rules and messages
// that the picture shares with the dump.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "replay/rndformat.h"
#include "replay/rndin.h"
#include "replay/rndout.h"

namespace tavrek {

inline constexpr std::string_view kReadErrorMessage = "Error reading rendering replay file.\n";

// The host path that `name` from the command line opens: `name` followed by ".rnd"; but a name
// that ends in ".rnd" (in any case) and names a file that is not a directory, while `name`
// followed by ".rnd" does not exist, is that file.
std::string replay_path(std::string_view name);

// Reads the 40 bytes of the header and checks the magic; false after printing the message of a
// file too short or not a replay file.
bool read_header(RndStream& stream, Header& header, Printer& out);

// The messages for a file that does not open (with the name as typed) and for an unknown code.
void report_cannot_open(Printer& out, std::string_view name);
void report_unknown_record(Printer& out, std::uint8_t byte);

// Opens replay_path(name) untranslated and dumps it with replay_stream; 1 when the whole file
// was dumped, 0 otherwise (after printing the message).
int replay(std::string_view name, Printer& out);

// `replay` on an open stream at the start of the file: reads and checks the header, calls
// play_new_rnd and reports a failed read. Returns as `replay` does.
int replay_stream(RndStream& stream, Printer& out);

// Prints everything behind the header: `stream` stands behind the 40 bytes of `header`.
// Returns 1 at the end of the file, 0 after a failed read. Each call is a dump of its own: its
// read-error flag lives and ends with it.
int play_new_rnd(RndStream& stream, const Header& header, Printer& out);

}  // namespace tavrek
