#pragma once

// Catalog values that the front end reads inside other records (the programs
// view, install plans), written the same way wherever they appear.

#include "catalog/catalog.hpp"
#include "json/writer.hpp"

namespace veltro {

// "channel": "stable", "lts" or "preview".
void serialize_channel_field(json::Writer& writer, ReleaseChannel channel);

// "license": {"spdx","name","url"}.
void serialize_license_field(json::Writer& writer, const LicenseInfo& license);

}  // namespace veltro
