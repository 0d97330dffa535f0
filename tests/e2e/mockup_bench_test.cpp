// A benchmark, not a test (disabled; run with --gtest_also_run_disabled_tests
// --gtest_filter='*MockupBench*'): in the real window, a 4000 × 4000 design on
// the shirt, the width changed step by step as a drag would, and the time from
// the change to the new picture on the page. Prints the median and the 90th
// percentile per output size.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Measures how long the mockup page takes to redraw while a large design is resized. The test
// writes a synthetic PNG, opens the page in a new project and drops the file there. Then, for two
// output sizes, it runs scripts inside the page that do the timing with performance.now(), so the
// cost of the driver's round trips stays out of the numbers. The scripts hand their times back as
// JSON, which C++ reduces to median and p90. Pictures are told apart by the canvas's data-serial,
// so the page must be quiet before a timed run starts.
class MockupBench : public AppFixture {
 protected:
  // The shirt templates the page draws on come with the shipped assets, so they have to be in the
  // app directory.
  void prepare_app_dir(const fs::path& app_dir) override {
    place_shipped_assets(app_dir);
  }
};

// Stripes of colour over the whole square, a transparent border around them.
void write_large_design(const fs::path& path, std::uint32_t side) {
  // Zero-filled, so pixels the loop skips stay fully transparent. The size is widened before
  // multiplying; for side 4000 it is 64,000,000 bytes.
  std::vector<std::uint8_t> rgba(std::size_t{side} * side * 4, 0);
  // The border is a tenth of the side: for 4000, rows and columns 400 to 3599 are painted.
  for (std::uint32_t y = side / 10; y < side - side / 10; ++y) {
    for (std::uint32_t x = side / 10; x < side - side / 10; ++x) {
      std::uint8_t* p = &rgba[(std::size_t{y} * side + x) * 4];
      // Bands 50 px wide whose value wraps at 256: x = 400 gives 8 * 37 = 296, stored as 40. Red
      // varies by column and green by row, so the pattern is a grid of patches.
      p[0] = static_cast<std::uint8_t>((x / 50) * 37);
      p[1] = static_cast<std::uint8_t>((y / 50) * 53);
      p[2] = 200, p[3] = 255;
    }
  }
  // libpng's simplified API expects the struct zeroed and the version set before the call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = side;
  image.height = side;
  image.format = PNG_FORMAT_RGBA;
  // The zero row stride means tightly packed rows, as laid out above. A result of 0 is failure,
  // with the reason in image.message.
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr), 0) << image.message;
}

// Changes the width `steps` times and answers the milliseconds from each change
// to the picture that follows it, with the renderer's mode.
constexpr std::string_view kDrag = R"(
  const [steps] = arguments;
  const done = arguments[arguments.length - 1];
  const input = document.querySelector('[data-testid="mockup-width"]');
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const canvas = () => document.querySelector('[data-testid="mockup-canvas"]');
  const serial = () => Number(canvas()?.dataset.serial || 0);
  const next = (after) => new Promise((resolve) => {
    if (serial() > after) return resolve();
    const seen = new MutationObserver(() => {
      if (serial() > after) { seen.disconnect(); resolve(); }
    });
    seen.observe(document.querySelector('[data-testid="mockup-stage"]'), {attributes: true, subtree: true, childList: true});
  });
  (async () => {
    const times = [];
    for (let i = 0; i < steps; ++i) {
      const before = serial();
      const t0 = performance.now();
      setter.call(input, String(200 + (i % 2 === 0 ? i % 40 : 40 - (i % 40))));
      input.dispatchEvent(new Event('input', {bubbles: true}));
      await next(before);
      times.push(performance.now() - t0);
    }
    done({times, mode: document.querySelector('[data-testid="mockup-stage"]').dataset.renderMode,
          size: [canvas().width, canvas().height]});
  })();
)";

// Finds the select by an option value it offers, and returns false if there is none. The value
// goes through the prototype's setter because React would otherwise take the change event for no
// change.
constexpr std::string_view kChooseSize = R"(
  const [key] = arguments;
  const s = [...document.querySelectorAll('select')].find(x => [...x.options].some(o => o.value === key));
  if (!s) return false;
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, key);
  s.dispatchEvent(new Event('change', {bubbles: true}));
  return true;
)";


// The same plan sent to the page's render worker directly (its messages caught
// on the way), to tell the worker's share from the page's: the whole plan, the
// plan without the design, without displacement, and the bare fill.
constexpr std::string_view kWorkerAlone = R"(
  const done = arguments[arguments.length - 1];
  let captured = null, w = null;
  const orig = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (m, t) { if (m && m.type === 'render') { captured = m; w = this; } return orig.call(this, m, t); };
  const input = document.querySelector('[data-testid="mockup-width"]');
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '233');
  input.dispatchEvent(new Event('input', {bubbles: true}));
  setTimeout(async () => {
    Worker.prototype.postMessage = orig;
    if (!captured) return done('no plan');
    const once = (id) => new Promise(res => { const l = (e) => { if (e.data.id === id) { w.removeEventListener('message', l); res(e.data); } }; w.addEventListener('message', l); });
    const times = [];
    for (let i = 1000001; i <= 1000012; ++i) {
      const t0 = performance.now();
      const p = once(i);
      w.postMessage({type: 'render', id: i, plan: captured.plan});
      const d = await p;
      times.push(Math.round(performance.now() - t0));
    }
    const noMotif = {...captured.plan, steps: captured.plan.steps.filter(s => s.kind !== 'motif')};
    const t2 = [];
    for (let i = 1000100; i < 1000106; ++i) { const t0 = performance.now(); const p = once(i); w.postMessage({type: 'render', id: i, plan: noMotif}); await p; t2.push(Math.round(performance.now() - t0)); }
    const noDisp = {...captured.plan, steps: captured.plan.steps.map(s => s.kind === 'motif' ? {...s, displace: null} : s)};
    const t3 = [];
    for (let i = 1000200; i < 1000206; ++i) { const t0 = performance.now(); const p = once(i); w.postMessage({type: 'render', id: i, plan: noDisp}); await p; t3.push(Math.round(performance.now() - t0)); }
    const bare = {...captured.plan, steps: [captured.plan.steps[0], captured.plan.steps[1], {kind: 'composite'}]};
    const t4 = [];
    for (let i = 1000300; i < 1000306; ++i) { const t0 = performance.now(); const p = once(i); w.postMessage({type: 'render', id: i, plan: bare}); await p; t4.push(Math.round(performance.now() - t0)); }
    done({full: times, noMotif: t2, noDisplace: t3, bare: t4, out: captured.plan.output});
  }, 1500);
)";

// Takes a copy, so sorting leaves the caller's order alone. An even count averages the middle
// pair: for 40 times, v[19] and v[20].
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0);
}

// Nearest rank: the smallest time that at least 90 % of the updates stay within.
double p90(std::vector<double> v) {
  // Without this, rank would be 0 and rank - 1 would wrap around.
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  // Rounds 0.9 * n up in integers: 40 times give 369 / 10 = 36, so v[35]; a single time gives rank
  // 1.
  const std::size_t rank = (v.size() * 9 + 9) / 10;
  return v[rank - 1];
}

TEST_F(MockupBench, DISABLED_IncrementalUpdateOfALargeDesign) {
  const fs::path design = dir_.path() / "home" / "gross.png";
  write_large_design(design, 4000);
  const Json created = invoke("project_create", Json{{"req", {{"name", "Messung"}}}});
  // A reply without "ok" counts as a failure too.
  ASSERT_TRUE(created.value("ok", false)) << created.dump();

  auto clicked = click("[data-testid=\"rail-mockup\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + design.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  ASSERT_TRUE(wait_until(R"(
    const c = document.querySelector('[data-testid="mockup-canvas"]');
    return !!c && (c.getAttribute('aria-label') || '').includes('mit Motiv');
  )",
                         60s));
  // kDrag takes any rise of the serial as the answer to its own change, so a render still under
  // way from the drop would end a step too early.
  std::this_thread::sleep_for(2s);

  for (const char* key : {"post", "shop"}) {
    ASSERT_EQ(run(kChooseSize, Json::array({key})), true);
    // The new output size brings a render of its own, which has to be over before timing.
    std::this_thread::sleep_for(2s);
    // Printed as it comes and not asserted: if no render message was caught, the line reads "no
    // plan" and the run goes on.
    std::printf("worker alone, ms per render: %s\n", run_async(kWorkerAlone).dump().c_str());
    // Warm-up whose times are discarded, so first-use costs stay out of the samples.
    const Json warm = run_async(kDrag, Json::array({5}));
    ASSERT_TRUE(warm.is_object()) << warm.dump();
    // The widths alternate between a rising and a falling series (200, 239, 202, 237 and so on),
    // so neighbouring steps always differ. A repeated width would give the script no new picture
    // to wait for.
    const Json out = run_async(kDrag, Json::array({40}));
    ASSERT_TRUE(out.is_object()) << out.dump();
    std::vector<double> times;
    for (const auto& t : out["times"]) times.push_back(t.get<double>());
    // Size and mode are read from the page after the last step, so the line reports what was
    // really drawn, not what was asked for.
    std::printf("mockup preview %s (%d x %d px, 4000 x 4000 design, %s): median %.1f ms, p90 %.1f ms over %zu updates\n",
                key, out["size"][0].get<int>(), out["size"][1].get<int>(), out["mode"].get<std::string>().c_str(),
                median(times), p90(times), times.size());
  }
  // Shows the page at the last size of the loop, "shop".
  screenshot("mockup-bench");
}

}  // namespace
}  // namespace veltro::e2e
