// The picture a replay file draws: a canvas of 8-bit RGB pixels with its origin in the top left
// corner, and the rasteriser that fills polygons (even-odd rule, sampled at pixel centres),
// shades them from per-vertex colours, draws their outlines and puts runs of pixels. Everything
// is clipped to the canvas; coordinates may lie anywhere in the 16-bit range.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrek {

// A pixel in memory: red, green and blue in the bytes 0, 1 and 2 of a little-endian word, and
// one byte that the picture does not use.
using Pixel = std::uint32_t;

constexpr Pixel rgb(unsigned r, unsigned g, unsigned b) {
  return static_cast<Pixel>(r & 0xff) | static_cast<Pixel>(g & 0xff) << 8 |
         static_cast<Pixel>(b & 0xff) << 16;
}
constexpr unsigned red(Pixel p) {
  return p & 0xff;
}
constexpr unsigned green(Pixel p) {
  return (p >> 8) & 0xff;
}
constexpr unsigned blue(Pixel p) {
  return (p >> 16) & 0xff;
}

struct Point {
  int x;
  int y;
};

class Canvas {
 public:
  // A canvas of width × height pixels (each at least 1), all `fill`.
  Canvas(int width, int height, Pixel fill);

  int width() const { return width_; }
  int height() const { return height_; }
  Pixel* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const Pixel* row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  Pixel at(int x, int y) const { return row(y)[x]; }
  void clear(Pixel fill);

 private:
  int width_;
  int height_;
  std::vector<Pixel> pixels_;
};

// A colour that varies over a polygon: each vertex has a red, green and blue value in units of
// one 8-bit step, not yet limited; values are interpolated at pixel centres, rounded to the
// nearest step and then limited per channel to [low, high] (within 0..255).
struct Ramp {
  std::span<const std::array<double, 3>> vertex_values;
  std::array<int, 3> low;
  std::array<int, 3> high;

  // The pixel for one value (NaN counts as 0).
  Pixel colour(const std::array<double, 3>& value) const;
};

// A value read from a replay file as the picture takes it: NaN counts as 0.
inline double number_or_zero(double v) {
  return std::isnan(v) ? 0 : v;
}

// 0..1 as 0..255, rounded; also for values far outside, and for NaN (as 0).
inline int to_step(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, 0.0, 1.0) * 255 + 0.5);  // truncation rounds down here
}

// The colour of a continuous colour polygon from the shade value s of each vertex: the
// intensity is amb + (1 - amb) u, where u is s times the shade factor, first stretched from
// [min, max] onto [0, 1] when `stretch` says so; each channel is the colour times the
// intensity, limited to its values at the intensities amb and 1. NaN counts as 0; infinities
// are settled at each vertex (see ToneRamp).
struct Tone {
  std::array<double, 3> colour;  // 0..1
  double shade_factor;
  double amb;
  double min;
  double max;
  bool stretch;  // and max > min
};

// A tone worked out as a linear function of s: channel k is c[k] (amb + (1 - amb) (a s + b))
// steps, which the rasteriser interpolates before it limits it. Where an infinity takes part,
// the vertex is settled first: an infinite t gives u = 1 (+inf) or 0 (-inf) there, and a channel
// whose colour or amb is infinite gets its final step at each vertex (a product with 0 being 0).
class ToneRamp {
 public:
  explicit ToneRamp(const Tone& tone);

  std::array<double, 3> value(double s) const {
    if (special_ || !std::isfinite(s)) [[unlikely]] {
      return settled_value(s);
    }
    std::array<double, 3> v;
    for (int k = 0; k < 3; ++k) v[k] = c_[k] * (amb_ + (1 - amb_) * (a_ * s + b_));
    return v;
  }
  const std::array<int, 3>& low() const { return low_; }
  const std::array<int, 3>& high() const { return high_; }
  // The pixel of a polygon without shade values: s is 1 at every vertex.
  Pixel flat() const;

 private:
  std::array<double, 3> settled_value(double s) const;

  std::array<double, 3> c_;  // in steps: 255 for 1
  double amb_;
  double a_;
  double b_;
  double factor_;
  std::array<int, 3> low_;
  std::array<int, 3> high_;
  std::array<bool, 3> settled_{};  // the channel is worked out to its step at each vertex
  bool special_ = false;           // an infinity in the colour, the factor, amb, min or max
};

// Draws on a canvas. The pixel (x, y) is the unit square from (x, y) to (x + 1, y + 1); a
// polygon covers the pixels whose centres lie inside it by the even-odd rule, a centre on a
// left edge counting as inside and one on a right edge as outside. Keeps its working memory
// between calls, so that drawing many polygons allocates nothing after the largest one.
class Rasteriser {
 public:
  explicit Rasteriser(Canvas& canvas) : Rasteriser(canvas, 0, canvas.height()) {}
  // Draws only on the rows from `first_row` up to `end_row`, so that rasterisers on separate
  // bands of one canvas can work at the same time.
  Rasteriser(Canvas& canvas, int first_row, int end_row)
      : canvas_(canvas), first_row_(first_row), end_row_(end_row) {}

  void fill(std::span<const Point> polygon, Pixel colour);
  // Gouraud shading: the values are interpolated linearly along each edge, then along each row
  // between the edges it crosses.
  void fill_shaded(std::span<const Point> polygon, const Ramp& ramp);
  // The closed outline: a line from each vertex to the next and from the last to the first.
  void outline(std::span<const Point> polygon, Pixel colour);
  // The line from a to b, both ends included: the pixel at step i of n = max(|dx|, |dy|) is
  // a + round(i * (b - a) / n), halves rounded up.
  void line(Point a, Point b, Pixel colour);
  // `pixels` from (x, y) to the right, `repeat` times one after the other.
  void run(int x, int y, std::span<const Pixel> pixels, int repeat);
  // Fills the rows of the band.
  void clear(Pixel fill);

 private:
  // An edge of the polygon being filled, between its upper end `top` and its lower end. On the
  // current row it crosses the centre line of the row at x = c + 0.5 + r / d exactly, so that c is
  // the first pixel whose centre lies on or right of the crossing; c and r step by whole rows.
  struct Edge {
    int y_first;  // the first canvas row it crosses
    int y_end;    // one past the last
    std::int64_t c;
    std::int64_t r;  // in (-d, 0]
    std::int64_t d;
    double inverse_d;
    std::int64_t step_c;
    std::int64_t step_r;  // in [0, d)
    int top_y;
    int index;  // of the edge in the polygon, which orders crossings at the same place
    // Shaded polygons: the values at the upper end, and their change per row.
    std::array<double, 3> v;
    std::array<double, 3> dv;
  };

  struct Crossing {
    std::int64_t c;
    double x;
    int index;
    std::array<double, 3> v;
  };
  // Sets up the edges of `polygon` that cross rows of the canvas, sorted by their first row.
  void build_edges(std::span<const Point> polygon, const Ramp* ramp);
  template <bool shaded, class Visit>
  void scan(Visit visit);

  Canvas& canvas_;
  int first_row_;
  int end_row_;
  std::vector<Edge> edges_;
  std::vector<Edge*> active_;
  std::vector<Crossing> crossings_;
  std::vector<std::int64_t> columns_;
};

}  // namespace tavrek
