#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/export_ops.hpp"
#include "app/library_edit_ops.hpp"
#include "app/library_ops.hpp"
#include "app/library_pack_ops.hpp"
#include "app/project_ops.hpp"
#include "core/file_text.hpp"
#include "core/library/mount_points.hpp"
#include "desktop/test_app.hpp"
#include "files/handles.hpp"
#include "library/index_cache.hpp"
#include "library/pack_export.hpp"
#include "library/root_init.hpp"
#include "util/text.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// A shared library with a project and a tagged file, whose share a test
// drops: its mount point is all that is left at the root.
class LibraryWriteGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = test::open_test_app(dir_);
    ASSERT_TRUE(app_);
    fs::create_directories(root() / "Motive");
    std::ofstream(root() / "Motive/a.png", std::ios::binary) << "inhalt a";
    ASSERT_TRUE(library::initialize_library_root(root()));
    ASSERT_TRUE(app_->settings.modify([&](Settings& s) -> Result<void> {
      s.library_root = path_text(root());
      return {};
    }));
    open_configured_library(*app_, {});
    ASSERT_TRUE(library_status(*app_));
    for (const auto& entry : app_->library.open->library.entries) entry_id_ = entry.id;
    ASSERT_FALSE(entry_id_.empty());
    auto project = create_project(*app_, ProjectCreateReq{"Sommer", std::nullopt});
    ASSERT_TRUE(project) << core_error_text(project.error());
    project_id_ = project->id;

    fs::create_directories(dir_.path() / "Quelle/Motive");
    std::ofstream(dir_.path() / "Quelle/Motive/neu.png", std::ios::binary) << "inhalt neu";
    auto file = register_file_handle(app_->file_handles, dir_.path() / "Quelle/Motive/neu.png", FileSource::Dialog);
    ASSERT_TRUE(file);
    file_handle_ = file->id;
    library::PackExportInput pack;
    pack.root = dir_.path() / "Quelle";
    pack.rel_paths = {"Motive/neu.png"};
    pack.target = dir_.path() / "paket.veltropack";
    pack.title = "Paket";
    ASSERT_TRUE(library::export_pack(pack));
    auto pack_handle = register_file_handle(app_->file_handles, pack.target, FileSource::Dialog);
    ASSERT_TRUE(pack_handle);
    pack_handle_ = pack_handle->id;
  }
  void TearDown() override {
    if (!app_) return;
    std::unique_lock lock(app_->library.lock);
    app_->library.open.reset();
  }

  fs::path root() const { return dir_.path() / "Geteilt"; }
  fs::path mounted() const { return dir_.path() / "Geteilt-eingehaengt"; }
  // The share is no longer mounted: what `fill` leaves is at its mount point.
  void drop_share(void (*fill)(const fs::path&)) {
    fs::rename(root(), mounted());
    fs::create_directories(root());
    fill(root());
  }
  void mount_share_again() {
    fs::remove_all(root());
    fs::rename(mounted(), root());
  }

  test::TempDir dir_;
  std::shared_ptr<App> app_;
  std::string entry_id_;
  std::string project_id_;
  std::string file_handle_;
  std::string pack_handle_;
};

template <typename T>
std::optional<CoreError> error_of(const Result<T>& result) {
  if (result) return std::nullopt;
  return result.error();
}

// Every write into the library folder is refused while the share is away,
// whether the library still is open (the watcher has not looked yet) or was
// found away at start, with its index cache or without; nothing lands in the
// mount point, be it empty, holding a hidden file or another disk, where it
// would lie hidden under the share once that is mounted again.
TEST_F(LibraryWriteGuard, NothingIsWrittenIntoAShareThatIsNotMounted) {
  struct Road {
    std::string name;
    std::function<std::optional<CoreError>()> write;
    bool needs_open_library;  // refused as not set up when none is open
  };
  const std::vector<Road> roads{
      {"new project", [&] { return error_of(create_project(*app_, ProjectCreateReq{"Herbst", std::nullopt})); },
       false},
      {"project collection",
       [&] { return error_of(set_project_collection(*app_, ProjectSetCollectionReq{project_id_, "sommer"})); },
       false},
      {"asset copy",
       [&] { return error_of(add_project_asset(*app_, ProjectAddAssetReq{project_id_, file_handle_, std::nullopt})); },
       false},
      {"project document",
       [&] {
         return error_of(write_project_document(
             *app_, ProjectWriteDocumentReq{project_id_, "Mockups/tee.mockup.json", projects::ProjectDocument{}}));
       },
       false},
      {"export into the library",
       [&] {
         return error_of(save_export_bytes(
             *app_, exports::ExportDestination{exports::ExportDestination::Library{"Export"}}, "bild.png", "png",
             std::nullopt));
       },
       false},
      {"export into a project",
       [&] {
         return error_of(save_export_bytes(
             *app_, exports::ExportDestination{exports::ExportDestination::Project{project_id_}}, "bild.png", "png",
             std::nullopt));
       },
       false},
      {"metadata",
       [&] {
         library::MetaPatchRequest req;
         req.entry_id = entry_id_;
         req.patch.title = "Plakat";
         return error_of(update_library_meta(*app_, req));
       },
       true},
      {"bulk tags",
       [&] {
         library::BulkMetaEdit edit;
         edit.entry_ids = {entry_id_};
         edit.add_tags = {"herbst"};
         return error_of(bulk_library_meta(*app_, edit));
       },
       true},
      {"collections", [&] { return error_of(set_library_collections(*app_, {})); }, true},
      {"import",
       [&] {
         library::ImportRequest req;
         req.handle_ids = {file_handle_};
         return error_of(import_into_library(*app_, req, {}));
       },
       true},
      {"pack import",
       [&] { return error_of(import_library_pack(*app_, pack_handle_, library::ConflictPolicy::Skip, {}, {})); },
       true},
  };
  struct State {
    std::string name;
    std::function<void()> reach;
    bool open;
  };
  const auto away_at_start = [&] {
    {
      std::unique_lock lock(app_->library.lock);
      app_->library.open.reset();
    }
    open_configured_library(*app_, {});
  };
  const std::vector<State> states{
      {"still open", [] {}, true},
      {"away at start", away_at_start, false},
      {"away at start without its index cache",
       [&] {
         fs::remove(library::index_file_path(app_->paths.cache_dir, path_text(root())));
         away_at_start();
       },
       false},
  };
  for (const auto& point : test::mount_points()) {
    if (!library_status(*app_)) open_configured_library(*app_, {});
    ASSERT_TRUE(library_status(*app_)) << point.name;
    drop_share(point.fill);
    const auto left = test::tree_of(root());
    for (const auto& state : states) {
      const std::string name = point.name + ", " + state.name;
      state.reach();
      ASSERT_EQ(library_status(*app_).has_value(), state.open) << name;
      for (const auto& road : roads) {
        const auto refused = road.write();
        ASSERT_TRUE(refused) << name << ", " << road.name;
        if (state.open || !road.needs_open_library) {
          EXPECT_TRUE(is_root_invalid(*refused)) << name << ", " << road.name << ": " << core_error_text(*refused);
        }
        EXPECT_EQ(test::tree_of(root()), left) << name << ", " << road.name;
      }
    }
    mount_share_again();
  }
}

// A library that is there takes the same writes: the door stays open for it.
TEST_F(LibraryWriteGuard, AMountedShareTakesTheWrites) {
  drop_share(test::mount_points().front().fill);
  mount_share_again();
  auto made = create_project(*app_, ProjectCreateReq{"Herbst", std::nullopt});
  ASSERT_TRUE(made) << core_error_text(made.error());
  EXPECT_TRUE(fs::exists(root() / "Projekte/Herbst"));
  auto exported = save_export_bytes(*app_, exports::ExportDestination{exports::ExportDestination::Library{"Export"}},
                                    "bild.png", "png", std::nullopt);
  ASSERT_TRUE(exported) << core_error_text(exported.error());
  library::MetaPatchRequest req;
  req.entry_id = entry_id_;
  req.patch.title = "Plakat";
  EXPECT_TRUE(update_library_meta(*app_, req));
}

// A folder the user chose without the library's structure is the library
// while it is open, and takes the writes; nobody's choice opens it again, as
// it holds no .veltro: at the next start it is out of reach like any folder
// without one, and takes none.
TEST_F(LibraryWriteGuard, AFolderChosenWithoutTheStructureIsTheLibraryWhileItIsOpen) {
  const fs::path bare = dir_.path() / "Ohne-Struktur";
  fs::create_directories(bare);
  std::ofstream(bare / "bild.png", std::ios::binary) << "inhalt";
  ASSERT_TRUE(app_->settings.modify([&](Settings& s) -> Result<void> {
    s.library_root = path_text(bare);
    return {};
  }));
  auto chosen = open_library(*app_, bare, {}, true);
  ASSERT_TRUE(chosen) << core_error_text(chosen.error());
  install_library(*app_, std::move(*chosen));
  auto made = create_project(*app_, ProjectCreateReq{"Herbst", std::nullopt});
  ASSERT_TRUE(made) << core_error_text(made.error());
  EXPECT_TRUE(fs::exists(bare / "Projekte/Herbst"));

  {
    std::unique_lock lock(app_->library.lock);
    app_->library.open.reset();
  }
  open_configured_library(*app_, {});
  EXPECT_FALSE(library_status(*app_));
  const auto left = test::tree_of(bare);
  auto refused = create_project(*app_, ProjectCreateReq{"Winter", std::nullopt});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(is_root_invalid(refused.error())) << core_error_text(refused.error());
  EXPECT_EQ(test::tree_of(bare), left);
}

}  // namespace
}  // namespace veltro
