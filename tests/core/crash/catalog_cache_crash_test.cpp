// A fetched catalog replacing the cached pair while the app is killed at
// each write step: the next start still opens a cached catalog, the old one
// or the new one, never falling back to the built-in copy.

#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "catalog/load.hpp"
#include "catalog/store.hpp"
#include "core/crash/kill_points.hpp"
#include "core/temp_dir.hpp"
#include "core/verify/minisign_fixtures.hpp"
#include "download/policy.hpp"
#include "util/fs.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Only the sequence differs between two documents built here, so that number alone tells the test
// which copy was opened. The far expiry keeps the text valid in date, and the minimum app version
// equals the "0.1.0" the test passes in.
std::string catalog_doc(std::uint64_t sequence) {
  return "{\"schemaVersion\":1,\"sequence\":" + std::to_string(sequence) +
         ",\"generatedAt\":\"2020-01-01T00:00:00Z\",\"expiresAt\":\"2099-01-01T00:00:00Z\","
         "\"minAppVersion\":\"0.1.0\",\"programs\":[],\"links\":[],\"printProfiles\":[]}\n";
}

// The parent folder is created first because each run starts by deleting it. The stream is a
// temporary, so it is flushed and closed before the function returns.
void write_bytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> lasting_entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kTempFilePrefix)) names.insert(name);
  }
  return names;
}

TEST(CrashConsistency, ReplacingTheCatalogCacheLeavesAPairThatOpens) {
  if (!test::kill_points_supported()) GTEST_SKIP() << "no process tracing on this platform";
  // Write calls are counted whatever file they go to, so log output from the child would add kill
  // points that have nothing to do with the cache.
  spdlog::set_level(spdlog::level::off);
  test::TempDir tmp;
  const fs::path dir = tmp.path() / "catalog";
  const test::MinisignKeyPair key = test::MinisignKeyPair::generate();
  const std::string key_texts[] = {key.public_key_text()};
  const std::vector<TrustedKey> keys = *parse_minisign_public_key(std::span<const std::string>(key_texts));
  const DownloadPolicy policy = builtin_download_policy();
  const SemVer version = *parse_semver("0.1.0");
  // The built-in copy has sequence 5, below the cached 6 and the fetched 7, so a fallback shows in
  // the number as well as in the source.
  const std::string builtin = catalog_doc(5);
  const std::string builtin_signature = key.sign(builtin);
  const std::string old_text = catalog_doc(6);
  const std::string new_text = catalog_doc(7);
  const std::string new_signature = key.sign(new_text);

  auto open = [&] { return open_catalog(dir, keys, policy, version, 0, builtin, builtin_signature); };

  bool saw_new = false;
  const std::size_t steps = test::for_each_kill_point(
      [&] {
        // Deleting the folder also drops temporary files of the previous killed run, so every
        // point starts from the same signed pair with sequence 6.
        fs::remove_all(dir);
        write_bytes(dir / kCatalogCacheFile, old_text);
        write_bytes(dir / kCatalogCacheSignatureFile, key.sign(old_text));
      },
      [&] {
        auto opening = open();
        // Assertions in the child would not reach the parent's test result. A non-zero exit code
        // does, since the tracer reports it as a failed operation, and _Exit skips the destructors
        // of objects copied by the fork.
        if (!opening) std::_Exit(3);
        CatalogStore store(std::move(*opening));
        auto fetched = load_catalog(new_text, new_signature, keys, policy, version, CatalogSource::Remote);
        if (!fetched) std::_Exit(4);
        const auto lock = store.lock_refresh();
        auto accepted = store.accept_fetched(lock, std::make_shared<const LoadedCatalog>(std::move(*fetched)),
                                             new_text, new_signature);
        // Both an error and a result that holds a false value end the run, so a refused catalog
        // cannot pass as a finished replacement.
        if (!accepted || !*accepted) std::_Exit(5);
      },
      [&](const test::KillPoint& point) {
        auto opening = open();
        // A failed ASSERT leaves only this lambda; the kill-point loop then sees the fatal failure
        // and stops.
        ASSERT_TRUE(opening) << catalog_error_text(opening.error());
        EXPECT_EQ(opening->current->source, CatalogSource::Cache) << "kill point " << point.index;
        const std::uint64_t sequence = opening->current->catalog->sequence;
        EXPECT_TRUE(sequence == 6 || sequence == 7) << "kill point " << point.index << ": " << sequence;
        saw_new = saw_new || sequence == 7;
        if (point.finished) {
          EXPECT_EQ(sequence, 7u);
          // Checked only after the unkilled run, when exactly the two cache files may remain
          // besides temporary ones.
          EXPECT_EQ(lasting_entries(dir),
                    (std::set<std::string>{std::string(kCatalogCacheFile), std::string(kCatalogCacheSignatureFile)}));
        }
      });
  EXPECT_GT(steps, 0u);
  EXPECT_TRUE(saw_new);
}

}  // namespace
}  // namespace veltro
