/*
 * Defines the text names of nine enums as constant arrays, each a static member of one EnumTable
 * specialisation. The views point at string literals, so they stay valid for the whole run.
 */
#include "error/enums.hpp"

namespace veltro {

// The array size is part of the type and must equal the one in the member's declaration, so a new
// name means changing both.
const std::array<std::string_view, 9> EnumTable<IoOp>::json = {
    "read", "write", "rename", "remove", "createDir", "copy", "metadata", "spawn", "mount"};
const std::array<std::string_view, 4> EnumTable<BusyReason>::json = {"jobRunning", "setupRunning",
                                                                     "updateRunning", "programRunning"};
// Too many names fail to compile, but too few leave empty views at the end: with 16 names, index
// 16 would be empty. A forgotten comma does the same, because adjacent literals join into one.
const std::array<std::string_view, 17> EnumTable<EntityKind>::json = {
    "program",      "installation",  "plan",           "job",          "fileHandle",    "libraryEntry",
    "project",      "template",      "printProfile",   "setupScope",   "setupRecord",   "mockupTemplate",
    "socialTemplate", "garmentColor", "artifact",      "catalogLink",  "setupPack"};
const std::array<std::string_view, 8> EnumTable<UnsafeEntryReason>::json = {
    "absolutePath", "parentTraversal", "symlinkEscape",     "hardlink",
    "deviceFile",   "reservedName",    "invalidCharacters", "duplicateEntry"};
const std::array<std::string_view, 4> EnumTable<SetupUnsupportedReason>::json = {"noPack", "programVersion",
                                                                                 "installKind", "platform"};
const std::array<std::string_view, 4> EnumTable<RootInvalidReason>::json = {"notADirectory", "notWritable",
                                                                            "insideAppData", "systemDirectory"};
const std::array<std::string_view, 3> EnumTable<SignatureSubject>::json = {"catalog", "artifact", "appUpdate"};
const std::array<std::string_view, 3> EnumTable<Os>::json = {"windows", "macos", "linux"};
// These texts are independent of the enumerators' spelling: renaming Arch::X86_64 would leave
// "x86_64" unchanged.
const std::array<std::string_view, 2> EnumTable<Arch>::json = {"x86_64", "aarch64"};

}  // namespace veltro
