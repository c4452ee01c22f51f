/*
 * Recording methods append operations to recording_ and copy their points, shade values and pixels
 * beside them, so the caller's data need not outlive the call. When make_room finds the list full,
 * or on flush, hand_over waits for the workers, swaps recording_ with drawing_ and runs carry_out
 * over the rows of the canvas, split into bands when the list is long. Workers read drawing_ while
 * the caller goes on filling recording_, so drawing_ may change only after wait.
 */
#include "replay/drawlist.h"

#include <algorithm>
#include <system_error>

#include "replay/rndin.h"

namespace tavrek {

namespace {

// Below this many operations a list is carried out on the caller's thread: starting threads
// would cost more than they save.
constexpr std::size_t kOpsForThreads = 4096;
// The fewest rows a band gets when the canvas is split.
constexpr int kRowsPerBand = 32;

}  // namespace

// Setting size to 0 keeps the items of a Room allocated for the next list; what lies beyond size
// is stale until grow hands it out again.
void DrawList::Batch::reset() {
  clear.reset();
  ops.clear();
  points.size = 0;
  values.clear();
  shades.size = 0;
  pixels.size = 0;
  ramps.clear();
  tones.clear();
  runs.clear();
}

DrawList::DrawList(Canvas& canvas, std::size_t limit, unsigned threads)
    // Indices into a list are 32 bits wide.
    : canvas_(canvas), limit_(std::min<std::size_t>(limit, 1u << 30)), threads_(threads) {
  // hardware_concurrency may return 0 when the number is not known.
  if (threads_ == 0) threads_ = std::max(1u, std::thread::hardware_concurrency());
  threads_ = std::min(threads_, kMaxThreads);
}

// Touches only recording_: a list already handed over may still be drawing, and this clear reaches
// the canvas after it.
void DrawList::clear(Pixel fill) {
  recording_.reset();
  recording_.clear = fill;
}

DrawList::Shape DrawList::shape(std::span<const Point> polygon, std::size_t ops,
                                std::size_t values) {
  // Must come before `first` is read: handing over empties the list, and an index taken earlier
  // would point into the old one.
  make_room(polygon.size() + values + ops);
  const std::size_t first = recording_.points.size;
  std::copy(polygon.begin(), polygon.end(), recording_.points.grow(polygon.size()));
  int top = polygon[0].y, bottom = top;
  for (const Point& p : polygon) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  return {index(first), index(polygon.size()), top, bottom};
}

// Makes no room of its own, since a hand-over here would leave shape.first pointing into an
// emptied list; the call to shape has to count the shades.
void DrawList::fill(const Shape& shape, const Tone& tone, const std::uint8_t* shades) {
  Batch& b = recording_;
  const std::size_t first = b.shades.size;
  if (shades != nullptr) {
    double* s = b.shades.grow(shape.count);
    for (std::uint32_t i = 0; i < shape.count; ++i) s[i] = load_f64(shades + 8 * i);
  }
  add(shades != nullptr ? Kind::fill_toned : Kind::fill_flat_tone, shape, 0, index(b.tones.size()));
  b.tones.push_back({index(first), tone});
}

void DrawList::fill(std::span<const Point> polygon, Pixel colour) {
  if (!polygon.empty()) fill(shape(polygon, 1, 0), colour);
}

void DrawList::outline(std::span<const Point> polygon, Pixel colour) {
  if (!polygon.empty()) outline(shape(polygon, 1, 0), colour);
}

void DrawList::fill_shaded(std::span<const Point> polygon, const Ramp& ramp) {
  if (polygon.empty()) return;
  const Shape s = shape(polygon, 1, polygon.size());
  Batch& b = recording_;
  // The index is taken before the push_back, so it is that of the entry about to be added.
  add(Kind::fill_shaded, s, 0, index(b.ramps.size()));
  b.ramps.push_back({index(b.values.size()), ramp.low, ramp.high});
  b.values.insert(b.values.end(), ramp.vertex_values.begin(),
                  ramp.vertex_values.begin() + static_cast<std::ptrdiff_t>(polygon.size()));
}

void DrawList::run(int x, int y, std::span<const Pixel> pixels, int repeat) {
  make_room(pixels.size() + 1);
  Batch& b = recording_;
  // A run lies on one row, so y is both top and bottom, and carry_out reads it back from op.top.
  add(Kind::run, {index(b.pixels.size), index(pixels.size()), y, y}, 0, index(b.runs.size()));
  b.runs.push_back({x, repeat});
  std::copy(pixels.begin(), pixels.end(), b.pixels.grow(pixels.size()));
}

void DrawList::run(int x, int y, const std::uint8_t* indices, std::size_t count,
                   std::span<const Pixel, 256> palette, int repeat) {
  make_room(count + 1);
  Batch& b = recording_;
  const std::size_t first = b.pixels.size;
  add(Kind::run, {index(first), index(count), y, y}, 0, index(b.runs.size()));
  b.runs.push_back({x, repeat});
  Pixel* p = b.pixels.grow(count);
  for (std::size_t i = 0; i < count; ++i) p[i] = palette[indices[i]];
}

void DrawList::carry_out(const Batch& batch, int first_row, int end_row) const {
  Rasteriser raster(canvas_, first_row, end_row);
  std::vector<std::array<double, 3>> values;  // of a toned polygon
  if (batch.clear) raster.clear(*batch.clear);
  for (const Op& op : batch.ops) {
    // bottom is inclusive and end_row is not: for rows 32 to 63, end_row is 64 and an operation
    // with top 64 is skipped.
    if (op.bottom < first_row || op.top >= end_row) continue;
    // op.first indexes the pixels of a run, the points of the others.
    const std::span<const Point> polygon =
        op.kind == Kind::run ? std::span<const Point>() : batch.points.span(op.first, op.count);
    switch (op.kind) {
      case Kind::fill:
        raster.fill(polygon, op.colour);
        break;
      case Kind::outline:
        raster.outline(polygon, op.colour);
        break;
      case Kind::fill_shaded: {
        const RampRef& r = batch.ramps[op.detail];
        raster.fill_shaded(
            polygon, {std::span(batch.values).subspan(r.first_value, op.count), r.low, r.high});
        break;
      }
      case Kind::fill_toned: {
        const ToneRef& t = batch.tones[op.detail];
        const ToneRamp ramp(t.tone);
        values.resize(op.count);
        for (std::uint32_t i = 0; i < op.count; ++i) {
          values[i] = ramp.value(batch.shades.items[t.first_shade + i]);
        }
        raster.fill_shaded(polygon, {values, ramp.low(), ramp.high()});
        break;
      }
      case Kind::fill_flat_tone:
        raster.fill(polygon, ToneRamp(batch.tones[op.detail].tone).flat());
        break;
      case Kind::run: {
        const RunRef& r = batch.runs[op.detail];
        raster.run(r.x, op.top, batch.pixels.span(op.first, op.count), r.repeat);
        break;
      }
    }
  }
}

void DrawList::wait() {
  workers_.clear();  // joins them
}

void DrawList::hand_over() {
  // Has to precede the swap, as the workers still read drawing_.
  wait();
  std::swap(recording_, drawing_);
  recording_.reset();
  const int height = canvas_.height();
  unsigned bands = drawing_.ops.size() < kOpsForThreads ? 1 : threads_;
  // With 4 threads and 100 rows, 100 / 32 allows 3 bands; below 32 rows the quotient is 0 and is
  // raised to 1.
  bands = std::clamp<unsigned>(bands, 1, std::max(1, height / kRowsPerBand));
  if (bands == 1) {
    carry_out(drawing_, 0, height);
    return;
  }
  for (unsigned b = 0; b < bands; ++b) {
    // Neighbouring bands share the same rounded bound, so no row is missed or drawn twice: 100
    // rows in 3 bands give 0 to 33, 33 to 66 and 66 to 100.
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
  // hand_over may return while the workers are still drawing.
  wait();
}

}  // namespace tavrek
