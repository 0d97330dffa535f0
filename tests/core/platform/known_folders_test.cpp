/*
 * Checks how the base folders follow from environment variables and from the user-dirs.dirs file,
 * and how a custom scheme turns into a URL base. Variables come from a map instead of the real
 * environment, so the results do not depend on the machine. The documents cases write a real file
 * into a temporary configuration folder that XDG_CONFIG_HOME points to.
 */
#include "platform/known_folders.hpp"

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "platform/platform.hpp"

namespace veltro::platform {
namespace {

// The lambda owns the map, so the lookup stays valid after this call. An absent name gives nullopt
// while a variable set to nothing gives an empty string, which keeps the two cases distinct.
EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(XdgKnownFolders, UsesAbsoluteVariablesAndFallsBackUnderHome) {
  auto set = xdg_known_folders(env_of({{"HOME", "/home/nutzer"},
                                       {"XDG_DATA_HOME", "/daten"},
                                       {"XDG_CACHE_HOME", "relativ/cache"},
                                       {"XDG_CONFIG_HOME", ""}}));
  EXPECT_EQ(set->home(), std::filesystem::path("/home/nutzer"));
  EXPECT_EQ(set->data_home(), std::filesystem::path("/daten"));
  EXPECT_EQ(set->cache_home(), std::filesystem::path("/home/nutzer/.cache"));  // relative is ignored
  EXPECT_EQ(set->config_home(), std::filesystem::path("/home/nutzer/.config"));

  const auto app = app_folders(*set);
  ASSERT_TRUE(app);
  EXPECT_EQ(app->data_dir, std::filesystem::path("/daten") / kAppIdentifier);
  EXPECT_EQ(app->cache_dir, std::filesystem::path("/home/nutzer/.cache") / kAppIdentifier);
  EXPECT_EQ(app->config_dir, std::filesystem::path("/home/nutzer/.config") / kAppIdentifier);
}

TEST(XdgKnownFolders, DocumentsComeFromUserDirs) {
  veltro::test::TempDir dir;
  const auto config = dir.path() / "config";
  std::filesystem::create_directories(config);
  struct Case {
    std::string line;
    std::optional<std::filesystem::path> documents;
  };
  // A folder that comes down to the home folder itself, an unquoted relative path and a commented
  // line all count as no documents folder; leading blanks are allowed.
  const std::vector<Case> cases = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", std::filesystem::path("/home/nutzer/Dokumente")},
      {"  XDG_DOCUMENTS_DIR=\"/srv/docs\"", std::filesystem::path("/srv/docs")},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"", std::nullopt},
      {"XDG_DOCUMENTS_DIR=relativ", std::nullopt},
      {"# XDG_DOCUMENTS_DIR=\"/x\"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Opening truncates what the previous case wrote, and the temporary stream closes at the
    // semicolon, so the text is on disk before the lookup reads it.
    std::ofstream(config / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n" << c.line << "\n";
    auto set = xdg_known_folders(env_of({{"HOME", "/home/nutzer"}, {"XDG_CONFIG_HOME", config.string()}}));
    EXPECT_EQ(set->documents(), c.documents) << c.line;
  }
  std::filesystem::remove(config / "user-dirs.dirs");
  auto set = xdg_known_folders(env_of({{"HOME", "/home/nutzer"}, {"XDG_CONFIG_HOME", config.string()}}));
  EXPECT_EQ(set->documents(), std::nullopt);
}

TEST(SchemeUrlBase, UsesTheSchemeFormOfThisPlatform) {
#ifdef _WIN32
  EXPECT_EQ(scheme_url_base("vxfile"), "http://vxfile.localhost/");
#else
  EXPECT_EQ(scheme_url_base("vxfile"), "vxfile://localhost/");
  EXPECT_EQ(scheme_url_base("vxthumb"), "vxthumb://localhost/");
#endif
}

}  // namespace
}  // namespace veltro::platform
