// Program archives through the extractor, into a staging folder of their
// own. Byte 0 picks the kind (zip, 7z, tar.xz, tar.gz, self-extracting 7z),
// byte 1 the leading components to strip, the rest is the archive. Whatever
// the archive holds, nothing lands beside the staging folder, and a refused
// archive leaves the staging folder empty.

#include <array>

#include "fuzz_support.hpp"
#include "install/archive.hpp"

using namespace veltro;

namespace {

bool empty_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::is_empty(dir, ec) && !ec;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static constexpr std::array kinds{ArtifactKind::Zip, ArtifactKind::SevenZ, ArtifactKind::TarXz,
                                    ArtifactKind::TarGz, ArtifactKind::Sfx7z};
  const auto dir = fuzz::scratch().fresh("archive");
  const auto staging = dir / "work" / "staging";
  const auto beside = dir / "work" / "beside";
  std::filesystem::create_directories(staging);
  std::filesystem::create_directories(beside);
  const auto archive = dir / "download.bin";
  fuzz::Scratch::write(archive, fuzz::text_of(data + 2, size - 2));

  ExtractRequest request;
  request.archive = archive;
  request.staging = staging;
  request.kind = kinds[data[0] % kinds.size()];
  request.strip_components = data[1] % 3;
  request.limits.max_bytes = 16 * 1024 * 1024;
  request.limits.max_entries = 2000;
  auto result = extract_archive(std::move(request));

  fuzz::check(empty_folder(beside), "an archive wrote beside the staging folder");
  std::error_code ec;
  std::size_t at_top = 0;
  for (auto it = std::filesystem::directory_iterator(dir / "work", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    ++at_top;
  fuzz::check(at_top == 2, "an archive made something next to the staging folder");
  if (!result) fuzz::check(empty_folder(staging), "a refused archive left files in the staging folder");
  return 0;
}
