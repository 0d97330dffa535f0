/*
 * Keeps an interrupted download resumable and turns a finished one into the destination file. The
 * sidecar written beside the partial file is parsed back strictly, and any doubt about it or about
 * the file's length yields a resume offset of 0, so the download starts over. Once the bytes are
 * complete, their digest decides: a mismatch deletes both files, a match renames the data first
 * and drops the sidecar afterwards. Nothing is held in memory between calls; the two paths on disk
 * are the shared state.
 */
#include "download/partial.hpp"

#include <system_error>

#include "json/optional_text.hpp"
#include "json/writer.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"
#include "verify/digest.hpp"

namespace veltro {

namespace {

std::string hex_of(const Sha256Bytes& digest) { return to_hex(digest); }

}  // namespace

std::filesystem::path part_meta_path(const std::filesystem::path& part_path) {
  // Appending with += keeps the whole name and adds no separator; /= would name a child of the
  // partial file and replace_extension would lose ".part".
  std::filesystem::path out = part_path;
  out += ".json";
  return out;
}

std::string part_meta_to_json(const PartMeta& meta) {
  json::Writer w(json::Style::Compact);
  w.begin_object();
  w.member("url", meta.url);
  json::write_optional_member(w, "etag", meta.etag);
  json::write_optional_member(w, "lastModified", meta.last_modified);
  w.member("expectedSize", meta.expected_size);
  w.end_object();
  return w.take();
}

json::ReadResult<PartMeta> parse_part_meta(std::string_view text) {
  return json::read_document(text, [](json::Reader& reader) -> json::ReadResult<PartMeta> {
    // The enumerators index the names in `fields`, so both lists must keep the same order.
    enum Field : std::size_t { UrlField, Etag, LastModified, ExpectedSize };
    json::Fields fields{"url", "etag", "lastModified", "expectedSize"};
    PartMeta meta;
    // Unknown members are skipped without recursion, so a hostile nesting
    // depth in a damaged sidecar cannot exhaust the stack.
    auto members = json::read_members(
        reader, "struct PartMeta", fields, [&](std::size_t index) -> json::ReadResult<void> {
          switch (index) {
            case UrlField: {
              auto url = reader.read_string();
              if (!url) return json::read_fail(url.error());
              meta.url = std::move(*url);
              return {};
            }
            case Etag:
            case LastModified: {
              auto value = json::read_optional_string(reader);
              if (!value) return json::read_fail(value.error());
              (index == Etag ? meta.etag : meta.last_modified) = std::move(*value);
              return {};
            }
            // Only ExpectedSize is left here, as the index comes from the four names above.
            default: {
              auto size = reader.read_u64();
              if (!size) return json::read_fail(size.error());
              meta.expected_size = *size;
              return {};
            }
          }
        });
    if (!members) return json::read_fail(members.error());
    // Checked after the whole object is read, since members may come in any order. A missing etag
    // or lastModified just leaves its optional empty.
    if (auto complete = fields.require(reader, {UrlField, ExpectedSize}); !complete)
      return json::read_fail(complete.error());
    return meta;
  });
}

std::optional<PartMeta> load_part_meta(const std::filesystem::path& part_path) {
  auto text = read_file(part_meta_path(part_path));
  if (!text) return std::nullopt;
  auto meta = parse_part_meta(*text);
  if (!meta) return std::nullopt;
  return std::move(*meta);
}

// The stored etag and last_modified play no part in this decision; a caller that needs them has to
// use load_part_meta.
std::uint64_t read_part_meta(const std::filesystem::path& part_path, std::string_view url_text,
                             std::uint64_t expected_size) {
  auto meta = load_part_meta(part_path);
  if (!meta) return 0;
  // With the error code, a missing partial file beside a leftover sidecar gives 0 instead of an
  // exception.
  std::error_code ec;
  const auto length = std::filesystem::file_size(part_path, ec);
  if (ec) return 0;
  // With an expected size of 1000, a file of 400 bytes resumes at 400, while one of 1000 or more
  // gives 0 and is fetched again from the start.
  if (meta->url != url_text || meta->expected_size != expected_size || length >= expected_size) return 0;
  return length;
}

// The second removal runs even if the first fails. A sidecar left alone does no harm, because
// read_part_meta then finds no file to measure and returns 0.
void remove_partial(const std::filesystem::path& part_path) {
  std::error_code ec;
  std::filesystem::remove(part_path, ec);
  std::filesystem::remove(part_meta_path(part_path), ec);
}

tl::expected<DownloadOutcome, DownloadError> finish_download_with_digest(const DownloadRequest& request,
                                                                         const Sha256Bytes& digest) {
  if (digest != request.expected_sha256) {
    remove_partial(request.part_path);
    return tl::unexpected(DownloadError{VerifyError{
        VerifyError::ChecksumMismatch{request.label, hex_of(request.expected_sha256), hex_of(digest)}}});
  }

  // When the rename finally fails, the partial file and its sidecar both stay on disk.
  if (auto renamed = rename_with_retry(request.part_path, request.dest_path); !renamed) {
    return tl::unexpected(DownloadError{IoError{IoOp::Rename, request.dest_path, std::move(renamed.error())}});
  }
  // The file is already in place, so a sidecar that cannot be deleted does not turn the result
  // into a failure.
  std::error_code ec;
  std::filesystem::remove(part_meta_path(request.part_path), ec);
  return DownloadOutcome{request.dest_path, request.expected_size, digest};
}

tl::expected<DownloadOutcome, DownloadError> finish_download(const DownloadRequest& request,
                                                             const CancellationToken& token) {
  auto digest = sha256_file(request.part_path, token);
  if (!digest) {
    // Cancellation is lifted out of the digest error so that callers see it as Cancelled, not as a
    // failed verification. The partial file is kept in either case.
    if (std::holds_alternative<Cancelled>(digest.error().v))
      return tl::unexpected(DownloadError{Cancelled{}});
    return tl::unexpected(DownloadError{std::move(digest.error())});
  }
  Sha256Bytes bytes{};
  std::copy(digest->begin(), digest->end(), bytes.begin());
  return finish_download_with_digest(request, bytes);
}

}  // namespace veltro
