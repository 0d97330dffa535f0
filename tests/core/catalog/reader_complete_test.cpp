/*
 * Feeds one large JSON text to read_catalog and checks that the Catalog it returns equals one
 * built by hand. expected_catalog describes the same data a second time, so a change to kComplete
 * needs the matching change there. The first test compares the two, from single records up to the
 * whole. The second test edits one place in a copy of the text and checks the exact message with
 * its line and column. Those numbers depend on the layout of kComplete, so adding or removing a
 * line above an edited place shifts them.
 */
#include "catalog/reader.hpp"

#include <string>

#include <gtest/gtest.h>

namespace veltro {
namespace {

// A catalog in the published layout that uses every record and member at
// least once, with absent, null and given optional members side by side.
constexpr std::string_view kComplete = R"json({
  "schemaVersion": 1,
  "sequence": 7,
  "generatedAt": "2026-10-16T12:00:00Z",
  "expiresAt": "2027-04-16T00:00:00Z",
  "minAppVersion": "0.1.0",
  "comment": "Testkatalog mit jedem Feld",
  "programs": [
    {
      "id": "blender",
      "name": "Blender",
      "vendor": "Blender Foundation",
      "category": "3d",
      "description": "3D-Modellierung, Animation und Rendering für Szenen, Mockups und Motive.",
      "homepage": "https://www.blender.org/",
      "releaseNotesUrl": "https://developer.blender.org/docs/release_notes/",
      "license": {
        "spdx": "GPL-3.0-or-later",
        "name": "GNU General Public License v3.0 or later",
        "url": "https://www.blender.org/about/license/"
      },
      "detect": {
        "windows": {
          "uninstallDisplayNamePrefixes": ["Blender"],
          "exeNames": ["blender.exe"],
          "knownPaths": ["{ProgramFiles}\\Blender Foundation\\Blender *\\blender.exe"],
          "steamAppId": 365670,
          "msStorePackageFamily": "BlenderFoundation.Blender"
        },
        "macos": {
          "bundleIds": ["org.blenderfoundation.blender"],
          "appNames": ["Blender.app"]
        },
        "linux": {
          "flatpakIds": ["org.blender.Blender"],
          "snapNames": ["blender"],
          "binNames": ["blender"],
          "versionProbe": true
        }
      },
      "setup": {
        "packId": "blender",
        "versionRange": ">=4.2, <6",
        "roots": ["blenderConfig", "blenderScripts", "blenderExtensions", "blenderExtensionConfig"],
        "configVersionDir": "majorMinor"
      },
      "releases": [
        {
          "version": "5.2.2",
          "channel": "lts",
          "releasedAt": "2026-09-15",
          "artifacts": [
            {
              "os": "windows",
              "arch": "x86_64",
              "kind": "zip",
              "url": "https://download.blender.org/release/Blender5.2/blender-5.2.2-windows-x64.zip",
              "fileName": "blender-5.2.2-windows-x64.zip",
              "size": 404453484,
              "sha256": "3f1c0a9d2b7e4c58a6d1e0f9b8c7a6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b9",
              "checksumSource": "https://download.blender.org/release/Blender5.2/blender-5.2.2.sha256",
              "stripComponents": 1,
              "unpackedSizeMax": 1600000000,
              "launch": { "exe": "blender.exe", "portableMarker": "portable", "fileArgs": "append" }
            },
            {
              "os": "macos",
              "arch": "aarch64",
              "kind": "dmg",
              "url": "https://download.blender.org/release/Blender5.2/blender-5.2.2-macos-arm64.dmg",
              "fileName": "blender-5.2.2-macos-arm64.dmg",
              "size": 346286611,
              "sha256": "a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1",
              "checksumSource": "https://download.blender.org/release/Blender5.2/blender-5.2.2.sha256",
              "unpackedSizeMax": 2000000000,
              "macAppName": "Blender.app",
              "launch": { "exe": "Blender" }
            }
          ]
        },
        {
          "version": "4.5.14",
          "channel": "lts",
          "releasedAt": null,
          "artifacts": []
        }
      ]
    },
    {
      "id": "inkscape",
      "name": "Inkscape",
      "vendor": "Inkscape Project",
      "category": "vector",
      "description": "Vektorgrafik für Logos, Schriftzüge und druckfertige Motive.",
      "homepage": "https://inkscape.org/",
      "license": {
        "spdx": "GPL-2.0-or-later",
        "name": "GNU General Public License v2.0 or later",
        "url": "https://inkscape.org/about/license/"
      },
      "detect": {
        "windows": null,
        "linux": {
          "flatpakIds": ["org.inkscape.Inkscape"],
          "appImageGlobs": ["Inkscape-*.AppImage"]
        }
      },
      "setup": null,
      "releases": [
        {
          "version": "1.4.4",
          "channel": "stable",
          "artifacts": [
            {
              "os": "linux",
              "arch": "x86_64",
              "kind": "appImage",
              "installerType": null,
              "url": "https://media.inkscape.org/dl/resources/file/Inkscape-1.4.4.AppImage",
              "fileName": "Inkscape-1.4.4.AppImage",
              "size": 120236536,
              "sha256": "b1a2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90",
              "checksumSource": "https://inkscape.org/release/inkscape-1.4.4/gnulinux/appimage/dl/",
              "checksumOrigin": "veltroPinned",
              "signature": {
                "type": "pgp",
                "enforce": false,
                "url": "https://media.inkscape.org/media/resources/sigs/Inkscape-dcaf3e7-x86_64.AppImage.sig",
                "publicKeys": ["-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmQINBF...\n-----END PGP PUBLIC KEY BLOCK-----\n"],
                "fingerprints": ["5B5B6A8C2F0D1E4A7C3B9D8E6F1A2B3C4D5E6F70"]
              },
              "unpackedSizeMax": 1500000000,
              "macAppName": null,
              "launch": { "exe": "Inkscape-1.4.4.AppImage", "exeGlob": null }
            },
            {
              "os": "windows",
              "arch": "x86_64",
              "kind": "exeInstaller",
              "installerType": "nsis",
              "url": "https://inkscape.org/gallery/item/59504/inkscape-1.4.4-x64.exe",
              "fileName": "inkscape-1.4.4-x64.exe",
              "size": 98765432,
              "sha256": "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00",
              "checksumSource": "https://media.inkscape.org/media/resources/sigs/inkscape-1.4.4-x64.exe.sha256",
              "checksumOrigin": "upstream",
              "signature": null,
              "stripComponents": 0,
              "unpackedSizeMax": 900000000,
              "launch": {
                "exe": "bin/inkscape.exe",
                "exeGlob": "Inkscape*/bin/inkscape.exe",
                "args": ["--with-gui"],
                "fileArgs": "none",
                "portableMarker": null
              }
            }
          ]
        }
      ]
    }
  ],
  "links": [
    {
      "id": "affinity",
      "name": "Affinity",
      "url": "https://www.affinity.studio/",
      "description": "Kommerzielles Grafikprogramm (Canva).",
      "note": "Nur Verweis, keine Installation durch Veltro Studio."
    },
    {
      "id": "gimp",
      "name": "GIMP",
      "url": "https://www.gimp.org/",
      "description": "Freie Bildbearbeitung.",
      "note": null
    }
  ],
  "models": [
    {
      "id": "u2net-human-seg",
      "name": "U²-Net Personen",
      "license": { "spdx": "Apache-2.0", "name": "Apache License 2.0", "url": "https://www.apache.org/licenses/LICENSE-2.0" },
      "url": "https://github.com/danielgatis/rembg/releases/download/v0.0.0/u2net_human_seg.onnx",
      "size": 175997641,
      "sha256": "01234567890abcdef01234567890abcdef01234567890abcdef01234567890ab",
      "purpose": "Freistellen von Personen"
    }
  ],
  "printProfiles": [
    {
      "id": "shirtigo-tee-front",
      "provider": "shirtigo",
      "product": { "id": "tee", "providerProductId": "organic-shirt", "label": "Organic Shirt (Creator 2.0, STTU169)" },
      "placement": "front",
      "techniques": ["dtg", "dtf"],
      "title": "T-Shirt Vorderseite",
      "printAreaMm": { "width": 330, "height": 450 },
      "safeAreaMm": { "width": 280, "height": 360 },
      "topMarginHintMm": 26,
      "widthPresets": [
        { "id": "chestEmblem", "label": "Brustemblem", "widthMm": 100, "maxWidthMm": 150 },
        { "id": "chestCentered", "label": "Brust zentriert", "widthMm": 280, "maxWidthMm": 330 }
      ],
      "defaultWidthMm": 280,
      "targetDpi": 300,
      "errorBelowDpi": 150,
      "minPxPerSide": 1000,
      "maxPxPerSide": 10500,
      "warnFileBytes": 50331648,
      "maxFileBytes": 67108864,
      "acceptedUploadFormats": ["png", "jpeg"],
      "color": { "exportProfile": "adobeRgb", "acceptedProfiles": ["adobeRgb", "srgb"] },
      "alpha": {
        "semiMin": 13,
        "semiMax": 252,
        "ghostMax": 12,
        "edgeRadiusPx": 2,
        "warnShare": 0.001,
        "errorShare": 0.01,
        "severityOnLightGarment": "info",
        "severityForDtf": "error"
      },
      "strokes": { "warnBelowPx": 10, "criticalBelowPx": 5 },
      "source": {
        "urls": [
          "https://portal.shirtigo.example/de/catalog/product/organic-shirt",
          "https://help.shirtigo.example/faq/haeufigste-fragen/motiverstellung-haeufigste-fragen/dtg-guideline/"
        ],
        "checkedAt": "2026-10-16T00:00:00Z"
      },
      "assumption": true
    },
    {
      "id": "shirtigo-hoodie-back-inside",
      "provider": "shirtigo",
      "product": { "id": "hoodie", "providerProductId": "organic-hoodie", "label": "Organic Hoodie (Cruiser 2.0, STSU177)" },
      "placement": "backInside",
      "techniques": ["dtf"],
      "title": "Hoodie Nacken innen",
      "printAreaMm": { "width": 70, "height": 50 },
      "safeAreaMm": null,
      "topMarginHintMm": null,
      "widthPresets": [],
      "defaultWidthMm": 60,
      "targetDpi": 300,
      "errorBelowDpi": 150,
      "minPxPerSide": 1000,
      "maxPxPerSide": 10500,
      "warnFileBytes": 50331648,
      "maxFileBytes": 67108864,
      "acceptedUploadFormats": ["png"],
      "color": { "exportProfile": "srgb", "acceptedProfiles": ["srgb"] },
      "alpha": {
        "semiMin": 0,
        "semiMax": 255,
        "ghostMax": 255,
        "edgeRadiusPx": 4294967295,
        "warnShare": 0.25,
        "errorShare": 1,
        "severityOnLightGarment": "warning",
        "severityForDtf": "warning"
      },
      "strokes": { "warnBelowPx": 0, "criticalBelowPx": 0 },
      "source": { "urls": [], "checkedAt": null },
      "assumption": false
    }
  ]
}
)json";

// Builds the Catalog that kComplete must read as. Several members that the text omits or gives as
// null are left unassigned here, so the comparison also pins the defaults of the record types.
// Many records are filled by position, so the values in the braces have to follow the order of the
// struct's members; swapping two neighbours of the same type still compiles and shows up only as a
// failed comparison.
Catalog expected_catalog() {
  Catalog c;
  c.schema_version = 1;
  c.sequence = 7;
  // Both dates are expected as plain text, character for character, trailing Z included.
  c.generated_at = "2026-10-16T12:00:00Z";
  c.expires_at = "2027-04-16T00:00:00Z";
  // The text has a comment member after minAppVersion. Nothing is assigned for it, so the
  // comparison of whole catalogs expects it to leave no trace that == would see.
  c.min_app_version = "0.1.0";

  ProgramSpec blender;
  blender.id = "blender";
  blender.name = "Blender";
  blender.vendor = "Blender Foundation";
  // The text says 3d, which cannot be an enumerator because a C++ name may not begin with a digit.
  blender.category = ProgramCategory::ThreeD;
  blender.description = "3D-Modellierung, Animation und Rendering für Szenen, Mockups und Motive.";
  blender.homepage = "https://www.blender.org/";
  blender.release_notes_url = "https://developer.blender.org/docs/release_notes/";
  blender.license = {"GPL-3.0-or-later", "GNU General Public License v3.0 or later",
                     "https://www.blender.org/about/license/"};
  // The values stand in the order display name prefixes, exe names, known paths, Steam number,
  // Store family. kComplete is a raw literal, so its doubled backslash is a JSON escape that the
  // reader resolves to one; in this ordinary literal the compiler does the same.
  blender.detect.windows = WindowsDetect{{"Blender"},
                                         {"blender.exe"},
                                         {"{ProgramFiles}\\Blender Foundation\\Blender *\\blender.exe"},
                                         365670u,
                                         "BlenderFoundation.Blender"};
  blender.detect.macos = MacDetect{{"org.blenderfoundation.blender"}, {"Blender.app"}};
  // Blender's linux object has no appImageGlobs, so the fourth list is empty. The final true is
  // versionProbe.
  blender.detect.linux = LinuxDetect{{"org.blender.Blender"}, {"blender"}, {"blender"}, {}, true};
  // The roots are compared in order, so these four must follow the JSON array. The version range
  // stays unparsed text, with its comma and space.
  blender.setup = SetupSpec{"blender",
                            ">=4.2, <6",
                            {RootKind::BlenderConfig, RootKind::BlenderScripts, RootKind::BlenderExtensions,
                             RootKind::BlenderExtensionConfig},
                            ConfigVersionDir::MajorMinor};

  // The text of this artifact has no installerType, checksumOrigin, signature or macAppName. Those
  // members keep ArtifactSpec's defaults here and must match what the reader leaves behind for a
  // missing key.
  ArtifactSpec windows_zip;
  windows_zip.os = Os::Windows;
  windows_zip.arch = ArtifactArch::X86_64;
  windows_zip.kind = ArtifactKind::Zip;
  windows_zip.url = "https://download.blender.org/release/Blender5.2/blender-5.2.2-windows-x64.zip";
  windows_zip.file_name = "blender-5.2.2-windows-x64.zip";
  windows_zip.size = 404453484;
  windows_zip.sha256 = "3f1c0a9d2b7e4c58a6d1e0f9b8c7a6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b9";
  windows_zip.checksum_source = "https://download.blender.org/release/Blender5.2/blender-5.2.2.sha256";
  windows_zip.strip_components = 1;
  windows_zip.unpacked_size_max = 1600000000;
  // The five values are exe, exeGlob, args, fileArgs and portableMarker. exeGlob and args are
  // missing in the text, so no value and an empty list are expected.
  windows_zip.launch = {"blender.exe", std::nullopt, {}, FileArgsMode::Append, "portable"};

  // Unlike the zip, this artifact omits stripComponents and gives macAppName, so here the default
  // of strip_components is compared.
  ArtifactSpec mac_dmg;
  mac_dmg.os = Os::Macos;
  mac_dmg.arch = ArtifactArch::Aarch64;
  mac_dmg.kind = ArtifactKind::Dmg;
  mac_dmg.url = "https://download.blender.org/release/Blender5.2/blender-5.2.2-macos-arm64.dmg";
  mac_dmg.file_name = "blender-5.2.2-macos-arm64.dmg";
  mac_dmg.size = 346286611;
  mac_dmg.sha256 = "a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1";
  mac_dmg.checksum_source = "https://download.blender.org/release/Blender5.2/blender-5.2.2.sha256";
  mac_dmg.unpacked_size_max = 2000000000;
  mac_dmg.mac_app_name = "Blender.app";
  // The launch object in the text holds only exe. Append is therefore what a missing fileArgs must
  // give, while the zip writes append out and has to reach the same value.
  mac_dmg.launch = {"Blender", std::nullopt, {}, FileArgsMode::Append, std::nullopt};

  // Both artifacts have to be filled before they are placed here. The second release covers a null
  // releasedAt and an empty artifacts array, expected as no date and an empty list.
  blender.releases = {
      ReleaseSpec{"5.2.2", ReleaseChannel::Lts, "2026-09-15", {windows_zip, mac_dmg}},
      ReleaseSpec{"4.5.14", ReleaseChannel::Lts, std::nullopt, {}},
  };

  // Inkscape omits releaseNotesUrl and macos and gives windows and setup as null. None of the four
  // is assigned, so a missing key and a null are both expected to end in the same empty state.
  ProgramSpec inkscape;
  inkscape.id = "inkscape";
  inkscape.name = "Inkscape";
  inkscape.vendor = "Inkscape Project";
  inkscape.category = ProgramCategory::Vector;
  inkscape.description = "Vektorgrafik für Logos, Schriftzüge und druckfertige Motive.";
  inkscape.homepage = "https://inkscape.org/";
  inkscape.license = {"GPL-2.0-or-later", "GNU General Public License v2.0 or later",
                      "https://inkscape.org/about/license/"};
  // Here snapNames, binNames and versionProbe are missing, which must give two empty lists and
  // false. The glob is kept as a pattern with its star.
  inkscape.detect.linux = LinuxDetect{{"org.inkscape.Inkscape"}, {}, {}, {"Inkscape-*.AppImage"}, false};

  // installerType and macAppName are written as null for this artifact. Leaving them unassigned
  // expects null to read like a missing key.
  ArtifactSpec app_image;
  app_image.os = Os::Linux;
  app_image.arch = ArtifactArch::X86_64;
  app_image.kind = ArtifactKind::AppImage;
  app_image.url = "https://media.inkscape.org/dl/resources/file/Inkscape-1.4.4.AppImage";
  app_image.file_name = "Inkscape-1.4.4.AppImage";
  app_image.size = 120236536;
  app_image.sha256 = "b1a2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";
  app_image.checksum_source = "https://inkscape.org/release/inkscape-1.4.4/gnulinux/appimage/dl/";
  app_image.checksum_origin = ChecksumOrigin::VeltroPinned;
  // The values follow type, enforce, url, publicKeys, fingerprints. In the raw literal each line
  // break of the key is a JSON escape of two characters, while in this literal it is already a
  // newline, so the two agree only if the reader decodes the escapes.
  app_image.signature = SignatureSpec{
      SignatureType::Pgp,
      false,
      "https://media.inkscape.org/media/resources/sigs/Inkscape-dcaf3e7-x86_64.AppImage.sig",
      {"-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmQINBF...\n-----END PGP PUBLIC KEY BLOCK-----\n"},
      {"5B5B6A8C2F0D1E4A7C3B9D8E6F1A2B3C4D5E6F70"}};
  app_image.unpacked_size_max = 1500000000;
  // exeGlob is null in this text and missing in the two Blender artifacts; both forms must give
  // nullopt.
  app_image.launch = {"Inkscape-1.4.4.AppImage", std::nullopt, {}, FileArgsMode::Append, std::nullopt};

  // The text gives checksumOrigin as upstream, signature as null and stripComponents as 0 for this
  // artifact, yet none of them is assigned here. The comparison holds only while these written
  // values equal ArtifactSpec's defaults, so changing such a default means assigning the member
  // here.
  ArtifactSpec installer;
  installer.os = Os::Windows;
  installer.arch = ArtifactArch::X86_64;
  installer.kind = ArtifactKind::ExeInstaller;
  installer.installer_type = InstallerType::Nsis;
  installer.url = "https://inkscape.org/gallery/item/59504/inkscape-1.4.4-x64.exe";
  installer.file_name = "inkscape-1.4.4-x64.exe";
  installer.size = 98765432;
  installer.sha256 = "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00";
  installer.checksum_source = "https://media.inkscape.org/media/resources/sigs/inkscape-1.4.4-x64.exe.sha256";
  installer.unpacked_size_max = 900000000;
  // This is the one launch object with exeGlob and args filled and fileArgs set to none. The null
  // portableMarker must read as no value, and the star in exeGlob stays unexpanded.
  installer.launch = {
      "bin/inkscape.exe", "Inkscape*/bin/inkscape.exe", {"--with-gui"}, FileArgsMode::None, std::nullopt};

  // This release has no releasedAt key at all, whereas Blender's 4.5.14 gives it as null. Both are
  // expected as nullopt.
  inkscape.releases = {ReleaseSpec{"1.4.4", ReleaseChannel::Stable, std::nullopt, {app_image, installer}}};
  // The order matters: the test takes Blender from index 0 and Inkscape from index 1.
  c.programs = {blender, inkscape};

  // One link carries a note and the other has it as null, so both states of the optional member
  // are compared.
  c.links = {
      LinkSpec{"affinity", "Affinity", "https://www.affinity.studio/",
               "Kommerzielles Grafikprogramm (Canva).",
               "Nur Verweis, keine Installation durch Veltro Studio."},
      LinkSpec{"gimp", "GIMP", "https://www.gimp.org/", "Freie Bildbearbeitung.", std::nullopt},
  };

  // The values are id, name, license, url, size, sha256 and purpose. The name holds a character
  // outside ASCII, which has to come through the reader unchanged.
  c.models = {ModelSpec{"u2net-human-seg",
                        "U²-Net Personen",
                        {"Apache-2.0", "Apache License 2.0", "https://www.apache.org/licenses/LICENSE-2.0"},
                        "https://github.com/danielgatis/rembg/releases/download/v0.0.0/u2net_human_seg.onnx",
                        175997641,
                        "01234567890abcdef01234567890abcdef01234567890abcdef01234567890ab",
                        "Freistellen von Personen"}};

  // This profile fills the members that the neck profile below leaves empty: the safe area, the
  // top margin hint, the width presets and the source.
  PrintProfile front;
  front.id = "shirtigo-tee-front";
  front.provider = PrintProvider::Shirtigo;
  // The product's id becomes an enumerator, tee to Tee, while providerProductId and label stay
  // free text.
  front.product = {PrintProductKind::Tee, "organic-shirt", "Organic Shirt (Creator 2.0, STTU169)"};
  front.placement = PrintPlacement::Front;
  front.techniques = {PrintTechnique::Dtg, PrintTechnique::Dtf};
  front.title = "T-Shirt Vorderseite";
  front.print_area_mm = {330, 450};
  // The type is spelled out because this member can also be absent, as it is in the neck profile.
  front.safe_area_mm = SizeMm{280, 360};
  front.top_margin_hint_mm = 26;
  // Each preset is id, label, widthMm, maxWidthMm. The two numbers stand side by side, for the
  // emblem 100 as its width and 150 as its maximum, and swapping them would still compile.
  front.width_presets = {{"chestEmblem", "Brustemblem", 100, 150},
                         {"chestCentered", "Brust zentriert", 280, 330}};
  front.default_width_mm = 280;
  front.target_dpi = 300;
  front.error_below_dpi = 150;
  front.min_px_per_side = 1000;
  front.max_px_per_side = 10500;
  // 50331648 is 48 times 1048576 and 67108864 is 64 times 1048576, so the warning starts at 48 MiB
  // and the maximum is 64 MiB.
  front.warn_file_bytes = 50331648;
  front.max_file_bytes = 67108864;
  front.accepted_upload_formats = {UploadFormat::Png, UploadFormat::Jpeg};
  // The export profile comes first, then the accepted ones in the order of the JSON array.
  front.color = {ColorProfile::AdobeRgb, {ColorProfile::AdobeRgb, ColorProfile::Srgb}};
  // In order: semiMin, semiMax, ghostMax, edgeRadiusPx, warnShare, errorShare, the severity on
  // light garments and the severity for DTF. The shares are compared through ==, so the reader has
  // to reach the same floating-point value for 0.001 and 0.01 as the compiler does.
  front.alpha = {13, 252, 12, 2, 0.001, 0.01, RuleSeverity::Info, RuleSeverity::Error};
  front.strokes = {10, 5};
  // The second and third literals have no comma between them and join into one address, so the
  // list has two entries. The date after the list is checkedAt.
  front.source = {{"https://portal.shirtigo.example/de/catalog/product/organic-shirt",
                   "https://help.shirtigo.example/faq/haeufigste-fragen/motiverstellung-haeufigste-fragen/"
                   "dtg-guideline/"},
                  "2026-10-16T00:00:00Z"};
  front.assumption = true;

  // safe_area_mm, top_margin_hint_mm and width_presets are not assigned: the text gives null for
  // the first two and an empty array for the third.
  PrintProfile neck;
  neck.id = "shirtigo-hoodie-back-inside";
  neck.provider = PrintProvider::Shirtigo;
  neck.product = {PrintProductKind::Hoodie, "organic-hoodie", "Organic Hoodie (Cruiser 2.0, STSU177)"};
  neck.placement = PrintPlacement::BackInside;
  neck.techniques = {PrintTechnique::Dtf};
  neck.title = "Hoodie Nacken innen";
  neck.print_area_mm = {70, 50};
  neck.default_width_mm = 60;
  neck.target_dpi = 300;
  neck.error_below_dpi = 150;
  neck.min_px_per_side = 1000;
  neck.max_px_per_side = 10500;
  neck.warn_file_bytes = 50331648;
  neck.max_file_bytes = 67108864;
  neck.accepted_upload_formats = {UploadFormat::Png};
  neck.color = {ColorProfile::Srgb, {ColorProfile::Srgb}};
  // These numbers sit at the edges of their ranges. 0 and 255 bound an unsigned byte, and
  // 4294967295 is 2^32 - 1, which a signed 32-bit integer could not hold. errorShare is written as
  // the integer 1 in the text and must still be read as 1.0, whereas the opposite case, 0.0 for
  // semiMin, is refused in the second test.
  neck.alpha = {0, 255, 255, 4294967295u, 0.25, 1.0, RuleSeverity::Warning, RuleSeverity::Warning};
  neck.strokes = {0, 0};
  // The source object is present in the text, but with an empty list of urls and a null checkedAt.
  neck.source = {{}, std::nullopt};
  neck.assumption = false;
  c.print_profiles = {front, neck};
  return c;
}

// The steps overlap, and later ones cover what earlier ones left out. EXPECT lets the test go on
// after a difference, so one run can show several of them; ASSERT is kept for conditions that the
// following lines depend on.
TEST(CatalogReaderComplete, ReadsEveryRecordAndMember) {
  auto catalog = read_catalog(kComplete);
  // Ends the test on a failed read, because the lines below dereference catalog. The printed text
  // tells where the reader stopped.
  ASSERT_TRUE(catalog) << catalog.error().text();
  const Catalog expected = expected_catalog();
  // Record by record first, so that a difference points at its place.
  ASSERT_EQ(catalog->programs.size(), 2u);
  EXPECT_EQ(catalog->programs[0].detect, expected.programs[0].detect);
  EXPECT_EQ(catalog->programs[0].setup, expected.programs[0].setup);
  EXPECT_EQ(catalog->programs[0].releases, expected.programs[0].releases);
  EXPECT_EQ(catalog->programs[1].releases, expected.programs[1].releases);
  // Adds what the four comparisons above leave out, such as Inkscape's detect and setup and the
  // license of each program.
  EXPECT_EQ(catalog->programs, expected.programs);
  EXPECT_EQ(catalog->links, expected.links);
  EXPECT_EQ(catalog->models, expected.models);
  // Fixes the size before elements 0 and 1 are accessed.
  ASSERT_EQ(catalog->print_profiles.size(), 2u);
  EXPECT_EQ(catalog->print_profiles[0], expected.print_profiles[0]);
  EXPECT_EQ(catalog->print_profiles[1], expected.print_profiles[1]);
  // The only check of the top-level members, such as schema_version, sequence and the two dates.
  EXPECT_EQ(*catalog, expected);
}

// Each case changes one spot of a text that is otherwise accepted, so the change itself must cause
// the error, even where the reported position lies further on.
TEST(CatalogReaderComplete, FailuresDeepInsideReportTheirLine) {
  struct Case {
    // The first match is the one replaced, so the text has to be specific: semiMin with 0 and a
    // comma passes over the 13 of the first profile.
    std::string_view from;
    // An empty string removes the match.
    std::string_view to;
    std::string_view error;
  };
  const Case cases[] = {
      {R"("channel": "stable")", R"("channel": "Stable")",
       "unknown variant `Stable`, expected one of `stable`, `lts`, `preview` at line 112 column 29"},
      {R"("semiMin": 0,)", R"("semiMin": 0.0,)",
       "invalid type: floating point `0.0`, expected u8 at line 255 column 22"},
      {"\"purpose\": \"Freistellen von Personen\"\n",
       "\"purpose\": \"Freistellen von Personen\",\n      \"purpose\": \"x\"\n",
       "duplicate field `purpose` at line 188 column 15"},
      {"\"kind\": \"dmg\",\n", "", "missing field `kind` at line 77 column 13"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps the edits from adding up, which would shift later
    // positions.
    std::string text(kComplete);
    // If kComplete no longer contains from, find returns npos and replace throws
    // std::out_of_range, so a stale case fails and never runs on the unchanged text.
    text.replace(text.find(c.from), c.from.size(), c.to);
    auto catalog = read_catalog(text);
    // Must hold before error() is asked for. The replacement text names the case.
    ASSERT_FALSE(catalog) << c.to;
    EXPECT_EQ(catalog.error().text(), c.error);
  }
}

}  // namespace
}  // namespace veltro
