#include "platform/fsx.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "detect/text_path.hpp"
#include "json/optional_text.hpp"
#include "json/writer.hpp"
#include "platform/remove_tree.hpp"
#include "platform/running_programs.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace veltro::platform {

namespace fs = std::filesystem;

fs::path staging_area(const fs::path& programs_root) { return programs_root / kStagingDirName; }

fs::path install_journal_path(const fs::path& programs_root, std::string_view job_id) {
  return staging_area(programs_root) / (std::string(job_id) + std::string(kJournalSuffix));
}

fs::path old_copy_path(const fs::path& target, std::int64_t unix_seconds) {
  const std::int64_t seconds = unix_seconds < 0 ? 0 : unix_seconds;
  fs::path name = target.filename();
  name += ".old-" + std::to_string(seconds);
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
  if (lossy_utf8(text) != text) return tl::unexpected(std::string("a text or path is not valid UTF-8"));
  text += '\n';
  return text;
}

json::ReadResult<InstallJournal> parse_install_journal(std::string_view text) {
  return json::read_document(text, [](json::Reader& rd) -> json::ReadResult<InstallJournal> {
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
    if (auto complete = fields.require(rd, {0, 1, 2, 4}); !complete) return json::read_fail(complete.error());
    return journal;
  });
}

tl::expected<void, IoError> write_install_journal(const fs::path& path, const InstallJournal& journal) {
  auto text = serialize_install_journal(journal);
  if (!text) return tl::unexpected(path_error(IoOp::Write, path, text.error()));
  return write_atomic(path, *text);
}

namespace {

bool exists_no_follow(const fs::path& path, std::error_code& ec) {
  const auto status = fs::symlink_status(path, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) ec.clear();
    return false;
  }
  return fs::exists(status);
}

InstallError install_io(IoError error) { return InstallError{std::move(error)}; }

// Step 7: the new installation replaces any entry with its id and goes last;
// a preferred choice the user made stays.
tl::expected<void, IoError> record_installation(StateStore& state, const StoredInstallation& installation) {
  return state.update([&](PersistedState& copy) -> tl::expected<void, IoError> {
    std::erase_if(copy.installations, [&](const StoredInstallation& s) { return s.id == installation.id; });
    copy.installations.push_back(installation);
    copy.preferred.try_emplace(installation.program_id, installation.id);
    return {};
  });
}

}  // namespace

namespace detail {

SwapHooks default_swap_hooks() {
  SwapHooks hooks;
  hooks.program_running = [](const fs::path& folder) { return platform::is_program_running_under(folder); };
  hooks.unix_seconds = [] { return unix_seconds_now(); };
  hooks.rename = veltro::detail::default_persist_hooks();
  hooks.after_step = [](SwapStep) {};
  return hooks;
}

tl::expected<void, InstallError> commit_staged_install(const SwapContext& context, const InstallPlanRecord& record,
                                                       const fs::path& staging,
                                                       const StoredInstallation& installation,
                                                       const SwapHooks& hooks) {
  const fs::path& target = record.target_dir;
  const fs::path journal_path = install_journal_path(record.programs_root, context.job_id);

  std::optional<fs::path> old_dir;
  std::error_code ec;
  if (exists_no_follow(target, ec)) {
    if (hooks.program_running(target)) return tl::unexpected(InstallError{InstallError::ProgramRunning{}});
    old_dir = old_copy_path(target, hooks.unix_seconds());
  }

  InstallJournal journal{std::string(kJournalExtracting), staging, target, old_dir, installation};
  if (auto written = write_install_journal(journal_path, journal); !written) {
    return tl::unexpected(install_io(std::move(written.error())));
  }
  hooks.after_step(SwapStep::JournalWritten);

  if (old_dir) {
    if (auto moved = veltro::detail::rename_with_retry(target, *old_dir, hooks.rename); !moved) {
      return tl::unexpected(install_io(IoError{IoOp::Rename, target, std::move(moved.error())}));
    }
    hooks.after_step(SwapStep::TargetMovedAside);
  }

  auto move_in = [&]() -> tl::expected<void, IoError> {
    std::error_code check;
    if (exists_no_follow(target, check)) return tl::unexpected(path_error(IoOp::Rename, target, "Ziel existiert schon"));
    const fs::path parent = target.parent_path();
    std::error_code made;
    fs::create_directories(parent, made);
    if (made) return tl::unexpected(IoError{IoOp::CreateDir, parent, os_error_from(made)});
    if (auto moved = veltro::detail::rename_with_retry(staging, target, hooks.rename); !moved) {
      return tl::unexpected(IoError{IoOp::Rename, staging, std::move(moved.error())});
    }
    return {};
  };
  if (auto moved = move_in(); !moved) {
    // Put the previous content back once; the journal stays either way.
    if (old_dir) (void)hooks.rename.rename(*old_dir, target);
    return tl::unexpected(install_io(std::move(moved.error())));
  }
  hooks.after_step(SwapStep::StagingMovedIn);

  journal.state = std::string(kJournalRenamed);
  if (auto written = write_install_journal(journal_path, journal); !written) {
    return tl::unexpected(install_io(std::move(written.error())));
  }
  hooks.after_step(SwapStep::JournalRenamed);

  if (auto saved = record_installation(context.state, installation); !saved) {
    return tl::unexpected(install_io(std::move(saved.error())));
  }
  hooks.after_step(SwapStep::StateSaved);

  if (old_dir) {
    (void)platform::remove_tree(*old_dir);
    hooks.after_step(SwapStep::OldCopyRemoved);
  }
  std::error_code removed;
  fs::remove(journal_path, removed);
  return {};
}

}  // namespace detail

tl::expected<void, InstallError> commit_staged_install(const SwapContext& context, const InstallPlanRecord& record,
                                                       const fs::path& staging,
                                                       const StoredInstallation& installation) {
  static const detail::SwapHooks hooks = detail::default_swap_hooks();
  return detail::commit_staged_install(context, record, staging, installation, hooks);
}

void remove_install_leftovers(const fs::path& programs_root, const fs::path& staging, std::string_view job_id) {
  (void)remove_tree(staging);
  std::error_code ec;
  fs::remove(install_journal_path(programs_root, job_id), ec);
  (void)remove_tree(staging_area(programs_root) / (std::string(job_id) + std::string(kMountSuffix)));
}

}  // namespace veltro::platform
