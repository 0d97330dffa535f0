/*
 * Plays the file system for code that works through FsProbe, so its handling of links,
 * placeholders and errors can be tested without a disk. A test builds the tree with the add_
 * methods, may set failures or hooks, and then hands the object to the code under test. The three
 * overridden calls look for an injected failure first and then walk the map of entries through
 * resolve, which follows links. Created folders go into the same map, so later calls see them.
 */
#pragma once

// An in-memory file tree behind FsProbe. It can hold what a Linux test
// machine cannot: junctions and cloud placeholders with their Windows
// attributes, and failures injected on chosen paths. Paths are absolute,
// "/"-separated; "/" always exists.

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "error/os_error.hpp"
#include "paths/rel_path.hpp"

namespace veltro {

// Readable failures in test output.
inline void PrintTo(const RootPathError& error, std::ostream* os) {
  if (const auto* path = std::get_if<RelPathError>(&error.v)) {
    *os << "Path(" << rel_path_error_name(*path) << ")";
  } else {
    *os << "Io(" << diagnostic(std::get<IoError>(error.v)) << ")";
  }
}

}  // namespace veltro

namespace veltro::fake {

// The name-surrogate bit is 0x20000000. It is clear here, as the leading 9 is binary 1001, while
// the tags of symlinks and junctions begin with A, binary 1010, and have it set.
inline constexpr std::uint32_t kReparseTagCloud = 0x9000601A;  // no name-surrogate bit

class FakeFs : public FsProbe {
 public:
  struct Entry {
    EntryAttributes attributes;
    // Set for symlinks and junctions only. Placeholders carry the reparse attribute without a
    // target, so resolve walks through them like plain folders.
    std::optional<std::filesystem::path> target;  // where a link points (absolute)
  };

  // resolve starts at "/" and reads its entry with at(), which would throw if it were missing.
  FakeFs() { entries_["/"] = Entry{{kAttrDirectory, 0}, std::nullopt}; }

  // A folder and any missing folders above it.
  void add_dir(const std::filesystem::path& path) {
    if (path.has_relative_path()) add_dir(path.parent_path());
    // try_emplace leaves an existing entry as it is, so a link or placeholder added earlier is not
    // turned into a plain folder when something is put below it.
    entries_.try_emplace(key(path), Entry{{kAttrDirectory, 0}, std::nullopt});
  }
  void add_file(const std::filesystem::path& path) { put(path, {0, 0}); }
  // An absolute target is needed, as resolve answers ENOENT for a relative one. What is to be seen
  // through the link must be added under the target's path, not under the link's.
  void add_symlink(const std::filesystem::path& path, const std::filesystem::path& target) {
    put(path, {kAttrReparsePoint, kReparseTagSymlink}, target);
  }
  void add_junction(const std::filesystem::path& path, const std::filesystem::path& target) {
    put(path, {kAttrDirectory | kAttrReparsePoint, kReparseTagMountPoint}, target);
  }
  void add_placeholder_dir(const std::filesystem::path& path) {
    put(path, {kAttrDirectory | kAttrReparsePoint, kReparseTagCloud});
  }
  void add_placeholder_file(const std::filesystem::path& path) {
    put(path, {kAttrReparsePoint, kReparseTagCloud});
  }
  // Takes out this one entry. What lies below stays in the map, but resolve no longer gets there.
  void remove(const std::filesystem::path& path) { entries_.erase(key(path)); }

  bool exists(const std::filesystem::path& path) const { return entries_.count(key(path)) != 0; }

  // Failures go by the path as spelled, after normalising: one set on "/t/a" does not strike when
  // the same entry is asked for through a link.
  void fail_attributes(const std::filesystem::path& path, OsError error) {
    attribute_failures_[key(path)] = error;
  }
  void fail_canonicalize(const std::filesystem::path& path, OsError error) {
    canonical_failures_[key(path)] = error;
  }
  void fail_create(const std::filesystem::path& path, OsError error) { create_failures_[key(path)] = error; }

  // Run before and after create_dir does its work, to play another process.
  std::function<void(const std::filesystem::path&)> before_create;
  std::function<void(const std::filesystem::path&)> after_create;

  const std::vector<std::filesystem::path>& created() const { return created_; }

  tl::expected<EntryAttributes, OsError> symlink_attributes(const std::filesystem::path& path) override {
    if (auto it = attribute_failures_.find(key(path)); it != attribute_failures_.end()) {
      return tl::unexpected(it->second);
    }
    auto found = locate(path);
    if (!found) return tl::unexpected(found.error());
    return entries_.at(*found).attributes;
  }

  tl::expected<std::filesystem::path, OsError> canonicalize(const std::filesystem::path& path) override {
    if (auto it = canonical_failures_.find(key(path)); it != canonical_failures_.end()) {
      return tl::unexpected(it->second);
    }
    return resolve(path, 0);
  }

  tl::expected<void, OsError> create_dir(const std::filesystem::path& path) override {
    if (auto it = create_failures_.find(key(path)); it != create_failures_.end())
      return tl::unexpected(it->second);
    // Runs before parent and name are checked, so a hook that adds the same folder makes this call
    // fail with EEXIST, as if another process had been faster.
    if (before_create) before_create(path);
    auto parent = resolve(path.parent_path(), 0);
    if (!parent) return tl::unexpected(parent.error());
    // resolve checks the folders it steps through but not the last element, so a parent that is a
    // file has to be caught here.
    if (!entries_.at(parent->string()).attributes.is_dir())
      return tl::unexpected(OsError::from_errno(ENOTDIR));
    const std::string name = (*parent / path.filename()).lexically_normal().string();
    // Any entry counts, also a link whose target is missing, as with mkdir.
    if (entries_.count(name) != 0) return tl::unexpected(OsError::from_errno(EEXIST));
    entries_[name] = Entry{{kAttrDirectory, 0}, std::nullopt};
    created_.push_back(path);
    if (after_create) after_create(path);
    return {};
  }

 private:
  static std::string key(const std::filesystem::path& path) {
    // Dots are removed by text alone, without following links. A trailing slash goes too, so "/a/"
    // and "/a" share one key, while "/" stays whole.
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
  }

  void put(const std::filesystem::path& path, EntryAttributes attributes,
           std::optional<std::filesystem::path> target = std::nullopt) {
    add_dir(path.parent_path());
    // Unlike add_dir this replaces what was there, so a test can turn a folder into a link.
    entries_[key(path)] = Entry{attributes, std::move(target)};
  }

  // The entry a path names without following its last component.
  tl::expected<std::string, OsError> locate(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    // Such a path has no last name of its own to look up, so it is followed whole: "/link/" gives
    // the target's entry, "/link" the link's.
    if (name.empty() || name == "." || name == "..") {
      auto whole = resolve(path, 0);
      if (!whole) return tl::unexpected(whole.error());
      return whole->string();
    }
    auto parent = resolve(path.parent_path(), 0);
    if (!parent) return tl::unexpected(parent.error());
    std::string entry = (*parent / name).lexically_normal().string();
    if (entries_.count(entry) == 0) return tl::unexpected(OsError::from_errno(ENOENT));
    return entry;
  }

  // Follows every link, as realpath does.
  tl::expected<std::filesystem::path, OsError> resolve(const std::filesystem::path& path, int depth) {
    // Depth counts links nested in one another, so two links pointing at each other end in ELOOP
    // and not in endless recursion.
    if (depth > 16) return tl::unexpected(OsError::from_errno(ELOOP));
    if (!path.is_absolute()) return tl::unexpected(OsError::from_errno(ENOENT));
    std::filesystem::path current = "/";
    for (const auto& element : path.relative_path()) {
      if (element.empty() || element == ".") continue;
      if (element == "..") {
        // current is already free of links, so ".." goes up from the target: with /l pointing to
        // /x/y, "/l/.." is /x. At "/" it stays there.
        current = current.parent_path();
        continue;
      }
      const Entry& here = entries_.at(current.string());
      // Asked before each step down, so "/file/x" gives ENOTDIR and not ENOENT.
      if (!here.attributes.is_dir()) return tl::unexpected(OsError::from_errno(ENOTDIR));
      std::filesystem::path next = current / element;
      auto it = entries_.find(next.string());
      if (it == entries_.end()) return tl::unexpected(OsError::from_errno(ENOENT));
      if (it->second.target) {
        auto followed = resolve(*it->second.target, depth + 1);
        if (!followed) return followed;
        next = *followed;
      }
      current = next;
    }
    return current;
  }

  std::map<std::string, Entry> entries_;
  std::map<std::string, OsError> attribute_failures_;
  std::map<std::string, OsError> canonical_failures_;
  std::map<std::string, OsError> create_failures_;
  std::vector<std::filesystem::path> created_;
};

}  // namespace veltro::fake
