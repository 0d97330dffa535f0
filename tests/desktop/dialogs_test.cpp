/*
 * Runs the blocking dialog calls against a fake port and checks what comes back. Each call hands
 * the dialog to the runtime, waits for the answer and returns one of three things: a path, an
 * empty optional for a cancelled dialog, or an error. The fake runs dialog_answer in place of a
 * window and records the description it was given, so a test sets the answer first and reads
 * dialogs() afterwards.
 */
#include "dialogs.hpp"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/jobs/job_test_support.hpp"
#include "desktop/shell_fakes.hpp"

namespace veltro::shell {
namespace {

using test::FakePort;

class Dialogs : public ::testing::Test {
 protected:
  Runtime runtime_;
  FakePort port_;
};

TEST_F(Dialogs, PassTheChoiceAndTheDescriptionThrough) {
  std::thread::id shown_on;
  port_.dialog_answer = [&] {
    // Writing to a local from the other thread works because the dialog call returns only once the
    // answer is there.
    shown_on = std::this_thread::get_id();
    return DialogResult(std::filesystem::path("/tmp/Bild.jpeg"));
  };
  const auto saved = save_file_dialog(runtime_, port_, "Bild speichern", "bild.jpg", {"JPEG-Bild", {"jpg", "jpeg"}});
  // Two layers: the outer one tells success from failure, the inner one a choice from a cancelled
  // dialog.
  ASSERT_TRUE(saved && *saved);
  // The path comes back as chosen, whatever the proposed name was.
  EXPECT_EQ(**saved, std::filesystem::path("/tmp/Bild.jpeg"));
  EXPECT_NE(shown_on, std::this_thread::get_id());

  port_.dialog_answer = [] { return DialogResult(std::nullopt); };
  const auto cancelled = pick_folder_dialog(runtime_, port_, "Bibliotheksordner wählen");
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(*cancelled);

  const auto calls = port_.dialogs();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, "save");
  EXPECT_EQ(calls[0].title, "Bild speichern");
  EXPECT_EQ(calls[0].proposed_name, "bild.jpg");
  EXPECT_EQ(calls[0].filter.name, "JPEG-Bild");
  EXPECT_EQ(calls[0].filter.extensions, (std::vector<std::string>{"jpg", "jpeg"}));
  EXPECT_EQ(calls[1].kind, "folder");
  EXPECT_EQ(calls[1].title, "Bibliotheksordner wählen");
}

// An exception thrown while the dialog is shown becomes an internal error with "Dialog: " before
// its text. It gets a correlation id but no log line.
TEST_F(Dialogs, AFailedDialogTaskIsAnUnloggedInternalError) {
  veltro::test::LogCapture log;
  port_.dialog_answer = []() -> DialogResult { throw std::runtime_error("kein Fenster"); };
  const auto failed = pick_folder_dialog(runtime_, port_, "Ordner für Projekte wählen");
  ASSERT_FALSE(failed);
  const auto& internal = std::get<AppError::Internal>(failed.error().v);
  EXPECT_EQ(internal.message, "Dialog: kein Fenster");
  EXPECT_EQ(internal.correlation_id.size(), 36u);
  const auto again = save_file_dialog(runtime_, port_, "t", "n", {});
  ASSERT_FALSE(again);
  // Each failure gets an id of its own, though the cause is the same.
  EXPECT_NE(std::get<AppError::Internal>(again.error().v).correlation_id, internal.correlation_id);
  EXPECT_TRUE(log.lines().empty());

  // The dialog's own error is handed on as it is.
  const AppError own{AppError::Io{IoOp::Read, std::nullopt, "Portal fehlt"}};
  // An error that the dialog returns, instead of throwing, keeps its kind and text: no prefix and
  // no change to an internal error.
  port_.dialog_answer = [&] { return DialogResult(tl::unexpected(own)); };
  EXPECT_EQ(pick_folder_dialog(runtime_, port_, "t").error(), own);

  // With the runtime down the task is dropped. The waiting caller must then get an error rather
  // than block for good.
  runtime_.shutdown();
  const auto dropped = pick_folder_dialog(runtime_, port_, "t");
  ASSERT_FALSE(dropped);
  EXPECT_EQ(std::get<AppError::Internal>(dropped.error().v).message, "Dialog: " + std::string(kTaskDroppedText));
}

TEST_F(Dialogs, TheFolderPickerOfTheSettingsGoesThroughThePort) {
  port_.dialog_answer = [] { return DialogResult(std::filesystem::path("/srv")); };
  PortFolderDialog dialog(runtime_, port_);
  const auto chosen = dialog.pick_folder("Ordner für Programme wählen", std::filesystem::path("/ignored"));
  ASSERT_TRUE(chosen && *chosen);
  EXPECT_EQ(**chosen, std::filesystem::path("/srv"));
  EXPECT_EQ(port_.dialogs().at(0).title, "Ordner für Programme wählen");
}

TEST_F(Dialogs, TheOpenDialogPassesItsFiltersAndItsFailuresThrough) {
  port_.dialog_answer = [] { return DialogResult(std::filesystem::path("/opt/Blender/blender")); };
  const auto chosen = open_file_dialog(runtime_, port_, "Datei öffnen", {{"Bild", {"png"}}, {"Alle", {}}});
  ASSERT_TRUE(chosen && *chosen);
  EXPECT_EQ(**chosen, std::filesystem::path("/opt/Blender/blender"));
  const auto call = port_.dialogs().at(0);
  EXPECT_EQ(call.kind, "open");
  EXPECT_EQ(call.title, "Datei öffnen");
  // A filter without extensions is passed on as a filter with an empty list, not left out; "Alle"
  // relies on that.
  ASSERT_EQ(call.filters.size(), 2u);
  EXPECT_EQ(call.filters[0].name, "Bild");
  EXPECT_EQ(call.filters[0].extensions, std::vector<std::string>{"png"});
  EXPECT_TRUE(call.filters[1].extensions.empty());

  port_.dialog_answer = []() -> DialogResult { throw std::runtime_error("kein Portal"); };
  const auto failed = open_file_dialog(runtime_, port_, "t", {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(std::get<AppError::Internal>(failed.error().v).message, "Dialog: kein Portal");
}

// On Windows and macOS one "Programm" filter with the system's extension is offered. On Linux a
// program file need not have an extension, so no filter is given at all.
TEST_F(Dialogs, TheProgramFilePickerOffersTheFiltersOfItsSystem) {
  struct Case {
    Os os;
    std::vector<std::string> extensions;  // of the one "Programm" filter; empty: no filter
  } const cases[] = {{Os::Windows, {"exe"}}, {Os::Macos, {"app"}}, {Os::Linux, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.os));
    // Each case has its own port, so at(0) is the dialog of this case and not of an earlier one.
    FakePort port;
    port.dialog_answer = [] { return DialogResult(std::nullopt); };
    PortProgramFileDialog dialog(runtime_, port, c.os);
    const auto chosen = dialog.pick_program_file("Krita auswählen");
    ASSERT_TRUE(chosen);
    EXPECT_FALSE(*chosen);
    const auto call = port.dialogs().at(0);
    EXPECT_EQ(call.kind, "open");
    EXPECT_EQ(call.title, "Krita auswählen");
    if (c.extensions.empty()) {
      EXPECT_TRUE(call.filters.empty());
    } else {
      ASSERT_EQ(call.filters.size(), 1u);
      EXPECT_EQ(call.filters[0].name, "Programm");
      EXPECT_EQ(call.filters[0].extensions, c.extensions);
    }
  }

  // The choice comes back as the dialog gave it.
  port_.dialog_answer = [] { return DialogResult(std::filesystem::path("C:\\Tools\\Krita\\krita.exe")); };
  PortProgramFileDialog dialog(runtime_, port_, Os::Windows);
  EXPECT_EQ(dialog.pick_program_file("t").value(), std::filesystem::path("C:\\Tools\\Krita\\krita.exe"));
}

}  // namespace
}  // namespace veltro::shell
