// The download's own files: the ".part.json" beside a partial download and
// "network-log.json". The first byte picks the file; what reads writes back
// as itself, and the loaders never fail on a bad file.

#include "download/partial.hpp"
#include "download/request_log.hpp"
#include "fuzz_support.hpp"

using namespace veltro;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = fuzz::text_of(data + 1, size - 1);
  const auto dir = fuzz::scratch().fresh("download");
  if (data[0] % 2 == 0) {
    if (auto meta = parse_part_meta(text)) {
      auto again = parse_part_meta(part_meta_to_json(*meta));
      fuzz::check(again.has_value() && *again == *meta, "a written part record reads back changed");
    }
    const auto part = dir / "file.zip.part";
    fuzz::Scratch::write(part, "partial");
    fuzz::Scratch::write(part_meta_path(part), text);
    (void)load_part_meta(part);
  } else {
    if (auto log = parse_request_log(text)) {
      auto again = parse_request_log(request_log_to_pretty_json(*log));
      fuzz::check(again.has_value() && *again == *log, "a written request log reads back changed");
    }
    const auto path = dir / "network-log.json";
    fuzz::Scratch::write(path, text);
    auto log = load_request_log(path);
    fuzz::check(log != nullptr, "the request log loader gave nothing");
    (void)log->snapshot();
  }
  return 0;
}
