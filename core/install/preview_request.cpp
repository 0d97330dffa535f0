/*
 * Reads the install preview's request member by member into a fresh struct, handing back the first
 * read error. Whether the required key was there is checked only after the whole object has been
 * read, since keys may come in any order.
 */
#include "install/preview_request.hpp"

#include "json/optional_text.hpp"

namespace veltro {

json::ReadResult<InstallPreviewReq> read_install_preview_req(json::Reader& reader) {
  InstallPreviewReq req;
  json::Fields fields({"programId", "version", "channel"});
  auto done =
      json::read_members(reader, "struct InstallPreviewReq", fields, [&](std::size_t index) -> json::ReadResult<void> {
        switch (index) {
          case 0: {
            auto id = reader.read_string();
            if (!id) return json::read_fail(id.error());
            req.program_id = std::move(*id);
            return {};
          }
          case 1: {
            auto version = json::read_optional_string(reader);
            if (!version) return json::read_fail(version.error());
            req.version = std::move(*version);
            return {};
          }
          default: {
            auto null = reader.take_null();
            if (!null) return json::read_fail(null.error());
            // A null leaves the channel unset, the same as an absent key.
            if (*null) return {};
            const auto& names = CatalogNames<ReleaseChannel>::values;
            auto channel = reader.read_variant(std::vector<std::string_view>(names.begin(), names.end()));
            if (!channel) return json::read_fail(channel.error());
            // read_variant yields the position of the matched name, so the catalog's name list
            // must follow the order of the ReleaseChannel enumerators.
            req.channel = static_cast<ReleaseChannel>(*channel);
            return {};
          }
        }
      });
  if (!done) return json::read_fail(done.error());
  if (auto required = fields.require(reader, {0}); !required) return json::read_fail(required.error());
  return req;
}

}  // namespace veltro
