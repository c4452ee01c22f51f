// The picture of a replay file: the record walk that draws every record on a canvas of the
// device's size (`draw_new_rnd`), and the whole run of `tavrek --png` (`draw`): the file opened
// and checked as the dump does it, drawn, and written as a PNG.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "replay/canvas.h"
#include "replay/rndformat.h"
#include "replay/rndin.h"
#include "replay/rndout.h"

namespace tavrek {

// No side of the canvas, nor of the picture scaled by --aspect, is longer than this.
inline constexpr int kCanvasLimit = 8192;

using Palette = std::array<Pixel, 256>;

// The colour map before any RDCMAPENTRY: the 16 colours of the PC text modes, a cube of 6 × 6 ×
// 6 colours (entry 16 + 36 r + 6 g + b, each level 51 steps apart) and 24 greys from 10 to 245.
const Palette& default_palette();

struct DrawOptions {
  int canvas_limit = kCanvasLimit;  // the fuzzer draws on smaller canvases
  unsigned threads = 0;             // 0: as many as the machine runs at once
};

// What a walk drew: the canvas (none when the file ended before the device parameters were
// whole) and the pixel shape of the device.
struct Drawing {
  std::optional<Canvas> canvas;
  int pixel_width = 0;
  int pixel_height = 0;
};

// Draws everything behind the header: `stream` stands behind the 40 bytes of `header`.
// Returns 1 at the end of the file, 0 after a failed read (with the drawing up to that point).
// Warnings and the messages for unknown codes go to `messages` as standard error.
int draw_new_rnd(RndStream& stream, const Header& header, Drawing& drawing, Printer& messages,
                 const DrawOptions& options = {});

// The size of the picture: the canvas, or with `aspect` the canvas stretched along one side so
// that its pixels are square (limited to kCanvasLimit, with a message).
std::array<int, 2> picture_size(const Drawing& drawing, bool aspect, Printer& messages);

// `tavrek --png target name`: opens replay_path(name) as the dump does, with the same messages,
// draws it and writes the picture to the file `target` ("-": standard output). A file cut short
// still writes what was drawn. Returns the exit status: 0 when the whole file was drawn and
// written, 1 otherwise.
int draw(std::string_view name, const std::string& target, bool aspect, Printer& out);

}  // namespace tavrek
