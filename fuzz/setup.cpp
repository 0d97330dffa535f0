// Setup packs and the records of applied setups. The first byte picks the
// file: a pack.json in a pack folder (with a couple of source files beside
// it), a manifest or a journal. Records that read write back as themselves.

#include "fuzz_support.hpp"
#include "setup/manifest.hpp"
#include "setup/manifest_store.hpp"
#include "setup/pack_load.hpp"
#include "setup/pack_read.hpp"

using namespace veltro;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = fuzz::text_of(data + 1, size - 1);
  const auto dir = fuzz::scratch().fresh("setup");
  switch (data[0] % 3) {
    case 0: {
      (void)read_raw_pack(text);
      const auto packs = dir / "packs";
      const auto pack = packs / "demo";
      fuzz::Scratch::write(pack / "pack.json", text);
      fuzz::Scratch::write(pack / "files" / "a.txt", "a\n");
      fuzz::Scratch::write(pack / "files" / "sub" / "b.cfg", "b=1\n");
      fuzz::Scratch::write(packs / "other" / "outside.txt", "x\n");
      (void)load_setup_pack(pack, packs);
      (void)load_setup_packs(packs);
      break;
    }
    case 1: {
      if (auto manifest = parse_manifest(text)) {
        auto again = parse_manifest(manifest_text(*manifest));
        fuzz::check(again.has_value() && *again == *manifest, "a written manifest reads back changed");
      }
      fuzz::Scratch::write(dir / "manifests" / "one.json", text);
      (void)list_manifests(dir);
      break;
    }
    default: {
      if (auto journal = parse_journal(text)) {
        auto again = parse_journal(journal_text(*journal));
        fuzz::check(again.has_value() && *again == *journal, "a written journal reads back changed");
      }
      break;
    }
  }
  return 0;
}
