/*
 * Tests the project commands end to end on a real temporary folder: creating, listing, reading and
 * writing documents, collections, forgetting, opening files and adding assets. The fixture records
 * the project id of each ProjectsChanged event, so the tests can check which calls announce a
 * change and which stay silent. Requests are JSON text joined by hand, and a project must be
 * created first because the later requests need its id. Files are also changed behind the app's
 * back to check how the commands react to what is on disk.
 */
#include "commands/projects.hpp"

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>

#include <gtest/gtest.h>

#include "../../core/temp_dir.hpp"
#include "../test_app.hpp"
#include "files/handles.hpp"

namespace veltro::commands {
namespace {

namespace fs = std::filesystem;

// The event sink captures this and uses mutex_ and events_. Both are declared before app_, so they
// are destroyed after the fixture has released its reference to the app. Keep that order when
// adding members.
class ProjectCommands : public ::testing::Test {
 protected:
  ProjectCommands() {
    app_ = test::open_test_app(dir_, make_event_sink([this](AppEvent event) {
                                 std::lock_guard lock(mutex_);
                                 if (auto* changed = std::get_if<ProjectsChanged>(&event)) {
                                   // An event without a project id is recorded as the text null,
                                   // so it still counts.
                                   events_.push_back(changed->project_id.value_or("null"));
                                 }
                               }));
    auto set = app_->settings.modify([this](Settings& s) -> Result<void> {
      s.projects_dir = (dir_.path() / "Projekte").string();
      return {};
    });
    EXPECT_TRUE(set);
  }

  // Parses a successful reply. On an error the test is marked as failed with the error's text and
  // a null value is returned, so the caller goes on without touching a missing reply.
  nlohmann::json ok(const Reply& reply) {
    EXPECT_TRUE(reply) << (reply ? "" : reply.error().to_value().dump());
    return reply ? nlohmann::json::parse(*reply) : nlohmann::json();
  }
  // The counterpart of ok: expects a failure and gives its JSON form, an object for an AppError or
  // a string for a request that did not parse.
  nlohmann::json error(const Reply& reply) {
    EXPECT_FALSE(reply);
    return reply ? nlohmann::json() : reply.error().to_value();
  }
  // Returns a copy made under the lock, so a test can compare it while the sink may still be
  // adding events.
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  test::TempDir dir_;
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::shared_ptr<App> app_;
  shell::Runtime runtime_;
};

// The key x inside data is not part of the document's form; the tests use it to see that unknown
// keys are dropped.
const char* kSocialDoc =
    R"({"schemaVersion":1,"module":"social","data":{"templateId":"post-a","format":"post",)"
    R"("texts":{"headline":"Hallo"},"images":{"photo":null},"colorOverrides":{},"exportFormat":"png","x":1}})";

TEST_F(ProjectCommands, CreateListWriteAndReadADocument) {
  EXPECT_EQ(ok(projects_list(*app_, runtime_)), nlohmann::json::array());
  const auto created = ok(project_create(*app_, runtime_, R"({"name":" Sommer 2026 ","collection":"kupfer"})"));
  const std::string id = created["id"];
  // The spaces around the requested name are trimmed, for the folder as well.
  EXPECT_EQ(created["name"], "Sommer 2026");
  EXPECT_EQ(created["collection"], "kupfer");
  EXPECT_EQ(created["fileCount"], 0);
  EXPECT_FALSE(created["inLibrary"]);
  EXPECT_TRUE(fs::exists(dir_.path() / "Projekte" / "Sommer 2026" / "projekt.json"));
  // Remembered although it lies in the root.
  EXPECT_EQ(app_->state.snapshot().project_index.at(0).id, id);

  // Inside the raw literal the two backslashes are one JSON escape, so the command receives
  // Social\post.social.json and answers the path with a forward slash.
  const std::string write = R"({"projectId":")" + id + R"(","relPath":"Social\\post.social.json","document":)" +
                            kSocialDoc + "}";
  const auto info = ok(project_write_document(*app_, runtime_, write));
  EXPECT_EQ(info["relPath"], "Social/post.social.json");
  EXPECT_EQ(info["module"], "social");
  EXPECT_TRUE(info["programId"].is_null());

  const auto read = ok(project_read_document(*app_, runtime_,
                                             R"({"projectId":")" + id + R"(","relPath":"Social/post.social.json"})"));
  EXPECT_EQ(read["data"]["texts"]["headline"], "Hallo");
  EXPECT_TRUE(read["data"]["images"]["photo"].is_null());
  EXPECT_FALSE(read["data"].contains("x"));
  // A document that does not exist is answered with null and is not an error.
  EXPECT_TRUE(ok(project_read_document(*app_, runtime_,
                                       R"({"projectId":")" + id + R"(","relPath":"Social/fehlt.social.json"})"))
                  .is_null());

  const auto list = ok(projects_list(*app_, runtime_));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["fileCount"], 1);
  EXPECT_EQ(list[0]["lastFile"]["relPath"], "Social/post.social.json");
  // One event for the creation and one for the write; the reads and lists sent none.
  EXPECT_EQ(events(), (std::vector<std::string>{id, id}));
}

// A save names the version it was built on: the read's, then each write's;
// one built on a version that is no longer on disk writes nothing.
TEST_F(ProjectCommands, ASaveBuiltOnAnOlderVersionIsRefused) {
  const std::string id = ok(project_create(*app_, runtime_, R"({"name":"Zwei"})"))["id"];
  // Left without its closing brace, so that a read can close it at once and a save can add further
  // fields.
  const std::string at = R"({"projectId":")" + id + R"(","relPath":"Social/post.social.json")";
  // The base is inserted as raw JSON: the bare word null for a first save, or a version already
  // dumped as a quoted string.
  const auto save = [&](const std::string& base) {
    return project_write_document(*app_, runtime_, at + R"(,"document":)" + kSocialDoc + R"(,"baseVersion":)" + base + "}");
  };
  // With null as base the file is expected not to exist yet, which holds here, so the save goes
  // through.
  const auto made = ok(save("null"));
  const std::string first = made["version"];
  EXPECT_EQ(made["relPath"], "Social/post.social.json");
  const auto read = ok(project_read_document(*app_, runtime_, at + "}"));
  EXPECT_EQ(read["version"], first);
  EXPECT_EQ(read["module"], "social");
  // Another app's save in between: a file of other bytes.
  const fs::path file = dir_.path() / "Projekte" / "Zwei" / "Social" / "post.social.json";
  std::string theirs = std::string(kSocialDoc);
  theirs.replace(theirs.find("Hallo"), 5, "Servus");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << theirs;
  const auto refused = error(save(nlohmann::json(first).dump()));
  EXPECT_EQ(refused["kind"], "invalidInput");
  EXPECT_EQ(refused["field"], "baseVersion");
  EXPECT_EQ(refused["reason"], "Das Dokument wurde inzwischen anderswo gespeichert; es wurde nicht überschrieben");
  std::ifstream in(file, std::ios::binary);
  // The refused save left the other app's bytes exactly as they were.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), theirs);
  // Built on what is there now, it is written.
  const std::string now = ok(project_read_document(*app_, runtime_, at + "}"))["version"];
  EXPECT_NE(now, first);
  // Saving the same document again gives the first version back, although another content lay in
  // between. The version therefore follows the content and not the time or the number of saves.
  EXPECT_EQ(ok(save(nlohmann::json(now).dump()))["version"], first);
}

TEST_F(ProjectCommands, FailuresAnswerTheFirstFailedStepAndSendNoEvent) {
  // The path is wrong too, but the project is looked up first and its error is the one that is
  // answered.
  const auto missing = error(project_write_document(
      *app_, runtime_, std::string(R"({"projectId":"nope","relPath":"falsch.txt","document":)") + kSocialDoc + "}"));
  EXPECT_EQ(missing["kind"], "notFound");
  EXPECT_EQ(missing["entity"], "project");
  EXPECT_EQ(missing["id"], "nope");
  // A request of the wrong shape is the shell's own text.
  EXPECT_TRUE(error(project_create(*app_, runtime_, R"({"collection":null})")).is_string());
  // An empty document lacks its required fields, so this fails while the request is parsed, before
  // the project is looked up.
  EXPECT_TRUE(
      error(project_write_document(*app_, runtime_, R"({"projectId":"a","relPath":"b","document":{}})")).is_string());
  const auto empty = error(project_create(*app_, runtime_, R"({"name":"  "})"));
  EXPECT_EQ(empty["reason"], "Der Name darf nicht leer sein");
  EXPECT_TRUE(fs::is_directory(dir_.path() / "Projekte"));  // made before the name was checked
  EXPECT_TRUE(events().empty());
}

TEST_F(ProjectCommands, CollectionChangesAndForgettingOnlyOutsideTheRoot) {
  const auto created = ok(project_create(*app_, runtime_, R"({"name":"Kiste"})"));
  const std::string id = created["id"];
  const auto set = ok(project_set_collection(*app_, runtime_, R"({"projectId":")" + id + R"(","collection":"nebelbank"})"));
  EXPECT_EQ(set["collection"], "nebelbank");
  // An empty collection name clears the collection, which then reads as null.
  EXPECT_TRUE(ok(project_set_collection(*app_, runtime_, R"({"projectId":")" + id + R"(","collection":""})"))["collection"]
                  .is_null());
  const auto refused = error(project_forget(*app_, runtime_, R"({"projectId":")" + id + R"("})"));
  EXPECT_EQ(refused["reason"], "Projekte im Projektordner lassen sich nur löschen, nicht vergessen");

  // Moved out of the root, the project stays through the index until forgotten.
  fs::rename(dir_.path() / "Projekte" / "Kiste", dir_.path() / "Kiste");
  // The rename alone would leave the index pointing at the old place. After this update the
  // project is found only through the index, since it no longer lies in the projects folder.
  auto remembered = app_->state.update([&](PersistedState& s) { s.project_index.at(0).dir = dir_.path() / "Kiste"; });
  ASSERT_TRUE(remembered);
  ASSERT_EQ(ok(projects_list(*app_, runtime_)).size(), 1u);
  EXPECT_TRUE(ok(project_forget(*app_, runtime_, R"({"projectId":")" + id + R"("})")).is_null());
  EXPECT_EQ(ok(projects_list(*app_, runtime_)), nlohmann::json::array());
  // Forgetting removes the entry from the list and leaves the files on disk.
  EXPECT_TRUE(fs::exists(dir_.path() / "Kiste" / "projekt.json"));
  // Creation, two collection changes and the successful forget make four; the refused forget sent
  // nothing.
  EXPECT_EQ(events().size(), 4u);
}

TEST_F(ProjectCommands, AProjectInTheRootIsNotForgottenHoweverTheRootIsSpelt) {
  // Each ending still names the same folder, so a plain text comparison of the paths would miss
  // some of them and let the project be forgotten.
  const std::string spellings[] = {"", "/", "//", "/.", "/./"};
  for (std::size_t i = 0; i < std::size(spellings); ++i) {
    SCOPED_TRACE("Projekte" + spellings[i]);
    auto set = app_->settings.modify([&](Settings& s) -> Result<void> {
      s.projects_dir = (dir_.path() / "Projekte").string() + spellings[i];
      return {};
    });
    ASSERT_TRUE(set);
    // The rounds share one folder on disk, so each needs a project name of its own.
    const std::string name = "Kiste " + std::to_string(i);
    const std::string id = ok(project_create(*app_, runtime_, R"({"name":")" + name + R"("})"))["id"];
    const auto refused = error(project_forget(*app_, runtime_, R"({"projectId":")" + id + R"("})"));
    EXPECT_EQ(refused["reason"], "Projekte im Projektordner lassen sich nur löschen, nicht vergessen");
  }
}

TEST_F(ProjectCommands, OpeningFilesAddingAssetsAndHandles) {
  const std::string id = ok(project_create(*app_, runtime_, R"({"name":"Offen"})"))["id"];
  const auto folder = dir_.path() / "Projekte" / "Offen";
  const auto req = [&](const std::string& rel) { return R"({"projectId":")" + id + R"(","relPath":")" + rel + "\"}"; };

  // The new folder already holds projekt.json, but that does not count as a file to open.
  const auto none = error(project_open_last(*app_, runtime_, R"({"projectId":")" + id + R"("})"));
  EXPECT_EQ(none["reason"], "Das Projekt hat noch keine Dateien");

  // ofstream does not create folders, so this relies on project_create having made Mockups; the
  // same goes for 3D and Motive below.
  std::ofstream(folder / "Mockups" / "Front.MOCKUP.JSON") << "{}";
  // This is an ordinary literal: four backslashes become two in the JSON text and one in the path.
  // The ending is recognised in capitals, and the answer keeps the file's own spelling.
  const auto module = ok(project_open_file(*app_, runtime_, req("Mockups\\\\Front.MOCKUP.JSON")));
  EXPECT_EQ(module["outcome"], (nlohmann::json{{"kind", "module"}, {"module", "mockup"}, {"projectId", id},
                                               {"relPath", "Mockups/Front.MOCKUP.JSON"}}));
  std::ofstream(folder / "3D" / "szene.blend") << "b";
  // Both files can be written within one tick of the file clock: the newest
  // one must be the newest for certain.
  fs::last_write_time(folder / "3D" / "szene.blend",
                      fs::last_write_time(folder / "Mockups" / "Front.MOCKUP.JSON") + std::chrono::seconds(5));
  // The newest file decides what is opened. A known file type whose program is not installed is a
  // successful reply with its own outcome, unlike the unknown type below, which is an error.
  const auto missing = ok(project_open_last(*app_, runtime_, R"({"projectId":")" + id + R"("})"));
  EXPECT_EQ(missing["outcome"], (nlohmann::json{{"kind", "programMissing"}, {"programId", "blender"}}));

  std::ofstream(folder / "Motive" / "bild.png") << "p";
  EXPECT_EQ(error(project_open_file(*app_, runtime_, req("Motive/bild.png")))["reason"],
            "Für diese Dateiart gibt es kein Programm in Veltro Studio");
  EXPECT_EQ(error(project_open_file(*app_, runtime_, req(".git/config")))["reason"],
            "Versteckte Ordner sind nicht erreichbar");
  // The folder exists, but a handle is given only for a file, so it counts as not found.
  const auto folder_error = error(project_file_handle(*app_, runtime_, req("Motive")));
  EXPECT_EQ(folder_error["kind"], "notFound");
  EXPECT_EQ(folder_error["id"], "Motive");
  const auto handle = ok(project_file_handle(*app_, runtime_, req("Motive/bild.png")));
  EXPECT_EQ(handle["source"], "project");
  EXPECT_FALSE(handle["url"].is_null());

  // A file of the project itself stays where it lies: no copy, no change to announce.
  const auto add = [&](const std::string& handle_id) {
    return R"({"projectId":")" + id + R"(","handleId":")" + handle_id + R"(","folder":"Export/Druck"})";
  };
  const auto events_before = events().size();
  const auto own = ok(project_add_asset(*app_, runtime_, add(handle["id"].get<std::string>())));
  EXPECT_EQ(own["relPath"], "Motive/bild.png");
  EXPECT_EQ(own["handle"]["source"], "project");
  EXPECT_FALSE(fs::exists(folder / "Export" / "Druck" / "bild.png"));
  // The original is still the only entry in its folder, so no copy was put beside it either.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "Motive"), fs::directory_iterator()), 1);
  EXPECT_EQ(events().size(), events_before);

  // The same outside file twice is copied once; with other bytes under the
  // same name the copy takes the next name.
  std::ofstream(dir_.path() / "bild.png") << "q";
  auto picked = register_file_handle(app_->file_handles, dir_.path() / "bild.png", FileSource::Dialog);
  ASSERT_TRUE(picked);
  EXPECT_EQ(ok(project_add_asset(*app_, runtime_, add(picked->id)))["relPath"], "Export/Druck/bild.png");
  // The copy from the first call is recognised by its content and reused, so the event count rises
  // by one for both calls together.
  const auto again = ok(project_add_asset(*app_, runtime_, add(picked->id)));
  EXPECT_EQ(again["relPath"], "Export/Druck/bild.png");
  EXPECT_EQ(again["handle"]["source"], "project");
  EXPECT_EQ(events().size(), events_before + 1);
  // The new content is one byte long like the old, so the size alone could not tell them apart.
  // The handle stays the same, which shows that the file is read anew on each call.
  std::ofstream(dir_.path() / "bild.png") << "r";
  const auto second = ok(project_add_asset(*app_, runtime_, add(picked->id)));
  EXPECT_EQ(second["relPath"], "Export/Druck/bild-2.png");
  EXPECT_EQ(second["handle"]["source"], "project");
  EXPECT_EQ(events().size(), events_before + 2);
  // No folder is given here, and the error still concerns the handle: the folder is optional in
  // the request.
  const auto unknown = error(project_add_asset(*app_, runtime_, R"({"projectId":")" + id + R"(","handleId":"x"})"));
  EXPECT_EQ(unknown["entity"], "fileHandle");
}

}  // namespace
}  // namespace veltro::commands
