// The picture as a PNG file: 8-bit RGB, written through libpng. The canvas can be scaled to
// another size on the way (nearest pixel), one row at a time, so that writing takes no more
// memory than a row of the picture.
#pragma once

#include <cstdio>
#include <string>

#include "replay/canvas.h"

namespace tavrek {

// Writes `canvas` to `file` as a PNG of width × height pixels (each at least 1); the pixel at
// (x, y) of the picture is the canvas pixel whose centre is nearest to the same place. Returns
// false after a failed write, with what went wrong in `error`. Does not close `file`.
bool write_png(const Canvas& canvas, std::FILE* file, int width, int height, std::string& error);

}  // namespace tavrek
