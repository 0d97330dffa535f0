// The strict JSON reader: any bytes give a value or an error, never a fault;
// skipping agrees with reading; what the writer makes of a value reads back
// as the same value, compact and pretty.

#include "fuzz_support.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

using namespace veltro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);

  auto tree = json::parse_value(text);

  json::Reader skipper(text);
  auto skipped = skipper.skip_value();
  const bool skip_ok = skipped && skipper.finish().has_value();
  // Skipping has no nesting limit, reading has one: whatever reads, skips.
  if (tree) fuzz::check(skip_ok, "a document that reads does not skip");

  if (!tree) {
    fuzz::check(!tree.error().message.empty(), "a refusal without a message");
    return 0;
  }
  for (const json::Style style : {json::Style::Compact, json::Style::Pretty}) {
    const std::string written = json::dump(*tree, style);
    auto again = json::parse_value(written);
    fuzz::check(again.has_value(), "the writer's text does not read back");
    fuzz::check(*again == *tree, "the writer's text reads back as another value");
  }
  return 0;
}
