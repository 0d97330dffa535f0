/*
 * Saves image bytes through export_save_image to its three kinds of destination: a path from the
 * dialog, the library and a project. The image travels as the raw body, while its description is
 * percent-encoded JSON in a header that meta_header builds. A FakePort plays the save dialog and
 * records each call, so the tests can check what was proposed as well as what ended up on disk.
 */
#include "commands/export.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "../shell_fakes.hpp"
#include "util/fs.hpp"

namespace veltro::commands {
namespace {

namespace fs = std::filesystem;
using shell::test::FakePort;

// The eight bytes of the PNG signature followed by plain text. It isn't a decodable image, so
// these tests rely on the bytes being stored as they come.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "bild";

std::map<std::string, std::string> meta_header(std::string_view json) {
  std::string encoded;
  // Everything except letters and digits is escaped, so "{" becomes "%7B". The unsigned type
  // matters: a negative char would be undefined for isalnum and would print more than two hex
  // digits.
  for (const unsigned char c : json) {
    if (std::isalnum(c)) {
      encoded.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      encoded += buf;
    }
  }
  return {{"x-veltro-export-meta", encoded}, {"content-type", "application/octet-stream"}};
}

class ExportSaveImage : public ::testing::Test {
 protected:
  ExportSaveImage() : app_(test::open_test_app(dir_)) {}
  // On an unexpected success this records the failure and returns null JSON, so a field lookup on
  // the result yields null and no missing error is read.
  nlohmann::json rejection(const Reply& reply) {
    EXPECT_FALSE(reply);
    return reply ? nlohmann::json() : reply.error().to_value();
  }
  test::TempDir dir_;
  std::shared_ptr<App> app_;
  shell::Runtime runtime_;
  FakePort port_;
};

TEST_F(ExportSaveImage, RefusesAnUnusableDescriptionOrBody) {
  EXPECT_EQ(rejection(export_save_image(*app_, runtime_, port_, kPng, {}))["reason"],
            "Der Kopf mit den Bildangaben fehlt");
  // "%zz" has the shape of an escape but no hex digits, so it fails at decoding, before any JSON
  // is read.
  EXPECT_EQ(rejection(export_save_image(*app_, runtime_, port_, kPng, {{"x-veltro-export-meta", "%zz"}}))["reason"],
            "Die Bildangaben sind nicht lesbar kodiert");
  // The JSON is well formed but has neither format nor destination.
  const auto invalid = rejection(export_save_image(*app_, runtime_, port_, kPng, meta_header(R"({"fileName":"a"})")));
  EXPECT_TRUE(invalid["reason"].get<std::string>().starts_with("Die Bildangaben sind ungültig: missing field"));
  auto json_body = meta_header(R"({"fileName":"a","format":"png","destination":{"kind":"dialog"}})");
  json_body["content-type"] = "application/json";
  EXPECT_EQ(rejection(export_save_image(*app_, runtime_, port_, "{}", json_body))["reason"],
            "Das Bild muss als Rohdaten kommen");
  // All of these refusals come before the user is asked for a path.
  EXPECT_TRUE(port_.dialogs().empty());
}

TEST_F(ExportSaveImage, TheDialogPathGetsItsExtensionAndNeverSilentlyReplacesAFile) {
  const auto meta = meta_header(R"({"fileName":"Plakat.png","format":"png","destination":{"kind":"dialog"}})");
  std::ofstream(dir_.path() / "vorhanden.png") << "alt";
  // Typed without the extension, landing on a file nobody confirmed: asked again.
  std::vector<fs::path> answers{dir_.path() / "vorhanden", dir_.path() / "neu"};
  // Each dialog uses up one answer, and there are two: "vorhanden" becomes the existing
  // "vorhanden.png" and leads to a second dialog, then "neu" becomes "neu.png", which is free.
  port_.dialog_answer = [&]() -> shell::DialogResult {
    auto next = answers.front();
    answers.erase(answers.begin());
    return next;
  };
  const auto saved = export_save_image(*app_, runtime_, port_, kPng, meta);
  ASSERT_TRUE(saved) << saved.error().to_value().dump();
  EXPECT_EQ(nlohmann::json::parse(*saved)["name"], "neu.png");
  // The old content must survive, because the user had typed "vorhanden" and so never agreed to
  // replace "vorhanden.png".
  EXPECT_EQ(*read_file(dir_.path() / "vorhanden.png"), "alt");
  EXPECT_EQ(*read_file(dir_.path() / "neu.png"), kPng);
  const auto calls = port_.dialogs();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].title, "Bild speichern");
  EXPECT_EQ(calls[0].proposed_name, "Plakat.png");
  EXPECT_EQ(calls[0].filter.name, "PNG-Bild");
  // Offered again by the whole name, so the dialog itself asks about replacing it.
  EXPECT_EQ(calls[1].proposed_name, (dir_.path() / "vorhanden.png").string());

  // A name the user typed with its extension was confirmed in the dialog.
  port_.dialog_answer = [&]() -> shell::DialogResult { return dir_.path() / "vorhanden.PNG"; };
  ASSERT_TRUE(export_save_image(*app_, runtime_, port_, kPng, meta));
  port_.dialog_answer = [] { return shell::DialogResult(std::nullopt); };
  // Cancelling the dialog is a success with the JSON value null, not a rejection.
  EXPECT_EQ(*export_save_image(*app_, runtime_, port_, kPng, meta), "null");
}

TEST_F(ExportSaveImage, ProjectAndLibraryTargetsTakeFreeNames) {
  const auto library = rejection(export_save_image(
      *app_, runtime_, port_, kPng,
      meta_header(R"({"fileName":"a","format":"png","destination":{"kind":"library","subfolder":"Export"}})")));
  EXPECT_EQ(library["kind"], "libraryNotConfigured");
  const auto root = dir_.path() / "Bibliothek";
  fs::create_directories(root / ".veltro");  // a library holds its own folder
  // The root is set straight in the settings, which is enough for the export to treat the library
  // as configured.
  ASSERT_TRUE(app_->settings.modify([&](Settings& s) -> Result<void> {
    s.library_root = root.string();
    return {};
  }));
  // Three spellings of the same protected folder: its plain name, other letter case behind a
  // leading slash with a subfolder, and the short 8.3 form that Windows can give it.
  for (const char* sub : {".veltro", "/.VELTRO/x", "veltro~1"}) {
    const std::string m = std::string(R"({"fileName":"a","format":"png","destination":{"kind":"library","subfolder":")") +
                          sub + R"("}})";
    EXPECT_EQ(rejection(export_save_image(*app_, runtime_, port_, kPng, meta_header(m)))["reason"],
              "In den Ordner .veltro kann nicht gespeichert werden")
        << sub;
  }
  // The format decides the extension, so "Post.jpeg" is saved as "Post.png", and the slashes
  // around "Export" are dropped. Saving it again finds that name taken and moves on to "Post
  // (2).png" without a dialog.
  const auto lib_meta =
      meta_header(R"({"fileName":"Post.jpeg","format":"png","destination":{"kind":"library","subfolder":"/Export/"}})");
  const auto one = export_save_image(*app_, runtime_, port_, kPng, lib_meta);
  const auto two = export_save_image(*app_, runtime_, port_, kPng, lib_meta);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(nlohmann::json::parse(*one)["source"], "export");
  EXPECT_TRUE(fs::exists(root / "Export" / "Post.png"));
  EXPECT_TRUE(fs::exists(root / "Export" / "Post (2).png"));
  EXPECT_EQ(rejection(export_save_image(*app_, runtime_, port_, kPng,
                                        meta_header(R"({"fileName":"a","format":"png","destination":)"
                                                    R"({"kind":"project","projectId":"fehlt","folder":"Motive"}})")))["entity"],
            "project");
}

}  // namespace
}  // namespace veltro::commands
