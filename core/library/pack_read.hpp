#pragma once

// Opening an exchange pack: the whole pack is checked against its manifest,
// the limits, the path rules and the allowed file types before anybody uses
// its content. Blocking.

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "library/pack_format.hpp"

struct zip;

namespace veltro::library {

struct ZipDiscard {
  void operator()(zip* archive) const;
};

struct OpenedPack {
  PackManifest manifest;
  // The pack, still open with its directory read, for reading entries by name.
  std::unique_ptr<zip, ZipDiscard> archive;
  // Every "meta/{text}.json" entry's text, as written.
  std::set<std::string> sidecars;
};

tl::expected<OpenedPack, LibraryError> read_pack(const std::filesystem::path& path);

// How one entry compares with the library under `root`; never fails.
PackEntryState pack_entry_state(const std::filesystem::path& root, const PackEntry& entry);

}  // namespace veltro::library
