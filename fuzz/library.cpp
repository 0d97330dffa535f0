// The library's own files under a root: library.json, the sidecars below
// .veltro/meta and the index cache. The first byte picks the file; what
// reads writes back as itself.

#include "fuzz_support.hpp"
#include "library/index_cache.hpp"
#include "library/library_file.hpp"
#include "library/sidecar.hpp"

using namespace veltro;
using namespace veltro::library;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without a first byte there is no selector, and size - 1 below would wrap around.
  if (size == 0) return 0;
  const std::string_view text = fuzz::text_of(data + 1, size - 1);
  const auto root = fuzz::scratch().fresh("library");
  switch (data[0] % 3) {
    case 0: {
      fuzz::Scratch::write(library_file_path(root), text);
      auto file = read_library_file(root);
      // Either the result or the value inside it can be empty, so both are tested before the
      // double dereference reaches the record.
      if (file && *file) {
        // Overwriting the input at the same path makes the second read depend on the serializer's
        // text alone.
        fuzz::Scratch::write(library_file_path(root), serialize_library_file(**file));
        auto again = read_library_file(root);
        fuzz::check(again && *again && **again == **file, "a written library file reads back changed");
      }
      break;
    }
    case 1: {
      if (auto sidecar = deserialize_sidecar_file(text)) {
        auto again = deserialize_sidecar_file(serialize_sidecar_file(*sidecar));
        fuzz::check(again.has_value() && *again == *sidecar, "a written sidecar reads back changed");
      }
      // The raw text goes through the path-based reader too, even when it did not parse above. Its
      // result is dropped, so this step only asks that the reader returns.
      const auto path = sidecar_path(root, "Logos/a.svg");
      fuzz::Scratch::write(path, text);
      (void)read_sidecar(path);
      break;
    }
    default: {
      (void)parse_index(text);
      // The file's path is derived from the same "/lib" that load_index receives, so the name and
      // the requested library agree.
      const auto path = index_file_path(root, "/lib");
      fuzz::Scratch::write(path, text);
      (void)load_index(path, "/lib");
      break;
    }
  }
  return 0;
}
