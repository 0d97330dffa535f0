/*
 * Adds single members to a JSON object the caller has already opened and must close; neither
 * function begins the surrounding record.
 */
#include "catalog/view_fields.hpp"

namespace veltro {

void serialize_channel_field(json::Writer& w, ReleaseChannel channel) { w.member("channel", catalog_name(channel)); }

void serialize_license_field(json::Writer& w, const LicenseInfo& license) {
  w.key("license").begin_object();
  w.member("spdx", license.spdx);
  w.member("name", license.name);
  w.member("url", license.url);
  w.end_object();
}

}  // namespace veltro
