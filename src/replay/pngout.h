// The picture as a PNG file: 8-bit RGB, written through libpng. The canvas can be scaled to
// another size on the way (nearest pixel), one row at a time, so that writing takes no more
// memory than a row of the picture. A regular file (or a new one) is written to a temporary
// file beside it and renamed into place when whole, so that a failed or interrupted run leaves
// the file as it was and no temporary file behind.
#pragma once

#include <cstdio>
#include <string>

#include "replay/canvas.h"

namespace tavrek {

// Writes `canvas` to `file` as a PNG of width × height pixels (each at least 1); the pixel at
// (x, y) of the picture is the canvas pixel whose centre is nearest to the same place. Returns
// false after a failed write, with what went wrong in `error`. Does not close `file`.
bool write_png(const Canvas& canvas, std::FILE* file, int width, int height, std::string& error);

// Installs the handlers of SIGINT, SIGTERM and SIGHUP (those not ignored at the start): each
// removes the temporary file being written, if any, and ends the process with status 128 + the
// signal number.
void install_signal_cleanup();

// Writes `canvas` as a PNG of width × height pixels (see write_png) to the file `target`, "-"
// being standard output. A target that exists and is neither a regular file nor a link to one
// (a device, a FIFO) is written in place. Returns false after a failure, with what went wrong
// in `error`.
bool write_picture(const Canvas& canvas, const std::string& target, int width, int height,
                   std::string& error);

}  // namespace tavrek
