// A benchmark, not a test (disabled; run with --gtest_also_run_disabled_tests
// --gtest_filter='*BridgeMemoryBench*'): the web process's memory after 20,000
// answers of the library's first page, with the answers handed to the page
// as arguments (the shell's road) and, in a second start of the application,
// written into script source (the test door's road). Prints both and their
// ratio.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "app_fixture.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The measured run in measure() asks this often. A run of 50 calls goes ahead of it, so the first
// reading comes from a page that has already handled answers.
constexpr int kAnswers = 20000;

// Resident and proportional set of the process, in KiB.
struct Memory {
  long rss_kib = 0;
  long pss_kib = 0;
};

// A field stays 0 when the file cannot be read or has no such line, so 0 means "no reading". From
// "Rss:   20480 kB" substr(4) drops the label, and stol skips the blanks, stops at " kB" and gives
// 20480.
Memory memory_of(pid_t pid) {
  Memory m;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Rss:", 0) == 0) m.rss_kib = std::stol(line.substr(4));
    // The colon belongs to the prefix: it keeps lines such as "Pss_Anon:" from overwriting the
    // total.
    if (line.rfind("Pss:", 0) == 0) m.pss_kib = std::stol(line.substr(4));
  }
  return m;
}

// Asks for the library's first page `count` times, eight calls under way at
// a time; window.__e2eAsked is then the size of one answer's value as JSON
// text.
constexpr std::string_view kAsk = R"(
  const [count] = arguments;
  window.__e2eAsked = null;
  (async () => {
    let size = 0, next = 0;
    const worker = async () => {
      while (next < count) {
        ++next;
        const page = await window.__veltro.invoke('library_query', {req: {}});
        size = JSON.stringify(page).length;
      }
    };
    await Promise.all(Array.from({length: 8}, worker));
    return size;
  })().then(size => { window.__e2eAsked = size; }, e => { window.__e2eAsked = {error: String(e)}; });
  return true;
)";

class BridgeMemoryBench : public AppFixture {
 protected:
  // Writes 4 folders of 60 files, the 240 entries use_library() waits for; change the two numbers
  // together.
  void prepare_environment(std::map<std::string, std::string>& env) override {
    shared_ = dir_.path() / "home" / "Geteilt";
    for (int folder = 0; folder < 4; ++folder) {
      const fs::path dir = shared_ / ("Kampagne Herbst " + std::to_string(folder));
      fs::create_directories(dir);
      for (int file = 0; file < 60; ++file) {
        std::ofstream(dir / ("entwurf-plakat-motiv-" + std::to_string(file) + ".svg"))
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"/>)";
      }
    }
    (void)env;
  }

  // Puts the dialog's answer in place first, then turns the candidate into the library and polls
  // until all files are counted, so that no measurement runs against a half-read library. A failed
  // ASSERT leaves only this helper, hence the ASSERT_NO_FATAL_FAILURE at its caller.
  void use_library() {
    std::ofstream(dir_.path() / "config" / "e2e-dialog-answers.json") << Json::array({shared_.string()}).dump();
    const Json candidate = invoke("library_choose_root");
    ASSERT_TRUE(candidate.value("ok", false) && candidate["value"].is_object()) << candidate.dump();
    const Json used = invoke("library_use_root", Json{{"req", {{"candidateId", candidate["value"]["candidateId"]},
                                                                {"initialize", true}}}});
    ASSERT_TRUE(used.value("ok", false)) << used.dump();
    Json page;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      page = invoke("library_query", Json{{"req", Json::object()}});
      if (page.value("ok", false) && page["value"].value("total", 0) >= 240) break;
      std::this_thread::sleep_for(500ms);
    }
    ASSERT_GE(page["value"].value("total", 0), 240) << page.dump().substr(0, 400);
  }

  struct Road {
    Memory before, after, reloaded;
    long answer_bytes = 0;
  };

  // Returns a value, so it cannot use ASSERT macros: it records a failure with EXPECT and returns
  // the road with its readings still 0.
  Road measure() {
    Road road;
    const auto app = app_pid();
    EXPECT_TRUE(app);
    if (!app) return road;
    auto web = web_process_of(*app);
    EXPECT_TRUE(web);
    if (!web) return road;
    Json size;
    run(kAsk, Json::array({50}));
    EXPECT_TRUE(wait_until("return window.__e2eAsked;", 60s, &size)) << size.dump();
    road.before = memory_of(*web);
    // kAsk returns at once and works on in the page. It first sets window.__e2eAsked back to null,
    // so the wait below cannot end on the size the 50 calls left there.
    run(kAsk, Json::array({kAnswers}));
    EXPECT_TRUE(wait_until("return window.__e2eAsked;", 1800s, &size)) << size.dump();
    // A failed call leaves an {error: …} object, which ends the wait just as a size does; only
    // this check tells them apart.
    EXPECT_TRUE(size.is_number()) << size.dump();
    road.answer_bytes = size.is_number() ? size.get<long>() : 0;
    road.after = memory_of(*web);
    EXPECT_TRUE(reload_page());
    // Looked up anew, as the page may live in another process after a reload.
    if (auto now = web_process_of(*app)) road.reloaded = memory_of(*now);
    return road;
  }

  fs::path shared_;
};

TEST_F(BridgeMemoryBench, DISABLED_WebProcessMemoryAfterManyAnswers) {
  ASSERT_NO_FATAL_FAILURE(use_library());
  const Road ours = measure();

  // The second road starts in a new application, so its readings do not include what the first
  // 20,000 answers left behind. use_library() is not called again: the library chosen above has to
  // be still in use.
  restart_app();
  const Json door = invoke("__e2e_replies_as_source");
  ASSERT_TRUE(door.value("ok", false)) << door.dump();
  const Road peer = measure();

  auto line = [](const char* name, const Road& r) {
    std::printf("%-14s answer %ld bytes; web process RSS %ld -> %ld MiB after %d answers (%ld MiB after a reload); "
                "PSS %ld -> %ld MiB\n",
                name, r.answer_bytes, r.before.rss_kib / 1024, r.after.rss_kib / 1024, kAnswers,
                r.reloaded.rss_kib / 1024, r.before.pss_kib / 1024, r.after.pss_kib / 1024);
  };
  line("arguments", ours);
  line("script source", peer);
  // Both values are divisors below; without a reading they are 0 and the ratios are left out.
  if (ours.after.rss_kib > 0 && ours.after.pss_kib > 0) {
    std::printf("web process after %d answers, script source / arguments: RSS %.2fx, PSS %.2fx; RSS growth %ld vs %ld "
                "MiB\n",
                kAnswers, static_cast<double>(peer.after.rss_kib) / static_cast<double>(ours.after.rss_kib),
                static_cast<double>(peer.after.pss_kib) / static_cast<double>(ours.after.pss_kib),
                (peer.after.rss_kib - peer.before.rss_kib) / 1024, (ours.after.rss_kib - ours.before.rss_kib) / 1024);
  }
  std::fflush(stdout);
}

}  // namespace
}  // namespace veltro::e2e
