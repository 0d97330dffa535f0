/*
 * Checks the text form of the install journal from both sides and the file names derived from an
 * installation's paths. A journal is serialized, compared character by character, then parsed back
 * and compared as a value; malformed texts must be refused. The write path is checked for leaving
 * no file behind when a path cannot be put into JSON.
 */
#include "install/journal.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/state/state_fixtures.hpp"
#include "core/temp_dir.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

TEST(InstallJournalFile, IsPrettyJsonInFixedKeyOrderWithOneLineFeed) {
  InstallJournal journal;
  journal.state = "extracting";
  journal.staging_dir = "/p/.staging/j";
  journal.target_dir = "/p/krita/5.2.3";
  journal.installation = test::exe_installation();
  auto text = serialize_install_journal(journal);
  ASSERT_TRUE(text);
  auto installation = serialize_stored_installation(journal.installation);
  ASSERT_TRUE(installation);
  std::string nested;  // the installation object, indented one level
  // The stored installation starts at column 0. Inside the journal every line after its first sits
  // two spaces deeper, so two spaces follow each line feed.
  for (char c : *installation) {
    nested += c;
    if (c == '\n') nested += "  ";
  }
  EXPECT_EQ(*text,
            "{\n"
            "  \"state\": \"extracting\",\n"
            "  \"stagingDir\": \"/p/.staging/j\",\n"
            "  \"targetDir\": \"/p/krita/5.2.3\",\n"
            "  \"oldDir\": null,\n"
            "  \"installation\": " +
                nested + "\n}\n");

  // The text above has oldDir as null, so the round trip uses a set value to cover the other form
  // of that field.
  journal.old_dir = fs::path("/p/krita/5.2.3.old-7");
  auto with_old = serialize_install_journal(journal);
  ASSERT_TRUE(with_old);
  auto back = parse_install_journal(*with_old);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, journal);
}

TEST(InstallJournalFile, ReadsStrictly) {
  const std::string installation = *serialize_stored_installation(test::exe_installation());
  const std::string base = R"({"state": "renamed", "stagingDir": "/s", "targetDir": "/t", )";
  struct Case {
    std::string text;
    bool ok;
  };
  // An absent oldDir and a null one both parse, and white space may follow the object, but a
  // missing installation, a number as path or cut-off text fails.
  const std::vector<Case> cases = {
      {base + R"("installation": )" + installation + "}", true},  // oldDir absent
      {base + R"("oldDir": null, "installation": )" + installation + "}\n  ", true},
      {base + R"("oldDir": "/o", "installation": )" + installation + "} x", false},  // trailing text
      {base + R"("oldDir": "/o"})", false},                                           // no installation
      {base + R"("oldDir": 5, "installation": )" + installation + "}", false},
      {"{\"state\": ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_install_journal(c.text).has_value(), c.ok) << c.text;
  }
}

TEST(InstallJournalFile, PathWithoutTextFormIsAWriteError) {
  test::TempDir dir;
  InstallJournal journal;
  journal.state = "extracting";
  // The byte 0xFF occurs in no valid UTF-8 text, so this path has no JSON string.
  journal.staging_dir = fs::path(std::string("/p/\xff"));
  journal.installation = test::exe_installation();
  const fs::path path = dir.path() / "j.journal.json";
  auto written = write_install_journal(path, journal);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().op, IoOp::Write);
  // The error names the journal file that was to be written, not the staging path that could not
  // be converted.
  EXPECT_EQ(written.error().path, path);
  EXPECT_FALSE(fs::exists(path));
}

TEST(StagingLayout, NamesJournalAndOldCopy) {
  EXPECT_EQ(install_journal_path("/p", "abc"), fs::path("/p/.staging/abc.journal.json"));
  EXPECT_EQ(old_copy_path("/p/krita/5.2.3", 1700000000), fs::path("/p/krita/5.2.3.old-1700000000"));
  // A negative time is raised to 0, so -5 ends in old-0 and no second minus sign enters the name.
  EXPECT_EQ(old_copy_path("/p/krita/5.2.3", -5), fs::path("/p/krita/5.2.3.old-0"));
}

}  // namespace
}  // namespace veltro
