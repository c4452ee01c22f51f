// The replay-file dumper: the command line of `tavrek`, the opening of a replay
// file with its header check (`replay`), and the printing of everything behind the header
// (`play_new_rnd`).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "replay/rndin.h"
#include "replay/rndout.h"

namespace tavrek {

inline constexpr std::size_t kHeaderSize = 40;
inline constexpr std::string_view kMagic = "Corvantix Rendering Slide\r\n";  // 27 bytes

using Header = std::array<std::uint8_t, kHeaderSize>;

// The program's `main`: scans the arguments and dumps the named file; returns the exit status.
int tavrek_main(int argc, const char* const* argv, Printer& out);

// Opens `name` followed by ".rnd" as a host path, untranslated, and dumps it with
// replay_stream; 1 when the whole file was dumped, 0 otherwise (after printing the message).
int replay(std::string_view name, Printer& out);

// `replay` on an open stream at the start of the file: clears the read-error flag, reads and
// checks the header, calls play_new_rnd and reports a failed read. Returns as `replay` does.
int replay_stream(RndStream& stream, Printer& out);

// Prints everything behind the header: `stream` stands behind the 40 bytes of `header`.
// Returns 1 at the end of the file, 0 after a failed read, which also sets the read-error flag.
int play_new_rnd(RndStream& stream, const Header& header, Printer& out);

// The module's read-error flag: cleared by replay (and replay_stream), set by play_new_rnd and
// never cleared by it; a caller of play_new_rnd alone clears it first.
bool read_error();
void clear_read_error();

}  // namespace tavrek
