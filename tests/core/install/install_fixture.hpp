/*
 * Builds archives in memory together with a plan record whose size and checksum follow from the
 * bytes passed in, and scripts process results through FakeRunner. Both archive builders pack the
 * same tree, so one set of expectations fits either format. An answer given to FakeRunner returns
 * either exited, for a process that ran and ended, or runner_error, for one that could not be run.
 */
#pragma once

// A program to install for the pipeline tests: a small tar.xz (or zip) with a
// start script, its catalog entry and plan record, and a fake process runner
// for installers and disk images.

#include <openssl/sha.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/install/archive_fixtures.hpp"
#include "detect/env.hpp"
#include "install/plan_record.hpp"
#include "util/hash.hpp"

namespace veltro::test {

inline std::string sha256_text_of(const std::string& bytes) { return sha256_hex(bytes); }

// prog-1.0/bin/tool (a script) and prog-1.0/README below one leading folder.
inline std::string program_tar_xz() {
  return xz_compress(build_tar({tar_dir("prog-1.0/"), tar_dir("prog-1.0/bin/"),
                                tar_file("prog-1.0/bin/tool", "#!/bin/sh\necho tool\n", 0755),
                                tar_file("prog-1.0/README", "read me\n")}));
}

inline std::string program_zip() {
  // The mode here includes the Unix file type: 0100000 marks a regular file and 0755 is its
  // permissions. The tar variant passes the permissions alone.
  return build_zip({zip_dir("prog-1.0/"), zip_dir("prog-1.0/bin/"),
                    zip_file("prog-1.0/bin/tool", "#!/bin/sh\necho tool\n", 0100755),
                    zip_file("prog-1.0/README", "read me\n")});
}

// A plan for `bytes` as artifact of `kind` at https://veltro.studio/files/prog.
inline InstallPlanRecord program_record(const std::filesystem::path& programs_root, const std::string& bytes,
                                        ArtifactKind kind = ArtifactKind::TarXz) {
  InstallPlanRecord r;
  r.program_id = "prog";
  r.version = "1.0";
  r.installation_id = "veltro:prog:1.0";
  r.programs_root = programs_root;
  r.target_dir = programs_root / "prog" / "1.0";
  r.catalog_sequence = 7;
  r.artifact.kind = kind;
  r.artifact.url = "https://veltro.studio/files/prog";
  r.artifact.file_name = "prog.tar.xz";
  // Size and checksum describe exactly these bytes; serving others needs a new record, unless a
  // mismatch is wanted.
  r.artifact.size = bytes.size();
  r.artifact.sha256 = sha256_text_of(bytes);
  // Drops "prog-1.0/", so prog-1.0/bin/tool unpacks to bin/tool, which is the path launch.exe
  // names relative to the target.
  r.artifact.strip_components = 1;
  // 1 << 20 is 1048576 bytes, far more than the few small files unpack to.
  r.artifact.unpacked_size_max = 1 << 20;
  r.artifact.launch.exe = "bin/tool";
  r.plan.plan_id = "plan-1";
  r.plan.program_id = "prog";
  r.plan.program_name = "Prog";
  r.plan.version = "1.0";
  r.plan.license.spdx = "GPL-3.0-or-later";
  // The plan repeats the record's folder and checksum; the checksum is copied from r.artifact,
  // which must be filled in before.
  r.plan.target.dir = (programs_root / "prog" / "1.0").string();
  r.plan.artifact.sha256 = r.artifact.sha256;
  return r;
}

// Answers each call with what `answer` returns and keeps the calls.
class FakeRunner : public ProcessRunner {
 public:
  struct Call {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::chrono::milliseconds timeout{0};
  };
  using Answer = std::function<tl::expected<ProcessOutput, IoError>(const Call&)>;

  explicit FakeRunner(Answer answer) : answer_(std::move(answer)) {}

  tl::expected<ProcessOutput, IoError> run_with_timeout(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args,
                                                        std::chrono::milliseconds timeout) const override {
    // Recorded before the answer runs, so failing calls count too. The lock is released first,
    // which lets an answer call calls() without blocking itself.
    Call call{program, args, timeout};
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
    }
    return answer_(call);
  }

  std::vector<Call> calls() const {
    // Returns a copy, so a test can look at it without holding the lock.
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  Answer answer_;
  mutable std::mutex mutex_;
  // Mutable, like the mutex, because run_with_timeout is const in the interface and still has to
  // record.
  mutable std::vector<Call> calls_;
};

inline ProcessOutput exited(int code, std::string out = {}, std::string err = {}) {
  return ProcessOutput{code, std::move(out), std::move(err)};
}

// Stands for a run that gave no process output at all, unlike exited with a non-zero code.
inline tl::unexpected<IoError> runner_error(std::string text) {
  return tl::unexpected(IoError{IoOp::Spawn, std::nullopt, OsError::custom(OsErrorKind::Other, std::move(text))});
}

}  // namespace veltro::test
