// state.json, read at start from the data folder: any bytes give the state,
// the default with the file set aside, or an error; a state that loads saves
// and reads back as itself.

#include "fuzz_support.hpp"
#include "json/reader.hpp"
#include "state/state.hpp"

using namespace veltro;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  const auto dir = fuzz::scratch().fresh("state");
  fuzz::Scratch::write(state_file_path(dir), text);

  auto state = load_state(dir);
  if (!state) return 0;
  auto written = serialize_persisted_state(*state);
  if (!written) return 0;
  auto again = json::read_document(*written, [](json::Reader& r) { return read_persisted_state(r); });
  fuzz::check(again.has_value(), "a saved state does not read back");
  fuzz::check(*again == *state, "a saved state reads back changed");
  return 0;
}
