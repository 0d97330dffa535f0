/*
 * Keeps the record of an install's swap as JSON text and derives the paths around it from the
 * programs root, the job id and the target. Writing serializes the whole journal in memory first,
 * so a journal that cannot be expressed as JSON fails before the disk is touched. Serializer and
 * parser are a pair: a key renamed in one has to be renamed in the other.
 */
#include "install/journal.hpp"

#include "detect/text_path.hpp"
#include "json/optional_text.hpp"
#include "json/writer.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro {

namespace fs = std::filesystem;

fs::path staging_area(const fs::path& programs_root) { return programs_root / kStagingDirName; }

fs::path install_journal_path(const fs::path& programs_root, std::string_view job_id) {
  return staging_area(programs_root) / (std::string(job_id) + std::string(kJournalSuffix));
}

fs::path old_copy_path(const fs::path& target, std::int64_t unix_seconds) {
  // A negative time would put a second dash in the name; -5 gives ".old-0" instead of ".old--5".
  const std::int64_t seconds = unix_seconds < 0 ? 0 : unix_seconds;
  fs::path name = target.filename();
  name += ".old-" + std::to_string(seconds);
  // Only the last component changes: "P/app/1.2" at 1700000000 becomes "P/app/1.2.old-1700000000".
  return target.parent_path() / name;
}

tl::expected<std::string, std::string> serialize_install_journal(const InstallJournal& journal) {
  json::Writer w(json::Style::Pretty);
  w.begin_object();
  w.member("state", journal.state);
  w.member("stagingDir", fs_path_to_text(journal.staging_dir));
  w.member("targetDir", fs_path_to_text(journal.target_dir));
  w.key("oldDir");
  if (journal.old_dir) {
    w.string(fs_path_to_text(*journal.old_dir));
  } else {
    w.null();
  }
  w.key("installation");
  write_stored_installation(w, journal.installation);
  w.end_object();
  std::string text = w.take();
  // One comparison covers every string written above, the installation's included: the text
  // differs from its repaired copy only if some bytes were not valid UTF-8.
  if (lossy_utf8(text) != text) return tl::unexpected(std::string("a text or path is not valid UTF-8"));
  text += '\n';
  return text;
}

json::ReadResult<InstallJournal> parse_install_journal(std::string_view text) {
  return json::read_document(text, [](json::Reader& rd) -> json::ReadResult<InstallJournal> {
    // The position of a name here is the index the switch below receives, so the two must be
    // changed together.
    json::Fields fields{"state", "stagingDir", "targetDir", "oldDir", "installation"};
    InstallJournal journal;
    auto path_member = [&rd](fs::path& out) -> json::ReadResult<void> {
      auto text = rd.read_string();
      if (!text) return json::read_fail(std::move(text.error()));
      out = fs_path_from_text(*text);
      return {};
    };
    auto members =
        json::read_members(rd, "struct InstallJournal", fields, [&](std::size_t index) -> json::ReadResult<void> {
          switch (index) {
            case 0: {
              auto state = rd.read_string();
              if (!state) return json::read_fail(std::move(state.error()));
              journal.state = std::move(*state);
              return {};
            }
            case 1:
              return path_member(journal.staging_dir);
            case 2:
              return path_member(journal.target_dir);
            case 3: {
              auto old = json::read_optional_string(rd);
              if (!old) return json::read_fail(std::move(old.error()));
              // The outer layer is the read result, the inner one the optional text; null leaves
              // old_dir empty.
              if (*old) journal.old_dir = fs_path_from_text(**old);
              return {};
            }
            default: {
              auto installation = read_stored_installation(rd);
              if (!installation) return json::read_fail(std::move(installation.error()));
              journal.installation = std::move(*installation);
              return {};
            }
          }
        });
    if (!members) return json::read_fail(std::move(members.error()));
    // Index 3, oldDir, is left out, which is what lets it be absent.
    if (auto complete = fields.require(rd, {0, 1, 2, 4}); !complete) return json::read_fail(complete.error());
    return journal;
  });
}

tl::expected<void, IoError> write_install_journal(const fs::path& path, const InstallJournal& journal) {
  auto text = serialize_install_journal(journal);
  if (!text) return tl::unexpected(path_error(IoOp::Write, path, text.error()));
  return write_atomic(path, *text);
}

}  // namespace veltro
