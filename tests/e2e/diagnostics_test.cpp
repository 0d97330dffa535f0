// The diagnostics archive from the real application: saved through the
// (scripted) save dialog, it holds the expected entries and none of them names
// the home folder, the login name or the profile's display name.

#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app_fixture.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;

// One archive member, copied into memory in full so the checks can run after the archive is
// closed.
struct Entry {
  std::string name;
  std::string data;
};

// Keeps the archive's own order, which the test compares and indexes by. An archive that cannot be
// opened gives an empty list, so the caller's size check is what reports it.
std::vector<Entry> read_zip(const fs::path& path) {
  std::vector<Entry> entries;
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (zip == nullptr) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
    // The string gets its full uncompressed size first, because zip_fread writes into existing
    // bytes and does not grow it.
    Entry entry{st.name, std::string(st.size, '\0')};
    if (zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0)) {
      zip_fread(file, entry.data.data(), st.size);
      zip_fclose(file);
    }
    entries.push_back(std::move(entry));
  }
  zip_discard(zip);
  return entries;
}

// Works byte by byte on its own copy, so "Rova Rurir" becomes "rova rurir" and the caller's text
// keeps its case.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

class Diagnostics : public AppFixture {
 protected:
  void prepare_environment(std::map<std::string, std::string>& env) override {
    target_ = dir_.path() / "home" / "Schreibtisch" / "diagnose.zip";
    fs::create_directories(target_.parent_path());
    // The temporary stream closes at the end of this statement, so the answer is on disk before
    // the function returns.
    std::ofstream(dir_.path() / "config" / "e2e-dialog-answers.json") << Json::array({target_.string()}).dump();
    // Both variables carry the same distinctive name, so one search of the archive covers them.
    env["USER"] = "rovalogin";
    env["LOGNAME"] = "rovalogin";
    env.erase("USERNAME");
  }

  fs::path target_;
};

TEST_F(Diagnostics, ExportedArchiveHoldsNeitherHomeNorUserName) {
  // The name is set before the export, so the settings entry has one to replace.
  const Json named = invoke("settings_update", {{"req", {{"profile", {{"displayName", "Rova Rurir"}}}}}});
  ASSERT_EQ(named.value("ok", false), true) << named.dump();

  const Json saved = invoke("diagnostics_export");
  ASSERT_EQ(saved.value("ok", false), true) << saved.dump();
  EXPECT_EQ(saved["value"]["name"], "diagnose.zip") << saved.dump();
  EXPECT_EQ(saved["value"]["source"], "export") << saved.dump();

  const auto entries = read_zip(target_);
  // Must stop the test here: the code below takes the first seven names and entry 1 without
  // further bounds checks.
  ASSERT_GE(entries.size(), 7u) << "not a complete archive: " << target_;
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  // Extra entries after these seven are allowed, and the loop below searches them too.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7),
            (std::vector<std::string>{"app-info.json", "settings.json", "state.json", "catalog-status.json",
                                      "network.json", "jobs.json", "packs.txt"}));
  const std::string home = lower((dir_.path() / "home").string());
  bool shows_home_as_tilde = false;
  for (const auto& entry : entries) {
    const std::string text = lower(entry.data);
    EXPECT_EQ(text.find(home), std::string::npos) << entry.name;
    EXPECT_EQ(text.find("rovalogin"), std::string::npos) << entry.name;
    EXPECT_EQ(text.find("rova rurir"), std::string::npos) << entry.name;
    // One entry with a quoted path starting "~/" is enough.
    shows_home_as_tilde = shows_home_as_tilde || text.find("\"~/") != std::string::npos;
  }
  EXPECT_TRUE(shows_home_as_tilde) << "the folders are still named, as ~";
  const auto settings = Json::parse(entries[1].data);
  EXPECT_EQ(settings["profile"]["displayName"], "<benutzer>");
}

}  // namespace
}  // namespace veltro::e2e
