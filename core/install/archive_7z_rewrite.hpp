#pragma once

// libarchive 3.6 misreads an attribute list defined for only some entries (it
// takes the byte after "not all defined" for the "external" flag and reads the
// flags one byte late), and such lists are what 7-Zip writes into every update
// archive with deletion marks. libarchive is therefore shown such an archive
// with a corrected header: the same header, stored unpacked, with every
// attribute defined, behind a start header that points at it. The file on disk
// stays as it is.

#include <cstdint>
#include <vector>

#include "install/archive_7z_header.hpp"

namespace veltro {

// The archive as libarchive sees it: `start_header` in place of the first 32
// bytes, then the file's own bytes up to `kept` (its packed streams), then
// `header`, where it ends.
struct SevenZipView {
  std::vector<std::uint8_t> start_header;
  std::uint64_t kept = 0;
  std::vector<std::uint8_t> header;
};

// An undefined attribute becomes what 7-Zip itself assumes: a folder for an
// entry without data that is no empty file, otherwise a plain file. Only what
// libarchive is shown changes; the records keep their attributes undefined.
SevenZipView view_with_all_attributes(const SevenZipPartialAttributes& partial,
                                      const std::vector<SevenZipRecord>& records);

}  // namespace veltro
