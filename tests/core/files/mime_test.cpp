/*
 * Checks how a file's MIME type is found: from signatures in its first bytes, else from its
 * extension. The early tests call the parts alone: the extension table, the signature check on
 * bytes in memory, the splitting of names and the list of previewable types. The fixture at the
 * end writes real files and checks detect_mime, which joins these parts. Expected types are
 * spelled out in tables, so a changed mapping shows up as a single failing row.
 */
#include "files/mime.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

namespace veltro {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Gives a view of the string's bytes without copying them. The string must outlive the span, which
// holds for the table entries it is used on.
std::span<const unsigned char> bytes_of(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(MimeForExtension, WholeTable) {
  struct Case {
    std::string_view ext;
    std::string_view mime;
  };
  // The lookup is exact: lower case, no dot, no blanks. Several extensions may share a type, as
  // with opus and ogg. Anything else yields the general binary type instead of an error, so
  // callers have to lower-case first.
  const Case cases[] = {
      {"md", "text/plain"},
      {"txt", "text/plain"},
      {"csv", "text/plain"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"bmp", "image/bmp"},
      {"svg", "image/svg+xml"},
      {"kra", "application/x-krita"},
      {"ora", "image/openraster"},
      {"psd", "image/vnd.adobe.photoshop"},
      {"xcf", "image/x-xcf"},
      {"glb", "model/gltf-binary"},
      {"gltf", "model/gltf+json"},
      {"obj", "model/obj"},
      {"stl", "model/stl"},
      {"blend", "application/x-blender"},
      {"kdenlive", "application/x-kdenlive"},
      {"mp4", "video/mp4"},
      {"mov", "video/quicktime"},
      {"mkv", "video/x-matroska"},
      {"webm", "video/webm"},
      {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},
      {"opus", "audio/ogg"},
      {"flac", "audio/flac"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"json", "application/json"},
      {"pdf", "application/pdf"},
      // Not listed, empty, or not lower-cased by the caller.
      {"", "application/octet-stream"},
      {"PNG", "application/octet-stream"},
      {"exe", "application/octet-stream"},
      {".png", "application/octet-stream"},
      {"png ", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(mime_for_extension(c.ext), c.mime) << c.ext;
}

// A zip local file header for one stored member.
std::string zip_member(const std::string& name, const std::string& data) {
  // The fields follow in the fixed order of the zip format and come to 30 bytes before the name.
  // Zero bytes are part of the header, hence the s suffix on the literals.
  std::string h = "PK\x03\x04"s;
  h += "\x14\0"s;                // version
  h += "\0\0"s;                  // flags
  h += "\0\0"s;                  // method: stored
  h += "\0\0\0\0"s;              // time, date
  h += "\0\0\0\0"s;              // crc (not checked)
  // The member is stored uncompressed, so both sizes are equal and the loop writes the same number
  // twice, lowest byte first: "hallo" gives 05 00 00 00 two times.
  for (int k = 0; k < 2; ++k) {  // compressed and plain size
    const auto n = static_cast<std::uint32_t>(data.size());
    h += static_cast<char>(n & 0xFF), h += static_cast<char>((n >> 8) & 0xFF);
    h += static_cast<char>((n >> 16) & 0xFF), h += static_cast<char>(n >> 24);
  }
  // Only the low byte of the name length is written and the high byte is fixed at zero, so names
  // must stay below 256 bytes.
  h += static_cast<char>(name.size()), h += '\0';  // name length
  h += "\0\0"s;                                    // extra length
  // A header already includes its data, so members can be joined with + to make a longer archive.
  // No central directory follows; the checks look at the start alone.
  return h + name + data;
}

std::string with_pe_header() {
  // The "MZ" and 58 zeros fill 60 bytes, then four bytes hold the position 0x80, lowest byte
  // first. That makes 64 bytes; another 64 zeros lead up to byte 128, exactly where "PE" is
  // placed. If one length changes, the stored position no longer points at the mark.
  std::string s = "MZ" + std::string(58, '\0') + "\x80\0\0\0"s + std::string(0x80 - 64, '\0') + "PE\0\0"s;
  return s + std::string(64, '\0');
}

// A bitmap start of 54 bytes, longer than the two letters "BM", which alone are not accepted as a
// signature.
std::string bmp_header() {
  return "BM"s + "\x46\0\0\0"s + "\0\0\0\0"s + "\x36\0\0\0"s + "\x28\0\0\0"s + std::string(36, '\0');
}

TEST(SniffMime, SignatureTable) {
  struct Case {
    std::string sample;
    std::optional<std::string_view> mime;
  };
  // Some letters are written as hex, such as \x66 for f and \x45 for E. A hex escape takes in
  // every hex digit that follows, so a plain f after \x1c would become part of that number.
  // Related formats sit side by side because they share a start: the Canon sample begins like a
  // TIFF, and RIFF, ftyp and zip samples are told apart by what comes later. A zip with an unknown
  // mimetype member falls back to plain zip.
  const Case cases[] = {
      {"\x89PNG\r\n\x1a\n"s + std::string(20, '\0'), "image/png"},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
      {"GIF89a\x01\0\x01\0"s, "image/gif"},
      {"RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
      {"II*\0\x08\0\0\0"s + std::string(8, '\0'), "image/tiff"},
      {"MM\0*\0\0\0\x08"s + std::string(8, '\0'), "image/tiff"},
      {"II*\0\x10\0\0\0CR\x02\0"s, "image/x-canon-cr2"},
      {bmp_header(), "image/bmp"},
      {"8BPS\0\x01"s, "image/vnd.adobe.photoshop"},
      {"gimp xcf v011"s, "image/x-xcf"},
      {"\0\0\0\x1c\x66typavif\0\0\0\0"s, "image/avif"},
      {"\0\0\0\x18\x66typheic\0\0\0\0"s, "image/heic"},
      {"%PDF-1.7\n"s, "application/pdf"},
      {zip_member("notes.txt", "hallo"), "application/zip"},
      {"PK\x05\x06"s + std::string(18, '\0'), "application/zip"},
      {zip_member("mimetype", "image/openraster") + zip_member("stack.xml", "<x/>"), "image/openraster"},
      {zip_member("mimetype", "application/x-krita"), "application/x-krita"},
      {zip_member("mimetype", "application/x-unbekannt"), "application/zip"},
      {zip_member("[Content_Types].xml", "<Types/>") + zip_member("word/document.xml", "<w/>"),
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"\x1F\x8B\x08\0"s, "application/gzip"},
      {"\xFD\x37zXZ\0\0"s, "application/x-xz"},
      {"7z\xBC\xAF\x27\x1C\0\x04"s, "application/x-7z-compressed"},
      {"BZh91AY"s, "application/x-bzip2"},
      {"Rar!\x1A\x07\x01\0"s, "application/vnd.rar"},
      {std::string(257, 'a') + "ustar\0"s, "application/x-tar"},
      {"\x7F\x45LF\x02\x01\x01"s, "application/x-executable"},
      {with_pe_header(), "application/vnd.microsoft.portable-executable"},
      {"BLENDER-v300"s, "application/x-blender"},
      {"glTF\x02\0\0\0"s, "model/gltf-binary"},
      {"ID3\x04\0"s, "audio/mpeg"},
      {"\xFF\xFB\x90\x64"s, "audio/mpeg"},
      {"fLaC\0\0\0\x22"s, "audio/flac"},
      {"OggS\0\x02"s, "audio/ogg"},
      {"RIFF\x24\0\0\0WAVEfmt "s, "audio/wav"},
      {"RIFF\x24\0\0\0AVI LIST"s, "video/x-msvideo"},
      {"\0\0\0\x20\x66typisom\0\0\x02\0"s, "video/mp4"},
      {"\0\0\0\x14\x66typqt  \0\0\0\0"s, "video/quicktime"},
      {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"s, "video/webm"},
      {"\x1A\x45\xDF\xA3\xA3\x42\x86\x81\x01\x42\x82\x88matroska"s, "video/x-matroska"},
      {"OTTO\0\x0A"s, "font/otf"},
      {"\0\x01\0\0\0\x0F"s, "font/ttf"},
      {"wOFF\0\x01\0\0"s, "font/woff"},
      {"wOF2\0\x01\0\0"s, "font/woff2"},
      // Nothing recognised: left to the extension.
      {""s, std::nullopt},
      {"\x89P"s, std::nullopt},  // too short for the signature
      {"Einfach nur Text.\n"s, std::nullopt},
      {"BMW fährt vor\n"s, std::nullopt},  // "BM" alone is no bitmap
      {"MZ is a text that starts like a DOS program, but is none."s, std::nullopt},
      {"<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>"s, std::nullopt},
      {"{\"asset\":{\"version\":\"2.0\"}}"s, std::nullopt},
      {"RIFF\x24\0\0\0XXXX"s, std::nullopt},
  };
  for (const Case& c : cases) {
    // The samples contain zero and control bytes, so PrintToString is used to make them legible in
    // a failure message.
    EXPECT_EQ(sniff_mime(bytes_of(c.sample)), c.mime) << ::testing::PrintToString(c.sample);
  }
}

TEST(FileNameText, FinalComponent) {
  struct Case {
    fs::path path;
    std::optional<std::string> name;
  };
  // A trailing slash or "." does not count as a component, so "/home/anna/." gives "anna". The
  // root, an empty path, a lone "." and a path ending in ".." have no name, which is reported as
  // nullopt and not as an empty text.
  const Case cases[] = {
      {"/home/anna/bild.png", "bild.png"},
      {"/home/anna/ordner/", "ordner"},
      {"/home/anna/.", "anna"},
      {"relativ.txt", "relativ.txt"},
      {"/tmp/\xFF.png", "\xEF\xBF\xBD.png"},  // invalid byte shown as U+FFFD
      {"/", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"/home/..", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(file_name_text(c.path), c.name) << c.path;
}

TEST(FileNameExtension, TextAfterLastDot) {
  struct Case {
    std::string_view name, ext;
  };
  // A dot at the very start does not begin an extension, so ".png" has none. In "..x" the last dot
  // is the second character and does count. A name ending in a dot gives an empty text, the same
  // answer as a name without one.
  const Case cases[] = {
      {"bild.png", "png"},
      {"archiv.tar.gz", "gz"},
      {".png", ""},
      {"ohne", ""},
      {"punkt.", ""},
      {"..x", "x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(file_name_extension(c.name), c.ext) << c.name;
}

TEST(IsPreviewableMime, ExactlyFiveImageTypes) {
  struct Case {
    std::string_view mime;
    bool previewable;
  };
  // The comparison is exact, so different case or a trailing blank means no. A type can be
  // recognised as an image and still not be previewable, as with BMP, SVG and AVIF.
  const Case cases[] = {
      {"image/png", true},  {"image/gif", true},   {"image/jpeg", true},       {"image/webp", true},
      {"image/tiff", true}, {"image/bmp", false},  {"image/svg+xml", false},   {"image/avif", false},
      {"IMAGE/PNG", false}, {"image/png ", false}, {"application/pdf", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_previewable_mime(c.mime), c.previewable) << c.mime;
}

// Provides a fresh folder per test for the checks that need real files, and removes it with its
// content afterwards.
class DetectMimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "veltro-mime-XXXXXX").string();
    // mkdtemp fills in the XXXXXX within the string, so the final name can be read from pattern
    // afterwards. ASSERT in SetUp keeps the test body from running without a folder.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    // The unnamed stream is closed when the statement ends, so the file is complete before its
    // type is detected.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path dir_;
};

TEST_F(DetectMimeTest, ContentFirstThenExtension) {
  const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR"s;
  struct Case {
    std::string name;
    std::string content;
    std::string_view mime;
  };
  // Content wins over the name: a PNG called bild.jpg is image/png, and an ordinary zip called
  // paket.ora is only a zip. Empty or unrecognised content leaves the decision to the extension,
  // which is lower-cased on the way: leer.PNG is found although the table itself does not know
  // "PNG". In spaet.txt the signature starts at offset 8192, the first byte that is no longer
  // looked at.
  const Case cases[] = {
      {"bild.jpg", png, "image/png"},
      {"x.png", "%PDF-1.4\n"s, "application/pdf"},
      {"logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"szene.blend", "kein Blender-Kopf", "application/x-blender"},
      {"leer.PNG", "", "image/png"},
      {"FOTO.JPEG", "", "image/jpeg"},
      {".png", "", "application/octet-stream"},
      {"ohne", "", "application/octet-stream"},
      {"punkt.", "", "application/octet-stream"},
      {"mal.kra", zip_member("mimetype", "application/x-krita"), "application/x-krita"},
      {"paket.ora", zip_member("data.bin", "x"), "application/zip"},
      // Signature found only past the first 8192 bytes: not seen.
      {"spaet.txt", std::string(8192, ' ') + "%PDF", "text/plain"},
  };
  // Each case has its own file name, so no case overwrites the file of another.
  for (const Case& c : cases) EXPECT_EQ(detect_mime(write(c.name, c.content)), c.mime) << c.name;
}

TEST_F(DetectMimeTest, UnreadableFilesFallBackToTheName) {
  // A missing file is no error here; the name alone decides, as it does for the folder below.
  EXPECT_EQ(detect_mime(dir_ / "fehlt.gif"), "image/gif");
  fs::create_directories(dir_ / "ordner.webm");
  EXPECT_EQ(detect_mime(dir_ / "ordner.webm"), "video/webm");
  ASSERT_EQ(::mkfifo((dir_ / "rohr.mp3").c_str(), 0600), 0);  // no writer: must not block
  // Opening a pipe for reading normally waits until something opens it for writing. If that
  // happened, the test would hang at this call and not report a failure.
  EXPECT_EQ(detect_mime(dir_ / "rohr.mp3"), "audio/mpeg");
}

}  // namespace
}  // namespace veltro
