/*
 * Exercises the registry that hands out an id for a file and later turns that id back into a path,
 * plus the text forms of the information given with it. Registering reads the file's metadata and
 * type, stores the path and returns a FileHandleInfo; looking up uses the id alone and does not go
 * back to the disk. Fixture tests work on real files in a temporary folder that also serves as
 * HOME. The later tests need no disk: they check path encoding, source names, and writing and
 * reading the information as JSON.
 */
#include "files/handles.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The s suffix makes a string of full length. Without it the text would end at the first zero byte
// and lose the part from there on.
const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR"s;
// Each piece carries its own s suffix for the same reason; together they make 54 bytes. A bare
// "BM" would not do, since the content has to be recognised as a bitmap.
const std::string kBmp =
    "BM"s + "\x46\0\0\0"s + "\0\0\0\0"s + "\x36\0\0\0"s + "\x28\0\0\0"s + std::string(36, '\0');

// Gives each test its own folder, its own HOME and an empty registry. GoogleTest builds a new
// fixture object per test, so handles from one test do not count in the next.
class FileHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "veltro-handles-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so it needs a writable string, and
    // afterwards pattern holds the real folder name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The home folder is the temporary folder, so display paths start with "~".
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    ::setenv("HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    // An empty saved_home_ means HOME was not set before. It is then removed again, because an
    // empty HOME is not the same as none. The variable belongs to the whole process, so later
    // tests would otherwise see a folder that is gone.
    if (saved_home_) {
      ::setenv("HOME", saved_home_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    fs::remove_all(dir_);
  }

  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    // The stream is a temporary and closes at the end of the statement, so the bytes are on disk
    // before the caller registers the file.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Registers a file that is expected to work. ASSERT macros cannot be used in a function that
  // returns a value, so a failure is noted with EXPECT and an empty info is returned, which keeps
  // the caller from dereferencing an error.
  FileHandleInfo registered(const fs::path& path, FileSource source = FileSource::Dialog) {
    auto info = register_file_handle(registry_, path, source);
    EXPECT_TRUE(info) << path;
    return info ? *info : FileHandleInfo{};
  }

  fs::path dir_;
  std::optional<std::string> saved_home_;
  FileHandleRegistry registry_;
};

TEST_F(FileHandleTest, PreviewableImageGetsInfoAndUrl) {
  const fs::path path = write("bild.jpg", kPng + std::string(100, '\0'));  // PNG content under a .jpg name
  const FileHandleInfo info = registered(path, FileSource::Drop);
  // 36 characters is the length of a UUID in text form: 32 hex digits and 4 hyphens.
  EXPECT_EQ(info.id.size(), 36u);
  EXPECT_EQ(info.name, "bild.jpg");
  EXPECT_EQ(info.display_path, "~/bild.jpg");
  EXPECT_EQ(info.size, kPng.size() + 100);
  EXPECT_EQ(info.mime, "image/png");
  // The base differs between platforms, so it is asked for instead of being written out; the id
  // follows it directly.
  EXPECT_EQ(info.url, platform::scheme_url_base("vxfile") + info.id);
  EXPECT_EQ(info.source, FileSource::Drop);
  EXPECT_EQ(lookup_file_handle(registry_, info.id), path);
}

TEST_F(FileHandleTest, UrlOnlyForPreviewableTypes) {
  struct Case {
    std::string name, content;
    std::string_view mime;
    bool url;
  };
  // The URL depends on the detected type, not on the file name: x.png holds a PDF and gets none. A
  // bitmap is recognised as an image and still gets none. The empty neu.avif has no content to go
  // by, so its type comes from the extension.
  const Case cases[] = {
      {"a.png", kPng, "image/png", true},
      {"x.png", "%PDF-1.4\n", "application/pdf", false},  // content wins, no URL
      {"logo.svg", "<svg/>", "image/svg+xml", false},
      {"alt.bmp", kBmp, "image/bmp", false},
      {"neu.avif", "", "image/avif", false},
      {"szene.blend", "irgendwas", "application/x-blender", false},
  };
  for (const Case& c : cases) {
    const FileHandleInfo info = registered(write(c.name, c.content));
    EXPECT_EQ(info.mime, c.mime) << c.name;
    EXPECT_EQ(info.url.has_value(), c.url) << c.name;
  }
}

TEST_F(FileHandleTest, FolderRegistersWithItsMetadataAndName) {
  fs::create_directories(dir_ / "ordner.png");
  // The word struct is needed, since stat also names the function called next.
  struct stat meta {};
  ASSERT_EQ(::stat((dir_ / "ordner.png").c_str(), &meta), 0);
  const FileHandleInfo info = registered(dir_ / "ordner.png");
  // The size of a folder is whatever the system reports for it, so the expected value is read at
  // run time. There is no content to look at, hence the type follows the name.
  EXPECT_EQ(info.size, static_cast<std::uint64_t>(meta.st_size));
  EXPECT_EQ(info.mime, "image/png");
}

TEST_F(FileHandleTest, MissingFileFailsWithReadAndRegistersNothing) {
  const fs::path path = dir_ / "fehlt.png";
  const auto result = register_file_handle(registry_, path, FileSource::Dialog);
  ASSERT_FALSE(result);
  // The error must say what was attempted, on which path and with which system error, so each part
  // is checked separately.
  const auto* io = std::get_if<IoError>(&result.error().v);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->op, IoOp::Read);
  EXPECT_EQ(io->path, path);
  EXPECT_EQ(io->source, OsError::from_errno(ENOENT));
  // A failed registration must not take up a place in the registry.
  EXPECT_EQ(registry_.size(), 0u);
}

TEST_F(FileHandleTest, SameFileTwiceGivesTwoHandles) {
  const fs::path path = write("a.txt", "hallo");
  const FileHandleInfo first = registered(path);
  const FileHandleInfo second = registered(path);
  // Ids belong to a registration, not to a path, so a caller cannot rely on equal ids to spot the
  // same file.
  EXPECT_NE(first.id, second.id);
  EXPECT_EQ(lookup_file_handle(registry_, first.id), path);
  EXPECT_EQ(lookup_file_handle(registry_, second.id), path);
}

TEST_F(FileHandleTest, LookupIsExactAndDoesNotTouchTheFile) {
  const fs::path path = write("a.txt", "hallo");
  const FileHandleInfo info = registered(path);
  fs::remove(path);
  EXPECT_EQ(lookup_file_handle(registry_, info.id), path);  // deleted, still resolves

  // Ids are compared byte for byte: the same id in upper case is unknown. So are an empty id and a
  // well-formed one that was not handed out.
  std::string upper = info.id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(lookup_file_handle(registry_, upper), std::nullopt);
  EXPECT_EQ(lookup_file_handle(registry_, ""), std::nullopt);
  EXPECT_EQ(lookup_file_handle(registry_, "00000000-0000-4000-8000-000000000000"), std::nullopt);
}

TEST_F(FileHandleTest, ThousandAndFirstEvictsTheFirst) {
  const fs::path path = write("a.txt", "x");
  std::vector<std::string> ids;
  // One registration more than the registry holds. The same path serves throughout, which shows
  // that entries are counted per handle and not per file.
  for (std::size_t i = 0; i < kMaxFileHandles + 1; ++i) ids.push_back(registered(path).id);
  EXPECT_EQ(registry_.size(), kMaxFileHandles);
  EXPECT_EQ(lookup_file_handle(registry_, ids.front()), std::nullopt);
  // ASSERT ends the test at the first missing handle instead of reporting each one that follows.
  for (std::size_t i = 1; i < ids.size(); ++i) ASSERT_EQ(lookup_file_handle(registry_, ids[i]), path) << i;

  // Lookups do not refresh a handle: the second is now the oldest and goes next.
  EXPECT_TRUE(lookup_file_handle(registry_, ids[1]));
  // The registry is full, so this registration pushes out exactly one entry: ids[1] goes although
  // it was looked up a moment ago, and ids[2] stays.
  registered(path);
  EXPECT_EQ(lookup_file_handle(registry_, ids[1]), std::nullopt);
  EXPECT_TRUE(lookup_file_handle(registry_, ids[2]));
}

TEST(PercentEncodePath, Cases) {
  struct Case {
    std::string_view in, out;
  };
  // Slashes at the start are dropped, those further in and at the end are kept: "///" becomes
  // empty, "a//b/" stays as it is. Letters, digits and - . _ ~ pass unchanged. Other characters
  // are encoded by UTF-8 byte, so "ä" becomes the two groups %C3%A4, and a percent sign becomes
  // %25.
  const Case cases[] = {
      {"//ordner/mein bild.png", "ordner/mein%20bild.png"},
      {"ä", "%C3%A4"},
      {"a-b.c_d~e/f", "a-b.c_d~e/f"},
      {"0a1b2c3d-0000-4000-8000-00000000abcd", "0a1b2c3d-0000-4000-8000-00000000abcd"},
      {"100%\\x#y?z", "100%25%5Cx%23y%3Fz"},
      {"a//b/", "a//b/"},
      {"///", ""},
      {"", ""},
      {"+&=:@", "%2B%26%3D%3A%40"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_encode_path(c.in), c.out) << c.in;
}

TEST(FileSourceJson, NamesInOrder) {
  const std::pair<FileSource, std::string_view> cases[] = {
      {FileSource::Dialog, "dialog"},   {FileSource::Drop, "drop"},     {FileSource::Library, "library"},
      {FileSource::Project, "project"}, {FileSource::Export, "export"}, {FileSource::Sample, "sample"},
  };
  // Each name is checked in both directions, so writing and reading cannot drift apart. Reading is
  // case-sensitive, as the check after the loop shows.
  for (const auto& [source, name] : cases) {
    EXPECT_EQ(file_source_json(source), name);
    EXPECT_EQ(file_source_from_json(name), source);
  }
  EXPECT_EQ(file_source_from_json("Dialog"), std::nullopt);
}

// --- JSON forms --------------------------------------------------------------

FileHandleInfo sample_info() {
  // Fixed values shared by the JSON tests below. The backslashes in the path are there because
  // JSON has to escape them, and the URL is set so that a test can clear it to get the null form.
  FileHandleInfo info;
  info.id = "0a1b2c3d-0000-4000-8000-00000000abcd";
  info.name = "bild.png";
  info.display_path = "C:\\Users\\anna\\bild.png";
  info.size = 1234;
  info.mime = "image/png";
  info.url = "http://vxfile.localhost/0a1b2c3d-0000-4000-8000-00000000abcd";
  info.source = FileSource::Export;
  return info;
}

TEST(FileHandleInfoJson, CompactInDeclaredOrder) {
  EXPECT_EQ(file_handle_info_json(sample_info()),
            R"({"id":"0a1b2c3d-0000-4000-8000-00000000abcd","name":"bild.png",)"
            R"("displayPath":"C:\\Users\\anna\\bild.png","size":1234,"mime":"image/png",)"
            R"("url":"http://vxfile.localhost/0a1b2c3d-0000-4000-8000-00000000abcd","source":"export"})");

  // A missing URL is written as null; the key stays, so the set of keys does not change.
  FileHandleInfo no_url = sample_info();
  no_url.url.reset();
  no_url.mime = "image/bmp";
  no_url.source = FileSource::Sample;
  EXPECT_EQ(file_handle_info_json(no_url),
            R"({"id":"0a1b2c3d-0000-4000-8000-00000000abcd","name":"bild.png",)"
            R"("displayPath":"C:\\Users\\anna\\bild.png","size":1234,"mime":"image/bmp",)"
            R"("url":null,"source":"sample"})");
}

TEST(FileHandleInfoJson, PrettyInsideAnotherRecord) {
  FileHandleInfo info = sample_info();
  info.url.reset();
  json::Writer writer(json::Style::Pretty);
  // After key() the writer expects one value, and write_file_handle_info supplies it as a nested
  // object. The surrounding object stays open and is closed by the caller, with the indentation
  // going one level deeper in between.
  writer.begin_object().key("handle");
  write_file_handle_info(writer, info);
  writer.end_object();
  EXPECT_EQ(writer.text(),
            "{\n"
            "  \"handle\": {\n"
            "    \"id\": \"0a1b2c3d-0000-4000-8000-00000000abcd\",\n"
            "    \"name\": \"bild.png\",\n"
            "    \"displayPath\": \"C:\\\\Users\\\\anna\\\\bild.png\",\n"
            "    \"size\": 1234,\n"
            "    \"mime\": \"image/png\",\n"
            "    \"url\": null,\n"
            "    \"source\": \"export\"\n"
            "  }\n"
            "}");
}

TEST(FileHandleInfoJson, ValueTreeKeysInByteOrder) {
  FileHandleInfo info = sample_info();
  info.url.reset();
  // The value tree sorts its keys by bytes, unlike the direct writer, which keeps the declared
  // order. Both hold the same data, but their texts are not interchangeable in a comparison.
  EXPECT_EQ(json::dump(file_handle_info_to_value(info)),
            R"({"displayPath":"C:\\Users\\anna\\bild.png","id":"0a1b2c3d-0000-4000-8000-00000000abcd",)"
            R"("mime":"image/png","name":"bild.png","size":1234,"source":"export","url":null})");
}

// Reads a whole text as one handle info and returns the value or the error, so the callers can
// check either.
json::ReadResult<FileHandleInfo> read_text(std::string_view text) {
  return json::read_document(text, [](json::Reader& r) { return read_file_handle_info(r); });
}

TEST(FileHandleInfoJson, ReadsBackWhatItWrites) {
  const FileHandleInfo info = sample_info();
  EXPECT_EQ(read_text(file_handle_info_json(info)), info);
  // The round trip also has to hold for null, which must come back as no URL and not as an empty
  // string.
  FileHandleInfo no_url = info;
  no_url.url.reset();
  EXPECT_EQ(read_text(file_handle_info_json(no_url)), no_url);
}

TEST(FileHandleInfoJson, ReadingRules) {
  // The fields shared by most cases, without braces, url or source, so that a case can add, repeat
  // or omit those by appending text.
  const std::string base = R"("id":"i","name":"n","displayPath":"d","size":5,"mime":"m")";
  struct Case {
    std::string text;
    std::optional<std::string> url;  // when it reads
    std::string_view error;          // when it fails: the message
  };
  // A missing url and a null url read alike, and unknown fields are skipped even when nested. A
  // repeated field is refused even if its first value was null, so having seen a field is
  // something other than having a value for it. The cases without mime and with a negative size
  // are written out in full because base already contains both fields.
  const Case cases[] = {
      {"{" + base + R"(,"source":"drop"})", std::nullopt, ""},
      {"{" + base + R"(,"url":null,"source":"drop"})", std::nullopt, ""},
      {"{" + base + R"(,"url":"u","source":"drop","extra":[1,{"a":2}]})", "u", ""},
      {"{" + base + R"(,"source":"drop","id":"j"})", std::nullopt, "duplicate field `id`"},
      {"{" + base + R"(,"url":null,"url":"u","source":"drop"})", std::nullopt, "duplicate field `url`"},
      {R"({"id":"i","name":"n","displayPath":"d","size":5,"source":"drop"})", std::nullopt,
       "missing field `mime`"},
      {"{" + base + "}", std::nullopt, "missing field `source`"},
      {"{" + base + R"(,"source":"Dialog"})", std::nullopt,
       "unknown variant `Dialog`, expected one of `dialog`, `drop`, `library`, `project`, `export`, "
       "`sample`"},
      {"{" + base + R"(,"url":5,"source":"drop"})", std::nullopt,
       "invalid type: integer `5`, expected a string"},
      {R"({"id":"i","name":"n","displayPath":"d","size":-1,"mime":"m","source":"drop"})", std::nullopt,
       "invalid value: integer `-1`, expected u64"},
  };
  for (const Case& c : cases) {
    const auto result = read_text(c.text);
    // An empty error marks a case that must read. Those cases share the source "drop" and the size
    // 5, so these two are checked here instead of being listed per case.
    if (c.error.empty()) {
      ASSERT_TRUE(result) << c.text << " -> " << result.error().text();
      EXPECT_EQ(result->url, c.url) << c.text;
      EXPECT_EQ(result->source, FileSource::Drop);
      EXPECT_EQ(result->size, 5u);
    } else {
      ASSERT_FALSE(result) << c.text;
      EXPECT_EQ(result.error().message, c.error) << c.text;
    }
  }
}

}  // namespace
}  // namespace veltro
