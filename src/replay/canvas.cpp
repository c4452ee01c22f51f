#include "replay/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tavrek {

namespace {

// Integer division rounded towards minus infinity and towards plus infinity (d > 0).
std::int64_t floor_div(std::int64_t n, std::int64_t d) {
  std::int64_t q = n / d;
  return (n % d != 0 && n < 0) ? q - 1 : q;
}
std::int64_t ceil_div(std::int64_t n, std::int64_t d) {
  std::int64_t q = n / d;
  return (n % d != 0 && n > 0) ? q + 1 : q;
}

// Far beyond any colour step that can still be seen, near enough to zero that sums and products
// of such values stay finite.
constexpr double kValueLimit = 1 << 20;

double finite_value(double v) {
  if (std::isnan(v)) return 0;
  return std::clamp(v, -kValueLimit, kValueLimit);
}

}  // namespace

Pixel Ramp::colour(const std::array<double, 3>& value) const {
  unsigned channel[3];
  for (int k = 0; k < 3; ++k) {
    const int lo = std::clamp(low[k], 0, 255);
    const int hi = std::clamp(high[k], lo, 255);
    channel[k] =
        static_cast<unsigned>(std::clamp(finite_value(value[k]) + 0.5, double(lo), hi + 0.5));
  }
  return rgb(channel[0], channel[1], channel[2]);
}

ToneRamp::ToneRamp(const Tone& tone)
    : amb_(number_or_zero(tone.amb)), a_(number_or_zero(tone.shade_factor)), b_(0), factor_(a_) {
  const double min = number_or_zero(tone.min), max = number_or_zero(tone.max);
  special_ = !std::isfinite(factor_) || std::isinf(amb_);
  if (tone.stretch && (std::isinf(min) || std::isinf(max))) {
    // u = (t - min) / (max - min) for any finite t: 0 with max = +inf, 1 with min = -inf
    // alone; with both, a ratio of infinities, which is not a number.
    a_ = 0;
    b_ = std::isinf(min) && !std::isinf(max) ? 1 : 0;
    special_ = true;
  } else if (tone.stretch) {
    a_ = factor_ / (max - min);
    b_ = -min / (max - min);
  }
  for (int k = 0; k < 3; ++k) {
    c_[k] = number_or_zero(tone.colour[k]) * 255;
    settled_[k] = std::isinf(c_[k]) || std::isinf(amb_);
    if (settled_[k]) {
      special_ = true;
      low_[k] = 0;
      high_[k] = 255;
      continue;
    }
    const double at_zero = c_[k] * amb_;  // u = 0
    const double at_one = c_[k];          // u = 1
    low_[k] = to_step(std::min(at_zero, at_one) / 255);
    high_[k] = to_step(std::max(at_zero, at_one) / 255);
  }
}

std::array<double, 3> ToneRamp::settled_value(double s) const {
  s = number_or_zero(s);
  const double t = factor_ * s;
  double x;  // u before it is clamped
  if (std::isnan(t)) {
    x = b_;  // infinity times 0: t = 0
  } else if (std::isinf(t)) {
    x = t > 0 ? 1 : 0;
  } else {
    x = number_or_zero(a_ * s + b_);
  }
  // A product with 0 is 0, even of an infinity.
  auto times = [](double p, double q) { return p == 0 || q == 0 ? 0 : p * q; };
  std::array<double, 3> v;
  for (int k = 0; k < 3; ++k) {
    if (!settled_[k]) {
      v[k] = c_[k] * (amb_ + (1 - amb_) * x);
      continue;
    }
    const double u = std::clamp(x, 0.0, 1.0);
    const double intensity = std::isinf(amb_) ? (u >= 1 ? 1 : amb_) : amb_ + times(1 - amb_, u);
    v[k] = std::clamp(number_or_zero(times(c_[k], intensity)), 0.0, 255.0);
  }
  return v;
}

Pixel ToneRamp::flat() const {
  const std::array<double, 3> v = value(1.0);
  return Ramp{{&v, 1}, low_, high_}.colour(v);
}

Canvas::Canvas(int width, int height, Pixel fill)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill) {}

void Canvas::clear(Pixel fill) {
  std::fill(pixels_.begin(), pixels_.end(), fill);
}

void Rasteriser::build_edges(std::span<const Point> polygon, const Ramp* ramp) {
  edges_.clear();
  const std::size_t n = polygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t j = i + 1 == n ? 0 : i + 1;
    std::size_t t = i, b = j;
    if (polygon[t].y == polygon[b].y) continue;
    if (polygon[t].y > polygon[b].y) std::swap(t, b);
    const Point top = polygon[t], bottom = polygon[b];
    Edge e;
    e.y_first = std::max(top.y, first_row_);
    e.y_end = std::min(bottom.y, end_row_);
    if (e.y_first >= e.y_end) continue;
    const std::int64_t h = bottom.y - top.y;
    const std::int64_t dx = bottom.x - top.x;
    e.d = 2 * h;
    e.inverse_d = 1.0 / static_cast<double>(e.d);
    // The crossing of row y lies at top.x + (y + 0.5 - top.y) * dx / h; this is twice h times
    // that, less h (the half pixel to the centre of the first pixel).
    std::int64_t num = 2 * top.x * h + (2 * (e.y_first - top.y) + 1) * dx - h;
    e.c = ceil_div(num, e.d);
    e.r = num - e.c * e.d;
    e.step_c = floor_div(2 * dx, e.d);
    e.step_r = 2 * dx - e.step_c * e.d;
    e.top_y = top.y;
    e.index = static_cast<int>(i);
    if (ramp != nullptr) {
      for (int k = 0; k < 3; ++k) {
        e.v[k] = finite_value(ramp->vertex_values[t][k]);
        e.dv[k] = (finite_value(ramp->vertex_values[b][k]) - e.v[k]) / static_cast<double>(h);
      }
    }
    edges_.push_back(e);
  }
  // Edges are taken in the order of the polygon where they start on the same row: the drawing is
  // the same whatever the band.
  std::stable_sort(edges_.begin(), edges_.end(),
                   [](const Edge& a, const Edge& b) { return a.y_first < b.y_first; });
}

// Sorts a few elements, as a row of a polygon has: insertion sort beats the general sort there.
template <class T, class Less>
void sort_few(std::vector<T>& v, Less less) {
  if (v.size() > 16) {
    std::sort(v.begin(), v.end(), less);
    return;
  }
  for (std::size_t i = 1; i < v.size(); ++i) {
    T x = v[i];
    std::size_t j = i;
    for (; j > 0 && less(x, v[j - 1]); --j) v[j] = v[j - 1];
    v[j] = x;
  }
}

// Walks the rows that the edges cross, top to bottom, and calls visit(y) with the crossings of
// each row sorted from left to right (an even number of them) in crossings_ or, when not
// shaded, as bare pixel columns in columns_.
template <bool shaded, class Visit>
void Rasteriser::scan(Visit visit) {
  active_.clear();
  std::size_t next = 0;
  int y = 0;
  while (next < edges_.size() || !active_.empty()) {
    if (active_.empty()) y = edges_[next].y_first;
    while (next < edges_.size() && edges_[next].y_first == y) active_.push_back(&edges_[next++]);
    if constexpr (shaded) {
      crossings_.clear();
      for (Edge* e : active_) {
        Crossing& x = crossings_.emplace_back();
        x.c = e->c;
        x.x = static_cast<double>(e->c) + 0.5 + static_cast<double>(e->r) * e->inverse_d;
        x.index = e->index;
        // From the upper end of the edge, so that every band computes the same values.
        const double rows = static_cast<double>(y - e->top_y) + 0.5;
        for (int k = 0; k < 3; ++k) x.v[k] = e->v[k] + rows * e->dv[k];
      }
      // Crossings in the same place are ordered by their edges, for the same reason.
      sort_few(crossings_, [](const Crossing& a, const Crossing& b) {
        if (a.c != b.c) return a.c < b.c;
        if (a.x != b.x) return a.x < b.x;
        return a.index < b.index;
      });
    } else {
      columns_.clear();
      for (Edge* e : active_) columns_.push_back(e->c);
      sort_few(columns_, std::less<std::int64_t>());
    }
    visit(y);
    // Step the edges that go on to the next row; drop the others.
    std::size_t kept = 0;
    for (Edge* e : active_) {
      if (y + 1 >= e->y_end) continue;
      // Without a branch: which way it goes is as good as random from row to row.
      e->r += e->step_r;
      const std::int64_t carry = e->r > 0;
      e->c += e->step_c + carry;
      e->r -= carry * e->d;
      active_[kept++] = e;
    }
    active_.resize(kept);
    ++y;
  }
}

void Rasteriser::fill(std::span<const Point> polygon, Pixel colour) {
  build_edges(polygon, nullptr);
  const std::int64_t width = canvas_.width();
  scan<false>([&](int y) {
    Pixel* row = canvas_.row(y);
    const std::vector<std::int64_t>& xs = columns_;
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
      std::int64_t from = std::clamp<std::int64_t>(xs[k], 0, width);
      std::int64_t to = std::clamp<std::int64_t>(xs[k + 1], 0, width);
      if (from < to) std::fill(row + from, row + to, colour);
    }
  });
}

void Rasteriser::fill_shaded(std::span<const Point> polygon, const Ramp& ramp) {
  build_edges(polygon, &ramp);
  const std::int64_t width = canvas_.width();
  std::array<double, 3> low, high;
  for (int k = 0; k < 3; ++k) {
    const int lo = std::clamp(ramp.low[k], 0, 255);
    low[k] = lo;
    high[k] = std::clamp(ramp.high[k], lo, 255);
  }
  scan<true>([&](int y) {
    Pixel* row = canvas_.row(y);
    const std::vector<Crossing>& xs = crossings_;
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
      const Crossing& a = xs[k];
      const Crossing& b = xs[k + 1];
      std::int64_t from = std::clamp<std::int64_t>(a.c, 0, width);
      std::int64_t to = std::clamp<std::int64_t>(b.c, 0, width);
      if (from >= to) continue;
      // The value at the centre of pixel px is base + px * slope; a.c < b.c puts b.x right of
      // a.x.
      std::array<double, 3> slope, base;
      for (int i = 0; i < 3; ++i) {
        slope[i] = (b.v[i] - a.v[i]) / (b.x - a.x);
        base[i] = a.v[i] + (0.5 - a.x) * slope[i];
      }
      for (std::int64_t px = from; px < to; ++px) {
        const double at = static_cast<double>(px);
        unsigned channel[3];
        for (int i = 0; i < 3; ++i) {
          double v = base[i] + at * slope[i] + 0.5;
          v = v < low[i] ? low[i] : v;
          v = v > high[i] + 0.5 ? high[i] + 0.5 : v;
          channel[i] = static_cast<unsigned>(v);
        }
        row[px] = rgb(channel[0], channel[1], channel[2]);
      }
    }
  });
}

void Rasteriser::line(Point a, Point b, Pixel colour) {
  const int width = canvas_.width();
  std::int64_t dx = b.x - a.x, dy = b.y - a.y;
  std::int64_t n = std::max(std::abs(dx), std::abs(dy));
  if (n == 0) {
    if (a.x >= 0 && a.x < width && a.y >= first_row_ && a.y < end_row_)
      canvas_.row(a.y)[a.x] = colour;
    return;
  }
  // Along the major axis the line moves one pixel a step; only the steps inside the canvas on
  // that axis are walked. On the minor axis the coordinate is major_step * minor / n rounded,
  // kept as q + rem / (2n).
  const bool along_x = std::abs(dx) >= std::abs(dy);
  const std::int64_t major_start = along_x ? a.x : a.y;
  const std::int64_t major_dir = (along_x ? dx : dy) > 0 ? 1 : -1;
  // The band of the canvas on each axis: [low, high).
  const std::int64_t major_low = along_x ? 0 : first_row_;
  const std::int64_t major_high = along_x ? width : end_row_;
  const std::int64_t minor_start = along_x ? a.y : a.x;
  const std::int64_t minor_delta = along_x ? dy : dx;
  const std::int64_t minor_low = along_x ? first_row_ : 0;
  const std::int64_t minor_high = along_x ? end_row_ : width;
  std::int64_t first = major_dir > 0 ? major_low - major_start : major_start - (major_high - 1);
  std::int64_t last = major_dir > 0 ? major_high - 1 - major_start : major_start - major_low;
  first = std::max<std::int64_t>(first, 0);
  last = std::min(last, n);
  if (first > last) return;
  const std::int64_t twice_n = 2 * n;
  std::int64_t num = 2 * first * minor_delta + n;
  std::int64_t q = floor_div(num, twice_n);
  std::int64_t rem = num - q * twice_n;
  for (std::int64_t i = first; i <= last; ++i) {
    const std::int64_t major = major_start + i * major_dir;
    const std::int64_t minor = minor_start + q;
    if (minor >= minor_low && minor < minor_high) {
      if (along_x) {
        canvas_.row(static_cast<int>(minor))[major] = colour;
      } else {
        canvas_.row(static_cast<int>(major))[minor] = colour;
      }
    }
    // The minor coordinate moves by at most one a step; without a branch, as for the edges.
    rem += 2 * minor_delta;
    const std::int64_t up = rem >= twice_n, down = rem < 0;
    q += up - down;
    rem += (down - up) * twice_n;
  }
}

void Rasteriser::clear(Pixel fill) {
  std::fill(
      canvas_.row(first_row_),
      canvas_.row(first_row_) + static_cast<std::size_t>(end_row_ - first_row_) * canvas_.width(),
      fill);
}

void Rasteriser::outline(std::span<const Point> polygon, Pixel colour) {
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    line(polygon[i], polygon[i + 1 == polygon.size() ? 0 : i + 1], colour);
  }
}

void Rasteriser::run(int x, int y, std::span<const Pixel> pixels, int repeat) {
  if (y < first_row_ || y >= end_row_ || pixels.empty() || repeat <= 0) return;
  const std::int64_t width = canvas_.width();
  const std::int64_t length = static_cast<std::int64_t>(pixels.size());
  Pixel* row = canvas_.row(y);
  // Repetitions that end left of the canvas are passed over whole.
  std::int64_t first = x < 0 ? -static_cast<std::int64_t>(x) / length : 0;
  for (std::int64_t r = first; r < repeat; ++r) {
    const std::int64_t start = x + r * length;
    if (start >= width) break;
    const std::int64_t from = std::max<std::int64_t>(start, 0);
    const std::int64_t to = std::min(start + length, width);
    if (from < to)
      std::copy(pixels.begin() + (from - start), pixels.begin() + (to - start), row + from);
  }
}

}  // namespace tavrek
