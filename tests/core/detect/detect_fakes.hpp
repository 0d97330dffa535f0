/*
 * Gives detection code an invented machine to look at, either held in memory or built in a folder.
 * memory_env bundles a file system, a runner and a list of uninstall entries into the DetectEnv
 * that the detectors take. The in-memory tree must be filled before the lookups that depend on it,
 * and it answers by exact path text. The rooted pair forwards to the real probes instead; both
 * need the same root, or a program found in the tree would be started from elsewhere.
 */
#pragma once

// Stand-ins for the detection probes: a file tree held in memory (paths of
// either flavour as text), a runner that answers from a script, a fixed list
// of uninstall entries, and a wrapper that roots the real probes in a
// temporary folder so built trees look like a whole system.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "detect/env.hpp"
#include "detect/text_path.hpp"

namespace veltro::test {

// Lookups compare the path text exactly, with no case folding and no clean-up of separators, so a
// test must store a path the way the detector will ask for it. The flavour matters only for
// finding parents.
class MemoryFs final : public DetectFs {
 public:
  explicit MemoryFs(PathFlavour flavour) : flavour_(flavour) {}

  // A file and all its parent folders.
  MemoryFs& file(const std::string& path, std::string content = "") {
    // Storing a path a second time replaces its content.
    files_[path] = std::move(content);
    add_parents(path);
    return *this;
  }
  // Takes out this one entry. Its parents stay, and so does anything stored below it.
  MemoryFs& remove(const std::string& path) {
    files_.erase(path);
    dirs_.erase(path);
    return *this;
  }
  MemoryFs& dir(const std::string& path) {
    dirs_.insert(path);
    add_parents(path);
    return *this;
  }

  bool fs_exists(const std::filesystem::path& path) const override {
    const auto text = path.string();
    return files_.count(text) > 0 || dirs_.count(text) > 0;
  }
  bool fs_is_dir(const std::filesystem::path& path) const override { return dirs_.count(path.string()) > 0; }
  std::optional<std::string> fs_read_text(const std::filesystem::path& path) const override {
    auto it = files_.find(path.string());
    // A file above the read limit gives nullopt just like a missing one, although fs_exists still
    // reports it. A folder has no text either.
    if (it == files_.end() || it->second.size() > kDetectReadLimit) return std::nullopt;
    return it->second;
  }
  std::vector<std::filesystem::path> fs_list_dir(const std::filesystem::path& path) const override {
    std::vector<std::filesystem::path> out;
    const auto text = path.string();
    auto add = [&](const std::string& entry) {
      // Keeps direct children only: /usr/bin/krita is listed for /usr/bin but not for /usr. Files
      // come first, then folders, each group in text order.
      if (path_parent(entry, flavour_) == text) out.emplace_back(entry);
    };
    for (const auto& [entry, content] : files_) add(entry);
    for (const auto& entry : dirs_) add(entry);
    return out;
  }

 private:
  void add_parents(const std::string& path) {
    // Climbs until there is no parent left, so storing /usr/bin/krita also makes /usr/bin and /usr
    // exist as folders.
    for (auto parent = path_parent(path, flavour_); parent; parent = path_parent(*parent, flavour_)) {
      dirs_.insert(*parent);
    }
  }

  PathFlavour flavour_;
  std::map<std::string, std::string> files_;
  std::set<std::string> dirs_;
};

// Answers each run from a function of (program, args); records every call.
class ScriptedRunner final : public ProcessRunner {
 public:
  using Script = std::function<tl::expected<ProcessOutput, IoError>(const std::string&, const std::vector<std::string>&)>;
  explicit ScriptedRunner(Script script) : script_(std::move(script)) {}

  tl::expected<ProcessOutput, IoError> run_with_timeout(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args,
                                                        std::chrono::milliseconds) const override {
    {
      // The lock covers the record alone. The script runs after it is released, so it may take its
      // time or call the runner again, but it must guard any state of its own.
      std::lock_guard lock(mutex_);
      calls_.emplace_back(program.string(), args);
    }
    return script_(program.string(), args);
  }
  // Returns a copy made under the lock, so the caller can walk it while further runs are recorded.
  std::vector<std::pair<std::string, std::vector<std::string>>> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  Script script_;
  mutable std::mutex mutex_;
  // Mutable because run_with_timeout is const in the interface and still has to record.
  mutable std::vector<std::pair<std::string, std::vector<std::string>>> calls_;
};

inline ProcessOutput exited(int code, std::string out = "") { return ProcessOutput{code, std::move(out), ""}; }

// Each run fails as a spawn error with errno 2, the "no such file" code, naming the requested
// program.
inline std::shared_ptr<ScriptedRunner> no_programs() {
  return std::make_shared<ScriptedRunner>([](const std::string& p, const std::vector<std::string>&)
                                              -> tl::expected<ProcessOutput, IoError> {
    return tl::unexpected(IoError{IoOp::Spawn, std::filesystem::path(p), OsError::from_errno(2)});
  });
}

class FixedRegistry final : public UninstallRegistry {
 public:
  explicit FixedRegistry(std::vector<UninstallEntry> entries) : entries_(std::move(entries)) {}
  std::vector<UninstallEntry> read_uninstall_entries() const override { return entries_; }

 private:
  std::vector<UninstallEntry> entries_;
};

// The real probes with every absolute path taken inside `root`.
class RootedFs final : public DetectFs {
 public:
  explicit RootedFs(std::filesystem::path root) : root_(std::move(root)), real_(real_detect_fs()) {}
  // relative_path drops the leading slash; joining an absolute path would replace the root
  // altogether. With root /tmp/t, /usr/bin/krita becomes /tmp/t/usr/bin/krita.
  std::filesystem::path inside(const std::filesystem::path& p) const { return root_ / p.relative_path(); }
  bool fs_exists(const std::filesystem::path& p) const override { return real_->fs_exists(inside(p)); }
  bool fs_is_dir(const std::filesystem::path& p) const override { return real_->fs_is_dir(inside(p)); }
  std::optional<std::string> fs_read_text(const std::filesystem::path& p) const override {
    return real_->fs_read_text(inside(p));
  }
  std::vector<std::filesystem::path> fs_list_dir(const std::filesystem::path& p) const override {
    std::vector<std::filesystem::path> out;
    // Puts the entry's name back under the folder that was asked for, so callers see
    // /usr/bin/krita and can pass it on without the root being added twice.
    for (const auto& entry : real_->fs_list_dir(inside(p))) out.push_back(p / entry.filename());
    return out;
  }

 private:
  std::filesystem::path root_;
  std::shared_ptr<const DetectFs> real_;
};

// Moves only the program path below the root. Arguments go through as given, so a path among them
// is not translated.
class RootedRunner final : public ProcessRunner {
 public:
  explicit RootedRunner(std::filesystem::path root) : root_(std::move(root)), real_(real_process_runner()) {}
  tl::expected<ProcessOutput, IoError> run_with_timeout(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args,
                                                        std::chrono::milliseconds timeout) const override {
    return real_->run_with_timeout(root_ / program.relative_path(), args, timeout);
  }

 private:
  std::filesystem::path root_;
  std::shared_ptr<const ProcessRunner> real_;
};

// Sets the system and the probes only; a test that needs search folders or a home folder adds them
// to the result.
inline DetectEnv memory_env(Os os, std::shared_ptr<const DetectFs> fs,
                            std::shared_ptr<const ProcessRunner> runner = no_programs(),
                            std::vector<UninstallEntry> entries = {}) {
  DetectEnv env;
  env.os = os;
  env.fs = std::move(fs);
  env.runner = std::move(runner);
  env.registry = std::make_shared<FixedRegistry>(std::move(entries));
  return env;
}

}  // namespace veltro::test
