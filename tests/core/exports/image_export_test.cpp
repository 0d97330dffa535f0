/*
 * Checks the export of images: testing the bytes against the claimed format, writing the
 * resolution into a PNG, forming the file name, saving without overwriting, and reading the JSON
 * description of an export. PNG files are put together by hand from kSignature and chunk(), which
 * lets a test place chunks in a chosen order or damage them on purpose. Refusals are compared as
 * text through reason_of.
 */
#include "exports/image_export.hpp"

#include <zlib.h>

#include <fstream>

#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "util/fs.hpp"

namespace veltro::exports {
namespace {

namespace fs = std::filesystem;

// Builds one PNG chunk: length, type, data, CRC. The length counts the data alone, while the CRC
// covers type and data, which is why those two are joined in body first. Both numbers are written
// with the highest byte first: 13 bytes of data give 00 00 00 0D.
std::string chunk(std::string_view type, std::string_view data) {
  std::string out;
  const auto n = static_cast<std::uint32_t>(data.size());
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>(n >> s));
  std::string body = std::string(type) + std::string(data);
  out += body;
  const auto crc = static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>(crc >> s));
  return out;
}

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// Turns an error into one searchable line: "field: reason" for invalid input, otherwise the
// diagnostic text.
std::string reason_of(const CoreError& error) {
  const auto* input = std::get_if<InvalidInput>(&error.v);
  return input ? input->field + ": " + input->reason : diagnostic(error);
}

TEST(ImageBytes, AreCheckedBySizeAndMagicNumber) {
  const std::string png = kSignature + "rest";
  const std::string jpeg = "\xFF\xD8\xFF\xE0";
  struct Case {
    std::string bytes;
    ImageFormat format;
    const char* want;  // "" passes
  };
  const Case cases[] = {
      {png, ImageFormat::Png, ""},
      {jpeg, ImageFormat::Jpeg, ""},
      {"", ImageFormat::Png, "body: Das Bild ist leer oder größer als 64 MB"},
      {png, ImageFormat::Jpeg, "format: Der Inhalt passt nicht zum angegebenen Format"},
      {jpeg, ImageFormat::Png, "format: Der Inhalt passt nicht zum angegebenen Format"},
      {"GIF89a", ImageFormat::Png, "UnsupportedFormat"},
      {"\xFF\xD8", ImageFormat::Jpeg, "UnsupportedFormat"},
  };
  for (const auto& c : cases) {
    const auto got = check_image_bytes(c.bytes, c.format);
    // An empty want means the bytes must be accepted. Otherwise the wanted text need only occur
    // somewhere in the reason, so a diagnostic may say more around it.
    if (*c.want == '\0') {
      EXPECT_TRUE(got) << c.bytes;
    } else {
      ASSERT_FALSE(got) << c.want;
      EXPECT_NE(reason_of(got.error()).find(c.want), std::string::npos) << reason_of(got.error());
    }
  }
  // The signature replaces eight zero bytes in place, so the length stays exactly kMaxImageBytes.
  // That size still passes and one byte more does not: the limit is inclusive.
  std::string max(kMaxImageBytes, '\0');
  max.replace(0, 8, kSignature);
  EXPECT_TRUE(check_image_bytes(max, ImageFormat::Png));
  max.push_back('\0');
  EXPECT_FALSE(check_image_bytes(max, ImageFormat::Png));
}

TEST(ImageBytes, TheStampReplacesEveryResolutionChunkRightAfterTheHeader) {
  const std::string ihdr = chunk("IHDR", std::string(13, '\1'));
  const std::string idat = chunk("IDAT", "daten");
  const std::string old = chunk("pHYs", std::string(9, '\7'));
  const std::string iend = chunk("IEND", "");
  // The old resolution chunk sits behind the image data and must vanish, the new one goes directly
  // after IHDR, and the stray "xyz" after IEND is cut off.
  const auto stamped = stamp_png_dpi(kSignature + ihdr + idat + old + iend + "xyz", 300);
  ASSERT_TRUE(stamped);
  // 300 dpi: 11811 = 0x2E23 pixels per metre on both axes, unit metre.
  const std::string phys = chunk("pHYs", std::string("\0\0\x2E\x23\0\0\x2E\x23\x01", 9));
  EXPECT_EQ(*stamped, kSignature + ihdr + phys + idat + iend);

  // Three broken layouts: zeros where the header chunk belongs, image data with no IHDR before it,
  // and an IHDR of 25 bytes cut to 20 with other bytes behind it. Each must be refused with the
  // same reason.
  for (const auto& bad : {kSignature + std::string(12, '\0'), kSignature + idat + iend + chunk("tEXt", "abcdef"),
                          kSignature + ihdr.substr(0, 20) + std::string(10, '\0') + "\xff\xff\xff\xff"}) {
    const auto refused = stamp_png_dpi(bad, 72);
    ASSERT_FALSE(refused);
    EXPECT_EQ(reason_of(refused.error()), "body: PNG-Aufbau ungültig");
  }
}

TEST(ImageNames, KeepOnlyTheStemOfTheLastComponent) {
  // Both slash and backslash separate components, and the given extension gives way to the one of
  // the format, so .jpeg becomes .jpg.
  EXPECT_EQ(export_file_name("a/b\\Plakat.jpeg", ImageFormat::Jpeg), "Plakat.jpg");
  EXPECT_EQ(export_file_name("", ImageFormat::Png), "Unbenannt.png");
  // The leading dot goes, so an export does not end up as a hidden file.
  EXPECT_EQ(export_file_name(".hidden", ImageFormat::Png), "hidden.png");
  EXPECT_EQ(export_file_name("was?", ImageFormat::Png), "was-.png");
}

TEST(ImageNames, AFreeNameIsTakenOnlyWhereNothingIsAndNeverReplaced) {
  test::TempDir dir;
  auto first = write_under_free_name(dir.path(), "Plakat.png", "eins");
  auto second = write_under_free_name(dir.path(), "Plakat.png", "zwei");
  // Both results are dereferenced below, so the test must stop if either write failed.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->filename(), "Plakat.png");
  EXPECT_EQ(second->filename(), "Plakat (2).png");
  // Read after the second write, to show that the first file kept its bytes.
  EXPECT_EQ(*read_file(*first), "eins");
  fs::create_symlink(dir.path() / "nirgends", dir.path() / "Plakat (3).png");  // a dangling link is taken too
  auto third = write_under_free_name(dir.path(), "Plakat.png", "drei");
  ASSERT_TRUE(third);
  EXPECT_EQ(third->filename(), "Plakat (4).png");
  // Looking fails for another reason than "missing": reported, not taken as free.
  std::ofstream(dir.path() / "datei") << "x";
  auto blocked = unique_file_path(dir.path() / "datei", "Plakat.png");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(std::holds_alternative<IoError>(blocked.error().v));
  std::size_t files = 0;
  // A name starting with a dot counts 100, so a leftover hidden file could not add up to 5. The
  // five are Plakat.png, its numbered names (2), (3) and (4), and datei; the dangling link counts
  // as an entry.
  for (const auto& e : fs::directory_iterator(dir.path())) files += e.path().filename().string().starts_with(".") ? 100 : 1;
  EXPECT_EQ(files, 5u);  // no temporary file left
}

TEST(ImageMeta, ReadsTheDescriptionInEitherForm) {
  // In the object form the fields go by name, and "kind" may come after the fields that depend on
  // it: here projectId stands before it.
  auto object = json::read_document(
      R"({"fileName":"a","format":"png","destination":{"projectId":"p","kind":"project","folder":"Export/Druck"},"dpi":300})",
      read_export_image_meta);
  ASSERT_TRUE(object);
  const auto& project = std::get<ExportDestination::Project>(object->destination.v);
  EXPECT_EQ(project.project_id, "p");
  EXPECT_EQ(project.folder, projects::ProjectFolder::ExportPrint);
  EXPECT_EQ(object->dpi, 300u);
  // The array form goes by position: name, format, destination. It may end there, leaving out the
  // resolution.
  auto array = json::read_document(R"(["b","jpeg",{"kind":"library","subfolder":"Export"}])", read_export_image_meta);
  ASSERT_TRUE(array);
  EXPECT_EQ(std::get<ExportDestination::Library>(array->destination.v).subfolder, "Export");
  // Refused in turn: "jpg", because the format is spelled "jpeg" in the description; an unknown
  // destination kind; and a project folder that is not accepted as an export target.
  for (const char* bad : {R"({"fileName":"a","format":"jpg","destination":{"kind":"dialog"}})",
                          R"({"fileName":"a","format":"png","destination":{"kind":"projekt"}})",
                          R"({"fileName":"a","format":"png","destination":{"kind":"project","folder":"Motive"}})"}) {
    EXPECT_FALSE(json::read_document(bad, read_export_image_meta)) << bad;
  }
}

}  // namespace
}  // namespace veltro::exports
