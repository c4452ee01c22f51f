#include "replay/drawlist.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace tavrek {

namespace {

// Below this many operations a list is carried out on one thread: starting threads would cost
// more than they save.
constexpr std::size_t kOpsForThreads = 4096;
constexpr int kRowsPerBand = 32;

}  // namespace

DrawList::DrawList(Canvas& canvas, std::size_t limit, unsigned threads)
    : canvas_(canvas), limit_(limit), threads_(threads) {
  if (threads_ == 0) threads_ = std::max(1u, std::thread::hardware_concurrency());
  threads_ = std::min(threads_, kMaxThreads);
}

void DrawList::clear(Pixel fill) {
  ops_.clear();
  points_.clear();
  values_.clear();
  pixels_.clear();
  pending_clear_ = fill;
}

void DrawList::make_room(std::size_t size) {
  // Each operation counts as one more, so that small ones fill the list too.
  if (ops_.size() + points_.size() + values_.size() + pixels_.size() + size + 1 > limit_) flush();
}

DrawList::Op& DrawList::add_polygon(Kind kind, std::span<const Point> polygon, std::size_t extra) {
  make_room(polygon.size() + extra);
  auto [low, high] = std::minmax_element(polygon.begin(), polygon.end(),
                                         [](Point a, Point b) { return a.y < b.y; });
  ops_.push_back({kind, 0, low->y, high->y, points_.size(), polygon.size(), 0, {}, {}, 0, 0, 0});
  points_.insert(points_.end(), polygon.begin(), polygon.end());
  return ops_.back();
}

void DrawList::fill(std::span<const Point> polygon, Pixel colour) {
  if (!polygon.empty()) add_polygon(Kind::fill, polygon, 0).colour = colour;
}

void DrawList::outline(std::span<const Point> polygon, Pixel colour) {
  if (!polygon.empty()) add_polygon(Kind::outline, polygon, 0).colour = colour;
}

void DrawList::fill_shaded(std::span<const Point> polygon, const Ramp& ramp) {
  if (polygon.empty()) return;
  Op& op = add_polygon(Kind::fill_shaded, polygon, polygon.size());
  op.first_value = values_.size();
  op.low = ramp.low;
  op.high = ramp.high;
  values_.insert(values_.end(), ramp.vertex_values.begin(),
                 ramp.vertex_values.begin() + static_cast<std::ptrdiff_t>(polygon.size()));
}

void DrawList::run(int x, int y, std::span<const Pixel> pixels, int repeat) {
  make_room(pixels.size());
  ops_.push_back({Kind::run, 0, y, y, pixels_.size(), pixels.size(), 0, {}, {}, x, y, repeat});
  pixels_.insert(pixels_.end(), pixels.begin(), pixels.end());
}

void DrawList::carry_out(int first_row, int end_row) const {
  Rasteriser raster(canvas_, first_row, end_row);
  if (pending_clear_) raster.clear(*pending_clear_);
  for (const Op& op : ops_) {
    if (op.bottom < first_row || op.top >= end_row) continue;
    // op.first indexes the pixels of a run, the points of the others.
    const std::span<const Point> polygon = op.kind == Kind::run
                                               ? std::span<const Point>()
                                               : std::span(points_).subspan(op.first, op.count);
    switch (op.kind) {
      case Kind::fill:
        raster.fill(polygon, op.colour);
        break;
      case Kind::outline:
        raster.outline(polygon, op.colour);
        break;
      case Kind::fill_shaded:
        raster.fill_shaded(polygon, {{values_.data() + op.first_value, op.count}, op.low, op.high});
        break;
      case Kind::run:
        raster.run(op.x, op.y, {pixels_.data() + op.first, op.count}, op.repeat);
        break;
    }
  }
}

void DrawList::flush() {
  const int height = canvas_.height();
  unsigned bands = ops_.size() < kOpsForThreads ? 1 : threads_;
  bands = std::clamp<unsigned>(bands, 1, std::max(1, height / kRowsPerBand));
  if (bands == 1) {
    carry_out(0, height);
  } else {
    std::vector<std::jthread> workers;
    for (unsigned b = 1; b < bands; ++b) {
      const int first = static_cast<int>(static_cast<long long>(height) * b / bands);
      const int end = static_cast<int>(static_cast<long long>(height) * (b + 1) / bands);
      try {
        workers.emplace_back([this, first, end] { carry_out(first, end); });
      } catch (const std::system_error&) {
        carry_out(first, end);  // no thread to be had: this band here
      }
    }
    carry_out(0, static_cast<int>(height / bands));
  }  // the workers are joined here
  pending_clear_.reset();
  ops_.clear();
  points_.clear();
  values_.clear();
  pixels_.clear();
}

}  // namespace tavrek
