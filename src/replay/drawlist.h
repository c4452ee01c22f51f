// Drawing kept back: the operations of the rasteriser recorded in a list and carried out on the
// canvas only when the list fills up or the picture is wanted. A clear of the whole canvas
// empties the list, since nothing drawn before it can be seen; a replay file that clears the
// screen for each frame so draws only what is left visible. Memory stays within a fixed bound
// (two lists, the largest operation aside). When the machine has the cores, a full list is
// carried out by several threads, each on its own band of rows and every band in the order of
// the list, while the next list is recorded.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "replay/canvas.h"
#include "replay/rndin.h"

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

  // A polygon recorded once for the operations on it that follow, straight from the bytes of a
  // replay file.
  struct Shape {
    std::uint32_t first;
    std::uint32_t count;
    int top, bottom;
  };
  // Records the `count` vertices at `xy` (each a little-endian 16-bit x and y), with room
  // for `ops` operations on them and `values` shade values, handing the list over first when it
  // has no room for all that. At least one vertex.
  Shape shape(const std::uint8_t* xy, std::size_t count, std::size_t ops, std::size_t values);
  // Operations on the shape recorded last, at most the `ops` it has room for.
  void fill(const Shape& shape, Pixel colour);
  void outline(const Shape& shape, Pixel colour);
  // Filled in `tone`, shaded from the shape's shade values at `shades` (little-endian doubles,
  // one a vertex) or, without them, in one colour. The colours are worked out when the list is
  // carried out, so that a polygon that a clear of the canvas hides costs only its copy.
  void fill(const Shape& shape, const Tone& tone, const std::uint8_t* shades);
  // `count` pixels of `palette` by their indices at `indices`, from (x, y) to the right,
  // `repeat` times one after the other.
  void run(int x, int y, const std::uint8_t* indices, std::size_t count,
           std::span<const Pixel, 256> palette, int repeat);

  // Carries out everything recorded, in order, and waits for it: the canvas then shows the
  // picture so far.
  void flush();

 private:
  enum class Kind : std::uint8_t { fill, fill_shaded, fill_toned, fill_flat_tone, outline, run };
  struct Op {
    Kind kind;
    Pixel colour;         // fill, outline
    int top, bottom;      // the rows it may touch, both included
    std::uint32_t first;  // into points (polygons) or pixels (runs)
    std::uint32_t count;
    std::uint32_t detail;  // into ramps (fill_shaded), tones (fill_toned, fill_flat_tone), runs
  };
  struct RampRef {
    std::uint32_t first_value;  // into values
    std::array<int, 3> low;
    std::array<int, 3> high;
  };
  struct ToneRef {
    std::uint32_t first_shade;  // into shades
    Tone tone;
  };
  struct RunRef {
    int x;
    int repeat;
  };
  // Values of a list, kept at the largest size a list has needed: a list that is emptied and
  // filled again writes each value once, without the zeros of growing a vector first.
  template <class T>
  struct Room {
    std::vector<T> items;
    std::size_t size = 0;

    T* grow(std::size_t n) {
      if (items.size() - size < n) items.resize(std::max(size + n, 2 * items.size()));
      T* p = items.data() + size;
      size += n;
      return p;
    }
    std::span<const T> span(std::size_t first, std::size_t count) const {
      return std::span<const T>(items).subspan(first, count);
    }
  };
  // A recorded list: a clear of the canvas before its operations, when there is one.
  struct Batch {
    std::optional<Pixel> clear;
    std::vector<Op> ops;
    Room<Point> points;
    std::vector<std::array<double, 3>> values;
    Room<double> shades;
    Room<Pixel> pixels;
    std::vector<RampRef> ramps;
    std::vector<ToneRef> tones;
    std::vector<RunRef> runs;

    std::size_t size() const {
      return ops.size() + points.size + values.size() + shades.size + pixels.size;
    }
    void reset();
  };

  Shape shape(std::span<const Point> polygon, std::size_t ops, std::size_t values);
  void add(Kind kind, const Shape& shape, Pixel colour, std::uint32_t detail) {
    recording_.ops.push_back(
        {kind, colour, shape.top, shape.bottom, shape.first, shape.count, detail});
  }
  void make_room(std::size_t size) {
    // Each operation counts as one more, so that small ones fill the list too.
    if (recording_.size() + size > limit_) hand_over();
  }
  // Hands the recorded list over to be carried out (after the one before it) and starts an
  // empty one.
  void hand_over();
  // Waits until the list handed over last is carried out.
  void wait();
  // Carries out `batch` on the rows from first_row up to end_row.
  void carry_out(const Batch& batch, int first_row, int end_row) const;
  static std::uint32_t index(std::size_t i) { return static_cast<std::uint32_t>(i); }

  Canvas& canvas_;
  std::size_t limit_;
  unsigned threads_;
  Batch recording_;
  Batch drawing_;
  std::vector<std::jthread> workers_;  // carrying out drawing_
};

// Recording is the reading thread's work for every polygon of a file: inline.
inline DrawList::Shape DrawList::shape(const std::uint8_t* xy, std::size_t count, std::size_t ops,
                                       std::size_t values) {
  make_room(count + values + ops);
  const std::size_t first = recording_.points.size;
  Point* p = recording_.points.grow(count);
  int top = load_i16(xy + 2), bottom = top;
  for (std::size_t i = 0; i < count; ++i, xy += 4) {
    const int y = load_i16(xy + 2);
    p[i] = {load_i16(xy), y};
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  return {index(first), index(count), top, bottom};
}

inline void DrawList::fill(const Shape& shape, Pixel colour) {
  add(Kind::fill, shape, colour, 0);
}

inline void DrawList::outline(const Shape& shape, Pixel colour) {
  add(Kind::outline, shape, colour, 0);
}

}  // namespace tavrek
