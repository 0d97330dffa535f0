/*
 * Scales RGBA8 images with a separable Lanczos-3 filter. lanczos3_taps works out, per output
 * column and row, which source samples count and with what weight; resample_lanczos3 then goes
 * down the output in bands, filters the source rows a band needs horizontally into a ring buffer,
 * and sums them vertically. Pixels are weighted by alpha on the way in and divided by it on the
 * way out. Bands share the weight tables, the source and a stop flag, and each writes its own
 * output rows.
 */
#include "printcheck/resample.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

#include "util/scan_threads.hpp"

namespace veltro {

namespace {

// Four lanes of one pixel; GCC and Clang turn these into vector registers.
typedef float Px __attribute__((vector_size(16)));

constexpr double kSupport = 3.0;

// Horizontally resampled source rows kept for the vertical pass. Windows of
// consecutive output rows move forward only, so a ring as large as the widest
// window never evicts a row that is still needed.
struct RowRing {
  std::vector<Px> rows;
  // Source row number in each slot, -1 while it is empty.
  std::vector<std::int64_t> held;
  std::uint32_t width = 0;
  Px* slot(std::size_t i) { return rows.data() + i * width; }
};

// Averaging colour times alpha keeps the hidden colour of transparent pixels from bleeding into
// edges. 200 at alpha 128 becomes 25600, and store_row divides by the summed alpha to get 200
// back.
inline Px premultiplied(const std::uint8_t* p) {
  const float a = p[3];
  return Px{p[0] * a, p[1] * a, p[2] * a, a};
}

void horizontal_row(const std::uint8_t* src_row, std::uint32_t src_width, const std::vector<ResampleTaps>& taps,
                    Px* scratch, Px* out) {
  for (std::uint32_t x = 0; x < src_width; ++x) scratch[x] = premultiplied(src_row + std::size_t{x} * 4);
  for (std::size_t x = 0; x < taps.size(); ++x) {
    const ResampleTaps& t = taps[x];
    const Px* s = scratch + t.start;
    Px acc = {0, 0, 0, 0};
    const std::size_t n = t.weights.size();
    for (std::size_t k = 0; k < n; ++k) acc += s[k] * t.weights[k];
    out[x] = acc;
  }
}

// The negated test catches NaN along with negative values, which the kernel's negative lobes can
// produce. The limits come before the cast because converting an out-of-range float is undefined.
inline std::uint8_t to_byte(float v) {
  if (!(v > 0.0F)) return 0;
  if (v >= 255.0F) return 255;
  return static_cast<std::uint8_t>(v + 0.5F);
}

void store_row(const Px* acc, std::uint32_t width, std::uint8_t* out) {
  for (std::uint32_t x = 0; x < width; ++x) {
    const Px p = acc[x];
    const float a = p[3];
    std::uint8_t* o = out + std::size_t{x} * 4;
    // Below a hundredth of a step the colour is noise of the negative lobes.
    if (!(a > 0.01F)) {
      o[0] = o[1] = o[2] = o[3] = 0;
      continue;
    }
    const float inv = 1.0F / a;
    o[0] = to_byte(p[0] * inv);
    o[1] = to_byte(p[1] * inv);
    o[2] = to_byte(p[2] * inv);
    o[3] = to_byte(a);
  }
}

}  // namespace

// sinc(x) * sinc(x / 3), cut to 0 from |x| = 3 on. At 0 the quotient would be 0 / 0, hence the
// early 1. At 1.5 the result is about -0.135, inside a negative lobe.
double lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-12) return 1.0;
  if (x >= kSupport) return 0.0;
  const double px = std::numbers::pi * x;
  return kSupport * std::sin(px) * std::sin(px / kSupport) / (px * px);
}

std::vector<ResampleTaps> lanczos3_taps(std::uint32_t in, std::uint32_t out) {
  std::vector<ResampleTaps> taps(out);
  if (in == 0 || out == 0) return taps;
  const double scale = static_cast<double>(out) / static_cast<double>(in);
  // Shrinking stretches the kernel so that no source pixel is skipped: 4 to 2 gives widen 2 and
  // radius 6. Enlarging leaves the radius at 3.
  const double widen = scale < 1.0 ? 1.0 / scale : 1.0;
  const double radius = kSupport * widen;
  for (std::uint32_t i = 0; i < out; ++i) {
    // Maps pixel centres, not corners. Going from 100 to 200, output 0 has centre -0.25, and its
    // window -3 to 2 is cut to 0 to 2 at the edge.
    const double centre = (i + 0.5) / scale - 0.5;
    auto first = static_cast<std::int64_t>(std::ceil(centre - radius));
    auto last = static_cast<std::int64_t>(std::floor(centre + radius));
    first = std::max<std::int64_t>(first, 0);
    last = std::min<std::int64_t>(last, static_cast<std::int64_t>(in) - 1);
    if (last < first) first = last = std::clamp<std::int64_t>(std::llround(centre), 0, in - 1);
    std::vector<double> w;
    w.reserve(static_cast<std::size_t>(last - first + 1));
    double sum = 0.0;
    for (std::int64_t j = first; j <= last; ++j) {
      const double v = lanczos3((static_cast<double>(j) - centre) / widen);
      w.push_back(v);
      sum += v;
    }
    // Trim zero taps at both ends so the inner loops stay short.
    std::size_t lo = 0, hi = w.size();
    while (hi - lo > 1 && w[lo] == 0.0) ++lo;
    while (hi - lo > 1 && w[hi - 1] == 0.0) --hi;
    ResampleTaps& t = taps[i];
    t.start = static_cast<std::uint32_t>(first + static_cast<std::int64_t>(lo));
    t.weights.reserve(hi - lo);
    if (!(std::fabs(sum) > 1e-12)) sum = 1.0;
    // Dividing by the sum makes the weights add up to 1, also where the edge cut some off, so flat
    // areas keep their value.
    for (std::size_t k = lo; k < hi; ++k) t.weights.push_back(static_cast<float>(w[k] / sum));
  }
  return taps;
}

// Returns false when cancelled, and `out` may then hold rows that are still zero. An empty source
// or target counts as done. `src` needs width * height * 4 bytes and must not lie in `out`, which
// is overwritten first.
bool resample_lanczos3(std::span<const std::uint8_t> src, std::uint32_t width, std::uint32_t height,
                       std::uint32_t out_width, std::uint32_t out_height, std::vector<std::uint8_t>& out,
                       const CancellationToken& cancel, unsigned bands) {
  out.assign(std::size_t{out_width} * out_height * 4, 0);
  if (width == 0 || height == 0 || out_width == 0 || out_height == 0) return !cancel.is_cancelled();
  const std::vector<ResampleTaps> columns = lanczos3_taps(width, out_width);
  const std::vector<ResampleTaps> rows = lanczos3_taps(height, out_height);
  std::size_t ring_size = 1;
  for (const ResampleTaps& t : rows) ring_size = std::max(ring_size, t.weights.size());

  if (bands == 0) bands = std::max(1U, std::thread::hardware_concurrency());
  // Bands of at least 32 output rows: below that the overlap of the windows
  // costs more than the parallel work gains.
  bands = std::clamp<unsigned>(std::min<unsigned>(bands, out_height / 32), 1U, 64U);
  // 100 output rows with 8 threads: 100 / 32 allows 3 bands of 34, 34 and 32 rows.
  const std::uint32_t per_band = (out_height + bands - 1) / bands;
  std::atomic<bool> stopped{false};

  auto run_band = [&](std::uint32_t y0, std::uint32_t y1) {
    RowRing ring;
    ring.width = out_width;
    ring.rows.resize(ring_size * out_width);
    ring.held.assign(ring_size, -1);
    std::vector<Px> scratch(width);
    std::vector<Px> acc(out_width);
    for (std::uint32_t y = y0; y < y1; ++y) {
      // Relaxed is enough: the flag only asks the other bands to stop and guards no data.
      if (stopped.load(std::memory_order_relaxed)) return;
      if (cancel.is_cancelled()) {
        stopped = true;
        return;
      }
      const ResampleTaps& t = rows[y];
      const std::size_t n = t.weights.size();
      for (std::size_t k = 0; k < n; ++k) {
        const std::int64_t r = t.start + static_cast<std::int64_t>(k);
        // Up to ring_size consecutive rows never share a slot: with 7 slots, rows 5 to 11 land in
        // 5, 6, 0, 1, 2, 3, 4. A row still held from the previous output row is not filtered
        // again.
        const std::size_t slot = static_cast<std::size_t>(r) % ring_size;
        if (ring.held[slot] != r) {
          horizontal_row(src.data() + static_cast<std::size_t>(r) * width * 4, width, columns, scratch.data(),
                         ring.slot(slot));
          ring.held[slot] = r;
        }
      }
      std::fill(acc.begin(), acc.end(), Px{0, 0, 0, 0});
      for (std::size_t k = 0; k < n; ++k) {
        const Px* row = ring.slot((t.start + k) % ring_size);
        const float w = t.weights[k];
        for (std::uint32_t x = 0; x < out_width; ++x) acc[x] += row[x] * w;
      }
      store_row(acc.data(), out_width, out.data() + std::size_t{y} * out_width * 4);
    }
  };

  if (bands == 1) {
    run_band(0, out_height);
  } else {
    ScanThreads workers;
    workers.reserve(bands);
    for (unsigned b = 0; b < bands; ++b) {
      const std::uint32_t y0 = std::min(out_height, b * per_band);
      const std::uint32_t y1 = std::min(out_height, y0 + per_band);
      if (y0 >= y1) break;
      workers.start([&run_band, y0, y1] { run_band(y0, y1); });
    }
    // The workers use run_band and the locals it captures, so they have to finish before the
    // function returns.
    workers.join();
  }
  return !stopped.load() && !cancel.is_cancelled();
}

}  // namespace veltro
