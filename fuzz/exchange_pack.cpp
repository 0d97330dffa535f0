// Exchange packs: the manifest text alone (it must write back as itself),
// and the whole check a pack passes when it is opened. The first byte picks:
// the rest as the manifest of a pack built here with one file, or the rest as
// the pack's own bytes.

#include <zip.h>

#include "fuzz_support.hpp"
#include "library/pack_format.hpp"
#include "library/pack_read.hpp"

using namespace veltro;
using namespace veltro::library;

namespace {

void add_entry(zip_t* archive, const char* name, std::string_view bytes) {
  zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
  if (source == nullptr) return;
  if (zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) < 0) zip_source_free(source);
}

// A pack of the given manifest text, one file and one sidecar.
void write_pack(const std::filesystem::path& path, std::string_view manifest) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return;
  add_entry(archive, std::string(kPackManifestName).c_str(), manifest);
  add_entry(archive, "files/Logos/a.svg", "<svg/>");
  add_entry(archive, "meta/Logos/a.svg.json", "{}");
  zip_close(archive);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = fuzz::text_of(data + 1, size - 1);
  const auto dir = fuzz::scratch().fresh("pack");
  const auto path = dir / "in.veltropack";
  if (data[0] % 2 == 0) {
    if (auto manifest = parse_pack_manifest(text)) {
      auto again = parse_pack_manifest(write_pack_manifest(*manifest));
      fuzz::check(again.has_value() && *again == *manifest, "a written pack manifest reads back changed");
    }
    write_pack(path, text);
  } else {
    fuzz::Scratch::write(path, text);
  }
  auto opened = read_pack(path);
  if (opened) {
    const auto root = dir / "root";
    std::filesystem::create_directories(root);
    for (const PackEntry& entry : opened->manifest.entries) (void)pack_entry_state(root, entry);
  }
  return 0;
}
