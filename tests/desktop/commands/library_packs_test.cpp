/*
 * Runs the pack commands against real folders in a temporary directory: files are written, a
 * library is opened and scanned, its entries are exported, and the pack is inspected and imported
 * into a second library. One step feeds the next: the query yields the ids for the export request,
 * and the handle the export answers is what inspect and import take. Save dialogs are lambdas that
 * record the proposed name and return a prepared answer. Progress messages collect in one list
 * shared by the runs of a test, so it is cleared before the import's first message is checked.
 */
#include "commands/library_packs.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/file_text.hpp"
#include "files/handles.hpp"
#include "library_fixture.hpp"

namespace veltro::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class PackCommands : public LibraryCommandTest {
 protected:
  // Files already on disk are scanned in here, so that entry_ids can list them right after. The
  // scan's own messages are dropped to keep them out of messages_.
  void open_library(const fs::path& root) {
    use_library(root);
    ok(library_scan(*app_, runtime_, [](std::string) {}));
  }
  std::vector<std::string> entry_ids() {
    const auto page = ok(library_query(*app_, "{}"));
    std::vector<std::string> ids;
    for (const auto& e : page["entries"]) ids.push_back(e["id"]);
    return ids;
  }
  // Parses on arrival, so a message that is not valid JSON throws out of the sink. The sink holds
  // this and may not outlive the fixture.
  PackSink recorder() {
    return [this](std::string message) { messages_.push_back(json::parse(message)); };
  }

  std::vector<json> messages_;
};

// The dialog answered "Paket" (typed without the extension) where the user
// keeps "Paket.veltropack": its question about replacing covered only the
// name typed, so the export asks again with the whole name and replaces the
// file only once that was answered.
TEST_F(PackCommands, ExportNeverReplacesAFileWhoseNameItAppendedUnasked) {
  const fs::path library = dir_.path() / "Bibliothek";
  fs::create_directories(library);
  std::ofstream(library / "notiz.txt", std::ios::binary) << "nnnn";
  open_library(library);
  const fs::path folder = dir_.path() / "Export";
  fs::create_directories(folder);
  const fs::path users = folder / "Paket.veltropack";
  // The length is given by hand: 4 bytes up to \x04 and 22 characters of text make 26, so a
  // changed text needs a changed count.
  const std::string users_bytes("PK\x03\x04 das Paket des Nutzers", 26);
  std::ofstream(users, std::ios::binary) << users_bytes;

  std::vector<std::string> proposed;
  // Answers are handed out front to back, and an empty list means cancel. With one answer, the
  // first call gets the name without its extension and the second call is cancelled.
  std::vector<std::optional<fs::path>> answers{folder / "Paket"};
  const PackSaveDialog dialog = [&](std::string_view name) -> shell::DialogResult {
    proposed.emplace_back(name);
    if (answers.empty()) return std::optional<fs::path>{};
    auto next = answers.front();
    answers.erase(answers.begin());
    return next;
  };
  const json req = {{"entryIds", entry_ids()}, {"title", "Paket"}};
  // Cancelled when asked again: nothing written, the user's file as it was.
  EXPECT_EQ(*library_pack_export(*app_, runtime_, req.dump(), recorder(), dialog), "null");
  EXPECT_EQ(proposed, (std::vector<std::string>{"Paket.veltropack", users.string()}));
  EXPECT_EQ(test::read_text(users), users_bytes);
  EXPECT_EQ(test::names_in(folder), std::set<std::string>{"Paket.veltropack"});

  // Confirmed by its whole name: now the dialog asked about this very file.
  proposed.clear();
  answers = {folder / "Paket", users};
  ok(library_pack_export(*app_, runtime_, req.dump(), recorder(), dialog));
  EXPECT_EQ(proposed.size(), 2u);
  EXPECT_NE(test::read_text(users), users_bytes);
}

TEST_F(PackCommands, ExportInspectAndImportBetweenTwoLibraries) {
  const fs::path first = dir_.path() / "Erste";
  fs::create_directories(first / "Motive");
  std::ofstream(first / "Motive/a.png", std::ios::binary) << "aaa";
  std::ofstream(first / "notiz.txt", std::ios::binary) << "nnnn";
  open_library(first);
  const auto ids = entry_ids();
  ASSERT_EQ(ids.size(), 2u);

  const fs::path chosen = dir_.path() / "Ablage" / "paket";
  fs::create_directories(chosen.parent_path());
  std::string proposed;
  const PackSaveDialog dialog = [&](std::string_view name) -> shell::DialogResult {
    proposed = name;
    return std::optional<fs::path>(chosen);
  };
  const json req = {{"entryIds", ids}, {"title", "Motive: Herbst"}};
  const auto handle = ok(library_pack_export(*app_, runtime_, req.dump(), recorder(), dialog));
  // The extension is 11 characters with its dot. A shorter proposal would make substr throw,
  // because the unsigned subtraction wraps around.
  EXPECT_EQ(proposed.substr(proposed.size() - 11), ".veltropack");
  EXPECT_TRUE(fs::exists(dir_.path() / "Ablage/paket.veltropack"));
  ASSERT_GE(messages_.size(), 3u);
  EXPECT_EQ(messages_.front()["type"], "started");
  EXPECT_EQ(messages_.front()["total"], 2);
  EXPECT_EQ(messages_.back(), (json{{"type", "finished"}}));

  // A cancelled dialog answers null and starts nothing.
  const PackSaveDialog cancelled = [](std::string_view) -> shell::DialogResult { return std::optional<fs::path>(); };
  EXPECT_EQ(*library_pack_export(*app_, runtime_, req.dump(), recorder(), cancelled), "null");

  const fs::path second = dir_.path() / "Zweite";
  fs::create_directories(second);
  std::ofstream(second / "notiz.txt", std::ios::binary) << "other";
  open_library(second);
  // The handle was given out while the first library was open and still resolves after the switch
  // to the second.
  const std::string pack_id = handle["id"];
  const auto inspection = ok(library_pack_inspect(*app_, runtime_, json{{"handleId", pack_id}}.dump()));
  EXPECT_EQ(inspection["title"], "Motive: Herbst");
  // Three bytes of a.png and four of notiz.txt.
  EXPECT_EQ(inspection["totalBytes"], 7);
  std::map<std::string, std::string> states;
  for (const auto& e : inspection["entries"]) states[e["relPath"]] = e["state"];
  EXPECT_EQ(states, (std::map<std::string, std::string>{{"Motive/a.png", "new"}, {"notiz.txt", "conflict"}}));

  messages_.clear();
  const auto counts = ok(library_pack_import(
      *app_, runtime_, json{{"handleId", pack_id}, {"conflictPolicy", "keepBoth"}}.dump(), recorder()));
  // The pack's notiz.txt comes in under a new name and counts as renamed, not as imported; a.png
  // has no counterpart here and is the one imported.
  EXPECT_EQ(counts, (json{{"imported", 1}, {"skipped", 0}, {"renamed", 1}, {"overwritten", 0}}));
  EXPECT_EQ(messages_.front()["type"], "started");
  EXPECT_EQ(messages_.back(), (json{{"type", "finished"}}));
  EXPECT_TRUE(fs::exists(second / "notiz (Import).txt"));
  // One entry that was there, one imported and one renamed; the test runs no scan in between.
  EXPECT_EQ(entry_ids().size(), 3u);  // refreshed

  EXPECT_EQ(rejected(library_pack_import(*app_, runtime_, json{{"handleId", "nope"}, {"conflictPolicy", "skip"}}.dump(),
                                         recorder()))["kind"],
            "notFound");
  // An unknown policy is the shell's argument refusal.
  EXPECT_TRUE(rejected(library_pack_import(*app_, runtime_,
                                           json{{"handleId", pack_id}, {"conflictPolicy", "merge"}}.dump(), recorder()))
                  .is_string());
}

}  // namespace
}  // namespace veltro::commands
