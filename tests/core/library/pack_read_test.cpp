/*
 * Builds .veltropack archives and checks what read_pack accepts, which message it gives when it
 * refuses, and how an entry compares with files already in the library. Most packs are written
 * with libzip from a list of names and bytes; the damaged ones are built in memory, changed and
 * written out raw. A pack holds a manifest at its root, files under files/ and optional sidecars
 * under meta/, and many cases break one of these relations while the rest stays valid. The last
 * test covers the format's helpers without an archive: allowed file types, event JSON and the
 * manifest text.
 */
#include "library/pack_read.hpp"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zip.h>

#include "../install/archive_fixtures.hpp"
#include "../library_english.hpp"
#include "../temp_dir.hpp"
#include "../warning_capture.hpp"
#include "library/pack_import.hpp"
#include "util/hash.hpp"

namespace veltro::library {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using Entries = std::vector<std::pair<std::string, std::string>>;

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Returns void because gtest's ASSERT macros need that. A failed ASSERT leaves this function but
// not its caller, which goes on with whatever is at path.
void write_zip(const fs::path& path, const Entries& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, bytes] : entries) {
    // A name ending in a slash stands for a folder. The slash is cut off because libzip adds its
    // own.
    if (name.ends_with("/")) {
      ASSERT_GE(zip_dir_add(zip, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8), 0);
      continue;
    }
    // The last argument of zip_source_buffer hands the buffer to libzip, which releases it with
    // free(), so it must come from malloc. It also has to live until zip_close, when the data is
    // read. The extra byte keeps the request above zero for empty content.
    auto* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
    std::memcpy(copy, bytes.data(), bytes.size());
    zip_source_t* source = zip_source_buffer(zip, copy, bytes.size(), 1);
    ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  // libzip writes the archive here; until this call the added entries are only pending.
  ASSERT_EQ(zip_close(zip), 0);
}

// Size and digest are taken from the bytes, so the entry matches a file with that content. Cases
// that need a mismatch change a field afterwards or build the PackEntry by hand. The kind is
// "image" whatever the extension.
PackEntry entry_for(const std::string& rel, const std::string& bytes) {
  return PackEntry{rel, bytes.size(), sha256_hex(bytes), "image"};
}

PackManifest manifest_of(std::vector<PackEntry> entries) {
  return PackManifest{1, "Motive", "Jana", "2026-12-19T10:00:00Z", "0.1.0", std::move(entries)};
}

class ExchangePackRead : public ::testing::Test {
 protected:
  fs::path pack() const { return dir_.path() / "test.veltropack"; }
  // Folds the outcome into one string so that a table can hold it: the refusal's message,
  // "(opened)" for success, or "(other error)" for an error that is not PackInvalid. Each call
  // overwrites the same pack file.
  std::string reason(const Entries& entries) {
    write_zip(pack(), entries);
    auto opened = read_pack(pack());
    if (opened) return "(opened)";
    if (const auto* bad = std::get_if<LibraryError::PackInvalid>(&opened.error().v)) return bad->message;
    return "(other error)";
  }
  TempDir dir_;
};

TEST_F(ExchangePackRead, AValidPackOpensWithItsManifestAndSidecars) {
  const std::string a = "png-bytes", b = "svg-bytes";
  const auto manifest = manifest_of({entry_for("Motive/a.png", a), entry_for("logo.svg", b)});
  // The folder entries are not in the manifest and must not be refused for that. Only a.png has a
  // sidecar, so a file may come without one.
  write_zip(pack(), {{"files/", ""},
                     {"files/Motive/", ""},
                     {"files/Motive/a.png", a},
                     {"files/logo.svg", b},
                     {"meta/Motive/a.png.json", "{}"},
                     {std::string(kPackManifestName), write_pack_manifest(manifest)}});
  auto opened = read_pack(pack());
  ASSERT_TRUE(opened) << diagnostic(opened.error());
  EXPECT_EQ(opened->manifest, manifest);
  // Sidecars are recorded under the path of the file they describe, without the meta/ prefix and
  // the .json ending.
  EXPECT_EQ(opened->sidecars, (std::set<std::string>{"Motive/a.png"}));
  EXPECT_NE(opened->archive, nullptr);
}

TEST_F(ExchangePackRead, ManifestAndArchiveRefusalsCarryTheirMessages) {
  const std::string a = "bytes";
  // Adds the manifest as the last member, so reading must not depend on its place in the archive.
  // Both arguments are copies and the shared manifests stay as they are.
  auto with = [&](PackManifest m, Entries files) {
    files.emplace_back(std::string(kPackManifestName), write_pack_manifest(m));
    return files;
  };
  auto upper = entry_for("a.png", a);
  for (char& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto big = entry_for("a.png", a);
  // Exactly 4 GiB. The case that uses it adds a file of one byte, which takes the total to
  // 4294967297.
  big.size = 4'294'967'296;
  auto huge = entry_for("b.png", a);
  // Added to the five bytes of the other file, this would wrap an unsigned 64-bit sum round to 4
  // and look tiny. The total must be checked in a way that notices this.
  huge.size = UINT64_MAX;
  auto v2 = manifest_of({});
  v2.format_version = 2;
  auto v0 = manifest_of({});
  v0.format_version = 0;
  struct Case {
    const char* name;
    Entries entries;
    std::string reason;
  };
  // Many manifest cases contain no files at all and still expect the manifest's own fault, so
  // those rules must run before the archive is searched for missing files. Case is treated in two
  // ways: paths in the manifest that differ only in case are duplicates, since they could collide
  // on disk, but a member must match its manifest path exactly. The sidecar cases expect meta/, a
  // listed path and .json together.
  const Case cases[] = {
      {"manifest in a folder", {{"inner/veltropack.json", "{}"}}, "veltropack.json fehlt"},
      {"broken json", {{"veltropack.json", "{"}}, "veltropack.json nicht lesbar: kein gültiges JSON (Zeile 1, Spalte 1)"},
      {"missing key", {{"veltropack.json", R"({"formatVersion":1,"title":"t","createdAt":"c","appVersion":"v","entries":[]})"}},
       "veltropack.json nicht lesbar: Feld „createdBy“ fehlt (Zeile 1,"},
      {"format 2", with(v2, {}), "Paketformat 2 wird nicht unterstützt"},
      {"format 0", with(v0, {}), "Paketformat 0 wird nicht unterstützt"},
      {"dot-dot", with(manifest_of({entry_for("../a.png", a)}), {}), "Pfad `../a.png` ist unsicher: "},
      {"reserved", with(manifest_of({entry_for(".veltro/a.png", a)}), {}),
       "Das Paket darf nichts in den Ordner .veltro schreiben"},
      {"program", with(manifest_of({entry_for("tool.exe", a)}), {}), "Der Dateityp von `tool.exe` ist in "},
      {"no dot", with(manifest_of({entry_for("README", a)}), {}), "Der Dateityp von `README` ist in "},
      {"duplicate by case", with(manifest_of({entry_for("Motive/a.png", a), entry_for("motive/A.PNG", a)}), {}),
       "Pfad `motive/A.PNG` kommt doppelt vor"},
      {"short digest", with(manifest_of({PackEntry{"a.png", 5, "abc", "image"}}), {}),
       "Prüfsumme von `a.png` ist ungültig"},
      {"over 4 GB", with(manifest_of({big, entry_for("c.png", "x")}), {}), "Das Paket ist entpackt größer als 4 GB"},
      {"no wrap", with(manifest_of({entry_for("a.png", a), huge}), {}), "Das Paket ist entpackt größer als 4 GB"},
      {"file not listed", with(manifest_of({}), {{"files/x.png", a}}), "`files/x.png` steht nicht im Manifest"},
      {"empty sidecar name", with(manifest_of({entry_for("a.png", a)}), {{"files/a.png", a}, {"meta/.json", "{}"}}),
       "`meta/.json` gehört zu keiner Datei im Manifest"},
      {"sidecar without json", with(manifest_of({entry_for("a.png", a)}), {{"files/a.png", a}, {"meta/a.png", "{}"}}),
       "Unbekannter Eintrag `meta/a.png`"},
      {"root file", with(manifest_of({}), {{"run.sh", "#!"}}), "Unbekannter Eintrag `run.sh`"},
      {"other case", with(manifest_of({entry_for("Motive/a.png", a)}), {{"files/motive/a.png", a}}),
       "`Motive/a.png` fehlt im Paket"},
      {"size differs", with(manifest_of({PackEntry{"a.png", 99, sha256_hex(a), "image"}}), {{"files/a.png", a}}),
       "Größe von `a.png` passt nicht zum Manifest"},
      // Upper-case digests are well-formed; only the comparison with the library rejects them.
      {"upper-case digest", with(manifest_of({upper}), {{"files/a.png", a}}), "(opened)"},
      {"hidden png", with(manifest_of({entry_for(".hidden.png", a)}), {{"files/.hidden.png", a}}), "(opened)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = reason(c.entries);
    // Compares only the beginning, because some reasons stop before a detail or a list that
    // follows in the message.
    EXPECT_TRUE(got.starts_with(c.reason)) << got;
  }
}

TEST_F(ExchangePackRead, LimitsOnEntriesAndManifestSize) {
  // 10016 directory entries pass the count, one more is refused first.
  Entries many;
  // 10015 folders and the manifest make 10016 entries, so the manifest counts as one of them.
  for (int i = 0; i < 10015; ++i) many.emplace_back("d" + std::to_string(i) + "/", "");
  many.emplace_back(std::string(kPackManifestName), write_pack_manifest(manifest_of({})));
  EXPECT_EQ(reason(many), "(opened)");
  many.emplace_back("extra/", "");
  EXPECT_EQ(reason(many), "Das Paket enthält zu viele Einträge");

  std::string padded = write_pack_manifest(manifest_of({}));
  // Fills the manifest up to exactly the limit. The spaces go in before the last character, where
  // JSON allows them, so the text still parses and only its length changes. One more space then
  // takes it over.
  padded.insert(padded.size() - 1, std::string(kMaxPackManifestBytes - padded.size(), ' '));
  EXPECT_EQ(reason({{std::string(kPackManifestName), padded}}), "(opened)");
  padded.insert(padded.size() - 1, " ");
  EXPECT_EQ(reason({{std::string(kPackManifestName), padded}}), "veltropack.json ist zu groß");

  std::vector<PackEntry> entries;
  // The loop runs up to and including kMaxPackEntries, one entry too many. None of these files is
  // in the archive, so the count has to be refused before missing files are reported.
  for (std::size_t i = 0; i <= kMaxPackEntries; ++i) entries.push_back(entry_for("f" + std::to_string(i) + ".png", "x"));
  EXPECT_EQ(reason({{std::string(kPackManifestName), write_pack_manifest(manifest_of(entries))}}),
            "Mehr als 5000 Einträge");

  // A file that is there but is no archive is a fault of the pack, while a file that cannot be
  // found is an IoError, so callers can tell the two apart.
  write_text(dir_.path() / "plain.veltropack", "not a zip");
  auto plain = read_pack(dir_.path() / "plain.veltropack");
  ASSERT_FALSE(plain);
  EXPECT_TRUE(std::get<LibraryError::PackInvalid>(plain.error().v).message.starts_with("Kein gültiges Paket: "));
  auto missing = read_pack(dir_.path() / "fehlt.veltropack");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(std::holds_alternative<IoError>(missing.error().v));
}

TEST_F(ExchangePackRead, DamagedZipsReadInGermanAndTheLibraryTextIsLogged) {
  const std::string a = "png-bytes-png-bytes";
  const std::string good = test::build_zip({test::zip_file("files/a.png", a),
                                            test::zip_file(std::string(kPackManifestName),
                                                           write_pack_manifest(manifest_of({entry_for("a.png", a)})))});
  // Stored entries: one changed byte breaks the checksum of that entry only.
  const auto flipped = [&](std::string_view part) {
    std::string bytes = good;
    // Flips one bit in the second byte of part, so "formatVersion" becomes "fOrmatVersion". The
    // length stays the same and the offsets in the archive remain right, which leaves the checksum
    // as the only thing that is wrong. part must occur in the archive, and the first match is the
    // one changed.
    bytes[bytes.find(part) + 1] ^= 0x20;
    return bytes;
  };
  struct Case {
    const char* label;
    std::string bytes;
    bool import;
    std::string reason;
  };
  // Half an archive reads as no ZIP at all because the format keeps its directory at the end. The
  // damaged member goes through import_pack, which reads the files' contents; the other cases
  // already fail while the pack is being opened.
  const Case cases[] = {
      {"not a zip", "not a zip at all", false, "Kein gültiges Paket: keine ZIP-Datei"},
      {"cut short", good.substr(0, good.size() / 2), false, "Kein gültiges Paket: keine ZIP-Datei"},
      {"damaged manifest", flipped("formatVersion"), false, "veltropack.json nicht lesbar: Prüfsumme stimmt nicht"},
      {"damaged member", flipped(a), true, "`a.png` nicht lesbar: Prüfsumme stimmt nicht"},
  };
  const fs::path library = dir_.path() / "bibliothek";
  fs::create_directories(library);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    write_text(pack(), c.bytes);
    // Set up inside the loop and before the call, so a warning logged for one case cannot satisfy
    // the next.
    const test::WarningCapture log;
    std::optional<LibraryError> error;
    if (c.import) {
      auto imported = import_pack(library, pack(), ConflictPolicy::Skip, nullptr, CancellationToken());
      if (!imported) error = imported.error();
    } else {
      auto opened = read_pack(pack());
      if (!opened) error = opened.error();
    }
    ASSERT_TRUE(error);
    const auto* bad = std::get_if<LibraryError::PackInvalid>(&error->v);
    ASSERT_NE(bad, nullptr) << diagnostic(*error);
    EXPECT_EQ(bad->message, c.reason);
    // The German message must not carry libzip's own wording; that belongs in the logged warning
    // checked next.
    EXPECT_FALSE(test::has_library_english(bad->message)) << bad->message;
    EXPECT_TRUE(log.has_warning_starting("ZIP-Bibliothek meldet: "));
  }
}

TEST_F(ExchangePackRead, EntryStateAgainstTheLibrary) {
  const fs::path root = dir_.path() / "lib";
  // A folder with the name of an entry, to show that something other than a file at the target
  // counts as a conflict.
  fs::create_directories(root / "ordner.png");
  write_text(root / "same.png", "abc");
  // Same length as "abc", so only the digest can tell the two files apart; longer.png already
  // differs in size.
  write_text(root / "other.png", "abd");
  write_text(root / "longer.png", "abcd");
  auto upper = entry_for("same.png", "abc");
  for (char& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    PackEntry entry;
    PackEntryState state;
  };
  // The upper-case digest names the same content but is compared as text, which makes it a
  // conflict. "../same.png" would lead to a path outside root where nothing exists, so a bare
  // check for existence would call it New; the unsafe path has to be caught first.
  const Case cases[] = {
      {entry_for("neu.png", "abc"), PackEntryState::New},
      {entry_for("same.png", "abc"), PackEntryState::Identical},
      {upper, PackEntryState::Conflict},
      {entry_for("other.png", "abc"), PackEntryState::Conflict},
      {entry_for("longer.png", "abc"), PackEntryState::Conflict},
      {entry_for("ordner.png", "abc"), PackEntryState::Conflict},
      {entry_for("../same.png", "abc"), PackEntryState::Conflict},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.rel_path);
    EXPECT_EQ(pack_entry_state(root, c.entry), c.state);
  }
}

TEST(PackFormat, AllowedTypesEventsAndManifestText) {
  // The extension is compared without case, and a leading dot is fine as long as a name and an
  // extension follow.
  for (auto path : {"a.png", "Bild.PNG", "x/.hidden.png", "clip.kdenlive", "a\\b.woff2"}) {
    EXPECT_TRUE(is_allowed_pack_file(path)) << path;
  }
  // ".png" and "x/.png" have nothing before the dot and "a." has nothing after it, so none of them
  // counts as having an extension.
  for (auto path : {"tool.exe", "run.sh", "README", ".png", "a.", "x/.png", "link.lnk"}) {
    EXPECT_FALSE(is_allowed_pack_file(path)) << path;
  }
  // Fields that do not apply are left out instead of being written as empty or zero: no done for
  // Started, no jobId when it is empty, and the type alone for Finished.
  EXPECT_EQ(pack_event_json({PackEvent::Type::Started, "job-1", 0, 3}), R"({"type":"started","jobId":"job-1","total":3})");
  EXPECT_EQ(pack_event_json({PackEvent::Type::Progress, "", 1, 3}), R"({"type":"progress","done":1,"total":3})");
  EXPECT_EQ(pack_event_json({PackEvent::Type::Finished}), R"({"type":"finished"})");

  const auto manifest = manifest_of({entry_for("a.png", "x")});
  const std::string text = write_pack_manifest(manifest);
  // Fixes the order of the keys and the indentation of two spaces, which reading the text back
  // would not notice.
  EXPECT_TRUE(text.starts_with("{\n  \"formatVersion\": 1,\n  \"title\": \"Motive\",")) << text;
  EXPECT_EQ(parse_pack_manifest(text), manifest);
  // The array form of a record reads like the object.
  auto array_form = parse_pack_manifest(R"([1, "t", "c", "d", "v", [["a.png", 1, "h", "image"]]])");
  ASSERT_TRUE(array_form);
  EXPECT_EQ(array_form->entries.at(0).rel_path, "a.png");
  // Unknown keys are ignored, repeated ones refused.
  EXPECT_TRUE(parse_pack_manifest(
      R"({"formatVersion":1,"title":"t","createdBy":"","createdAt":"c","appVersion":"v","entries":[],"extra":0})"));
  EXPECT_FALSE(parse_pack_manifest(
      R"({"formatVersion":1,"title":"t","title":"u","createdBy":"","createdAt":"c","appVersion":"v","entries":[]})"));
}

}  // namespace
}  // namespace veltro::library
