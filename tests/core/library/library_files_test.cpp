/*
 * Tests the two kinds of JSON file a library keeps: the library file with its name and
 * collections, and the sidecars that hold the metadata of single files. Texts are put on disk by
 * hand to see how the readers judge versions, missing or repeated keys and links, and the writers
 * are compared with their exact output. For sidecars there are two ways in: read_sidecar reports
 * what is wrong, while load_sidecar answers with nothing when the sidecar cannot be used. The last
 * test makes sure that a refused write changes nothing on disk.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../file_text.hpp"
#include "../temp_dir.hpp"
#include "library/library_file.hpp"
#include "library/sidecar.hpp"

namespace veltro::library {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempDir;

// Goes around the library's own writers, so broken and newer texts can be placed too. Parent
// folders are created first because an ofstream does not make them and the sidecars lie several
// levels deep.
void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Valid without title, tags or status; the decoder fills those in. It also serves as the target of
// the links further down, where the content must be good so that only the link can be the reason
// for a refusal.
const char* kMinimalSidecar = R"({"formatVersion": 1, "id": "e1", "createdAt": "a", "updatedAt": "b"})";

TEST(LibraryFile, MissingIsNoneAndVersionsAndKeysDecide) {
  TempDir dir;
  // No library file is a success with an empty value, not an error, so callers can tell a new
  // folder from a damaged library.
  auto none = read_library_file(dir.path());
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());

  // Ok: version 0 with an unknown key. Newer: version 2, which gets an answer of its own. Io:
  // `createdAt` missing, a byte order mark in front, a collection without `hex`, `name` given
  // twice, and text after the closing brace.
  struct Case {
    const char* text;
    enum { Ok, Io, Newer } outcome;
  } cases[] = {
      {R"({"formatVersion": 0, "name": "n", "collections": [], "createdAt": "t", "extra": 1})", Case::Ok},
      {R"({"formatVersion": 2, "name": "n", "collections": [], "createdAt": "t"})", Case::Newer},
      {R"({"formatVersion": 1, "name": "n", "collections": []})", Case::Io},
      {"\xEF\xBB\xBF{\"formatVersion\": 1, \"name\": \"n\", \"collections\": [], \"createdAt\": \"t\"}", Case::Io},
      {R"({"formatVersion": 1, "name": "n", "collections": [{"id": "a", "name": "b"}], "createdAt": "t"})", Case::Io},
      {R"({"formatVersion": 1, "name": "n", "name": "m", "collections": [], "createdAt": "t"})", Case::Io},
      {R"({"formatVersion": 1, "name": "n", "collections": [], "createdAt": "t"} x)", Case::Io},
  };
  for (const auto& c : cases) {
    put(library_file_path(dir.path()), c.text);
    auto read = read_library_file(dir.path());
    // All cases share one path, so the text itself is attached to failures to tell them apart.
    SCOPED_TRACE(c.text);
    switch (c.outcome) {
      case Case::Ok:
        ASSERT_TRUE(read);
        ASSERT_TRUE(read->has_value());
        // The version is kept as read, not raised to the current one.
        EXPECT_EQ((*read)->format_version, 0u);
        break;
      case Case::Newer:
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(),
                  (LibraryError{InvalidInput{"library.json", "Die Bibliothek stammt von einer neueren App-Version"}}));
        break;
      case Case::Io: {
        ASSERT_FALSE(read);
        // Text that does not decode is reported like a failed read, with the operation and the
        // path of the file.
        const auto* io = std::get_if<IoError>(&read.error().v);
        ASSERT_NE(io, nullptr);
        EXPECT_EQ(io->op, IoOp::Read);
        EXPECT_EQ(io->path, library_file_path(dir.path()));
        break;
      }
    }
  }
}

TEST(LibraryFile, WritesPrettyAndReadsBack) {
  TempDir dir;
  LibraryFile file{1, "Team", {{"kupfer", "Kupfer-Salon", "#c9a03f"}}, "2024-01-01T00:00:00Z"};
  ASSERT_TRUE(write_library_file(library_file_path(dir.path()), file));
  // The whole text is compared, which fixes key order, the indent of two spaces and the newline at
  // the end. A change to the writer's layout has to be made here as well.
  EXPECT_EQ(read_text(library_file_path(dir.path())),
            "{\n  \"formatVersion\": 1,\n  \"name\": \"Team\",\n  \"collections\": [\n    {\n      \"id\": \"kupfer\",\n"
            "      \"name\": \"Kupfer-Salon\",\n      \"hex\": \"#c9a03f\"\n    }\n  ],\n"
            "  \"createdAt\": \"2024-01-01T00:00:00Z\"\n}\n");
  auto read = read_library_file(dir.path());
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ(**read, file);
  // The name is the last folder of the path, with or without a slash at the end; the bare root has
  // no such part and gets the fixed fallback.
  EXPECT_EQ(default_library_name("/home/a/Bilder/Team"), "Team");
  EXPECT_EQ(default_library_name("/home/a/Bilder/Team/"), "Team");
  EXPECT_EQ(default_library_name("/"), "Veltro");
}

TEST(Sidecar, PathMirrorsTheRelativePath) {
  // `.json` is added to the full file name and does not replace the extension, so `logo.png` and
  // `logo.svg` in one folder have separate sidecars.
  EXPECT_EQ(sidecar_path("/r", "Motive/Sommer/logo.png"), fs::path("/r/.veltro/meta/Motive/Sommer/logo.png.json"));
  EXPECT_EQ(sidecar_path("/r", "readme"), fs::path("/r/.veltro/meta/readme.json"));
}

TEST(Sidecar, DecodesDefaultsAndRefusesWrongValues) {
  auto minimal = deserialize_sidecar_file(kMinimalSidecar);
  ASSERT_TRUE(minimal);
  // Only the two times are set: everything else must equal a default SidecarMeta, so the decoder's
  // defaults and those of the struct have to stay the same.
  SidecarMeta expected;
  expected.created_at = "a";
  expected.updated_at = "b";
  EXPECT_EQ(minimal->meta, expected);
  EXPECT_FALSE(minimal->content_sha256);
  // In turn: a status in the wrong case, a null title (a missing one would be fine), no
  // `updatedAt`, `id` given twice, and tags that are a text instead of a list.
  for (const char* bad : {
           R"({"formatVersion": 1, "id": "e1", "status": "Approved", "createdAt": "a", "updatedAt": "b"})",
           R"({"formatVersion": 1, "id": "e1", "title": null, "createdAt": "a", "updatedAt": "b"})",
           R"({"formatVersion": 1, "id": "e1", "createdAt": "a"})",
           R"({"formatVersion": 1, "id": "e1", "id": "e2", "createdAt": "a", "updatedAt": "b"})",
           R"({"formatVersion": 1, "id": "e1", "tags": "x", "createdAt": "a", "updatedAt": "b"})",
       }) {
    EXPECT_FALSE(deserialize_sidecar_file(bad)) << bad;
  }
}

TEST(Sidecar, WritesAllKeysInOrderAndRoundTrips) {
  TempDir dir;
  SidecarMeta meta;
  meta.title = "Logo";
  meta.tags = {"a"};
  meta.status = MetaStatus::Approved;
  meta.created_at = "c";
  meta.updated_at = "u";
  auto sidecar = sidecar_file_from_meta("e1", meta, std::nullopt);
  // Nothing below the temporary folder exists yet, so the write must create `.veltro/meta/Motive`
  // itself.
  ASSERT_TRUE(write_sidecar(dir.path(), "Motive/logo.png", sidecar));
  const auto text = read_text(dir.path() / ".veltro/meta/Motive/logo.png.json");
  // Empty and unset values are written too, as "", [] or null, so the set of keys does not depend
  // on the content.
  EXPECT_EQ(text,
            "{\n  \"formatVersion\": 1,\n  \"id\": \"e1\",\n  \"title\": \"Logo\",\n  \"tags\": [\n    \"a\"\n  ],\n"
            "  \"collection\": null,\n  \"author\": \"\",\n  \"status\": \"approved\",\n  \"notes\": \"\",\n"
            "  \"colors\": [],\n  \"printProfileId\": null,\n  \"garmentColorIds\": [],\n  \"createdAt\": \"c\",\n"
            "  \"updatedAt\": \"u\",\n  \"contentSha256\": null\n}\n");
  EXPECT_EQ(load_sidecar(dir.path(), "Motive/logo.png"), sidecar);
}

TEST(Sidecar, LoadTreatsBrokenNewerAndLinkedAsMissing) {
  TempDir dir;
  const auto root = dir.path() / "root";
  put(sidecar_path(root, "broken.png"), "{");
  put(sidecar_path(root, "newer.png"), R"({"formatVersion": 2, "id": "e", "createdAt": "a", "updatedAt": "b"})");
  EXPECT_FALSE(load_sidecar(root, "broken.png"));
  EXPECT_FALSE(load_sidecar(root, "newer.png"));
  EXPECT_FALSE(load_sidecar(root, "missing.png"));
  // The same file that load_sidecar passes over reads normally here: read_sidecar hands out the
  // newer version number and leaves the decision to its caller, but a broken text is an error for
  // it.
  auto direct = read_sidecar(sidecar_path(root, "newer.png"));
  ASSERT_TRUE(direct && direct->has_value());
  EXPECT_EQ((*direct)->format_version, 2u);
  EXPECT_FALSE(read_sidecar(sidecar_path(root, "broken.png")));

  // A sidecar that is a link to an outside file, and one below a linked folder.
  put(dir.path() / "outside/x.png.json", kMinimalSidecar);
  // Both links are placed inside the sidecar folder, which exists only because the calls of put
  // above created it. `sub/x.png` would lead to the valid file outside, so finding nothing shows
  // that links are refused in the middle of a path as well as at its end.
  fs::create_symlink(dir.path() / "outside/x.png.json", sidecar_path(root, "linked.png"));
  fs::create_directory_symlink(dir.path() / "outside", sidecar_folder(root) / "sub");
  EXPECT_FALSE(load_sidecar(root, "linked.png"));
  EXPECT_FALSE(load_sidecar(root, "sub/x.png"));
  EXPECT_FALSE(read_sidecar(sidecar_path(root, "linked.png")));
}

TEST(Sidecar, WriteRefusesNewerSidecarsBadPathsAndLinks) {
  TempDir dir;
  const auto root = dir.path() / "root";
  // The key `future` stands for data this version does not know. Writing over it would lose that
  // key, so the write is refused and the text must stay the same to the last byte.
  const std::string newer = R"({"formatVersion": 2, "id": "e", "createdAt": "a", "updatedAt": "b", "future": 1})";
  put(sidecar_path(root, "n.png"), newer);
  auto sidecar = sidecar_file_from_meta("e", SidecarMeta{}, std::nullopt);
  auto refused = write_sidecar(root, "n.png", sidecar);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (LibraryError{InvalidInput{"sidecar", std::string(kNewerSidecarReason)}}));
  EXPECT_EQ(read_text(sidecar_path(root, "n.png")), newer);

  // Resolved, this would be `b.png` and still inside the root; the path is refused for the `..`
  // alone, and nothing is written at the resolved place either.
  auto parent = write_sidecar(root, "a/../b.png", sidecar);
  ASSERT_FALSE(parent);
  EXPECT_EQ(parent.error(), LibraryError{RelPathError::ParentTraversal});
  EXPECT_FALSE(fs::exists(sidecar_path(root, "b.png")));

  fs::create_directories(dir.path() / "outside");
  // A linked folder would send the write out of the library. The empty target folder at the end
  // shows that not even a temporary file went through the link.
  fs::create_directory_symlink(dir.path() / "outside", sidecar_folder(root) / "L");
  auto linked = write_sidecar(root, "L/x.png", sidecar);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), LibraryError{RelPathError::LinkInPath});
  EXPECT_TRUE(fs::is_empty(dir.path() / "outside"));
}

}  // namespace
}  // namespace veltro::library
