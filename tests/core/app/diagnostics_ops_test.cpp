/*
 * Writes the diagnostics archive of a test app and reads it back with libzip to check its entries,
 * their order and the removal of personal data. The Diagnostics fixture sets a display name,
 * env_of supplies a user name without touching the real environment, and write_text gives log
 * files a chosen age. The remaining tests call the helpers for choosing logs, cutting their tail
 * and listing packs directly.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "app/diagnostics_ops.hpp"
#include "core/temp_dir.hpp"
#include "desktop/test_app.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

struct ZipEntry {
  std::string name;
  std::string data;
  std::uint16_t method = 0;
  std::time_t mtime = 0;
};

// Reads all entries in archive order, which the tests compare. A file that does not open is
// recorded as a failure and gives an empty list, because ASSERT macros cannot be used in a
// function that returns a value.
std::vector<ZipEntry> read_zip(const fs::path& path) {
  std::vector<ZipEntry> entries;
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (zip == nullptr) {
    ADD_FAILURE() << "not a ZIP: " << path;
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
    // The buffer gets the uncompressed size from the entry's record before it is filled. The name
    // is copied, since libzip owns it and frees it with the archive.
    ZipEntry entry{st.name, std::string(st.size, '\0'), st.comp_method, st.mtime};
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    if (file != nullptr) {
      zip_fread(file, entry.data.data(), st.size);
      zip_fclose(file);
    }
    entries.push_back(std::move(entry));
  }
  // Releases the archive without writing anything, which suits one opened only for reading.
  zip_discard(zip);
  return entries;
}

bool contains_icase(std::string_view text, std::string_view needle) {
  return ascii_lower(text).find(ascii_lower(needle)) != std::string::npos;
}

// A failed ASSERT leaves only this helper, not the test that called it.
void write_text(const fs::path& path, std::string_view text, int minutes_ago) {
  ASSERT_TRUE(write_atomic(path, text));
  // Sets the age explicitly. Files written one after another may get almost equal times, and then
  // their order by age would depend on chance.
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(minutes_ago));
}

std::vector<std::string> temp_files_in(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = path_text(entry.path().filename());
    if (name.starts_with(kDiagnosticsTempPrefix)) found.push_back(name);
  }
  return found;
}

// The returned function owns the map, so it outlives the argument it was made from. A name that is
// not in the map counts as unset, which differs from an empty value.
EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

class Diagnostics : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = test::open_test_app(dir_);
    ASSERT_NE(app_, nullptr);
    ASSERT_TRUE(app_->settings.modify([](Settings& s) -> Result<void> {
      s.profile.display_name = "Rova Rurir";
      return {};
    }));
    fs::create_directories(out_);
  }

  test::TempDir dir_;
  std::shared_ptr<App> app_;
  // The initialiser uses dir_, so this member has to stay below it.
  fs::path out_ = dir_.path() / "out";
};

TEST_F(Diagnostics, ArchiveHoldsEveryEntryInOrderScrubbedOfHomeAndNames) {
  const fs::path logs = app_->paths.logs_dir;
  fs::create_directories(logs);
  const std::string home = path_text(app_->paths.home_dir);
  // One line holds all three texts that must not leave the machine: the home folder, the display
  // name and the user name.
  const std::string line = "Gespeichert: " + home + "/Bilder/x.png von Rova Rurir (zezi-user)\n";
  write_text(logs / "a.log", "alt\n", 50);
  write_text(logs / "b.log", line, 40);
  write_text(logs / "c.log", "Ordner " + home + "\n", 30);
  write_text(logs / "d.log", "d\n", 20);
  // The newest: 3 MiB of which only the last 2 MiB may come along.
  std::string big = "ANFANG" + std::string(3 * 1024 * 1024, 'x') + line + "ENDE";
  // The youngest log, so it comes first in the archive. With 3 MiB of filler it exceeds the limit,
  // which forces the cut.
  write_text(logs / "e.log", big, 10);
  // A folder with the ending of a log file. It is no regular file and must not take one of the
  // places.
  fs::create_directories(logs / "ordner.log");

  const fs::path target = out_ / "diag.zip";
  auto handle = write_diagnostics_zip(*app_, target, env_of({{"USER", "zezi-user"}}));
  ASSERT_TRUE(handle) << core_error_text(handle.error());
  EXPECT_EQ(handle->source, FileSource::Export);
  EXPECT_EQ(handle->name, "diag.zip");
  EXPECT_EQ(lookup_file_handle(app_->file_handles, handle->id), target);

  const auto entries = read_zip(target);
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  // Seven fixed entries come first, then the three youngest logs from new to old; a.log and b.log
  // are left out. The checks by index further down depend on this order.
  EXPECT_EQ(names, (std::vector<std::string>{"app-info.json", "settings.json", "state.json", "catalog-status.json",
                                             "network.json", "jobs.json", "packs.txt", "logs/e.log", "logs/d.log",
                                             "logs/c.log"}));
  std::tm tm{};
  // Years count from 1900 and months from 0, so this is 1 January 1980 at midnight local time, the
  // earliest date a ZIP entry can hold. With the same time on every entry, the archive does not
  // show when it was made.
  tm.tm_year = 80;
  tm.tm_mday = 1;
  tm.tm_isdst = -1;
  const std::time_t epoch = std::mktime(&tm);
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.method, ZIP_CM_DEFLATE) << entry.name;
    EXPECT_EQ(entry.mtime, epoch) << entry.name;
    EXPECT_FALSE(contains_icase(entry.data, home)) << entry.name;
    EXPECT_FALSE(contains_icase(entry.data, "Rova Rurir")) << entry.name;
    EXPECT_FALSE(contains_icase(entry.data, "zezi-user")) << entry.name;
  }
  EXPECT_TRUE(entries[0].data.starts_with("{\n  \"appVersion\": ")) << entries[0].data;
  EXPECT_TRUE(entries[4].data.find("\"telemetry\": false") != std::string::npos);
  EXPECT_NE(entries[1].data.find("\"displayName\": \"<benutzer>\""), std::string::npos);
  const std::string scrubbed_line = "Gespeichert: ~/Bilder/x.png von <benutzer> (<benutzer>)\n";
  EXPECT_EQ(entries[9].data, "Ordner ~\n");
  // The start marker lies before the cut and must be gone, while the end must be kept. The line
  // with the names occurs once in the tail, so adding back what scrubbing took from it must give
  // the size limit exactly.
  const std::string& tail = entries[7].data;
  EXPECT_FALSE(tail.starts_with("ANFANG"));
  EXPECT_TRUE(tail.ends_with(scrubbed_line + "ENDE"));
  // Only the scrubbing changed the length of the 2 MiB that were taken.
  EXPECT_EQ(tail.size() + line.size() - scrubbed_line.size(), kDiagnosticsLogTailBytes);
  EXPECT_TRUE(temp_files_in(out_).empty());
}

TEST_F(Diagnostics, ExistingTargetIsReplacedAndAFailedWriteLeavesNothing) {
  const fs::path target = out_ / "veltro-studio-diagnose.zip";
  ASSERT_TRUE(write_atomic(target, "alt"));
  ASSERT_TRUE(write_diagnostics_zip(*app_, target, env_of({})));
  // The old content was no ZIP, so reading seven entries proves the replacement. Seven is the
  // number of fixed entries when there are no logs.
  EXPECT_EQ(read_zip(target).size(), 7u) << "no logs folder content yet";

  // The parent folder does not exist and must not be created. The error has to name the target the
  // caller asked for.
  const fs::path missing = out_ / "fehlt" / "d.zip";
  auto failed = write_diagnostics_zip(*app_, missing, env_of({}));
  ASSERT_FALSE(failed);
  const auto* io = std::get_if<IoError>(&failed.error().v);
  ASSERT_NE(io, nullptr) << core_error_text(failed.error());
  EXPECT_EQ(io->op, IoOp::Write);
  EXPECT_EQ(io->path, missing);
  EXPECT_FALSE(fs::exists(out_ / "fehlt"));
  EXPECT_TRUE(temp_files_in(out_).empty());
}

// By age the order is new.log with 1 minute, the link with 5 through its target, mid.log with 30
// and old.log with 60. The limit of 3 drops the last. Judged by its own time the link would be the
// youngest, as it was created just now. The dangling link and the subfolder are skipped.
TEST(DiagnosticsLogs, NewestRegularFilesFirstLinksByTheirTarget) {
  test::TempDir dir;
  const fs::path logs = dir.path() / "logs";
  fs::create_directories(logs / "sub");
  write_text(logs / "old.log", "o", 60);
  write_text(logs / "mid.log", "m", 30);
  write_text(dir.path() / "outside.log", "x", 5);
  fs::create_symlink(dir.path() / "outside.log", logs / "link.log");
  fs::create_symlink(dir.path() / "gone.log", logs / "dangling.log");
  write_text(logs / "new.log", "n", 1);
  EXPECT_EQ(newest_log_files(logs, 3), (std::vector<fs::path>{logs / "new.log", logs / "link.log", logs / "mid.log"}));
  // A folder that does not exist gives an empty list and no error.
  EXPECT_TRUE(newest_log_files(dir.path() / "nirgends", 3).empty());
}

TEST(DiagnosticsLogs, TailCutInsideACharacterBecomesReplacement) {
  // The first letter takes two bytes in UTF-8, so the text is one byte over the limit. The cut
  // leaves that letter's second byte at the front, which is not valid alone and becomes the
  // replacement character.
  std::string bytes = "ü" + std::string(kDiagnosticsLogTailBytes - 1, 'a');
  const std::string tail = log_tail_text(bytes);
  EXPECT_TRUE(tail.starts_with("\xEF\xBF\xBD" "a")) << "the second byte of ü is cut off";
  // A text below the limit is not cut, but an invalid byte in it is replaced all the same.
  EXPECT_EQ(log_tail_text("kurz\xff"), "kurz\xEF\xBF\xBD");
}

TEST(DiagnosticsPacks, OneLinePerPackThenProblemsWithoutFinalLineFeed) {
  EXPECT_EQ(packs_text(LoadedPacks{}), "");
  LoadedPacks packs;
  packs.packs.resize(2);
  packs.packs[0].id = "blender-basis";
  packs.packs[0].version = "1.2.0";
  packs.packs[1].id = "krita";
  packs.packs[1].version = "0.1.0";
  packs.problems.push_back({"kaputt", "manifest.json fehlt"});
  // Line feeds only separate the lines, so the last has none and no packs at all give an empty
  // text.
  EXPECT_EQ(packs_text(packs), "blender-basis 1.2.0\nkrita 0.1.0\nPROBLEM kaputt: manifest.json fehlt");
}

}  // namespace
}  // namespace veltro
