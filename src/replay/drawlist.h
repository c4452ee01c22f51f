// Drawing kept back: the operations of the rasteriser recorded in a list and carried out on the
// canvas only when the list fills up or the picture is wanted. A clear of the whole canvas
// empties the list, since nothing drawn before it can be seen; a replay file that clears the
// screen for each frame so draws only what is left visible. Memory stays within a fixed bound
// (the largest operation aside). The list is carried out by several threads at once when the
// machine has the cores, each on its own band of rows, every band in the order of the list.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "replay/canvas.h"

namespace tavrek {

class DrawList {
 public:
  // Operations, points, values and pixels held before the list is carried out.
  static constexpr std::size_t kDefaultLimit = 1 << 20;

  // `threads` 0: as many as the machine runs at once, at most kMaxThreads.
  explicit DrawList(Canvas& canvas, std::size_t limit = kDefaultLimit, unsigned threads = 0);
  static constexpr unsigned kMaxThreads = 16;

  void clear(Pixel fill);
  void fill(std::span<const Point> polygon, Pixel colour);
  void fill_shaded(std::span<const Point> polygon, const Ramp& ramp);
  void outline(std::span<const Point> polygon, Pixel colour);
  void run(int x, int y, std::span<const Pixel> pixels, int repeat);

  // Carries out everything recorded, in order; the canvas then shows the picture so far.
  void flush();

 private:
  enum class Kind : std::uint8_t { fill, fill_shaded, outline, run };
  struct Op {
    Kind kind;
    Pixel colour;
    int top, bottom;    // the rows it may touch, both included
    std::size_t first;  // into points_ (polygons) or pixels_ (runs)
    std::size_t count;
    std::size_t first_value;  // fill_shaded: into values_, and the ramp's limits
    std::array<int, 3> low;
    std::array<int, 3> high;
    int x, y, repeat;  // run
  };
  Op& add_polygon(Kind kind, std::span<const Point> polygon, std::size_t extra);
  void make_room(std::size_t size);
  // Carries out the list on the rows from first_row up to end_row.
  void carry_out(int first_row, int end_row) const;

  Canvas& canvas_;
  std::size_t limit_;
  unsigned threads_;
  std::optional<Pixel> pending_clear_;
  std::vector<Op> ops_;
  std::vector<Point> points_;
  std::vector<std::array<double, 3>> values_;
  std::vector<Pixel> pixels_;
};

}  // namespace tavrek
