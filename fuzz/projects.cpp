// Project files: the documents below Mockups/ and Social/, and projekt.json.
// Byte 0 picks the file; what reads writes back as itself.

#include "fuzz_support.hpp"
#include "projects/document_file.hpp"
#include "projects/project_file.hpp"

using namespace veltro;
using namespace veltro::projects;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = fuzz::text_of(data + 1, size - 1);
  const auto project = fuzz::scratch().fresh("project");
  switch (data[0] % 3) {
    case 0:
    // Both selectors share this code and differ only in the path used for the file read further
    // down.
    case 1: {
      if (auto document = parse_project_document(text)) {
        auto written = serialize_project_document(*document);
        // A document that parsed may still be refused by the serializer. That is accepted; only
        // text that was really written has to read back equal.
        if (written) {
          auto again = parse_project_document(*written);
          fuzz::check(again.has_value() && *again == *document, "a written document reads back changed");
        }
      }
      // The selector is worked out again because the cases are joined: a first byte of 3 gives the
      // Mockups path, 4 the Social one.
      const std::string rel = data[0] % 3 == 0 ? "Mockups/a.mockup.json" : "Social/a.social.json";
      fuzz::Scratch::write(project / rel, text);
      (void)read_project_document_file(project, rel);
      break;
    }
    default: {
      const auto path = project / std::string(kProjectFileName);
      fuzz::Scratch::write(path, text);
      auto file = read_project_file(path);
      if (file && *file) {
        fuzz::Scratch::write(path, serialize_project_file(**file));
        auto again = read_project_file(path);
        // A failed second read or an empty inner value counts as a broken round trip, and the &&
        // order keeps the comparison from dereferencing either.
        fuzz::check(again && *again && **again == **file, "a written project file reads back changed");
      }
      break;
    }
  }
  return 0;
}
