/*
 * Plays back file dialog answers from a JSON array on disk, each call taking one from the front,
 * and logs every dialog request as one JSON line in a second file. The fixture gives each test its
 * own temporary folder, so queues and logs never mix. Most checks compare raw file text, which
 * makes key order, spacing and the final newline part of the format.
 */
#include "gtk/scripted_dialogs.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"
#include "util/fs.hpp"

namespace veltro::shell {
namespace {

class ScriptedDialogs : public ::testing::Test {
 protected:
  void write_answers(std::string_view text) {
    std::ofstream(dir.path() / std::string(kScriptedAnswersFile), std::ios::trunc) << text;
  }
  // The fallback text keeps a missing or unreadable file distinct from an empty one.
  std::string answers_text() { return read_file(dir.path() / std::string(kScriptedAnswersFile)).value_or("<none>"); }

  test::TempDir dir;
};

TEST_F(ScriptedDialogs, AnswersComeInOrderAndNullOrAnEmptyQueueCancel) {
  write_answers(R"(["/tmp/out/a.zip", null, "/tmp/Ordner"])");
  EXPECT_EQ(take_scripted_answer(dir.path()), std::filesystem::path("/tmp/out/a.zip"));
  // Taking an answer rewrites the file with the rest: three entries become two, in compact form.
  EXPECT_EQ(answers_text(), "[null,\"/tmp/Ordner\"]\n");
  EXPECT_EQ(take_scripted_answer(dir.path()), std::nullopt);
  EXPECT_EQ(take_scripted_answer(dir.path()), std::filesystem::path("/tmp/Ordner"));
  EXPECT_EQ(answers_text(), "[]\n");
  EXPECT_EQ(take_scripted_answer(dir.path()), std::nullopt);
}

TEST_F(ScriptedDialogs, AMissingOrBrokenQueueCancelsAndIsLeftAlone) {
  EXPECT_EQ(take_scripted_answer(dir.path()), std::nullopt);
  // An object instead of an array, an entry that is neither string nor null, and a cut-off array.
  // The usable "/x" behind the 1 is not taken either.
  for (const char* broken : {"{\"a\":1}", "[1, \"/x\"]", "[\"/x\""}) {
    write_answers(broken);
    EXPECT_EQ(take_scripted_answer(dir.path()), std::nullopt) << broken;
    EXPECT_EQ(answers_text(), broken);
  }
}

TEST_F(ScriptedDialogs, EveryRequestIsRecordedAsOneLine) {
  record_dialog_request(dir.path(), "save", "Bild speichern", std::string("motiv.jpg"),
                        FileFilter{"JPEG-Bild", {"jpg", "jpeg"}});
  record_dialog_request(dir.path(), "folder", "Bibliotheksordner wählen", std::nullopt, std::nullopt);
  auto text = read_file(dir.path() / std::string(kScriptedRequestsFile));
  ASSERT_TRUE(text.has_value());
  // Absent values are written as null, not left out.
  EXPECT_EQ(*text,
            "{\"kind\":\"save\",\"title\":\"Bild speichern\",\"proposedName\":\"motiv.jpg\","
            "\"filter\":{\"name\":\"JPEG-Bild\",\"extensions\":[\"jpg\",\"jpeg\"]}}\n"
            "{\"kind\":\"folder\",\"title\":\"Bibliotheksordner wählen\",\"proposedName\":null,\"filter\":null}\n");
}

TEST_F(ScriptedDialogs, AnOpenRequestListsAllItsFilters) {
  // An open request writes a "filters" array, and no filters give [] where a save request has a
  // single "filter" or null.
  record_open_dialog_request(dir.path(), "Krita auswählen", {{"Programm", {"exe"}}, {"Alle Dateien", {}}});
  record_open_dialog_request(dir.path(), "Krita auswählen", {});
  EXPECT_EQ(read_file(dir.path() / std::string(kScriptedRequestsFile)).value_or("<none>"),
            "{\"kind\":\"open\",\"title\":\"Krita auswählen\",\"proposedName\":null,\"filters\":["
            "{\"name\":\"Programm\",\"extensions\":[\"exe\"]},{\"name\":\"Alle Dateien\",\"extensions\":[]}]}\n"
            "{\"kind\":\"open\",\"title\":\"Krita auswählen\",\"proposedName\":null,\"filters\":[]}\n");
}

}  // namespace
}  // namespace veltro::shell
