/*
 * Checks the library commands through the JSON they take and answer: choosing a folder, opening
 * it, importing, querying, editing metadata, replacing collections and scanning. Choosing yields a
 * candidate id, using that id opens the library, and importing answers the entries whose ids the
 * later requests name, so the steps of the long test build on one another and on the files left on
 * disk. Refusals come in two shapes: an object with a kind from the command, and a plain string
 * when the request does not decode.
 */
#include "commands/library.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "files/handles.hpp"
#include "jobs/registry.hpp"
#include "library_fixture.hpp"

namespace veltro::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Compared as raw text and not as parsed JSON, so key order, spacing and the explicit nulls are
// part of what is checked.
constexpr const char* kNoLibrary =
    R"({"configured":false,"root":null,"initialized":false,"formatVersion":null,"entryCount":0,"totalBytes":0,)"
    R"("projectCount":0,"conflictCount":0,"lastScanAt":null,"syncTool":null,"watching":false,"collections":[]})";

class LibraryCommands : public LibraryCommandTest {
 protected:
  // Writes a file outside the library and registers it as if a dialog had picked it. A failed
  // registration is reported as a test failure and gives an empty id, so the calling test goes on.
  std::string handle_of(const std::string& name, const std::string& text) {
    const auto path = dir_.path() / "Import" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    auto info = register_file_handle(app_->file_handles, path, FileSource::Dialog);
    EXPECT_TRUE(info);
    return info ? info->id : "";
  }
  void open_library() { use_library(root()); }
  fs::path root() const { return dir_.path() / "Bibliothek"; }
};

// Even with 5001 entry ids, or a collection whose name and hex are empty, the answer is
// libraryNotConfigured: the missing library is reported ahead of anything about the content.
TEST_F(LibraryCommands, WithoutALibraryEveryCommandSaysSo) {
  EXPECT_EQ(*library_status(*app_), kNoLibrary);
  const std::vector<std::pair<const char*, Reply>> replies = [&] {
    std::vector<std::pair<const char*, Reply>> r;
    r.emplace_back("query", library_query(*app_, "{}"));
    r.emplace_back("get", library_get(*app_, R"({"entryId":"f-1"})"));
    r.emplace_back("handle", library_entry_handle(*app_, R"({"entryId":"f-1"})"));
    r.emplace_back("import", library_import(*app_, R"({"handleIds":[]})"));
    r.emplace_back("meta", library_update_meta(*app_, R"({"entryId":"f-1","patch":{}})"));
    r.emplace_back("bulk", library_bulk_meta(*app_, json{{"entryIds", std::vector<std::string>(5001, "x")}}.dump()));
    r.emplace_back("collections", library_set_collections(*app_, R"({"collections":[{"id":"X","name":"","hex":""}]})"));
    // The sink fails the test when called: a scan refused for want of a library may not announce
    // itself.
    r.emplace_back("scan", library_scan(*app_, runtime_, [](std::string) { ADD_FAILURE() << "sent"; }));
    return r;
  }();
  for (const auto& [what, reply] : replies) EXPECT_EQ(rejected(reply)["kind"], "libraryNotConfigured") << what;
  EXPECT_EQ(*library_thumbnails_clear(*app_), "null");
}

// A library is open, so libraryNotConfigured cannot stand in for the refusal under test. The
// requests fail on an unknown sort, a missing or null field, or a value of the wrong type.
TEST_F(LibraryCommands, RequestsThatDoNotDecodeAreRefusedByTheShell) {
  open_library();
  const std::vector<std::pair<Reply, std::string>> cases = [&] {
    std::vector<std::pair<Reply, std::string>> c;
    c.emplace_back(library_query(*app_, R"({"sort":"sizeAsc"})"), "library_query");
    c.emplace_back(library_use_root(*app_, runtime_, R"({"candidateId":"x"})"), "library_use_root");
    c.emplace_back(library_get(*app_, R"({"entryId":1})"), "library_get");
    c.emplace_back(library_import(*app_, R"({"handleIds":null})"), "library_import");
    c.emplace_back(library_update_meta(*app_, R"({"entryId":"x","patch":{"tags":"a"}})"), "library_update_meta");
    c.emplace_back(library_update_meta(*app_, R"({"entryId":"x","patch":{"addTags":"a"}})"), "library_update_meta");
    c.emplace_back(library_bulk_meta(*app_, R"({"addTags":[]})"), "library_bulk_meta");
    c.emplace_back(library_set_collections(*app_, R"({"collections":[{"id":"a","name":"A"}]})"),
                   "library_set_collections");
    return c;
  }();
  for (const auto& [reply, command] : cases) {
    const auto text = rejected(reply);
    ASSERT_TRUE(text.is_string()) << command;
    EXPECT_TRUE(text.get<std::string>().starts_with("invalid args `req` for command `" + command + "`")) << text;
  }
}

TEST_F(LibraryCommands, ChoosingAFolderAndCancelling) {
  ScriptedFolder dialog;
  EXPECT_EQ(*library_choose_root(*app_, runtime_, dialog), "null");
  EXPECT_EQ(dialog.asked, "Bibliotheksordner wählen");
  EXPECT_EQ(app_->library_candidates.size(), 0u);
  dialog.answer = dir_.path() / "fehlt";
  EXPECT_EQ(rejected(library_choose_root(*app_, runtime_, dialog)),
            (json{{"kind", "libraryRootInvalid"}, {"reason", "notADirectory"}}));
  EXPECT_EQ(app_->library_candidates.size(), 0u);
  EXPECT_EQ(rejected(library_use_root(*app_, runtime_, R"({"candidateId":"alt","initialize":true})")),
            (json{{"kind", "notFound"}, {"entity", "plan"}, {"id", "alt"}}));
}

TEST_F(LibraryCommands, TheLibraryRoadFromChoiceToCollections) {
  fs::create_directories(root() / "Projekte/Alpha");
  std::ofstream(root() / "Projekte/Alpha/projekt.json") << "{}";
  ScriptedFolder dialog;
  dialog.answer = root();
  const auto candidate = ok(library_choose_root(*app_, runtime_, dialog));
  EXPECT_EQ(candidate["fileCount"], 1);
  EXPECT_EQ(candidate["projectCount"], 1);
  EXPECT_EQ(candidate["initialized"], false);
  const auto status = ok(library_use_root(*app_, runtime_,
                                          json{{"candidateId", candidate["candidateId"]}, {"initialize", true}}.dump()));
  EXPECT_EQ(status["configured"], true);
  EXPECT_EQ(status["initialized"], true);
  EXPECT_EQ(status["formatVersion"], 1);
  EXPECT_EQ(status["collections"][0], (json{{"id", "nebelbank"}, {"name", "Nebelbank"}, {"hex", "#0b0b0a"}}));
  // Answered before the folder is read: the page says that it reads.
  EXPECT_EQ(status["firstRead"], (json{{"found", 0}}));

  const auto logo = handle_of("Logo.PNG", "png-inhalt");
  const auto font = handle_of("Sans.ttf", "ttf");
  // The same handle may be listed twice and gives two entries. The answers keep the order of the
  // request, and the second copy gets -2 ahead of its extension because Logo.PNG is taken by then.
  const auto imported =
      ok(library_import(*app_, json{{"handleIds", {logo, logo, font}}, {"meta", {{"tags", {"Druck"}}}}}.dump()));
  ASSERT_EQ(imported.size(), 3u);
  EXPECT_EQ(imported[1]["relPath"], "Motive/Logo-2.PNG");
  EXPECT_EQ(imported[2]["relPath"], "Schriften/Sans.ttf");
  // One unknown handle refuses the whole request. The known logo listed before it is not imported
  // either, which the total of 2 in the query below confirms.
  EXPECT_EQ(rejected(library_import(*app_, json{{"handleIds", {logo, "unbekannt"}}}.dump())),
            (json{{"kind", "notFound"}, {"entity", "fileHandle"}, {"id", "unbekannt"}}));

  const auto page = ok(library_query(*app_, R"({"text":"logo","kinds":["image"],"sort":"nameAsc"})"));
  EXPECT_EQ(page["total"], 2);
  EXPECT_EQ(page["entries"][0]["fileName"], "Logo-2.PNG");
  EXPECT_EQ(page["facets"]["tags"], (json{{"Druck", 2}}));
  const std::string id = imported[0]["id"];
  EXPECT_EQ(ok(library_get(*app_, json{{"entryId", id}}.dump())), imported[0]);
  EXPECT_EQ(rejected(library_get(*app_, R"({"entryId":"f-x"})")),
            (json{{"kind", "notFound"}, {"entity", "libraryEntry"}, {"id", "f-x"}}));

  // An image's handle comes with a url, a font's without one. Asking again for the same entry
  // gives a new handle id instead of the earlier one.
  const auto handle = ok(library_entry_handle(*app_, json{{"entryId", id}}.dump()));
  EXPECT_EQ(handle["source"], "library");
  EXPECT_TRUE(handle["url"].is_string());
  const auto font_handle = ok(library_entry_handle(*app_, json{{"entryId", imported[2]["id"]}}.dump()));
  EXPECT_TRUE(font_handle["url"].is_null());
  EXPECT_NE(ok(library_entry_handle(*app_, json{{"entryId", id}}.dump()))["id"], handle["id"]);

  // Surrounding spaces are trimmed from the title, and a title of nothing but spaces is refused
  // further down. The collection kupfer is accepted because the list has not been replaced yet.
  const auto edited = ok(library_update_meta(
      *app_, json{{"entryId", id}, {"patch", {{"title", "  Plakat  "}, {"collection", "kupfer"}}}}.dump()));
  EXPECT_EQ(edited["meta"]["title"], "Plakat");
  EXPECT_EQ(edited["meta"]["collection"], "kupfer");
  EXPECT_EQ(rejected(library_update_meta(*app_, json{{"entryId", id}, {"patch", {{"title", " "}}}}.dump()))["field"],
            "title");

  // The answer counts the entries that changed, not those named: Web is new to both, while web
  // differs from it in case alone and changes nothing.
  EXPECT_EQ(*library_bulk_meta(*app_, json{{"entryIds", {id, imported[1]["id"]}}, {"addTags", {"Web"}}}.dump()), "2");
  EXPECT_EQ(*library_bulk_meta(*app_, json{{"entryIds", {id}}, {"addTags", {"web"}}}.dump()), "0");
  // One tag in and one out, as the inspector sends them: the other tags stay.
  const auto retagged = ok(library_update_meta(
      *app_, json{{"entryId", id}, {"patch", {{"removeTags", {" WEB"}}, {"addTags", {"Messe"}}}}}.dump()));
  // The tags were Druck and Web. The leading space and the letter case of the removed tag do not
  // matter, so Web goes and Messe is added behind Druck.
  EXPECT_EQ(retagged["meta"]["tags"], json::array({"Druck", "Messe"}));

  // The list replaces the former one as a whole, which drops kupfer; the hex keeps the letter case
  // it came in.
  const auto replaced = ok(library_set_collections(
      *app_, R"({"collections":[{"id":"sommer","name":"Sommer","hex":"#A1b2C3"}]})"));
  EXPECT_EQ(replaced["collections"], (json::array({{{"id", "sommer"}, {"name", "Sommer"}, {"hex", "#A1b2C3"}}})));
  EXPECT_EQ(rejected(library_update_meta(*app_, json{{"entryId", id}, {"patch", {{"collection", "kupfer"}}}}.dump())),
            (json{{"kind", "invalidInput"}, {"field", "collection"}, {"reason", "Kollektion `kupfer` gibt es nicht"}}));
  // The entry keeps the collection that is no longer listed.
  EXPECT_EQ(ok(library_get(*app_, json{{"entryId", id}}.dump()))["meta"]["collection"], "kupfer");

  std::vector<json> messages;
  const auto scanned = ok(library_scan(*app_, runtime_, [&](std::string m) { messages.push_back(json::parse(m)); }));
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front()["type"], "started");
  EXPECT_EQ(messages[messages.size() - 2]["type"], "progress");
  EXPECT_EQ(messages.back(), (json{{"type", "finished"}, {"status", scanned}}));
  EXPECT_EQ(scanned["entryCount"], 3);  // the project file counts as a project only
  EXPECT_EQ(scanned["projectCount"], 1);
  EXPECT_EQ(*library_thumbnails_clear(*app_), "null");
}

// The settings keep a folder that was away when the program started (a
// drive not mounted): no library is open, and the next scan opens it once
// the folder is back.
TEST_F(LibraryCommands, AScanOpensTheChosenFolderOnceItIsBack) {
  use_library(root());
  std::ofstream(root() / "Motive" / "a.png", std::ios::binary) << "x";
  {
    // Drops the open library while the settings keep its root, the state after a start without the
    // drive. The block ends the lock before a command runs.
    std::unique_lock lock(app_->library.lock);
    app_->library.open.reset();
  }
  const fs::path away = dir_.path() / "weg";
  fs::rename(root(), away);
  EXPECT_EQ(*library_status(*app_), kNoLibrary);

  std::vector<std::string> sent;
  EXPECT_EQ(rejected(library_scan(*app_, runtime_, [&](std::string m) { sent.push_back(m); })),
            (json{{"kind", "libraryRootInvalid"}, {"reason", "notADirectory"}}));
  // Refused before the first message, so a listener does not see a scan that starts and then never
  // ends.
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(*library_status(*app_), kNoLibrary);

  fs::rename(away, root());
  const auto scanned = ok(library_scan(*app_, runtime_, [&](std::string m) { sent.push_back(m); }));
  EXPECT_EQ(scanned["configured"], true);
  EXPECT_EQ(scanned["entryCount"], 1);
  EXPECT_EQ(ok(library_status(*app_)), scanned);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(json::parse(sent.back())["type"], "finished");
}

TEST_F(LibraryCommands, ASecondScanIsRefusedWithTheRunningOnesId) {
  open_library();
  // Started by hand and left running, so the scan meets a job of its own kind under library:scan.
  // The refusal names that job's id.
  auto running = start_job(app_->jobs, JobKind::LibraryScan, "x", "library:scan", true);
  ASSERT_TRUE(running);
  std::vector<std::string> sent;
  EXPECT_EQ(rejected(library_scan(*app_, runtime_, [&](std::string m) { sent.push_back(m); })),
            (json{{"kind", "busy"}, {"reason", "jobRunning"}, {"jobId", running->id()}}));
  EXPECT_TRUE(sent.empty());
  // The job is moved in and spent here, so its id has to be read before this line.
  complete_job(std::move(*running), JobResult{});
}

}  // namespace
}  // namespace veltro::commands
