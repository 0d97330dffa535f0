#include "download/request_log.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/settings/log_capture.hpp"
#include "core/temp_dir.hpp"
#include "util/time.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::vector<fs::path> set_aside_files(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("network-log.json.corrupt-", 0) == 0)
      out.push_back(entry.path());
  }
  return out;
}

NetworkRequestLog entry(int i) {
  return {"2026-03-01T10:00:00Z", "host" + std::to_string(i) + ".example", RequestPurpose::ProgramDownload,
          std::uint16_t{200}, static_cast<std::uint64_t>(i)};
}

class RequestLogFile : public ::testing::Test {
 protected:
  fs::path file() const { return dir_.path() / "network-log.json"; }
  test::TempDir dir_;
};

TEST_F(RequestLogFile, MissingFileGivesAnEmptyLogSilently) {
  settings_test::LogCapture log;
  auto loaded = load_request_log(file());
  EXPECT_EQ(loaded->path(), file());
  EXPECT_TRUE(loaded->snapshot().empty());
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(RequestLogFile, UnusableFilesAreSetAsideWithAWarning) {
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"object instead of array", R"({"at":"t","host":"h","purpose":"catalog","bytes":0})"},
      {"missing bytes", R"([{"at":"t","host":"h","purpose":"catalog"}])"},
      {"unknown purpose", R"([{"at":"t","host":"h","purpose":"telemetry","bytes":0}])"},
      {"status out of range", R"([{"at":"t","host":"h","purpose":"catalog","status":65536,"bytes":0}])"},
      {"negative bytes", R"([{"at":"t","host":"h","purpose":"catalog","bytes":-1}])"},
      {"key twice", R"([{"at":"t","at":"t","host":"h","purpose":"catalog","bytes":0}])"},
      {"one bad record among good ones",
       R"([{"at":"t","host":"h","purpose":"catalog","bytes":0},{"at":"t","host":"h","purpose":"x","bytes":0}])"},
      {"trailing text", "[] []"},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& stale : set_aside_files(dir_.path())) fs::remove(stale);
    write_text(file(), c.content);
    settings_test::LogCapture log;
    auto loaded = load_request_log(file());
    EXPECT_TRUE(loaded->snapshot().empty());
    EXPECT_FALSE(fs::exists(file()));
    const auto aside = set_aside_files(dir_.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_text(aside[0]), c.content);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"warning network-log.json war ungültig und liegt jetzt in " +
                                       aside[0].string()});
  }
}

TEST_F(RequestLogFile, UnreadableFileIsSetAsideToo) {
  fs::create_directories(file());
  settings_test::LogCapture log;
  auto loaded = load_request_log(file());
  EXPECT_TRUE(loaded->snapshot().empty());
  EXPECT_EQ(set_aside_files(dir_.path()).size(), 1u);
  EXPECT_EQ(log.lines().size(), 1u);
}

// A damaged file may nest without end; neither reading records nor skipping
// unknown members may walk that depth on the stack.
TEST_F(RequestLogFile, DeepNestingNeitherCrashesNorLosesGoodRecords) {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  write_text(file(), R"([{"at":"t","host":"h","purpose":"catalog","junk":)" + deep + R"(,"bytes":3}])");
  auto loaded = load_request_log(file());
  ASSERT_EQ(loaded->snapshot().size(), 1u);
  EXPECT_EQ(loaded->snapshot()[0].bytes, 3u);

  write_text(file(), deep);
  EXPECT_TRUE(load_request_log(file())->snapshot().empty());
  write_text(file(), "[" + std::string(200000, '{'));
  EXPECT_TRUE(load_request_log(file())->snapshot().empty());
}

TEST_F(RequestLogFile, ReadsRecordsInFileOrder) {
  write_text(file(),
             R"([{"at":"2026-01-01T00:00:00Z","host":"a","purpose":"catalog","bytes":5,"extra":[1]},)"
             R"({"bytes":0,"purpose":"modelDownload","status":null,"host":"b","at":"x"},)"
             R"({"at":"y","host":"c","purpose":"appUpdate","status":204,"bytes":18446744073709551615}])"
             "\n");
  auto loaded = load_request_log(file());
  const auto entries = loaded->snapshot();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0],
            (NetworkRequestLog{"2026-01-01T00:00:00Z", "a", RequestPurpose::Catalog, std::nullopt, 5}));
  EXPECT_EQ(entries[1], (NetworkRequestLog{"x", "b", RequestPurpose::ModelDownload, std::nullopt, 0}));
  EXPECT_EQ(entries[2].status, std::uint16_t{204});
  EXPECT_EQ(entries[2].bytes, 18446744073709551615ull);
}

TEST_F(RequestLogFile, WritesThePrettyFileForm) {
  const std::vector<NetworkRequestLog> entries = {
      {"2026-01-01T00:00:00Z", "a", RequestPurpose::Catalog, std::nullopt, 0},
      {"2026-01-01T00:00:01Z", "b", RequestPurpose::AppUpdate, std::uint16_t{404}, 12},
  };
  EXPECT_EQ(request_log_to_pretty_json(entries),
            "[\n"
            "  {\n"
            "    \"at\": \"2026-01-01T00:00:00Z\",\n"
            "    \"host\": \"a\",\n"
            "    \"purpose\": \"catalog\",\n"
            "    \"status\": null,\n"
            "    \"bytes\": 0\n"
            "  },\n"
            "  {\n"
            "    \"at\": \"2026-01-01T00:00:01Z\",\n"
            "    \"host\": \"b\",\n"
            "    \"purpose\": \"appUpdate\",\n"
            "    \"status\": 404,\n"
            "    \"bytes\": 12\n"
            "  }\n"
            "]\n");
  EXPECT_EQ(request_log_to_pretty_json({}), "[]\n");
  auto back = parse_request_log(request_log_to_pretty_json(entries));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, entries);
}

TEST_F(RequestLogFile, RecordingTrimsToTheNewest200AndRewritesTheFile) {
  std::vector<NetworkRequestLog> stored;
  for (int i = 0; i < 250; ++i) stored.push_back(entry(i));
  write_text(file(), request_log_to_pretty_json(stored));

  auto log = load_request_log(file());
  EXPECT_EQ(log->snapshot().size(), 250u);  // no limit while loading

  record_network_request(*log, "neu.example", RequestPurpose::Catalog, std::nullopt, 0);
  const auto entries = log->snapshot();
  ASSERT_EQ(entries.size(), kRequestLogCapacity);
  EXPECT_EQ(entries.front(), entry(51));
  EXPECT_EQ(entries.back().host, "neu.example");
  EXPECT_FALSE(entries.back().status);
  EXPECT_TRUE(parse_rfc3339(entries.back().at));
  EXPECT_EQ(entries.back().at.size(), 20u);

  auto on_disk = parse_request_log(read_text(file()));
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(*on_disk, entries);
}

TEST_F(RequestLogFile, FailedWriteKeepsTheEntryInMemory) {
  write_text(dir_.path() / "blocker", "");
  RequestLog log(dir_.path() / "blocker" / "network-log.json");
  settings_test::LogCapture capture;
  record_network_request(log, "a.example", RequestPurpose::AppUpdate, std::uint16_t{200}, 7);
  ASSERT_EQ(log.snapshot().size(), 1u);
  EXPECT_EQ(log.snapshot()[0].bytes, 7u);
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("debug Netzwerkprotokoll nicht gespeichert: ", 0), 0u) << lines[0];
}

}  // namespace
}  // namespace veltro
