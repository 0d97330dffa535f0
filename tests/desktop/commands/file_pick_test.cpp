/*
 * Checks how file_pick turns a purpose into an open dialog and the picked paths into file handles.
 * The FakePort records title, filters and single or multiple selection for each dialog, and its
 * answer functions supply the paths. Handles are registered in the App as the paths are worked
 * through, so a failure partway leaves the earlier ones in place.
 */
#include "commands/file_pick.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "../shell_fakes.hpp"

namespace veltro::commands {
namespace {

namespace fs = std::filesystem;
using shell::test::FakePort;

class FilePick : public ::testing::Test {
 protected:
  FilePick() : app_(test::open_test_app(dir_)) {}
  test::TempDir dir_;
  std::shared_ptr<App> app_;
  shell::Runtime runtime_;
  FakePort port_;
};

TEST_F(FilePick, ThePurposeChoosesTitleFilterAndSelection) {
  struct Case {
    const char* req;
    const char* kind;
    const char* title;
    std::vector<std::string> extensions;  // empty: all files
  };
  const std::vector<std::string> six{"png", "jpg", "jpeg", "tif", "tiff", "webp"};
  // Without "multiple" the purpose decides: libraryImport selects several files and the others
  // here select one. An explicit value overrides that, as with false for libraryImport, and null
  // leaves the default. A request may also be an array holding the purpose and then the optional
  // flag.
  const Case cases[] = {
      {R"({"purpose":"printcheck"})", "open", "Motiv zum Prüfen wählen", six},
      {R"({"purpose":"printcheck","multiple":true})", "openMultiple", "Motiv zum Prüfen wählen", six},
      {R"({"purpose":"mockupDesign","multiple":null})", "open", "Motiv für das Mockup wählen", six},
      {R"(["socialImage"])", "open", "Bild wählen", {"png", "jpg", "jpeg", "webp"}},
      {R"({"purpose":"bgremove"})", "open", "Bild zum Freistellen wählen", six},
      {R"({"purpose":"libraryImport"})", "openMultiple", "Dateien für die Bibliothek wählen", {}},
      {R"(["libraryImport",false])", "open", "Dateien für die Bibliothek wählen", {}},
      {R"({"purpose":"packImport"})", "open", "Austauschpaket wählen", {"veltropack"}},
      {R"({"purpose":"openAny"})", "open", "Datei wählen", {}},
  };
  for (const auto& c : cases) {
    // The port keeps the dialogs of all cases, so each case checks for one more than before and
    // looks at the last one.
    const auto before = port_.dialogs().size();
    const auto reply = file_pick(*app_, runtime_, port_, c.req);
    ASSERT_TRUE(reply) << c.req;
    EXPECT_EQ(*reply, "[]") << c.req;  // cancelled
    const auto calls = port_.dialogs();
    ASSERT_EQ(calls.size(), before + 1) << c.req;
    const auto& call = calls.back();
    EXPECT_EQ(call.kind, c.kind) << c.req;
    EXPECT_EQ(call.title, c.title) << c.req;
    if (c.extensions.empty()) {
      EXPECT_TRUE(call.filters.empty()) << c.req;
    } else {
      ASSERT_EQ(call.filters.size(), 1u) << c.req;
      EXPECT_EQ(call.filters[0].extensions, c.extensions) << c.req;
    }
  }
  // An unknown purpose, one element too many, no purpose, and a flag of the wrong type. All are
  // faults of the request itself, so the error is a plain string and not an AppError object.
  for (const char* bad : {R"({"purpose":"alles"})", R"(["openAny",true,1])", R"({"multiple":true})",
                          R"({"purpose":"openAny","multiple":"ja"})"}) {
    const auto reply = file_pick(*app_, runtime_, port_, bad);
    ASSERT_FALSE(reply) << bad;
    EXPECT_TRUE(reply.error().to_value().is_string()) << bad;
  }
}

TEST_F(FilePick, EveryPickedFileBecomesADialogHandleUntilOneFails) {
  const auto a = dir_.path() / "a.png";
  const auto c = dir_.path() / "c.png";
  std::ofstream(a) << "a";
  std::ofstream(c) << "c";
  port_.multi_dialog_answer = [&] {
    return shell::MultiDialogResult(std::vector<fs::path>{a, c});
  };
  const auto both = file_pick(*app_, runtime_, port_, R"({"purpose":"printcheck","multiple":true})");
  ASSERT_TRUE(both);
  const auto handles = nlohmann::json::parse(*both);
  ASSERT_EQ(handles.size(), 2u);
  EXPECT_EQ(handles[0]["name"], "a.png");
  EXPECT_EQ(handles[1]["source"], "dialog");

  port_.multi_dialog_answer = [&] {
    return shell::MultiDialogResult(std::vector<fs::path>{a, dir_.path() / "weg.png", c});
  };
  // The first pick has already registered handles, so the count is compared with this starting
  // value and not with zero.
  const auto registered = app_->file_handles.size();
  const auto failed = file_pick(*app_, runtime_, port_, R"({"purpose":"libraryImport"})");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_value()["kind"], "io");
  // "a.png" is registered, "weg.png" doesn't exist and ends the command, and "c.png" is not
  // reached. That makes one new handle, although "a.png" had been picked before.
  EXPECT_EQ(app_->file_handles.size(), registered + 1);  // the first one stays

  // An exception thrown by the dialog must come back as an ordinary rejection, with its text
  // behind the prefix "Dialog: ".
  port_.dialog_answer = [] () -> shell::DialogResult { throw std::runtime_error("kaputt"); };
  const auto broken = file_pick(*app_, runtime_, port_, R"({"purpose":"openAny"})");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().to_value()["message"], "Dialog: kaputt");
}

}  // namespace
}  // namespace veltro::commands
