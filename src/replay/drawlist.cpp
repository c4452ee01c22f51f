#include "replay/drawlist.h"

#include <algorithm>
#include <system_error>

namespace tavrek {

namespace {

// Below this many operations a list is carried out on the caller's thread: starting threads
// would cost more than they save.
constexpr std::size_t kOpsForThreads = 4096;
constexpr int kRowsPerBand = 32;

}  // namespace

void DrawList::Batch::reset() {
  clear.reset();
  ops.clear();
  points.clear();
  values.clear();
  pixels.clear();
}

DrawList::DrawList(Canvas& canvas, std::size_t limit, unsigned threads)
    : canvas_(canvas), limit_(limit), threads_(threads) {
  if (threads_ == 0) threads_ = std::max(1u, std::thread::hardware_concurrency());
  threads_ = std::min(threads_, kMaxThreads);
}

void DrawList::clear(Pixel fill) {
  recording_.reset();
  recording_.clear = fill;
}

void DrawList::make_room(std::size_t size) {
  // Each operation counts as one more, so that small ones fill the list too.
  if (recording_.size() + size + 1 > limit_) hand_over();
}

DrawList::Op& DrawList::add_polygon(Kind kind, std::span<const Point> polygon, std::size_t extra) {
  make_room(polygon.size() + extra);
  auto [low, high] = std::minmax_element(polygon.begin(), polygon.end(),
                                         [](Point a, Point b) { return a.y < b.y; });
  Batch& b = recording_;
  b.ops.push_back({kind, 0, low->y, high->y, b.points.size(), polygon.size(), 0, {}, {}, 0, 0, 0});
  b.points.insert(b.points.end(), polygon.begin(), polygon.end());
  return b.ops.back();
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
  Batch& b = recording_;
  op.first_value = b.values.size();
  op.low = ramp.low;
  op.high = ramp.high;
  b.values.insert(b.values.end(), ramp.vertex_values.begin(),
                  ramp.vertex_values.begin() + static_cast<std::ptrdiff_t>(polygon.size()));
}

void DrawList::run(int x, int y, std::span<const Pixel> pixels, int repeat) {
  make_room(pixels.size());
  Batch& b = recording_;
  b.ops.push_back({Kind::run, 0, y, y, b.pixels.size(), pixels.size(), 0, {}, {}, x, y, repeat});
  b.pixels.insert(b.pixels.end(), pixels.begin(), pixels.end());
}

void DrawList::carry_out(const Batch& batch, int first_row, int end_row) const {
  Rasteriser raster(canvas_, first_row, end_row);
  if (batch.clear) raster.clear(*batch.clear);
  for (const Op& op : batch.ops) {
    if (op.bottom < first_row || op.top >= end_row) continue;
    // op.first indexes the pixels of a run, the points of the others.
    const std::span<const Point> polygon =
        op.kind == Kind::run ? std::span<const Point>()
                             : std::span(batch.points).subspan(op.first, op.count);
    switch (op.kind) {
      case Kind::fill:
        raster.fill(polygon, op.colour);
        break;
      case Kind::outline:
        raster.outline(polygon, op.colour);
        break;
      case Kind::fill_shaded:
        raster.fill_shaded(
            polygon, {std::span(batch.values).subspan(op.first_value, op.count), op.low, op.high});
        break;
      case Kind::run:
        raster.run(op.x, op.y, std::span(batch.pixels).subspan(op.first, op.count), op.repeat);
        break;
    }
  }
}

void DrawList::wait() {
  workers_.clear();  // joins them
}

void DrawList::hand_over() {
  wait();
  std::swap(recording_, drawing_);
  recording_.reset();
  const int height = canvas_.height();
  unsigned bands = drawing_.ops.size() < kOpsForThreads ? 1 : threads_;
  bands = std::clamp<unsigned>(bands, 1, std::max(1, height / kRowsPerBand));
  if (bands == 1) {
    carry_out(drawing_, 0, height);
    return;
  }
  for (unsigned b = 0; b < bands; ++b) {
    const int first = static_cast<int>(static_cast<long long>(height) * b / bands);
    const int end = static_cast<int>(static_cast<long long>(height) * (b + 1) / bands);
    try {
      workers_.emplace_back([this, first, end] { carry_out(drawing_, first, end); });
    } catch (const std::system_error&) {
      carry_out(drawing_, first, end);  // no thread to be had: this band here
    }
  }
}

void DrawList::flush() {
  hand_over();
  wait();
}

}  // namespace tavrek
