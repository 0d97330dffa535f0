/*
 * Checks helpers that judge a file by its name or path as plain text, so no file has to exist:
 * ignored names, extension, kind, MIME type, opening program, conflict copies and default
 * metadata. Most work through a table in which a null pointer means that no answer is expected.
 * The formatting of millisecond times is covered here as well.
 */
#include <string>

#include <gtest/gtest.h>

#include "library/classify.hpp"
#include "library/conflict_copy.hpp"
#include "util/time.hpp"

namespace veltro::library {
namespace {

TEST(Classify, IgnoredNames) {
  for (const char* name : {"Thumbs.DB", "Desktop.ini", "LIESMICH.TXT", "~$Angebot.docx", ".DS_Store", "bild.PNG.part",
                           "setup.CRDOWNLOAD", "x.syncthing.y", "a.TMP", "ÜBER.tmp"}) {
    EXPECT_TRUE(is_ignored_name(name)) << name;
  }
  // Near misses: a known name with a further extension, a tilde without the dollar sign, and the
  // empty name are all kept.
  for (const char* name : {"liesmich.txt.bak", "thumbs.db.png", "~x.txt", "", "Ärger.png"}) {
    EXPECT_FALSE(is_ignored_name(name)) << name;
  }
}

TEST(Classify, ExtensionKindAndMime) {
  struct Case {
    const char* path;
    // An empty extension is not the same as none: `bild.` gives an empty text, `.gitignore` gives
    // nothing because its dot begins the name. A dot in a folder name does not count, and of
    // `tar.GZ` just the last part is taken.
    const char* ext;  // nullptr: none
  } exts[] = {{"a/Photo.PNG", "png"}, {".gitignore", nullptr}, {"bild.", ""},         {"x/readme", nullptr},
              {"..", nullptr},        {"a/Ä.ÄBC", "äbc"},      {"a.b/c", nullptr},    {"f.tar.GZ", "gz"}};
  for (const auto& c : exts) {
    auto ext = lower_extension(c.path);
    if (c.ext) {
      ASSERT_TRUE(ext) << c.path;
      EXPECT_EQ(*ext, c.ext);
    } else {
      EXPECT_FALSE(ext) << c.path;
    }
  }
  EXPECT_EQ(kind_from_extension("kdenlive"), LibraryKind::Video);
  EXPECT_EQ(kind_from_extension("blend"), LibraryKind::Model3d);
  EXPECT_EQ(kind_from_extension("svg"), LibraryKind::Vector);
  EXPECT_EQ(kind_from_extension("soc"), LibraryKind::Palette);
  // The lookup expects lower case, so `JPG` is unknown here; lower_extension has to run first.
  for (const char* other : {"heic", "", "JPG"}) EXPECT_EQ(kind_from_extension(other), LibraryKind::Other) << other;
  EXPECT_EQ(mime_for_extension("opus"), "audio/ogg");
  EXPECT_EQ(mime_for_extension("md"), "text/plain");
  EXPECT_EQ(mime_for_extension("csv"), "text/plain");
  EXPECT_EQ(mime_for_extension("avi"), "application/octet-stream");
  EXPECT_EQ(mime_for_extension("PNG"), "application/octet-stream");
  EXPECT_EQ(mime_for_extension(""), "application/octet-stream");
}

TEST(Classify, OpeningProgram) {
  EXPECT_EQ(program_for_file("Skizze.KRA"), "krita");
  EXPECT_EQ(program_for_file("C:/Daten/Plakat.svg"), "inkscape");
  EXPECT_EQ(program_for_file("C:\\Daten\\szene.blend"), "blender");
  // Without a dot the whole file name is compared, so `kra` counts, while `kra.txt` below is
  // judged by `txt` and gives nothing.
  EXPECT_EQ(program_for_file("a/kra"), "krita");
  EXPECT_EQ(program_for_file("v/schnitt.kdenlive"), "kdenlive");
  // The extension has to match in full: `blend1` is not `blend`.
  for (const char* none : {"szene.blend1", "plan.mockup.json", "kra.txt", "", "a/"}) {
    EXPECT_FALSE(program_for_file(none)) << none;
  }
}

TEST(Classify, ConflictCopies) {
  struct Case {
    const char* path;
    const char* original;  // nullptr: not a copy
  } cases[] = {
      {"Motive/logo.sync-conflict-20240101-120000-ABCDEFG.png", "Motive/logo.png"},
      {"Motive/logo_conflict-2.png", "Motive/logo.png"},
      {"Texte/Angebot (Annas conflicted copy 2024-03-01).pdf", "Texte/Angebot.pdf"},
      {"a/.sync-conflict-1.png", "a/.png"},
      {"Angebot (1).pdf", nullptr},
      {"logo.SYNC-CONFLICT-1.png", nullptr},
      {"notiz.sync-conflict-20240101-120000-ABCDEFG", nullptr},
      {"x (conflicted copy) y.pdf", nullptr},
  };
  // The marker is cut out up to the extension, so `logo_conflict-2.png` leads back to `logo.png`.
  // It is not recognised in capitals, without an extension behind it, or when more text follows
  // the closing bracket. A plain `(1)` is no marker.
  for (const auto& c : cases) {
    auto conflict = detect_conflict_copy(c.path);
    if (c.original) {
      ASSERT_TRUE(conflict) << c.path;
      EXPECT_EQ(conflict->original_rel_path, c.original);
    } else {
      EXPECT_FALSE(conflict) << c.path;
    }
  }
}

TEST(Classify, MillisecondTimes) {
  EXPECT_EQ(format_ms_rfc3339(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(format_ms_rfc3339(1500), "1970-01-01T00:00:01Z");
  // Times are rounded down, not towards zero: -1 ms belongs to the second before the epoch, just
  // as 1500 ms belongs to second 1.
  EXPECT_EQ(format_ms_rfc3339(-1), "1969-12-31T23:59:59Z");
  EXPECT_EQ(format_ms_rfc3339(1'700'000'000'123), "2023-11-14T22:13:20Z");
  EXPECT_EQ(format_ms_rfc3339(253'402'300'800'000), "1970-01-01T00:00:00Z");  // first ms of year 10000
  // A time outside the range that can be written falls back to the epoch, at the low end too.
  EXPECT_EQ(format_ms_rfc3339(INT64_MIN), "1970-01-01T00:00:00Z");
}

TEST(Classify, DefaultMeta) {
  auto meta = default_sidecar_meta("Motive/Logo final.neu.png", "2024-01-01T00:00:00Z");
  SidecarMeta expected;
  // Just the last extension is removed, so `.neu` stays in the title.
  expected.title = "Logo final.neu";
  expected.created_at = expected.updated_at = "2024-01-01T00:00:00Z";
  EXPECT_EQ(meta, expected);
  EXPECT_EQ(default_sidecar_meta(".hidden", "t").title, ".hidden");
  // This path has no file name after the slash, so the path itself becomes the title and the title
  // is not left empty.
  EXPECT_EQ(default_sidecar_meta("a/", "t").title, "a/");
}

}  // namespace
}  // namespace veltro::library
