// Drawing kept back: the operations of the rasteriser recorded in a list and carried out on the
// canvas only when the list fills up or the picture is wanted. A clear of the whole canvas
// empties the list, since nothing drawn before it can be seen; a replay file that clears the
// screen for each frame so draws only what is left visible. Memory stays within a fixed bound
// (two lists, the largest operation aside). When the machine has the cores, a full list is
// carried out by several threads, each on its own band of rows and every band in the order of
// the list, while the next list is recorded.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "replay/canvas.h"

namespace tavrek {

class DrawList {
 public:
  // Operations, points, values and pixels held before the list is carried out.
  static constexpr std::size_t kDefaultLimit = 1 << 18;
  static constexpr unsigned kMaxThreads = 16;

  // `threads` 0: as many as the machine runs at once, at most kMaxThreads; 1: everything on
  // the caller's thread.
  explicit DrawList(Canvas& canvas, std::size_t limit = kDefaultLimit, unsigned threads = 0);
  ~DrawList() { wait(); }
  DrawList(const DrawList&) = delete;
  DrawList& operator=(const DrawList&) = delete;

  void clear(Pixel fill);
  void fill(std::span<const Point> polygon, Pixel colour);
  void fill_shaded(std::span<const Point> polygon, const Ramp& ramp);
  void outline(std::span<const Point> polygon, Pixel colour);
  void run(int x, int y, std::span<const Pixel> pixels, int repeat);

  // Carries out everything recorded, in order, and waits for it: the canvas then shows the
  // picture so far.
  void flush();

 private:
  enum class Kind : std::uint8_t { fill, fill_shaded, outline, run };
  struct Op {
    Kind kind;
    Pixel colour;
    int top, bottom;    // the rows it may touch, both included
    std::size_t first;  // into points (polygons) or pixels (runs)
    std::size_t count;
    std::size_t first_value;  // fill_shaded: into values, and the ramp's limits
    std::array<int, 3> low;
    std::array<int, 3> high;
    int x, y, repeat;  // run
  };
  // A recorded list: a clear of the canvas before its operations, when there is one.
  struct Batch {
    std::optional<Pixel> clear;
    std::vector<Op> ops;
    std::vector<Point> points;
    std::vector<std::array<double, 3>> values;
    std::vector<Pixel> pixels;

    std::size_t size() const { return ops.size() + points.size() + values.size() + pixels.size(); }
    void reset();
  };

  Op& add_polygon(Kind kind, std::span<const Point> polygon, std::size_t extra);
  void make_room(std::size_t size);
  // Hands the recorded list over to be carried out (after the one before it) and starts an
  // empty one.
  void hand_over();
  // Waits until the list handed over last is carried out.
  void wait();
  // Carries out `batch` on the rows from first_row up to end_row.
  void carry_out(const Batch& batch, int first_row, int end_row) const;

  Canvas& canvas_;
  std::size_t limit_;
  unsigned threads_;
  Batch recording_;
  Batch drawing_;
  std::vector<std::jthread> workers_;  // carrying out drawing_
};

}  // namespace tavrek
