/*
 * Unpacks an archive into the staging folder by passing one shared context through a reader, the
 * link check and, on failure, the cleanup. The artifact kind picks the reader. Errors from any
 * stage come back as the result, after the cleanup has run.
 */
#include "install/archive.hpp"

#include <string>

#include "install/archive_7z.hpp"
#include "install/archive_context.hpp"
#include "install/archive_links.hpp"
#include "install/archive_tar.hpp"
#include "install/archive_zip.hpp"

namespace veltro {

namespace {

tl::unexpected<ArchiveError> not_an_archive(std::string_view kind) {
  return tl::unexpected(ArchiveError{ArchiveError::Unsupported{std::string(kind) + " ist kein Archiv für den Entpacker"}});
}

// Both 7z kinds share one reader; the flag is true for the self-extracting form.
tl::expected<void, ArchiveError> run_reader(ExtractContext& ctx, ArtifactKind kind,
                                            const std::filesystem::path& archive) {
  switch (kind) {
    case ArtifactKind::Zip: return extract_zip(ctx, archive);
    case ArtifactKind::SevenZ: return extract_7z(ctx, archive, false);
    case ArtifactKind::Sfx7z: return extract_7z(ctx, archive, true);
    case ArtifactKind::TarXz: return extract_tar(ctx, archive, TarCompression::Xz);
    case ArtifactKind::TarGz: return extract_tar(ctx, archive, TarCompression::Gzip);
    case ArtifactKind::Dmg: return not_an_archive("Dmg");
    case ArtifactKind::AppImage: return not_an_archive("AppImage");
    case ArtifactKind::ExeInstaller: return not_an_archive("ExeInstaller");
  }
  // Reached only by a value outside the listed kinds, which thus fails like any other unsupported
  // one.
  return not_an_archive("?");
}

}  // namespace

tl::expected<void, ArchiveError> extract_archive(ExtractRequest request) {
  ExtractContext ctx(request);
  auto result = run_reader(ctx, request.kind, request.archive);
  if (result) {
    // Sent before the link check, so this last progress report does not yet mean success.
    push_progress(ctx);
    // Overwrites the reader's success, so a failed link check also triggers the cleanup below.
    result = check_extracted_links(ctx);
  }
  // A refused archive leaves nothing of itself behind in the staging folder.
  if (!result) discard_extracted(ctx);
  return result;
}

}  // namespace veltro
