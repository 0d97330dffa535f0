/*
 * Checks the life of a project folder: reading and writing its projekt.json, counting its files,
 * summarizing it, listing many projects and creating new ones. Tests lay out folders by hand and
 * set modification times explicitly, because summaries and list order depend on them. Such a time
 * has to be set after the last entry is added to a folder, as adding one changes the folder's own
 * time. Creation is also run from several threads at once to show that each call ends up with its
 * own folder.
 */
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "projects/create.hpp"
#include "projects/listing.hpp"
#include "projects/project_file.hpp"
#include "projects/summary.hpp"
#include "util/fs.hpp"

namespace veltro::projects {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Replaces the content of an existing file, which lets a test put one broken version after another
// at the same path.
void put(const fs::path& path, std::string_view bytes = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// timegm reads the broken-down time as UTC, so the result does not depend on the time zone of the
// machine; mktime would shift it. The value is then moved to file_clock, the clock that
// last_write_time takes.
void set_time(const fs::path& path, const std::string& rfc3339) {
  std::tm tm{};
  strptime(rfc3339.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
  const auto sys = std::chrono::system_clock::from_time_t(timegm(&tm));
  fs::last_write_time(path, std::chrono::file_clock::from_sys(sys));
}

// id and name go into the JSON without escaping, so they must not contain quotes or backslashes.
// The tests pass version 0 for an old file and 2 or 3 for one that is too new.
std::string project_json(std::string_view id, std::string_view name, int version = 1) {
  return R"({"formatVersion":)" + std::to_string(version) + R"(,"id":")" + std::string(id) + R"(","name":")" +
         std::string(name) + R"(","createdAt":"2026-01-01T00:00:00Z"})";
}

TEST(ProjectFile, ReadsTheShortFormAndWritesAllSevenMembers) {
  test::TempDir dir;
  const auto file = dir.path() / "projekt.json";
  put(file, R"({"formatVersion":0,"id":"p1","name":"Sommer","createdAt":"2026-01-01T00:00:00Z","notes":"weg"})");
  auto read = read_project_file(file);
  // Two layers are checked: the read succeeded, and it found a file.
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->collection, std::nullopt);
  EXPECT_TRUE((*read)->formats.empty());
  EXPECT_EQ((*read)->created_by, "");
  // Members missing from the input come out with their defaults, the unknown "notes" is dropped,
  // and formatVersion stays 0 instead of being raised on writing.
  EXPECT_EQ(serialize_project_file(**read),
            "{\n  \"formatVersion\": 0,\n  \"id\": \"p1\",\n  \"name\": \"Sommer\",\n  \"collection\": null,\n"
            "  \"formats\": [],\n  \"createdAt\": \"2026-01-01T00:00:00Z\",\n  \"createdBy\": \"\"\n}\n");

  // A missing file is a success without a value; only a file that is there but cannot be
  // understood is an error.
  EXPECT_EQ(*read_project_file(dir.path() / "fehlt.json"), std::nullopt);
  // In order: a member given twice, no id, text after the object, and an array in place of the
  // object.
  for (const char* bad : {R"({"formatVersion":1,"id":"a","id":"b","name":"n","createdAt":"t"})",
                          R"({"formatVersion":1,"name":"n","createdAt":"t"})", "{} x", "[1]"}) {
    put(file, bad);
    auto broken = read_project_file(file);
    ASSERT_FALSE(broken) << bad;
    EXPECT_EQ(broken.error().op, IoOp::Read);
    EXPECT_EQ(broken.error().path, file);
  }
}

TEST(ProjectFile, ANewProjectsFileNeverReplacesOneThatAppeared) {
  test::TempDir dir;
  const auto file = dir.path() / "projekt.json";
  put(file, "zuerst");
  ProjectFileData data;
  data.id = "neu";
  auto published = publish_new_project_file(file, data);
  ASSERT_FALSE(published);
  EXPECT_EQ(published.error().source.kind, OsErrorKind::AlreadyExists);
  EXPECT_EQ(*read_file(file), "zuerst");
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ProjectWalk, CountsOnlyTheProjectsOwnVisibleFiles) {
  test::TempDir dir;
  const auto p = dir.path();
  put(p / "projekt.json", project_json("p", "P"));
  struct Case {
    const char* rel;
    bool counted;
  };
  // Export and projekt.json are left out only at the top of the project; the same names below
  // Motive count. Depth is limited too: e.png under four folders counts, f.png under five does
  // not. Hidden names are left out at both levels shown. That leaves four counted files.
  const Case cases[] = {
      {"Export/Druck/a.png", false}, {".cache/x", false},      {"Motive/.hidden.png", false},
      {"Motive/Export/b.png", true}, {"Motive/projekt.json", true}, {"a/b/c/d/e.png", true},
      {"a/b/c/d/e/f.png", false},   {"Social/post.SOCIAL.json", true},
  };
  int want = 0;
  for (const auto& c : cases) {
    put(p / c.rel);
    set_time(p / c.rel, "2026-02-01T00:00:00Z");
    want += c.counted ? 1 : 0;
  }
  set_time(p / "Social/post.SOCIAL.json", "2026-03-01T00:00:00Z");
  // Newer than everything else but too deep to be counted, so it must not show up as the newest
  // file either.
  set_time(p / "a/b/c/d/e/f.png", "2026-04-01T00:00:00Z");
  // If the walk followed this link, the two counted files below Motive would be counted a second
  // time.
  fs::create_symlink(p / "Motive", p / "link");
  const auto stats = walk_project_files(p);
  EXPECT_EQ(stats.file_count, static_cast<std::uint32_t>(want));
  EXPECT_EQ(stats.newest_rel_path, "Social/post.SOCIAL.json");

  // Adding files has changed the folder's time, so it is set back here. Being older than the
  // files, it shows that updated_at comes from the newest file.
  set_time(p, "2026-01-01T00:00:00Z");
  auto summary = read_project(p, true, std::nullopt);
  ASSERT_TRUE(summary);
  ASSERT_TRUE(summary->last_file);
  EXPECT_EQ(summary->last_file->module, DocumentModule::Social);
  EXPECT_EQ(summary->updated_at, "2026-03-01T00:00:00Z");
  // The first 40 characters end with the quote that opens the fourth member, which fixes the order
  // of the first three and the null for a missing collection.
  EXPECT_EQ(project_summary_json(*summary).substr(0, 40), R"({"id":"p","name":"P","collection":null,")");
}

TEST(ProjectRead, RefusesWhatIsNoProjectOrTooNew) {
  test::TempDir dir;
  EXPECT_TRUE(std::holds_alternative<ProjectError::NotFound>(read_project(dir.path(), false, {}).error().v));
  put(dir.path() / "projekt.json", project_json("p", "P", 2));
  const auto newer = read_project(dir.path(), false, {});
  ASSERT_FALSE(newer);
  EXPECT_EQ(std::get<InvalidInput>(newer.error().v),
            (InvalidInput{"projekt.json", "stammt von einer neueren App-Version"}));
  // An empty project's time is the folder's own.
  put(dir.path() / "projekt.json", project_json("p", "P", 0));
  // projekt.json does not count as a file, so the project is empty and its time falls back to that
  // of the folder.
  set_time(dir.path(), "2026-05-05T05:05:05Z");
  const auto empty = read_project(dir.path(), false, {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->file_count, 0u);
  EXPECT_FALSE(empty->last_file);
  EXPECT_EQ(empty->updated_at, "2026-05-05T05:05:05Z");
}

TEST(ProjectLastFile, DescribesAFileByItsPath) {
  // The backslash is turned into a slash, the program follows from the extension, and a default
  // UtcTime is the Unix epoch. A .kra file has a program but is not one of the document modules.
  const auto info = last_file_info("Motive\\foto.kra", UtcTime{});
  EXPECT_EQ(info.rel_path, "Motive/foto.kra");
  EXPECT_EQ(info.program_id, "krita");
  EXPECT_EQ(info.module, std::nullopt);
  EXPECT_EQ(info.modified_at, "1970-01-01T00:00:00Z");
  // The module is found by the ending, without regard to case, and the ending may be the whole
  // file name. A plain .json is not enough, and a path ending in a slash has no file name to look
  // at.
  EXPECT_EQ(document_module_for_path("Mockups/Plakat.MOCKUP.JSON"), DocumentModule::Mockup);
  EXPECT_EQ(document_module_for_path(".mockup.json"), DocumentModule::Mockup);
  EXPECT_EQ(document_module_for_path("x.json"), std::nullopt);
  EXPECT_EQ(document_module_for_path("Mockups/"), std::nullopt);
}

class ProjectList : public ::testing::Test {
 protected:
  fs::path project(const std::string& folder, const std::string& id, const std::string& name,
                   const std::string& time, int version = 1) {
    const auto p = root_ / folder;
    put(p / "projekt.json", project_json(id, name, version));
    // Has to follow put: creating projekt.json gives the folder a new modification time, which
    // would otherwise decide the order of the list.
    set_time(p, time);
    return p;
  }
  test::TempDir dir_;
  // Initialized from dir_, which therefore has to be declared before it. The folder itself appears
  // with the first project put into it.
  fs::path root_ = dir_.path() / "Projekte";
};

TEST_F(ProjectList, MergesRootAndIndexInTimeThenNameOrder) {
  project("b", "id-beta", "beta", "2026-01-01T00:00:00Z");
  project("a", "id-alpha", "Alpha", "2026-01-01T00:00:00Z");
  project("z", "id-zeta", "Zeta", "2026-01-01T00:00:01Z");
  project(".trash", "id-trash", "Trash", "2026-09-01T00:00:00Z");
  project("neu", "id-neu", "Neu", "2026-09-01T00:00:00Z", 3);
  fs::create_directories(root_ / "Alt");
  put(root_ / "notes.txt");
  const auto elsewhere = dir_.path() / "anderswo" / "Extern";
  put(elsewhere / "projekt.json", project_json("id-extern", "Extern"));
  set_time(elsewhere, "2025-06-01T00:00:00Z");
  // id-alpha is found both under the root and here, yet must be listed once. id-weg points to a
  // folder that does not exist and is kept as missing, with the time stored here.
  const std::vector<ProjectIndexEntry> index{
      {"id-alpha", root_ / "a", "2026-01-01T00:00:00Z"},
      {"id-extern", elsewhere, std::nullopt},
      {"id-weg", dir_.path() / "geloescht" / "Weg", "2026-03-01T10:00:00Z"},
      {"id-neuer", root_ / "neu", std::nullopt},
  };
  const auto list = scan_projects(root_, true, index, std::nullopt, "2030-01-01T00:00:00Z");
  std::vector<std::string> order;
  for (const auto& p : list) order.push_back(p.summary.name + (p.summary.missing ? "!" : ""));
  // Newest first, names deciding between equal times: Alpha and beta share one, Zeta is a second
  // later. "neu" is too new to read, so it counts as missing, shows its folder name and takes the
  // 2030 time passed in, which puts it on top. The hidden .trash, Alt without a projekt.json and
  // notes.txt do not appear.
  EXPECT_EQ(order, (std::vector<std::string>{"neu!", "Weg!", "Zeta", "Alpha", "beta", "Extern"}));
  const auto& gone = list[1].summary;
  EXPECT_EQ(gone.created_at, "2026-03-01T10:00:00Z");
  EXPECT_EQ(gone.updated_at, "2026-03-01T10:00:00Z");
  EXPECT_EQ(gone.file_count, 0u);
  EXPECT_EQ(list[0].summary.updated_at, "2030-01-01T00:00:00Z");
  EXPECT_FALSE(list.back().summary.in_library);
  EXPECT_TRUE(list[2].summary.in_library);
}

TEST_F(ProjectList, SkipsLinkedFoldersOnlyInsideTheLibrary) {
  const auto target = dir_.path() / "echt";
  put(target / "projekt.json", project_json("id-link", "Link"));
  fs::create_directories(root_);
  fs::create_symlink(target, root_ / "verknuepft");
  // The flag decides about the link: with true the linked project is skipped, with false it is
  // listed. A root that does not exist gives an empty list instead of an error.
  EXPECT_TRUE(scan_projects(root_, true, {}, std::nullopt, "").empty());
  EXPECT_EQ(scan_projects(root_, false, {}, std::nullopt, "").size(), 1u);
  EXPECT_TRUE(scan_projects(dir_.path() / "fehlt", false, {}, std::nullopt, "").empty());
}

TEST(ProjectIndex, RememberingMovesTheEntryToTheEnd) {
  std::vector<ProjectIndexEntry> index{{"a", "/x/a", "t1"}, {"b", "/x/b", "t1"}};
  remember_in_index(index, "a", "/y/a", "t2");
  // Repeating the call must change nothing: the entry for an id is replaced, not added twice, so
  // the index does not grow.
  remember_in_index(index, "a", "/y/a", "t2");
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[0].id, "b");
  EXPECT_EQ(index[1], (ProjectIndexEntry{"a", "/y/a", "t2"}));
}

NewProject new_project(std::string name, std::optional<std::string> collection = std::nullopt) {
  return NewProject{std::move(name), std::move(collection), "Mia", "id-" + std::to_string(std::rand()),
                    "2026-01-01T00:00:00Z"};
}

TEST(ProjectCreate, TakesTheNextCounterForEveryTakenName) {
  test::TempDir dir;
  // Blanks around the name are cut and an empty collection is stored as none, but a collection
  // with text keeps its blanks, as " Sommer " shows below.
  const auto a = create_project_folder(dir.path(), new_project("  Plakat  ", ""));
  const auto b = create_project_folder(dir.path(), new_project("Plakat", " Sommer "));
  put(dir.path() / "Plakat (3)");  // a file takes the name too
  const auto c = create_project_folder(dir.path(), new_project("Plakat"));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->filename(), "Plakat");
  EXPECT_EQ(b->filename(), "Plakat (2)");
  EXPECT_EQ(c->filename(), "Plakat (4)");
  const auto first = **read_project_file(*a / "projekt.json");
  EXPECT_EQ(first.name, "Plakat");
  EXPECT_EQ(first.collection, std::nullopt);
  EXPECT_EQ(first.created_by, "Mia");
  EXPECT_EQ((**read_project_file(*b / "projekt.json")).collection, " Sommer ");
  // The name says which one it is, as the folder does.
  EXPECT_EQ((**read_project_file(*b / "projekt.json")).name, "Plakat (2)");
  EXPECT_EQ((**read_project_file(*c / "projekt.json")).name, "Plakat (4)");
  for (const char* sub : {"Motive", "Mockups", "Social", "Video", "3D", "Export/Druck", "Export/Social"}) {
    EXPECT_TRUE(fs::is_directory(*a / sub)) << sub;
  }
  // Only the folder name has its forbidden characters replaced. projekt.json keeps the name as
  // typed, and the counter is added to both.
  const auto odd = create_project_folder(dir.path(), new_project("a/b:c"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->filename(), "a-b-c");
  const auto odd_again = create_project_folder(dir.path(), new_project("a/b:c"));
  ASSERT_TRUE(odd_again);
  EXPECT_EQ(odd_again->filename(), "a-b-c (2)");
  EXPECT_EQ((**read_project_file(*odd_again / "projekt.json")).name, "a/b:c (2)");
}

TEST(ProjectCreate, SameNameAtTheSameMomentGivesEveryProjectItsOwnFolder) {
  test::TempDir dir;
  constexpr int kCreators = 8;
  // Each slot starts out as a failure, so a thread that stored nothing would be noticed in the
  // check below. The vector has its full size before the threads start; each writes only its own
  // element, which needs no lock.
  std::vector<Result<fs::path>> results(kCreators, fail(CoreError{Cancelled{}}));
  std::vector<std::thread> threads;
  for (int i = 0; i < kCreators; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] {
      auto project = new_project("Rennen");
      // Replaces the random id with one that is certain to differ between threads, so a smaller
      // set of ids can only mean that projects were mixed up.
      project.id = "id-" + std::to_string(i);
      results[static_cast<std::size_t>(i)] = create_project_folder(dir.path(), project);
    });
  }
  for (auto& t : threads) t.join();
  // Sets drop duplicates: eight entries at the end mean that no two threads got the same folder or
  // read back the same projekt.json.
  std::set<fs::path> folders;
  std::set<std::string> ids;
  for (const auto& r : results) {
    ASSERT_TRUE(r) << core_error_text(r.error());
    folders.insert(*r);
    ids.insert((**read_project_file(*r / "projekt.json")).id);
  }
  EXPECT_EQ(folders.size(), static_cast<std::size_t>(kCreators));
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCreators));
}

TEST(ProjectCreate, RefusesBadNamesAndReportsARootThatIsNoFolder) {
  test::TempDir dir;
  std::string eighty;
  // Each "ä" takes two bytes in UTF-8, so this name has 80 characters but 160 bytes. It is
  // accepted, and one more letter is refused, which shows that the limit counts characters.
  for (int i = 0; i < 80; ++i) eighty += "ä";
  struct Case {
    std::string name;
    const char* reason;  // empty: accepted
  };
  const Case cases[] = {{"   ", "Der Name darf nicht leer sein"},
                        {eighty, ""},
                        {eighty + "a", "Der Name ist zu lang (höchstens 80 Zeichen)"}};
  for (const auto& c : cases) {
    const auto got = create_project_folder(dir.path(), new_project(c.name));
    if (*c.reason == '\0') {
      EXPECT_TRUE(got) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(std::get<InvalidInput>(got.error().v), (InvalidInput{"name", c.reason}));
    }
  }
  // Only a taken name moves on to the next counter; this fails at once.
  put(dir.path() / "datei");
  // The root is a file here, so no counter could ever help. The failure has to come back as an
  // error of creating the folder instead of being taken for a used name.
  const auto blocked = create_project_folder(dir.path() / "datei", new_project("X"));
  ASSERT_FALSE(blocked);
  EXPECT_EQ(std::get<IoError>(blocked.error().v).op, IoOp::CreateDir);
}

}  // namespace
}  // namespace veltro::projects
