#include "save_target.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/file_text.hpp"
#include "core/temp_dir.hpp"
#include "library/pack_export.hpp"

namespace veltro::shell {
namespace {

namespace fs = std::filesystem;

// The dialog answers in turn; an exhausted list is a cancel.
struct Answers {
  std::vector<std::optional<fs::path>> answers;
  std::vector<std::string> proposed;
  DialogResult operator()(std::string_view name) {
    proposed.emplace_back(name);
    if (answers.empty()) return std::optional<fs::path>{};
    auto next = answers.front();
    answers.erase(answers.begin());
    return next;
  }
};

// The dialog's question about replacing covered only the name as typed: a
// file the export's extension lands on is offered to the dialog again by its
// whole path, and is only written once the dialog answered that very name.
TEST(SaveTarget, AnAppendedNameOnAnExistingFileGoesBackToTheDialog) {
  test::TempDir dir;
  const fs::path existing = dir.path() / "Paket.veltropack";
  std::ofstream(existing, std::ios::binary) << "das Paket des Nutzers";
  struct Case {
    const char* name;
    std::vector<std::optional<fs::path>> answers;
    std::optional<fs::path> written;    // nothing: cancelled
    std::vector<std::string> proposed;  // what the dialog was offered, in turn
  };
  const std::string full = existing.string();
  const std::vector<Case> cases = {
      {"typed with its extension: asked by the dialog", {existing}, existing, {"Paket.veltropack"}},
      {"a free appended name", {dir.path() / "Neu"}, dir.path() / "Neu.veltropack", {"Paket.veltropack"}},
      {"an appended name on the user's file, then confirmed",
       {dir.path() / "Paket", existing},
       existing,
       {"Paket.veltropack", full}},
      {"an appended name on the user's file, then cancelled",
       {dir.path() / "Paket"},
       std::nullopt,
       {"Paket.veltropack", full}},
      {"an appended name on the user's file, then another name",
       {dir.path() / "Paket", dir.path() / "Anders"},
       dir.path() / "Anders.veltropack",
       {"Paket.veltropack", full}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answers dialog{c.answers, {}};
    auto chosen =
        choose_save_target(std::ref(dialog), "Paket.veltropack", library::pack_target_with_extension);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, c.written);
    EXPECT_EQ(dialog.proposed, c.proposed);
    EXPECT_EQ(test::read_text(existing), "das Paket des Nutzers");
  }
}

}  // namespace
}  // namespace veltro::shell
