/*
 * Tests project documents from path to file: the path decides the module, the text is parsed and
 * written in a fixed form, and the file functions join both and add checks of size, version,
 * module and base. A document's version is the SHA-256 of its bytes on disk; a read hands it out,
 * and a save can name it to prove which content it builds on. Shared input strings carry
 * deliberate oddities, such as added members and doubled keys, that several tests rely on. The
 * file tests work on real files in a temporary folder, and the last test covers new documents
 * filled from templates.
 */
#include "projects/document_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "util/hash.hpp"

namespace veltro::projects {
namespace {

namespace fs = std::filesystem;

// Folds field and reason into one string to compare. Other kinds of error give a fixed text that
// no expectation here contains, so they show up as a mismatch.
std::string reason_of(const ProjectError& error) {
  const auto* input = std::get_if<InvalidInput>(&error.v);
  return input ? input->field + ": " + input->reason : "not invalid input";
}

// Leaves out design, puts hex before kind and adds a member "extra", all of which the written form
// has to put right. The numbers cover a whole number, a very small and a very large one.
const char* kMockupData =
    R"({"templateId":"tee-front","colorId":"schwarz","placement":{"widthMm":280,"offsetTopMm":0.5,)"
    R"("offsetCenterMm":0.000001},"background":{"hex":"#112233","kind":"color"},)"
    R"("exportSizePx":{"width":1080,"height":1e16},"extra":1})";

// Holds the key "b" twice, with "B" between them, an empty image slot before a filled one, and an
// added "z" in the focal point. The test of the written form depends on each of these.
const char* kSocialData =
    R"({"templateId":"story-a","format":"story","texts":{"b":"zwei","B":"eins","b":"drei"},)"
    R"("images":{"photo":null,"logo":{"relPath":"Motive/a.png","focal":{"x":1,"y":2.5,"z":0}}},)"
    R"("colorOverrides":{},"exportFormat":"jpeg"})";

// The version is a string so that a test can pass -1, 1.5 or 256. Module and data are inserted as
// they are, without escaping, so they must already be fit for JSON.
std::string document(std::string_view module, std::string_view data, std::string_view version = "1") {
  return R"({"schemaVersion":)" + std::string(version) + R"(,"module":")" + std::string(module) +
         R"(","data":)" + std::string(data) + "}";
}

// The file ending selects the module and ignores case; the folder must then match that module
// exactly, case included. This is why a mockup in Social is told to go to Mockups, and not that
// its ending is wrong.
TEST(DocumentPath, GivesTheModuleOnlyDirectlyInItsFolder) {
  struct Case {
    const char* rel;
    const char* want;  // module, or the reason
  };
  // A backslash counts as a separator too. The name before the ending may be empty, as in
  // ".mockup.json".
  const Case cases[] = {
      {"Mockups/Plakat.mockup.json", "mockup"},
      {"Social\\Story.social.json", "social"},
      {"Mockups/Plakat.MOCKUP.JSON", "mockup"},
      {"Mockups/.mockup.json", "mockup"},
      {"mockups/Plakat.mockup.json", "relPath: Dokumente dieser Art liegen direkt im Ordner Mockups"},
      {"Plakat.mockup.json", "relPath: Dokumente dieser Art liegen direkt im Ordner Mockups"},
      {"Mockups/Alt/Plakat.mockup.json", "relPath: Dokumente dieser Art liegen direkt im Ordner Mockups"},
      {"Social/Plakat.mockup.json", "relPath: Dokumente dieser Art liegen direkt im Ordner Mockups"},
      {"Mockups/Story.social.json", "relPath: Dokumente dieser Art liegen direkt im Ordner Social"},
      {"Mockups/Plakat.json", "relPath: Kein Mockup- oder Social-Dokument"},
      {"Mockups/Plakat.mockup", "relPath: Kein Mockup- oder Social-Dokument"},
      {"", "relPath: Kein Mockup- oder Social-Dokument"},
  };
  for (const auto& c : cases) {
    const auto got = check_document_path(c.rel);
    const std::string text = got ? std::string(document_module_text(*got)) : reason_of(got.error());
    EXPECT_EQ(text, c.want) << c.rel;
  }
}

// Parsing accepts any document of the right shape. A version 2, or a module that disagrees with
// the data, still parses here and is refused later by the reading and writing functions.
TEST(DocumentText, ReadsTheShapeAndRefusesEverythingElseAsUnreadable) {
  struct Case {
    std::string text;
    bool ok;
    // Searched for anywhere in the reason, and not looked at when the text is expected to parse.
    const char* reason_part;
  };
  // 256 is one more than eight bits hold and is refused as out of range, while 1.0 is refused for
  // its form although its value is whole. White space after the document is allowed, but other
  // text after it or a byte order mark before it is not.
  const Case cases[] = {
      {document("mockup", kMockupData), true, ""},
      {document("social", kSocialData), true, ""},
      // Version and module agreement are the callers' checks.
      {document("social", kMockupData, "2"), true, ""},
      {document("mockup", kMockupData) + "\n", true, ""},
      {document("mockup", kMockupData, "256"), false, "ein Wert liegt außerhalb des Erlaubten"},
      {document("mockup", kMockupData, "-1"), false, "Dokument nicht lesbar"},
      {document("mockup", kMockupData, "1.5"), false, "Dokument nicht lesbar"},
      {document("mockup", kMockupData, "1.0"), false, "Dokument nicht lesbar"},
      {document("Mockup", kMockupData), false, "unbekannter Wert „Mockup“"},
      {document("social", R"({"templateId":"a","format":"story","texts":{},"images":{},"exportFormat":"png"})"),
       false, "Aufbau ungültig (Zeile 1, Spalte "},
      {document("social", R"({"templateId":"a","format":"story","texts":{},"images":{},"colorOverrides":{},)"
                          R"("exportFormat":"jpg"})"),
       false, "Aufbau ungültig"},
      {document("mockup", R"({"templateId":"a","colorId":"b","placement":{"widthMm":1,"offsetTopMm":0,)"
                          R"("offsetCenterMm":0},"background":{"kind":"Color","hex":"#fff"},)"
                          R"("exportSizePx":{"width":1,"height":1}})"),
       false, "Aufbau ungültig"},
      {"\xEF\xBB\xBF" + document("mockup", kMockupData), false, "kein gültiges JSON (Zeile 1, Spalte 1)"},
      {document("mockup", kMockupData) + " x", false, "kein gültiges JSON"},
      {"", false, "kein gültiges JSON"},
      {"  \n", false, "kein gültiges JSON"},
      {R"({"module":"mockup"})", false, "Feld „schemaVersion“ fehlt"},
  };
  for (const auto& c : cases) {
    const auto got = parse_project_document(c.text);
    EXPECT_EQ(got.has_value(), c.ok) << c.text;
    if (!got) {
      const std::string reason = reason_of(got.error());
      // Whatever the cause, the reason starts the same way, so callers can recognise an unreadable
      // document by this prefix.
      EXPECT_TRUE(reason.starts_with("relPath: Dokument nicht lesbar: ")) << reason;
      EXPECT_NE(reason.find(c.reason_part), std::string::npos) << reason;
    }
  }
}

TEST(DocumentText, IsWrittenInTheFixedPrettyFormWithoutWhatWasAdded) {
  auto mockup = parse_project_document(document("mockup", kMockupData));
  ASSERT_TRUE(mockup);
  // The numbers are written as floating point: 280 becomes 280.0, 0.000001 becomes 1e-6 and 1e16
  // stays. The absent design appears as null, kind comes before hex, "extra" is gone, and the text
  // ends without a line break.
  EXPECT_EQ(*serialize_project_document(*mockup),
            "{\n"
            "  \"schemaVersion\": 1,\n"
            "  \"module\": \"mockup\",\n"
            "  \"data\": {\n"
            "    \"templateId\": \"tee-front\",\n"
            "    \"colorId\": \"schwarz\",\n"
            "    \"design\": null,\n"
            "    \"placement\": {\n"
            "      \"widthMm\": 280.0,\n"
            "      \"offsetTopMm\": 0.5,\n"
            "      \"offsetCenterMm\": 1e-6\n"
            "    },\n"
            "    \"background\": {\n"
            "      \"kind\": \"color\",\n"
            "      \"hex\": \"#112233\"\n"
            "    },\n"
            "    \"exportSizePx\": {\n"
            "      \"width\": 1080.0,\n"
            "      \"height\": 1e16\n"
            "    }\n"
            "  }\n"
            "}");
  auto social = parse_project_document(document("social", kSocialData));
  ASSERT_TRUE(social);
  const auto text = *serialize_project_document(*social);
  // Keys sorted by bytes, the later of two equal keys kept, null slots kept.
  EXPECT_NE(text.find("\"texts\": {\n      \"B\": \"eins\",\n      \"b\": \"drei\"\n    }"), std::string::npos)
      << text;
  // The input names photo first, so this also shows that the image slots are sorted. The focal
  // point ends after y because its added "z" is dropped.
  EXPECT_NE(text.find("\"logo\": {\n        \"relPath\": \"Motive/a.png\",\n        \"focal\": {\n"
                      "          \"x\": 1.0,\n          \"y\": 2.5\n        }\n      },\n      \"photo\": null"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"colorOverrides\": {},"), std::string::npos) << text;
  EXPECT_EQ(text.find("\"z\""), std::string::npos);
  // Read back, the written form is the same document.
  EXPECT_EQ(*parse_project_document(text), *social);
}

TEST(DocumentText, TellsTheKindByShapeMockupFirst) {
  // All members of both: a mockup.
  std::string both = std::string(kMockupData);
  // Takes off the closing brace so that the members of a social document can follow in the same
  // object.
  both.pop_back();
  both += R"(,"format":"story","texts":{},"images":{},"colorOverrides":{},"exportFormat":"png"})";
  // The envelope says social, but the kind of the data is decided by its members alone, and a
  // mockup is tried first.
  auto doc = parse_project_document(document("social", both));
  ASSERT_TRUE(doc);
  EXPECT_EQ(data_module(doc->data), DocumentModule::Mockup);
  // A transparent background drops its hex; design null and absent read alike.
  auto plain = parse_project_document(document(
      "mockup", R"({"templateId":"a","colorId":"b","design":null,"placement":[1,2,3],)"
                R"("background":{"hex":"#fff","kind":"transparent"},"exportSizePx":{"width":1,"height":1}})"));
  ASSERT_TRUE(plain);
  const auto& m = std::get<MockupDocument>(plain->data);
  // The input had "#fff" as its hex; for a transparent background it is read as empty, so two such
  // documents compare equal whatever colour they carried.
  EXPECT_EQ(m.background, (MockupBackground{MockupBackground::Kind::Transparent, ""}));
  EXPECT_EQ(m.placement, (MockupPlacement{1, 2, 3}));
  EXPECT_FALSE(m.design_rel_path);
}

class DocumentFiles : public ::testing::Test {
 protected:
  // Binary mode keeps the bytes exact, which the digests depend on. The stream is a temporary, so
  // the file is closed and complete when the call returns.
  void put(const std::string& rel, const std::string& bytes) {
    fs::create_directories((dir_.path() / rel).parent_path());
    std::ofstream(dir_.path() / rel, std::ios::binary) << bytes;
  }
  test::TempDir dir_;
};

TEST_F(DocumentFiles, ReadsUpToTheLimitAndChecksVersionThenModule) {
  // A missing file is no error: the result is a success that holds no document, hence the double
  // unwrapping elsewhere.
  EXPECT_EQ(*read_project_document_file(dir_.path(), "Mockups/fehlt.mockup.json"), std::nullopt);

  // Padding after the value is white space, so the size is exact.
  std::string base = document("mockup", kMockupData);
  // The base plus its padding comes to exactly kMaxDocumentBytes, which is still accepted; the
  // next file is one byte longer and is refused.
  put("Mockups/genau.mockup.json", base + std::string(kMaxDocumentBytes - base.size(), ' '));
  put("Mockups/zu-gross.mockup.json", base + std::string(kMaxDocumentBytes + 1 - base.size(), ' '));
  EXPECT_TRUE(read_project_document_file(dir_.path(), "Mockups/genau.mockup.json"));
  auto big = read_project_document_file(dir_.path(), "Mockups/zu-gross.mockup.json");
  ASSERT_FALSE(big);
  EXPECT_EQ(reason_of(big.error()), "relPath: Das Dokument ist größer als 1 MB");

  // Wrong in both version and module. The answer names the version, which shows that it is checked
  // first.
  put("Social/v2.social.json", document("mockup", kMockupData, "2"));
  // The module text fits the path, but the data has the shape of a mockup. That alone makes it
  // belong to another module.
  put("Social/anders.social.json", document("social", kMockupData));
  auto v2 = read_project_document_file(dir_.path(), "Social/v2.social.json");
  auto other = read_project_document_file(dir_.path(), "Social\\anders.social.json");
  ASSERT_FALSE(v2);
  ASSERT_FALSE(other);
  EXPECT_EQ(reason_of(v2.error()), "relPath: Dokumentversion wird nicht unterstützt");
  EXPECT_EQ(reason_of(other.error()), "relPath: Das Dokument gehört zu einem anderen Modul");
}

TEST_F(DocumentFiles, ReadingStopsOneBytePastTheLimitWhateverTheFileGrewTo) {
  // A file written as a pipe has no size up front: only the bounded read
  // keeps it from being loaded whole.
  std::signal(SIGPIPE, SIG_IGN);  // the writer sees a closed pipe, not a signal
  const auto fifo = dir_.path() / "Mockups" / "rohr.mockup.json";
  fs::create_directories(fifo.parent_path());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe for writing waits until someone opens it for reading, so the writer needs a
  // thread of its own.
  std::thread writer([&] {
    std::ofstream out(fifo, std::ios::binary);
    const std::string chunk(65536, ' ');
    // 64 chunks of 65536 bytes make 4194304, well over the limit. The test of the stream ends the
    // loop once a write fails because the reader has closed the pipe.
    for (int i = 0; i < 64 && out; ++i) out << chunk;  // 4 MiB, or until the reader goes
  });
  auto got = read_project_document_file(dir_.path(), "Mockups/rohr.mockup.json");
  ASSERT_FALSE(got);
  EXPECT_EQ(reason_of(got.error()), "relPath: Das Dokument ist größer als 1 MB");
  // Relies on the reader having closed its end: a writer facing a full pipe that stays open would
  // wait forever.
  writer.join();
}

TEST_F(DocumentFiles, WritesCheckedDocumentsAndRefusesBeforeTouchingAnyFile) {
  auto doc = *parse_project_document(document("mockup", kMockupData));
  auto info = write_project_document_file(dir_.path(), "Mockups\\Plakat.mockup.json", doc);
  ASSERT_TRUE(info) << reason_of(info.error());
  // The backslash given above comes back as a slash, so one file has one name in the results.
  EXPECT_EQ(info->info.rel_path, "Mockups/Plakat.mockup.json");
  EXPECT_EQ(info->info.module, DocumentModule::Mockup);
  EXPECT_EQ(info->info.program_id, std::nullopt);
  auto back = read_project_document_file(dir_.path(), "Mockups/Plakat.mockup.json");
  ASSERT_TRUE(back && *back);
  EXPECT_EQ((*back)->document, doc);
  // Both are digests of the same bytes, so an editor can go on from a save without reading the
  // file again.
  EXPECT_EQ((*back)->version, info->version);

  struct Case {
    const char* rel;
    std::uint8_t version;
    DocumentModule module;
    const char* want;
  };
  // The path is checked first, then the version, then the module: the second case is wrong in the
  // last two and is told about the version. In the last case path and module agree on social, but
  // the data is still a mockup, so its shape is compared as well.
  const Case cases[] = {
      {"Social/x.mockup.json", 1, DocumentModule::Mockup, "relPath: Dokumente dieser Art liegen direkt im Ordner Mockups"},
      {"Mockups/x.mockup.json", 2, DocumentModule::Social, "document: Nur schemaVersion 1 wird unterstützt"},
      {"Mockups/x.mockup.json", 1, DocumentModule::Social, "document: Das Modul passt nicht zur Dateiendung"},
      {"Social/x.social.json", 1, DocumentModule::Social, "document: Das Modul passt nicht zur Dateiendung"},
  };
  for (const auto& c : cases) {
    auto changed = doc;
    changed.schema_version = c.version;
    changed.module = c.module;
    auto got = write_project_document_file(dir_.path(), c.rel, changed);
    ASSERT_FALSE(got) << c.rel;
    EXPECT_EQ(reason_of(got.error()), c.want) << c.rel;
  }
  // Two of the refused paths lie in Social. The folder is not even created, because the checks run
  // before the file system is touched.
  EXPECT_FALSE(fs::exists(dir_.path() / "Social"));

  // CON is a reserved device name on Windows. It is refused on this system as well, and with an
  // error type of its own instead of InvalidInput.
  auto path_fault = write_project_document_file(dir_.path(), "Mockups/CON.mockup.json", doc);
  ASSERT_FALSE(path_fault);
  EXPECT_TRUE(std::holds_alternative<RelPathError>(path_fault.error().v));

  // A file where the folder should be: an io error, nothing written.
  std::ofstream(dir_.path() / "Social") << "x";
  auto social = *parse_project_document(document("social", kSocialData));
  auto blocked = write_project_document_file(dir_.path(), "Social/a.social.json", social);
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(std::holds_alternative<IoError>(blocked.error().v));
}

// A file that is missing or cannot be opened gives an empty string, so absence has to be tested
// separately with exists().
std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The one rule of every save: a file lies there only as the editor last saw
// it (absent, or the version it read or wrote) and as a document of its
// module; anything else stays byte for byte, and the answer says why.
TEST_F(DocumentFiles, ASaveReplacesOnlyTheReadableFileItWasBuiltOn) {
  const std::string rel = "Mockups/tee.mockup.json";
  // The document to be saved, and below it its written form. Every accepted save must leave
  // exactly these bytes.
  const auto mine = *parse_project_document(document("mockup", kMockupData));
  const std::string readable = *serialize_project_document(mine);
  // Changing the width from 280 to 180 gives a document that is still valid but has another
  // digest, as if someone else had saved it.
  const std::string colleague = document("mockup", std::string(kMockupData).replace(
                                                       std::string(kMockupData).find("280"), 3, "180"));
  // A valid document followed by white space, so its size is the one thing wrong with it.
  const std::string big = document("mockup", kMockupData) + std::string(kMaxDocumentBytes, ' ');
  // Serves twice: as the version that the editor read, and as the version expected after a save,
  // since both times the file holds the same bytes.
  const std::string seen = sha256_hex(readable);
  // The cases keep a pointer into this string, so it has to stay alive and unchanged until the
  // loop is done.
  const std::string changed = "baseVersion: " + std::string(kDocumentChangedReason);

  struct Case {
    const char* name;
    std::optional<std::string> on_disk;  // none: no file; "<dir>": a folder in its place
    DocumentBase base;
    const char* want;  // empty: written; else the refusal
  };
  // Naming no base lets a readable file be replaced but protects one that cannot be read as a
  // document of this module. Naming the right digest does not lift that protection, as the case of
  // the newer version shows. A named base that no longer fits is refused in three ways: other
  // content, a file where none was, and no file where one was.
  const std::vector<Case> cases{
      {"absent, named absent", std::nullopt, BaseAbsent{}, ""},
      {"absent, no base named", std::nullopt, BaseUnnamed{}, ""},
      {"the version read", readable, BaseVersion{seen}, ""},
      {"readable, no base named", readable, BaseUnnamed{}, ""},
      {"a newer version's document", document("mockup", kMockupData, "2"), BaseUnnamed{},
       "relPath: Dokumentversion wird nicht unterstützt"},
      {"a newer version's document, its digest named", document("mockup", kMockupData, "2"),
       BaseVersion{sha256_hex(document("mockup", kMockupData, "2"))}, "relPath: Dokumentversion wird nicht unterstützt"},
      {"damaged JSON", std::string(R"({"schemaVersion":1,"module":"mockup","data":{)"), BaseUnnamed{},
       "relPath: Dokument nicht lesbar: "},
      {"another module's document", document("social", kSocialData), BaseUnnamed{},
       "relPath: Das Dokument gehört zu einem anderen Modul"},
      {"too large to read", big, BaseUnnamed{}, "relPath: Das Dokument ist größer als 1 MB"},
      {"a read that fails", std::string("<dir>"), BaseUnnamed{}, "io"},
      {"a colleague's newer save", colleague, BaseVersion{seen}, changed.c_str()},
      {"made meanwhile where there was none", colleague, BaseAbsent{}, changed.c_str()},
      {"removed meanwhile", std::nullopt, BaseVersion{seen}, changed.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_.path() / rel;
    // Clears what the case before left behind, be it a file or a folder, so the cases do not
    // depend on their order.
    fs::remove_all(path);
    // An empty optional never equals a text, so a case without a file passes by both branches and
    // leaves the path empty.
    if (c.on_disk == "<dir>") {
      fs::create_directories(path);
    } else if (c.on_disk) {
      put(rel, *c.on_disk);
    }
    auto got = write_project_document_file(dir_.path(), rel, mine, c.base);
    if (std::string_view(c.want).empty()) {
      ASSERT_TRUE(got) << reason_of(got.error());
      EXPECT_EQ(bytes_of(path), readable);
      EXPECT_EQ(got->version, seen);
      continue;
    }
    ASSERT_FALSE(got);
    // An io error has no field and reason for reason_of() to show, so this word selects a check of
    // the error type instead.
    if (std::string_view(c.want) == "io") {
      EXPECT_TRUE(std::holds_alternative<IoError>(got.error().v));
      EXPECT_TRUE(fs::is_directory(path));
    } else {
      // Compared by its beginning, because the reason for damaged JSON goes on with details of the
      // parse error.
      EXPECT_TRUE(reason_of(got.error()).starts_with(c.want)) << reason_of(got.error());
      if (c.on_disk) {
        EXPECT_EQ(bytes_of(path), *c.on_disk);
      } else {
        EXPECT_FALSE(fs::exists(path));
      }
    }
  }
}

TEST_F(DocumentFiles, AFileThatCannotBeOpenedIsNotReplaced) {
  // Root passes permission checks, so the file could be read and the refusal would not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string rel = "Mockups/gesperrt.mockup.json";
  const std::string text = document("mockup", kMockupData);
  put(rel, text);
  // The text itself is a valid document, so the missing permission is the one thing that can stop
  // the save.
  fs::permissions(dir_.path() / rel, fs::perms::none);
  auto got = write_project_document_file(dir_.path(), rel, *parse_project_document(text));
  // Given back before the first assertion, so that the final comparison can read the file again.
  fs::permissions(dir_.path() / rel, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_FALSE(got);
  const auto* io = std::get_if<IoError>(&got.error().v);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->source.kind, OsErrorKind::PermissionDenied);
  EXPECT_EQ(bytes_of(dir_.path() / rel), text);
}

TEST_F(DocumentFiles, AReadNamesTheVersionASaveThenBuildsOn) {
  const std::string rel = "Social/post.social.json";
  const std::string text = document("social", kSocialData);
  put(rel, text);
  auto read = read_project_document_file(dir_.path(), rel);
  ASSERT_TRUE(read && *read);
  // The digest is that of the bytes as they lie on disk. This text is compact, unlike the form a
  // save writes, so the same document gets a new version with the first save.
  EXPECT_EQ((*read)->version, sha256_hex(text));
  auto first = write_project_document_file(dir_.path(), rel, (*read)->document, BaseVersion{(*read)->version});
  ASSERT_TRUE(first) << reason_of(first.error());
  // The next save builds on what the last one wrote; the read's version is gone.
  EXPECT_TRUE(write_project_document_file(dir_.path(), rel, (*read)->document, BaseVersion{first->version}));
  // The document is unchanged, but the version from the read belongs to the compact bytes that the
  // first save replaced, so it no longer counts.
  auto stale = write_project_document_file(dir_.path(), rel, (*read)->document, BaseVersion{(*read)->version});
  ASSERT_FALSE(stale);
  EXPECT_EQ(reason_of(stale.error()), "baseVersion: " + std::string(kDocumentChangedReason));
}

}  // namespace
}  // namespace veltro::projects

#include "projects/new_document.hpp"

namespace veltro::projects {
namespace {

// Covers how template slots become the data of a new document, and what a template without colours
// gives.
TEST(NewDocuments, AreFilledFromTheirTemplates) {
  using K = SocialLayerSlot::Kind;
  // Text slots become texts and image slots become empty image entries, while other slots are left
  // out. Of two text slots with the same name the later one wins, so "headline" ends up as
  // "Zweit".
  const auto social = new_social_document("story-a", SocialFormat::Story,
                                          {{K::Text, "headline", "Erst"},
                                           {K::Image, "photo", ""},
                                           {K::Other, "deko", "x"},
                                           {K::Text, "headline", "Zweit"},
                                           {K::Text, "body", "Text"}});
  const auto& s = std::get<SocialDocument>(social.data);
  EXPECT_EQ(s.texts, (std::map<std::string, std::string>{{"body", "Text"}, {"headline", "Zweit"}}));
  ASSERT_EQ(s.images.size(), 1u);
  EXPECT_EQ(s.images.at("photo"), std::nullopt);
  EXPECT_TRUE(s.color_overrides.empty());
  EXPECT_EQ(s.export_format, SocialExportFormat::Png);
  EXPECT_EQ(social.module, DocumentModule::Social);

  // The first colour group is empty, so the choice moves on to the second and takes its first
  // entry, "schwarz". The number 280 becomes the width, with both offsets at 0.
  const auto mockup = new_mockup_document("tee-front", {{}, {"schwarz", "weiss"}, {"rot"}}, 280, {1600, 2000});
  const auto& m = std::get<MockupDocument>(mockup.data);
  EXPECT_EQ(m.color_id, "schwarz");
  EXPECT_EQ(m.placement, (MockupPlacement{280, 0, 0}));
  EXPECT_EQ(m.background.kind, MockupBackground::Kind::Template);
  EXPECT_EQ(m.export_size_px, (Size{1600, 2000}));
  // With no colour in any group the id is left empty, and the document is still made.
  EXPECT_EQ(std::get<MockupDocument>(new_mockup_document("t", {{}}, 1, {}).data).color_id, "");
  // Both pass the checks of a written document.
  EXPECT_TRUE(parse_project_document(*serialize_project_document(mockup)));
}

}  // namespace
}  // namespace veltro::projects
