#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace veltro {

// Detail enumerations shared by the core errors and the command error. Each has
// an English variant name (display texts and diagnostics) and a JSON value
// (the name with a lower-case first letter, except Os and Arch).

enum class IoOp : std::uint8_t { Read, Write, Rename, Remove, CreateDir, Copy, Metadata, Spawn, Mount };

enum class BusyReason : std::uint8_t { JobRunning, SetupRunning, UpdateRunning, ProgramRunning };

enum class EntityKind : std::uint8_t {
  Program,
  Installation,
  Plan,
  Job,
  FileHandle,
  LibraryEntry,
  Project,
  Template,
  PrintProfile,
  SetupScope,
  SetupRecord,
  MockupTemplate,
  SocialTemplate,
  GarmentColor,
  Artifact,
  CatalogLink,
  SetupPack,
};

enum class UnsafeEntryReason : std::uint8_t {
  AbsolutePath,
  ParentTraversal,
  SymlinkEscape,
  Hardlink,
  DeviceFile,
  ReservedName,
  InvalidCharacters,
  DuplicateEntry,
};

enum class SetupUnsupportedReason : std::uint8_t { NoPack, ProgramVersion, InstallKind, Platform };

enum class RootInvalidReason : std::uint8_t { NotADirectory, NotWritable, InsideAppData, SystemDirectory };

enum class SignatureSubject : std::uint8_t { Catalog, Artifact, AppUpdate };

enum class Os : std::uint8_t { Windows, Macos, Linux };

enum class Arch : std::uint8_t { X86_64, Aarch64 };

// One table per enumeration: variant names and JSON values in declaration order.
template <class E>
struct EnumTable;

#define VELTRO_ENUM_TABLE(E, N, ...)                                      \
  template <>                                                             \
  struct EnumTable<E> {                                                   \
    static constexpr std::size_t size = N;                                \
    static constexpr std::array<std::string_view, N> names = __VA_ARGS__; \
    static const std::array<std::string_view, N> json;                    \
  };

VELTRO_ENUM_TABLE(IoOp, 9,
                  {"Read", "Write", "Rename", "Remove", "CreateDir", "Copy", "Metadata", "Spawn", "Mount"})
VELTRO_ENUM_TABLE(BusyReason, 4, {"JobRunning", "SetupRunning", "UpdateRunning", "ProgramRunning"})
VELTRO_ENUM_TABLE(EntityKind, 17,
                  {"Program", "Installation", "Plan", "Job", "FileHandle", "LibraryEntry", "Project",
                   "Template", "PrintProfile", "SetupScope", "SetupRecord", "MockupTemplate",
                   "SocialTemplate", "GarmentColor", "Artifact", "CatalogLink", "SetupPack"})
VELTRO_ENUM_TABLE(UnsafeEntryReason, 8,
                  {"AbsolutePath", "ParentTraversal", "SymlinkEscape", "Hardlink", "DeviceFile",
                   "ReservedName", "InvalidCharacters", "DuplicateEntry"})
VELTRO_ENUM_TABLE(SetupUnsupportedReason, 4, {"NoPack", "ProgramVersion", "InstallKind", "Platform"})
VELTRO_ENUM_TABLE(RootInvalidReason, 4,
                  {"NotADirectory", "NotWritable", "InsideAppData", "SystemDirectory"})
VELTRO_ENUM_TABLE(SignatureSubject, 3, {"Catalog", "Artifact", "AppUpdate"})
VELTRO_ENUM_TABLE(Os, 3, {"Windows", "Macos", "Linux"})
VELTRO_ENUM_TABLE(Arch, 2, {"X86_64", "Aarch64"})

#undef VELTRO_ENUM_TABLE

// English variant name, as display texts and diagnostics write it.
template <class E>
constexpr std::string_view variant_name(E value) {
  return EnumTable<E>::names[static_cast<std::size_t>(value)];
}

// JSON value ("jobRunning", "x86_64", ...).
template <class E>
std::string_view json_name(E value) {
  return EnumTable<E>::json[static_cast<std::size_t>(value)];
}

// Exact, case-sensitive match against the JSON values.
template <class E>
std::optional<E> enum_from_json(std::string_view text) {
  const auto& values = EnumTable<E>::json;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace veltro
