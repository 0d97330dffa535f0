/*
 * Turns the JSON text of a catalog into a Catalog by recursive descent, with one function per
 * record type. They share one Reader that moves forward through the text, so a function must be
 * called where its value starts. A record function lists its keys in Fields, read_members hands
 * the lambda the index of the key it met, and the lambda reads that value into a local record;
 * where keys are mandatory, a require step follows. A failure is passed up through the callers and
 * ends the read, so a half-filled record is never returned.
 */
#include "catalog/reader.hpp"

#include <utility>
#include <vector>

namespace veltro {

namespace {

using json::Fields;
using json::read_fail;
using json::Reader;
using json::ReadResult;

using Status = ReadResult<void>;


// Stores a read value into `out` or passes the failure on.
template <class T, class U>
Status put(ReadResult<U> value, T& out) {
  // On failure the target keeps its old value. The callers drop the whole record in that case, so
  // nothing has to be undone.
  if (!value) return read_fail(value.error());
  // T and U may differ: a plain number assigned to a std::optional field fills it, which is how
  // steamAppId gets its value through this helper.
  out = std::move(*value);
  return {};
}

// The read happens while the argument is evaluated, so the Reader has already moved past the value
// when put looks at the result.
Status text(Reader& rd, std::string& out) { return put(rd.read_string(), out); }

// take_null answers in two layers: an error if reading failed, otherwise whether a null was taken.
// Only when it was not does the string read run, on the value still waiting. This function runs
// only for a key that is present; a missing key leaves the field as the record type initialises
// it.
Status optional_text(Reader& rd, std::optional<std::string>& out) {
  auto null = rd.take_null();
  if (!null) return read_fail(null.error());
  if (*null) {
    out.reset();
    return {};
  }
  return put(rd.read_string(), out);
}

// The same null handling as optional_text, for a number: null clears the field and a number fills
// it.
Status optional_f64(Reader& rd, std::optional<double>& out) {
  auto null = rd.take_null();
  if (!null) return read_fail(null.error());
  if (*null) {
    out.reset();
    return {};
  }
  return put(rd.read_f64(), out);
}

// Reads an array by calling read_element once per element until has_next says there are no more.
// An empty array is a success and gives an empty vector. If an element fails, the elements read so
// far stay in `out`, which does no harm because the callers then give up the record that owns the
// vector.
template <class T, class ReadElement>
Status list(Reader& rd, std::vector<T>& out, ReadElement&& read_element) {
  if (auto open = rd.begin_array("a sequence"); !open) return open;
  // Cleared only once the array has opened, so the result holds the elements of this array and
  // nothing from before.
  out.clear();
  while (true) {
    auto more = rd.has_next();
    if (!more) return read_fail(more.error());
    if (!*more) return {};
    auto element = read_element(rd);
    // has_next must be asked before each element and the element then read in full, or the next
    // has_next would start in the middle of a value.
    if (!element) return read_fail(element.error());
    out.push_back(std::move(*element));
  }
}

Status text_list(Reader& rd, std::vector<std::string>& out) {
  return list(rd, out, [](Reader& r) { return r.read_string(); });
}

// E is deduced from the field, so the type of the record member decides which names are accepted.
// Changing that member's enum type changes the accepted spelling too, without an edit here.
template <class E>
Status enum_value(Reader& rd, E& out) {
  return put(read_catalog_enum<E>(rd), out);
}

// For arrays whose elements are plain enum names. A root kind has a second written form and goes
// through read_root_kind instead.
template <class E>
Status enum_list(Reader& rd, std::vector<E>& out) {
  return list(rd, out, [](Reader& r) { return read_catalog_enum<E>(r); });
}

// A record that may be written as null (meaning absent).
template <class T, class ReadRecord>
ReadResult<std::optional<T>> nullable(Reader& rd, ReadRecord&& read_record) {
  auto null = rd.take_null();
  if (!null) return read_fail(null.error());
  // The result has three states: an error, a success holding an empty optional for null, and a
  // success holding a record. Callers must test the outer result before they look at the optional.
  if (*null) return std::optional<T>();
  auto record = read_record(rd);
  if (!record) return read_fail(record.error());
  return std::optional<T>(std::move(*record));
}

// Unwraps the outer layer that nullable adds. An error leaves `out` alone, an empty optional
// clears it, and a filled one is moved in.
template <class T, class U>
Status put_nullable(ReadResult<std::optional<U>> value, std::optional<T>& out) {
  if (!value) return read_fail(value.error());
  out = std::move(*value);
  return {};
}

// --- Non-null forms of the nullable records -------------------------------

ReadResult<SignatureSpec> signature_record(Reader& rd) {
  // The enumerators are indexes into the Fields list below, so both must keep the same order. For
  // example \"url\" is the third name, arrives as i = 2 and meets kUrl = 2. Inserting a name in
  // only one of the two would send values to the wrong members. The other record functions follow
  // the same rule.
  enum { kType, kEnforce, kUrl, kPublicKeys, kFingerprints };
  Fields fields{"type", "enforce", "url", "publicKeys", "fingerprints"};
  SignatureSpec out;
  auto members = read_members(rd, "struct SignatureSpec", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case kType:
        return enum_value(rd, out.type);
      case kEnforce:
        return put(rd.read_bool(), out.enforce);
      case kUrl:
        return text(rd, out.url);
      case kPublicKeys:
        return text_list(rd, out.public_keys);
      // The last key is handled by default so that every path returns a Status. A key added after
      // it needs its own case, or its value would be read as fingerprints.
      default:
        return text_list(rd, out.fingerprints);
    }
  });
  if (!members) return read_fail(members.error());
  // \"enforce\" is left out of the list: without it the record keeps the initial value of
  // SignatureSpec. Presence can be tested only now, after read_members has gone through the whole
  // object, because keys may come in any order.
  if (auto r = fields.require(rd, {kType, kUrl, kPublicKeys, kFingerprints}); !r) return read_fail(r.error());
  return out;
}

// Has no require step, so keys that are missing leave their members at the initial values of
// WindowsDetect. That is not the same as null, which read_windows_detect turns into an empty
// optional before this function is called.
ReadResult<WindowsDetect> windows_record(Reader& rd) {
  enum { kPrefixes, kExeNames, kKnownPaths, kSteamAppId, kMsStore };
  Fields fields{"uninstallDisplayNamePrefixes", "exeNames", "knownPaths", "steamAppId",
                "msStorePackageFamily"};
  WindowsDetect out;
  auto members = read_members(rd, "struct WindowsDetect", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case kPrefixes:
        return text_list(rd, out.uninstall_display_name_prefixes);
      case kExeNames:
        return text_list(rd, out.exe_names);
      case kKnownPaths:
        return text_list(rd, out.known_paths);
      // Null is handled by hand because this is the one optional integer in the catalog. The
      // braces are needed: without them the jump to default would cross the initialisation of
      // `null`, which C++ does not allow.
      case kSteamAppId: {
        auto null = rd.take_null();
        if (!null) return read_fail(null.error());
        if (*null) {
          out.steam_app_id.reset();
          return {};
        }
        return put(rd.read_u64(), out.steam_app_id);
      }
      default:
        return optional_text(rd, out.ms_store_package_family);
    }
  });
  if (!members) return read_fail(members.error());
  return out;
}

ReadResult<MacDetect> mac_record(Reader& rd) {
  enum { kBundleIds, kAppNames };
  Fields fields{"bundleIds", "appNames"};
  MacDetect out;
  auto members = read_members(rd, "struct MacDetect", fields, [&](std::size_t i) -> Status {
    // With two keys a conditional is enough: index 0 is bundleIds and index 1 is appNames. A third
    // key would fall into the second branch, so it would call for a switch.
    return i == kBundleIds ? text_list(rd, out.bundle_ids) : text_list(rd, out.app_names);
  });
  if (!members) return read_fail(members.error());
  return out;
}

// As with the other detection records, no key is demanded. versionProbe is the one member that is
// not a list, and it keeps its initial value when the key is missing.
ReadResult<LinuxDetect> linux_record(Reader& rd) {
  enum { kFlatpak, kSnap, kBin, kAppImage, kVersionProbe };
  Fields fields{"flatpakIds", "snapNames", "binNames", "appImageGlobs", "versionProbe"};
  LinuxDetect out;
  auto members = read_members(rd, "struct LinuxDetect", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case kFlatpak:
        return text_list(rd, out.flatpak_ids);
      case kSnap:
        return text_list(rd, out.snap_names);
      case kBin:
        return text_list(rd, out.bin_names);
      case kAppImage:
        return text_list(rd, out.app_image_globs);
      default:
        return put(rd.read_bool(), out.version_probe);
    }
  });
  if (!members) return read_fail(members.error());
  return out;
}

ReadResult<SetupSpec> setup_record(Reader& rd) {
  enum { kPackId, kVersionRange, kRoots, kConfigVersionDir };
  Fields fields{"packId", "versionRange", "roots", "configVersionDir"};
  SetupSpec out;
  auto members = read_members(rd, "struct SetupSpec", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case kPackId:
        return text(rd, out.pack_id);
      case kVersionRange:
        return text(rd, out.version_range);
      case kRoots:
        // Uses read_root_kind for the elements rather than enum_list, because a root may be
        // written as a bare name or as an object with that name as its only key.
        return list(rd, out.roots, [](Reader& r) { return read_root_kind(r); });
      default:
        return enum_value(rd, out.config_version_dir);
    }
  });
  if (!members) return read_fail(members.error());
  // configVersionDir may be missing; the member then keeps the initial value of SetupSpec.
  if (auto r = fields.require(rd, {kPackId, kVersionRange, kRoots}); !r) return read_fail(r.error());
  return out;
}

}  // namespace

// --- Document --------------------------------------------------------------

ReadResult<Catalog> read_catalog(std::string_view text) {
  // Hands the whole text to read_document and supplies the overload below as the reader of its
  // top-level value.
  return json::read_document(text, [](Reader& rd) { return read_catalog(rd); });
}

// Flattens the reader's error into its message text, which load_catalog wraps as a Parse error.
// Code that needs the structured error has to call read_catalog instead.
tl::expected<Catalog, std::string> parse_catalog_document(std::string_view bytes) {
  auto catalog = read_catalog(bytes);
  if (!catalog) return tl::unexpected<std::string>(catalog.error().text());
  // The return type differs from the type of the local, so the explicit move is what hands the
  // catalog over without copying its lists.
  return std::move(*catalog);
}

// Reads the top-level object. The nested lists are read in place, in the order the keys appear in
// the text, so an error in one program ends the read before later keys are looked at.
ReadResult<Catalog> read_catalog(Reader& rd) {
  enum {
    kSchemaVersion,
    kSequence,
    kGeneratedAt,
    kExpiresAt,
    kMinAppVersion,
    kPrograms,
    kLinks,
    kPrintProfiles,
    kModels
  };
  // The names count on across the rows: \"programs\" opens the second row at index 5, which is
  // kPrograms.
  Fields fields{"schemaVersion", "sequence", "generatedAt",   "expiresAt", "minAppVersion",
                "programs",      "links",    "printProfiles", "models"};
  Catalog out;
  auto members = read_members(rd, "struct Catalog", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case kSchemaVersion:
        return put(rd.read_u32(), out.schema_version);
      case kSequence:
        return put(rd.read_u64(), out.sequence);
      case kGeneratedAt:
        // Time stamps and versions are taken over as plain strings; nothing here checks their
        // form.
        return text(rd, out.generated_at);
      case kExpiresAt:
        return text(rd, out.expires_at);
      case kMinAppVersion:
        return text(rd, out.min_app_version);
      case kPrograms:
        return list(rd, out.programs, [](Reader& r) { return read_program_spec(r); });
      case kLinks:
        return list(rd, out.links, [](Reader& r) { return read_link_spec(r); });
      case kPrintProfiles:
        return list(rd, out.print_profiles, [](Reader& r) { return read_print_profile(r); });
      default:
        return list(rd, out.models, [](Reader& r) { return read_model_spec(r); });
    }
  });
  if (!members) return read_fail(members.error());
  // \"models\" is the one key not listed, so a catalog without it still reads. The other lists
  // must be present, though they may be empty arrays as far as this reader is concerned.
  if (auto r = fields.require(rd, {kSchemaVersion, kSequence, kGeneratedAt, kExpiresAt, kMinAppVersion,
                                   kPrograms, kLinks, kPrintProfiles});
      !r) {
    return read_fail(r.error());
  }
  return out;
}

// --- Programs, links and models ----------------------------------------------

ReadResult<ProgramSpec> read_program_spec(Reader& rd) {
  enum {
    kId,
    kName,
    kVendor,
    kCategory,
    kDescription,
    kHomepage,
    kReleaseNotesUrl,
    kLicense,
    kDetect,
    kSetup,
    kReleases
  };
  // Eleven names for eleven enumerators; \"releases\" comes last and is therefore the one read by
  // default.
  Fields fields{"id",      "name",   "vendor", "category", "description", "homepage", "releaseNotesUrl",
                "license", "detect", "setup",  "releases"};
  ProgramSpec out;
  auto members = read_members(rd, "struct ProgramSpec", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case kId:
        return text(rd, out.id);
      case kName:
        return text(rd, out.name);
      case kVendor:
        return text(rd, out.vendor);
      case kCategory:
        return put(read_program_category(rd), out.category);
      case kDescription:
        return text(rd, out.description);
      case kHomepage:
        return text(rd, out.homepage);
      case kReleaseNotesUrl:
        return optional_text(rd, out.release_notes_url);
      case kLicense:
        return put(read_license_info(rd), out.license);
      case kDetect:
        return put(read_detect_spec(rd), out.detect);
      case kSetup:
        // read_setup_spec gives a nullable record, hence put_nullable: a null setup clears the
        // field and an object fills it.
        return put_nullable(read_setup_spec(rd), out.setup);
      default:
        return list(rd, out.releases, [](Reader& r) { return read_release_spec(r); });
    }
  });
  if (!members) return read_fail(members.error());
  // releaseNotesUrl and setup are the two keys that may be missing. Both also accept null, so a
  // program without them can be written either way.
  if (auto r = fields.require(
          rd, {kId, kName, kVendor, kCategory, kDescription, kHomepage, kLicense, kDetect, kReleases});
      !r) {
    return read_fail(r.error());
  }
  return out;
}

// Shared by programs and models, so a key added here becomes part of both forms. require_all makes
// a new key mandatory at once, and texts that lack it would no longer load.
ReadResult<LicenseInfo> read_license_info(Reader& rd) {
  enum { kSpdx, kName, kUrl };
  Fields fields{"spdx", "name", "url"};
  LicenseInfo out;
  auto members = read_members(rd, "struct LicenseInfo", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case kSpdx:
        return text(rd, out.spdx);
      case kName:
        return text(rd, out.name);
      default:
        return text(rd, out.url);
    }
  });
  if (!members) return read_fail(members.error());
  if (auto r = fields.require_all(rd); !r) return read_fail(r.error());
  return out;
}

ReadResult<LinkSpec> read_link_spec(Reader& rd) {
  enum { kId, kName, kUrl, kDescription, kNote };
  Fields fields{"id", "name", "url", "description", "note"};
  LinkSpec out;
  auto members = read_members(rd, "struct LinkSpec", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case kId:
        return text(rd, out.id);
      case kName:
        return text(rd, out.name);
      case kUrl:
        return text(rd, out.url);
      case kDescription:
        return text(rd, out.description);
      default:
        return optional_text(rd, out.note);
    }
  });
  if (!members) return read_fail(members.error());
  // \"note\" alone may be missing or null.
  if (auto r = fields.require(rd, {kId, kName, kUrl, kDescription}); !r) return read_fail(r.error());
  return out;
}

ReadResult<ModelSpec> read_model_spec(Reader& rd) {
  enum { kId, kName, kLicense, kUrl, kSize, kSha256, kPurpose };
  Fields fields{"id", "name", "license", "url", "size", "sha256", "purpose"};
  ModelSpec out;
  auto members = read_members(rd, "struct ModelSpec", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case kId:
        return text(rd, out.id);
      case kName:
        return text(rd, out.name);
      case kLicense:
        return put(read_license_info(rd), out.license);
      case kUrl:
        return text(rd, out.url);
      case kSize:
        return put(rd.read_u64(), out.size);
      // The digest is stored as the string it was written as; its length and characters are not
      // looked at here.
      case kSha256:
        return text(rd, out.sha256);
      default:
        return text(rd, out.purpose);
    }
  });
  if (!members) return read_fail(members.error());
  // All seven keys are needed, so there is no list to maintain when a key is added.
  if (auto r = fields.require_all(rd); !r) return read_fail(r.error());
  return out;
}

// --- Releases and artifacts ----------------------------------------------------

ReadResult<ReleaseSpec> read_release_spec(Reader& rd) {
  enum { kVersion, kChannel, kReleasedAt, kArtifacts };
  Fields fields{"version", "channel", "releasedAt", "artifacts"};
  ReleaseSpec out;
  // Artifacts are read inside the release, so a single bad artifact fails the release and with it
  // the whole catalog; no entry is skipped.
  auto members = read_members(rd, "struct ReleaseSpec", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case kVersion:
        return text(rd, out.version);
      case kChannel:
        return enum_value(rd, out.channel);
      case kReleasedAt:
        return optional_text(rd, out.released_at);
      default:
        return list(rd, out.artifacts, [](Reader& r) { return read_artifact_spec(r); });
    }
  });
  if (!members) return read_fail(members.error());
  // releasedAt is the one key that may be missing, and it may be null as well.
  if (auto r = fields.require(rd, {kVersion, kChannel, kArtifacts}); !r) return read_fail(r.error());
  return out;
}

ReadResult<ArtifactSpec> read_artifact_spec(Reader& rd) {
  enum {
    kOs,
    kArch,
    kKind,
    kInstallerType,
    kUrl,
    kFileName,
    kSize,
    kSha256,
    kChecksumSource,
    kChecksumOrigin,
    kSignature,
    kStripComponents,
    kUnpackedSizeMax,
    kMacAppName,
    kLaunch
  };
  // Fifteen names in the order of the enumerators above. When a key goes in the middle, add it at
  // the same place in both lists.
  Fields fields{"os",
                "arch",
                "kind",
                "installerType",
                "url",
                "fileName",
                "size",
                "sha256",
                "checksumSource",
                "checksumOrigin",
                "signature",
                "stripComponents",
                "unpackedSizeMax",
                "macAppName",
                "launch"};
  ArtifactSpec out;
  auto members = read_members(rd, "struct ArtifactSpec", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case kOs:
        return put(read_os(rd), out.os);
      case kArch:
        return enum_value(rd, out.arch);
      case kKind:
        return enum_value(rd, out.kind);
      case kInstallerType:
        // nullable works for an enum value as well as for a record: null clears installerType, and
        // otherwise the name is read. The lambda pins the template argument, so the right set of
        // names is used.
        return put_nullable(
            nullable<InstallerType>(rd, [](Reader& r) { return read_catalog_enum<InstallerType>(r); }),
            out.installer_type);
      case kUrl:
        return text(rd, out.url);
      case kFileName:
        return text(rd, out.file_name);
      case kSize:
        return put(rd.read_u64(), out.size);
      case kSha256:
        return text(rd, out.sha256);
      case kChecksumSource:
        return text(rd, out.checksum_source);
      case kChecksumOrigin:
        return enum_value(rd, out.checksum_origin);
      case kSignature:
        return put_nullable(read_signature_spec(rd), out.signature);
      case kStripComponents:
        // Read directly, without a null check, unlike macAppName: to use the initial value, the
        // key is left out.
        return put(rd.read_u32(), out.strip_components);
      case kUnpackedSizeMax:
        return put(rd.read_u64(), out.unpacked_size_max);
      case kMacAppName:
        return optional_text(rd, out.mac_app_name);
      default:
        return put(read_launch_spec(rd), out.launch);
    }
  });
  if (!members) return read_fail(members.error());
  // Ten of the fifteen keys are mandatory. installerType, checksumOrigin, signature,
  // stripComponents and macAppName may be missing, but only installerType, signature and
  // macAppName go through a null check.
  if (auto r = fields.require(rd, {kOs, kArch, kKind, kUrl, kFileName, kSize, kSha256, kChecksumSource,
                                   kUnpackedSizeMax, kLaunch});
      !r) {
    return read_fail(r.error());
  }
  return out;
}

// Null is settled here, so signature_record deals only with a real value. The detection and setup
// readers further down are split in the same way.
ReadResult<std::optional<SignatureSpec>> read_signature_spec(Reader& rd) {
  return nullable<SignatureSpec>(rd, signature_record);
}

ReadResult<LaunchSpec> read_launch_spec(Reader& rd) {
  enum { kExe, kExeGlob, kArgs, kFileArgs, kPortableMarker };
  Fields fields{"exe", "exeGlob", "args", "fileArgs", "portableMarker"};
  LaunchSpec out;
  auto members = read_members(rd, "struct LaunchSpec", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case kExe:
        return text(rd, out.exe);
      case kExeGlob:
        return optional_text(rd, out.exe_glob);
      case kArgs:
        return text_list(rd, out.args);
      case kFileArgs:
        return enum_value(rd, out.file_args);
      default:
        return optional_text(rd, out.portable_marker);
    }
  });
  if (!members) return read_fail(members.error());
  // Only \"exe\" is mandatory. exeGlob and portableMarker may also be null, while args and
  // fileArgs can be left out but have no null handling here.
  if (auto r = fields.require(rd, {kExe}); !r) return read_fail(r.error());
  return out;
}

// --- Detection and setup hints ----------------------------------------------

ReadResult<DetectSpec> read_detect_spec(Reader& rd) {
  enum { kWindows, kMacos, kLinux };
  Fields fields{"windows", "macos", "linux"};
  DetectSpec out;
  auto members = read_members(rd, "struct DetectSpec", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case kWindows:
        return put_nullable(read_windows_detect(rd), out.windows);
      case kMacos:
        return put_nullable(read_mac_detect(rd), out.macos);
      default:
        return put_nullable(read_linux_detect(rd), out.linux);
    }
  });
  if (!members) return read_fail(members.error());
  // No require step: a program may give hints for one platform only. For example {\"linux\":
  // {...}} leaves windows and macos as DetectSpec initialises them, and an explicit null clears
  // the field.
  return out;
}

ReadResult<std::optional<WindowsDetect>> read_windows_detect(Reader& rd) {
  return nullable<WindowsDetect>(rd, windows_record);
}

ReadResult<std::optional<MacDetect>> read_mac_detect(Reader& rd) {
  return nullable<MacDetect>(rd, mac_record);
}

ReadResult<std::optional<LinuxDetect>> read_linux_detect(Reader& rd) {
  return nullable<LinuxDetect>(rd, linux_record);
}

// A null setup gives an empty optional without calling setup_record, so its mandatory keys matter
// only when an object is given.
ReadResult<std::optional<SetupSpec>> read_setup_spec(Reader& rd) {
  return nullable<SetupSpec>(rd, setup_record);
}

// --- Print profiles ----------------------------------------------------------

ReadResult<PrintProfile> read_print_profile(Reader& rd) {
  enum {
    kId,
    kProvider,
    kProduct,
    kPlacement,
    kTechniques,
    kTitle,
    kPrintArea,
    kSafeArea,
    kTopMarginHint,
    kWidthPresets,
    kDefaultWidth,
    kTargetDpi,
    kErrorBelowDpi,
    kMinPx,
    kMaxPx,
    kWarnFileBytes,
    kMaxFileBytes,
    kUploadFormats,
    kColor,
    kAlpha,
    kStrokes,
    kSource,
    kAssumption
  };
  // Several keys carry a unit or a longer name than their enumerator: \"printAreaMm\" is
  // kPrintArea, index 6, and \"minPxPerSide\" is kMinPx, index 13. Only the position ties them
  // together, not the spelling.
  Fields fields{"id",
                "provider",
                "product",
                "placement",
                "techniques",
                "title",
                "printAreaMm",
                "safeAreaMm",
                "topMarginHintMm",
                "widthPresets",
                "defaultWidthMm",
                "targetDpi",
                "errorBelowDpi",
                "minPxPerSide",
                "maxPxPerSide",
                "warnFileBytes",
                "maxFileBytes",
                "acceptedUploadFormats",
                "color",
                "alpha",
                "strokes",
                "source",
                "assumption"};
  PrintProfile out;
  auto members = read_members(rd, "struct PrintProfile", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case kId:
        return text(rd, out.id);
      case kProvider:
        return enum_value(rd, out.provider);
      case kProduct:
        return put(read_print_product(rd), out.product);
      case kPlacement:
        return enum_value(rd, out.placement);
      case kTechniques:
        return enum_list(rd, out.techniques);
      case kTitle:
        return text(rd, out.title);
      case kPrintArea:
        return put(read_size_mm(rd), out.print_area_mm);
      case kSafeArea:
        // The same size record as printAreaMm, but allowed to be null. If an object is given, both
        // its width and height are needed.
        return put_nullable(nullable<SizeMm>(rd, [](Reader& r) { return read_size_mm(r); }),
                            out.safe_area_mm);
      case kTopMarginHint:
        return optional_f64(rd, out.top_margin_hint_mm);
      case kWidthPresets:
        return list(rd, out.width_presets, [](Reader& r) { return read_print_width_preset(r); });
      case kDefaultWidth:
        return put(rd.read_f64(), out.default_width_mm);
      case kTargetDpi:
        return put(rd.read_u32(), out.target_dpi);
      case kErrorBelowDpi:
        return put(rd.read_u32(), out.error_below_dpi);
      case kMinPx:
        return put(rd.read_u32(), out.min_px_per_side);
      case kMaxPx:
        return put(rd.read_u32(), out.max_px_per_side);
      case kWarnFileBytes:
        return put(rd.read_u64(), out.warn_file_bytes);
      case kMaxFileBytes:
        return put(rd.read_u64(), out.max_file_bytes);
      case kUploadFormats:
        return enum_list(rd, out.accepted_upload_formats);
      case kColor:
        return put(read_profile_color_rules(rd), out.color);
      case kAlpha:
        return put(read_alpha_rules(rd), out.alpha);
      case kStrokes:
        return put(read_stroke_rules(rd), out.strokes);
      case kSource:
        return put(read_profile_source(rd), out.source);
      default:
        return put(rd.read_bool(), out.assumption);
    }
  });
  if (!members) return read_fail(members.error());
  // Lists 21 of the 23 keys; safeAreaMm and topMarginHintMm are the two that may be missing or
  // null. \"assumption\" must be written out even when it is false.
  if (auto r = fields.require(
          rd,
          {kId,           kProvider,      kProduct,   kPlacement,     kTechniques, kTitle,  kPrintArea,
           kWidthPresets, kDefaultWidth,  kTargetDpi, kErrorBelowDpi, kMinPx,      kMaxPx,  kWarnFileBytes,
           kMaxFileBytes, kUploadFormats, kColor,     kAlpha,         kStrokes,    kSource, kAssumption});
      !r) {
    return read_fail(r.error());
  }
  return out;
}

ReadResult<PrintProduct> read_print_product(Reader& rd) {
  enum { kId, kProviderProductId, kLabel };
  Fields fields{"id", "providerProductId", "label"};
  PrintProduct out;
  auto members = read_members(rd, "struct PrintProduct", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case kId:
        // The id must be one of the names known for its enum type, while providerProductId is
        // taken over as free text.
        return enum_value(rd, out.id);
      case kProviderProductId:
        return text(rd, out.provider_product_id);
      default:
        return text(rd, out.label);
    }
  });
  if (!members) return read_fail(members.error());
  if (auto r = fields.require_all(rd); !r) return read_fail(r.error());
  return out;
}

ReadResult<SizeMm> read_size_mm(Reader& rd) {
  Fields fields{"width", "height"};
  SizeMm out;
  auto members = read_members(rd, "struct SizeMm", fields, [&](std::size_t i) -> Status {
    // The conditional yields a reference to the chosen member, so put writes straight into the
    // record. \"width\" is index 0; \"height\" arrives as 1 and takes the other branch.
    return put(rd.read_f64(), i == 0 ? out.width : out.height);
  });
  if (!members) return read_fail(members.error());
  if (auto r = fields.require_all(rd); !r) return read_fail(r.error());
  return out;
}

ReadResult<PrintWidthPreset> read_print_width_preset(Reader& rd) {
  enum { kId, kLabel, kWidthMm, kMaxWidthMm };
  Fields fields{"id", "label", "widthMm", "maxWidthMm"};
  PrintWidthPreset out;
  auto members = read_members(rd, "struct PrintWidthPreset", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case kId:
        return text(rd, out.id);
      case kLabel:
        return text(rd, out.label);
      case kWidthMm:
        return put(rd.read_f64(), out.width_mm);
      default:
        return optional_f64(rd, out.max_width_mm);
    }
  });
  if (!members) return read_fail(members.error());
  // maxWidthMm may be missing or null; the other three are needed for every preset.
  if (auto r = fields.require(rd, {kId, kLabel, kWidthMm}); !r) return read_fail(r.error());
  return out;
}

ReadResult<ProfileColorRules> read_profile_color_rules(Reader& rd) {
  Fields fields{"exportProfile", "acceptedProfiles"};
  ProfileColorRules out;
  auto members = read_members(rd, "struct ProfileColorRules", fields, [&](std::size_t i) -> Status {
    // Index 0 is the single export profile, index 1 the list of accepted ones. Swapping the two
    // names above would send a list to the reader of a single name.
    return i == 0 ? enum_value(rd, out.export_profile) : enum_list(rd, out.accepted_profiles);
  });
  if (!members) return read_fail(members.error());
  if (auto r = fields.require_all(rd); !r) return read_fail(r.error());
  return out;
}

ReadResult<AlphaRules> read_alpha_rules(Reader& rd) {
  enum { kSemiMin, kSemiMax, kGhostMax, kEdgeRadius, kWarnShare, kErrorShare, kSeverityLight, kSeverityDtf };
  Fields fields{"semiMin",
                "semiMax",
                "ghostMax",
                "edgeRadiusPx",
                "warnShare",
                "errorShare",
                "severityOnLightGarment",
                "severityForDtf"};
  AlphaRules out;
  // Only the type of each number is settled here: the three alpha bounds as u8, the radius as u32
  // and the shares as f64. How they relate, such as semiMin to semiMax, is not compared in this
  // function.
  auto members = read_members(rd, "struct AlphaRules", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case kSemiMin:
        return put(rd.read_u8(), out.semi_min);
      case kSemiMax:
        return put(rd.read_u8(), out.semi_max);
      case kGhostMax:
        return put(rd.read_u8(), out.ghost_max);
      case kEdgeRadius:
        return put(rd.read_u32(), out.edge_radius_px);
      case kWarnShare:
        return put(rd.read_f64(), out.warn_share);
      case kErrorShare:
        return put(rd.read_f64(), out.error_share);
      case kSeverityLight:
        return enum_value(rd, out.severity_on_light_garment);
      default:
        return enum_value(rd, out.severity_for_dtf);
    }
  });
  if (!members) return read_fail(members.error());
  if (auto r = fields.require_all(rd); !r) return read_fail(r.error());
  return out;
}

ReadResult<StrokeRules> read_stroke_rules(Reader& rd) {
  Fields fields{"warnBelowPx", "criticalBelowPx"};
  StrokeRules out;
  auto members = read_members(rd, "struct StrokeRules", fields, [&](std::size_t i) -> Status {
    // Both members must keep the same type, since the conditional has to yield one reference that
    // put can write through.
    return put(rd.read_u32(), i == 0 ? out.warn_below_px : out.critical_below_px);
  });
  if (!members) return read_fail(members.error());
  if (auto r = fields.require_all(rd); !r) return read_fail(r.error());
  return out;
}

ReadResult<ProfileSource> read_profile_source(Reader& rd) {
  Fields fields{"urls", "checkedAt"};
  ProfileSource out;
  auto members = read_members(rd, "struct ProfileSource", fields, [&](std::size_t i) -> Status {
    return i == 0 ? text_list(rd, out.urls) : optional_text(rd, out.checked_at);
  });
  if (!members) return read_fail(members.error());
  // The 0 is the index of \"urls\", as this function has no enumerators. checkedAt may be missing
  // or null. If a name is put in front of \"urls\", this number has to change with it.
  if (auto r = fields.require(rd, {0}); !r) return read_fail(r.error());
  return out;
}

// --- Enumeration values --------------------------------------------------------

ReadResult<ProgramCategory> read_program_category(Reader& rd) {
  return read_catalog_enum<ProgramCategory>(rd);
}

ReadResult<Os> read_os(Reader& rd) { return read_catalog_enum<Os>(rd); }

// Accepts two written forms of the same value, \"userFonts\" and {\"userFonts\": null}, and gives
// the same RootKind for both. The object form is walked by hand, since its key is the value and
// there is no fixed list of members to hand to read_members.
ReadResult<RootKind> read_root_kind(Reader& rd) {
  constexpr std::string_view kExpecting = "enum RootKind";
  // Peeking leaves the value in place, so whichever branch is taken still reads it from its start.
  auto kind = rd.peek_kind();
  if (!kind) return read_fail(kind.error());
  if (*kind == json::ValueKind::String) return read_catalog_enum<RootKind>(rd);
  if (*kind != json::ValueKind::Object) {
    // Not an object: the failed open names what was found.
    return read_fail(rd.begin_object(kExpecting).error());
  }

  // {"userFonts": null}: the name as the only key, null as its value.
  if (auto open = rd.begin_object(kExpecting); !open) return read_fail(open.error());
  auto key = rd.next_key();
  if (!key) return read_fail(key.error());
  // next_key gives an empty optional when the object has ended, so {} is refused here, and only
  // after this test may **key be used.
  if (!*key) return read_fail(rd.error_here("invalid value: map, expected map with a single key"));
  // The name is looked up before its value is read, so an unknown name is reported even if the
  // value after it is wrong as well.
  const auto value = catalog_value<RootKind>(**key);
  if (!value) {
    // Same wording as for the string form.
    const auto& names = CatalogNames<RootKind>::values;
    std::string message = "unknown variant `" + **key + "`, expected one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) message += ", ";
      message += "`";
      message += names[i];
      message += "`";
    }
    return read_fail(rd.error_here(std::move(message)));
  }
  auto null = rd.take_null();
  if (!null) return read_fail(null.error());
  if (!*null) {
    // A failed object open names what was found; an object itself is refused too.
    const auto at_value = rd.mark();
    auto wrong = rd.begin_object("unit");
    if (!wrong) return read_fail(wrong.error());
    rd.reset(at_value);
    return read_fail(rd.error_here("invalid type: map, expected unit"));
  }
  // Marked before next_key, which on a second member would already have read past the comma and
  // the key.
  const auto before_close = rd.mark();
  // This call must be made even though no key is wanted: it takes the Reader past the end of the
  // object, so the list that called can go on with its next element.
  auto close = rd.next_key();
  if (!close) return read_fail(close.error());
  if (*close) {
    // A second member: refused where it starts.
    rd.reset(before_close);
    if (auto at = rd.peek_kind(); !at) return read_fail(at.error());  // the ',' is no value
    // Used only if peek_kind did not fail at the marked place, so a second member is refused in
    // either case.
    return read_fail(rd.error_at_peek("expected value"));
  }
  // Returned only after the null and the end of the object have been seen, so a known name alone
  // is not enough.
  return *value;
}

}  // namespace veltro
