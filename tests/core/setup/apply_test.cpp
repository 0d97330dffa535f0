/*
 * Applies setup plans to real temporary folders and checks what is left behind: target files,
 * manifest, journal, backups and the events sent on the way. A test adds components and operations
 * to a PlanFixture, optionally answers conflicts in a request, and then applies it. Font
 * registration and program starts go to fakes that record their calls and can be made to fail. A
 * finished or fully rolled back run leaves no journal; one that remains is the input for recovery
 * at the next start. Some tests go on into planning, recovery or undo, which work from what the
 * apply stored.
 */
#include "setup/apply.hpp"

#include <zip.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../settings/log_capture.hpp"
#include "setup/manifest_store.hpp"
#include "setup/plan.hpp"
#include "setup/recover.hpp"
#include "setup/undo.hpp"
#include "setup_fakes.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::read_text;
using test::put_file;
using Action = FileDecision::Action;

// Flattens the JSON events so that a whole run can be compared as one list. A step with index 1,
// total 3 and kind create becomes "step 1/3 create"; other events keep only their type.
std::vector<std::string> event_types(const std::vector<std::string>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    const json j = json::parse(e);
    out.push_back(j["type"] == "step" ? "step " + j["index"].dump() + "/" + j["total"].dump() + " " +
                                            j["operation"]["kind"].get<std::string>()
                                      : j["type"].get<std::string>());
  }
  return out;
}

std::string error_text(const SetupError& error) { return setup_error_text(error); }

// Returns void because gtest's ASSERT macros need that. A failed one leaves only this function,
// and the calling test carries on.
void make_zip(const fs::path& path, const std::map<std::string, std::string>& files) {
  fs::create_directories(path.parent_path());
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, text] : files) {
    // With a last argument of 0 libzip neither copies nor frees the bytes. It reads them when the
    // archive is closed, so the strings in the map must live until then.
    zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
  }
  // The archive is written only here, so this result covers errors that adding the entries could
  // not show.
  ASSERT_EQ(zip_close(z), 0);
}

TEST(ApplySetup, WritesCreatesUpdatesAndConfigsUnderItsJournalAndRecordsThem) {
  test::PlanFixture f;
  f.component("palette");
  f.component("config");
  f.file("palette", "palettes/a/brand.gpl", "new palette");
  // An update needs an existing target, and this content is what must turn up in the backup later.
  put_file(f.root() / "brushes/b.txt", "old brush");
  f.file("palette", "brushes/b.txt", "new brush", Action::Update);
  // A skipped operation is not announced and not counted: four files and configs are planned, but
  // the steps run to a total of 3.
  f.file("palette", "skip.txt", "never", Action::Skip);
  f.config("config", "kritarc.part", "[Veltro]\nlibrary=/lib\n");

  auto record = f.apply();
  ASSERT_TRUE(record) << error_text(record.error());
  EXPECT_EQ(read_text(f.root() / "palettes/a/brand.gpl"), "new palette");
  EXPECT_EQ(read_text(f.root() / "brushes/b.txt"), "new brush");
  EXPECT_EQ(read_text(f.root() / "kritarc.part"), "[Veltro]\nlibrary=/lib\n");
  EXPECT_FALSE(fs::exists(f.root() / "skip.txt"));
  EXPECT_EQ(event_types(f.events), (std::vector<std::string>{"started", "step 1/3 create", "step 2/3 update",
                                                             "step 3/3 writeConfig", "finished"}));
  EXPECT_EQ(json::parse(f.events[0])["jobId"], "job-1");

  EXPECT_EQ(record->status, SetupRecordStatus::Applied);
  EXPECT_EQ(record->files_written, 3u);
  // Only the update replaced something that existed, so three written files give one backup.
  EXPECT_EQ(record->backups_taken, 1u);
  EXPECT_TRUE(record->undo_available);
  EXPECT_TRUE(f.names("journal").empty());
  auto manifest = load_manifest(f.setup_dir(), record->setup_id);
  // Two layers are checked: whether loading succeeded, and whether a manifest with this id exists.
  // Both must hold before the double dereference below.
  ASSERT_TRUE(manifest && *manifest);
  const Manifest& m = **manifest;
  EXPECT_EQ(m.components, (std::vector<std::string>{"palette", "config"}));
  // The entries come in the order of the operations, so the tests below can address them by index.
  ASSERT_EQ(m.entries.size(), 3u);
  EXPECT_EQ(m.entries[0].op, EntryOp::Create);
  EXPECT_FALSE(m.entries[0].backup);
  EXPECT_EQ(m.entries[1].op, EntryOp::Update);
  ASSERT_TRUE(m.entries[1].backup);
  // The path is relative to the setup folder and contains the setup id and the kind of root, which
  // keeps equal file names of different setups or roots apart.
  EXPECT_EQ(m.entries[1].backup->rel, "backups/" + m.setup_id + "/kritaResources/brushes/b.txt");
  EXPECT_EQ(m.entries[1].backup->sha256, sha256_hex("old brush"));
  EXPECT_EQ(read_text(f.setup_dir() / m.entries[1].backup->rel), "old brush");
  EXPECT_EQ(m.roots.at(RootKind::KritaResources), f.root().string());
}

TEST(ApplySetup, EachConflictChoiceDecidesWhatHappensToTheUsersFile) {
  // An empty choice means the request has no answer for the conflict; an empty op means no
  // manifest entry is expected.
  struct Case {
    std::optional<ConflictChoice> choice;
    std::string target_after;
    std::optional<std::string> beside;  // content of the keep-both copy
    std::optional<EntryOp> op;
    bool backup;
  };
  const std::vector<Case> cases = {
      {ConflictChoice::Overwrite, "pack", std::nullopt, EntryOp::Overwrite, true},
      {ConflictChoice::KeepBoth, "user", "pack", EntryOp::KeepBoth, false},
      {ConflictChoice::Skip, "user", std::nullopt, std::nullopt, false},
      {std::nullopt, "user", std::nullopt, std::nullopt, false},  // no answer counts as skip
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice ? std::string(kConflictChoiceNames[static_cast<int>(*c.choice)]) : "none");
    test::PlanFixture f;
    f.component("palette");
    put_file(f.root() / "a.txt", "user");
    const PlannedOperation& op = f.file("palette", "a.txt", "pack", Action::Conflict);
    SetupApplyReq req;
    // Answers are keyed by the conflict id of the operation, not by its path. Without an entry the
    // request stays silent about the conflict.
    if (c.choice) req.resolutions[op.decision.conflict_id] = *c.choice;

    auto record = f.apply(req);
    ASSERT_TRUE(record) << error_text(record.error());
    EXPECT_EQ(read_text(f.root() / "a.txt"), c.target_after);
    EXPECT_EQ(fs::exists(f.root() / "a.txt (Veltro 1.0.0)"), c.beside.has_value());
    if (c.beside) {
      EXPECT_EQ(read_text(f.root() / "a.txt (Veltro 1.0.0)"), *c.beside);
    }
    // Three events are started, one step and finished; without a step two remain.
    EXPECT_EQ(f.events.size(), c.op ? 3u : 2u);  // a skipped conflict sends no step
    const auto manifests = list_manifests(f.setup_dir());
    ASSERT_EQ(manifests.size(), 1u);
    // A manifest is stored even though nothing was written, since no earlier setup exists that
    // could be answered instead.
    if (!c.op) {
      EXPECT_TRUE(manifests[0].entries.empty());
      continue;
    }
    ASSERT_EQ(manifests[0].entries.size(), 1u);
    const ManifestEntry& entry = manifests[0].entries[0];
    EXPECT_EQ(entry.op, *c.op);
    // Keeping both records the name of the copy, so the entry does not point at the user's own
    // file.
    EXPECT_EQ(entry.rel, *c.op == EntryOp::KeepBoth ? "a.txt (Veltro 1.0.0)" : "a.txt");
    EXPECT_EQ(entry.backup.has_value(), c.backup);
    if (c.backup) {
      EXPECT_EQ(read_text(f.setup_dir() / entry.backup->rel), "user");
    }
  }
}

// The plan judged these targets free; a file that appeared there before the
// apply got to it belongs to the user and must survive.
TEST(ApplySetup, AFileThatAppearedAtANewTargetSincePreviewIsLeftAndReported) {
  for (const bool keep_both : {false, true}) {
    SCOPED_TRACE(keep_both ? "keepBoth" : "create");
    test::PlanFixture f;
    f.component("palette");
    SetupApplyReq req;
    fs::path appeared;
    if (keep_both) {
      // Here a.txt is the known conflict, and the unexpected file turns up at the name meant for
      // the copy. The other round uses the planned target itself.
      put_file(f.root() / "a.txt", "user");
      const PlannedOperation& op = f.file("palette", "a.txt", "pack", Action::Conflict);
      req.resolutions[op.decision.conflict_id] = ConflictChoice::KeepBoth;
      appeared = f.root() / "a.txt (Veltro 1.0.0)";
    } else {
      f.file("palette", "a.txt", "pack");
      appeared = f.root() / "a.txt";
    }
    f.file("palette", "other.txt", "other");
    // Placed after planning and before applying, which is exactly the gap under test.
    put_file(appeared, "synced meanwhile");

    auto record = f.apply(req);
    ASSERT_TRUE(record) << error_text(record.error());
    EXPECT_EQ(read_text(appeared), "synced meanwhile");
    EXPECT_EQ(read_text(f.root() / "other.txt"), "other");
    // One blocked target does not stop the run: the other file is written and the result is
    // Partial instead of an error.
    EXPECT_EQ(record->status, SetupRecordStatus::Partial);
    ASSERT_EQ(record->failures.size(), 1u);
    const Manifest m = list_manifests(f.setup_dir()).at(0);
    ASSERT_EQ(m.failures.size(), 1u);
    EXPECT_EQ(m.failures[0].message, "io: an dieser Stelle liegt inzwischen eine andere Datei");
    ASSERT_EQ(m.entries.size(), 1u);  // only other.txt
    EXPECT_EQ(m.entries[0].rel, "other.txt");
  }
}

TEST(ApplySetup, OneFailedTargetMakesThePartialRecordAndTheRestIsWritten) {
  test::PlanFixture f;
  f.component("palette");
  // Planned as an update, but the user deleted the file since.
  f.file("palette", "gone.txt", "new", Action::Update);
  // Writing a file inside it makes "dir" a folder at the very path where the pack wants to put a
  // file.
  put_file(f.root() / "dir/x", "");
  const PlannedOperation& folder = f.file("palette", "dir", "pack", Action::Conflict);
  f.file("palette", "ok.txt", "ok");
  SetupApplyReq req;
  // Overwrite makes the apply really try the target. A skipped conflict would not report the
  // folder at all.
  req.resolutions[folder.decision.conflict_id] = ConflictChoice::Overwrite;

  auto record = f.apply(req);
  ASSERT_TRUE(record) << error_text(record.error());
  EXPECT_EQ(record->status, SetupRecordStatus::Partial);
  EXPECT_EQ(read_text(f.root() / "ok.txt"), "ok");
  EXPECT_FALSE(fs::exists(f.root() / "gone.txt"));
  const Manifest m = list_manifests(f.setup_dir()).at(0);
  // Failures keep the order of the operations, the missing file first and the folder second. Only
  // the folder's message is compared in full.
  ASSERT_EQ(m.failures.size(), 2u);
  EXPECT_TRUE(m.failures[0].message.starts_with("io: ")) << m.failures[0].message;
  EXPECT_EQ(m.failures[1].message, "io: an dieser Stelle liegt ein Ordner");
  EXPECT_TRUE(f.names("backups").empty());  // neither failure got as far as a backup
}

TEST(ApplySetup, RefusesBadRequestsAndDamagedSourcesBeforeWritingAnything) {
  struct Case {
    std::string name;
    std::function<void(test::PlanFixture&, SetupApplyReq&)> arrange;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"unknown component",
       [](test::PlanFixture& f, SetupApplyReq& req) {
         // A valid operation beside the bad part: if writing began before the request was checked,
         // a.txt would exist afterwards.
         f.file("palette", "a.txt", "pack");
         req.components = {"palette", "nope"};
       },
       "Baustein `nope` gibt es in diesem Plan nicht"},
      {"damaged source of a skipped conflict",
       [](test::PlanFixture& f, SetupApplyReq& req) {
         f.file("palette", "a.txt", "pack");
         put_file(f.root() / "b.txt", "user");
         PlannedOperation& op = f.file("palette", "b.txt", "pack", Action::Conflict);
         req.resolutions[op.decision.conflict_id] = ConflictChoice::Skip;
         // Changes the source after it was planned, so its checksum no longer fits. The conflict
         // is answered with skip, yet the apply still refuses, so sources are verified whether or
         // not they will be used.
         put_file(std::get<PlannedOperation::File>(op.payload).source, "tampered");
       },
       "beschädigt (Prüfsumme stimmt nicht)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::PlanFixture f;
    f.component("palette");
    SetupApplyReq req;
    c.arrange(f, req);
    auto record = f.apply(req);
    ASSERT_FALSE(record);
    EXPECT_NE(error_text(record.error()).find(c.message), std::string::npos) << error_text(record.error());
    EXPECT_FALSE(fs::exists(f.root() / "a.txt"));
    // Not even the setup folder exists, which rules out a journal, backup or manifest left by a
    // refused request.
    EXPECT_FALSE(fs::exists(f.setup_dir()));
    EXPECT_TRUE(f.events.empty());
  }
}

TEST(ApplySetup, ChosenComponentsAddRequiredOnesAndFallbacksDisplaceTheirOriginal) {
  test::PlanFixture f;
  f.component("base");
  f.component("fancy", true);
  f.component("plain", true, "fancy");
  f.component("extra", true);
  f.file("base", "base.txt", "b");
  f.file("fancy", "fancy.txt", "f");
  f.file("plain", "plain.txt", "p");
  f.file("extra", "extra.txt", "e");
  SetupApplyReq req;
  // "base" is not named but joins as a required component, "plain" counts once although listed
  // twice, and "fancy" gives way because "plain" is its fallback. "extra" is optional and not
  // chosen, so its file is not written.
  req.components = {"plain", "fancy", "plain"};
  auto record = f.apply(req);
  ASSERT_TRUE(record) << error_text(record.error());
  EXPECT_EQ(record->components, (std::vector<std::string>{"base", "plain"}));
  EXPECT_EQ(test::tree_of(f.root()), (std::map<std::string, std::string>{{"base.txt", "b"}, {"plain.txt", "p"}}));
}

TEST(ApplySetup, CancellingRollsBackEveryFileAndFontWrittenSoFar) {
  test::PlanFixture f;
  f.component("palette");
  put_file(f.root() / "b.txt", "user");
  const auto before = test::tree_of(f.dir.path() / "krita");
  f.file("palette", "a/deep/a.txt", "pack a");
  f.file("palette", "Brand.ttf", "font bytes", Action::Create, RootKind::UserFonts);
  // The registration is an operation of its own, so the five steps are two files, this font, the
  // conflict and c.txt.
  f.font("palette", "Brand.ttf", "Brand Sans");
  const PlannedOperation& conflict = f.file("palette", "b.txt", "pack b", Action::Conflict);
  f.file("palette", "c.txt", "pack c");
  SetupApplyReq req;
  req.resolutions[conflict.decision.conflict_id] = ConflictChoice::Overwrite;
  // Seen before the fifth operation: four have run to the end.
  f.on_event = [&f](const SetupEvent& e) {
    // The event for step 4 arrives before that step runs. The step still completes, and the
    // cancellation takes effect ahead of the fifth, so the rollback also has an overwritten file
    // to restore.
    if (const auto* step = std::get_if<SetupEvent::Step>(&e.v); step && step->index == 4) f.cancel.cancel();
  };

  auto record = f.apply(req);
  ASSERT_FALSE(record);
  EXPECT_TRUE(std::holds_alternative<Cancelled>(record.error().v));
  EXPECT_EQ(test::tree_of(f.root()), before);
  EXPECT_TRUE(test::tree_of(f.fonts_root()).empty());
  const std::string font = (f.fonts_root() / "Brand.ttf").string();
  // The rollback takes the registration back and then announces the change once.
  EXPECT_EQ(f.fonts->calls, (std::vector<std::string>{"register " + font, "unregister " + font, "broadcast"}));
  EXPECT_TRUE(f.names("journal").empty());
  EXPECT_TRUE(f.names("backups").empty());
  EXPECT_TRUE(f.names("manifests").empty());
  // The last event is still a step; a cancelled run sends no "finished".
  EXPECT_EQ(event_types(f.events).back(), "step 4/5 conflict");
}

TEST(ApplySetup, ACancellationThatCannotPutABackupBackSaysWhichFileAndKeepsItForTheNextStart) {
  test::PlanFixture f;
  f.component("palette");
  put_file(f.root() / "b.txt", "user b");
  const PlannedOperation& b = f.file("palette", "b.txt", "pack b", Action::Conflict);
  f.file("palette", "c.txt", "pack c");
  f.file("palette", "d.txt", "pack d");
  SetupApplyReq req;
  req.resolutions[b.decision.conflict_id] = ConflictChoice::Overwrite;
  // Once b.txt is replaced, a folder takes its place: the backup cannot go
  // back there, whoever runs the test.
  f.on_event = [&f](const SetupEvent& e) {
    // Step 2 is announced once the first operation is done, so b.txt already holds the pack's
    // content and its backup exists.
    if (const auto* step = std::get_if<SetupEvent::Step>(&e.v); step && step->index == 2) {
      fs::remove(f.root() / "b.txt");
      // The inner folder keeps b.txt from being empty; a file cannot be renamed over a directory,
      // whatever rights the process has.
      fs::create_directories(f.root() / "b.txt" / "inhalt");
      f.cancel.cancel();
    }
  };

  settings_test::LogCapture log;
  auto record = f.apply(req);
  ASSERT_FALSE(record);
  // The failed restore takes precedence: the caller gets an IoError naming the file instead of
  // Cancelled.
  const auto* io = std::get_if<IoError>(&record.error().v);
  ASSERT_NE(io, nullptr) << error_text(record.error());
  EXPECT_EQ(io->path, f.root() / "b.txt");
  EXPECT_NE(io->source.message.find("der nächste Start versucht es erneut"), std::string::npos) << io->source.message;
  // The reason is said in German; the C library's words are only in the log.
  EXPECT_NE(io->source.message.find("(os error "), std::string::npos) << io->source.message;
  // Leaving off the first letter catches both "Directory" and "directory" in the system's wording.
  EXPECT_EQ(io->source.message.find("irectory"), std::string::npos) << io->source.message;
  const std::vector<std::string> lines = log.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.starts_with("warning Abgebrochene Einrichtung") && line.find((f.root() / "b.txt").string()) != std::string::npos;
  })) << ::testing::PrintToString(lines);
  EXPECT_FALSE(fs::exists(f.root() / "c.txt"));
  // Journal and backup stay together, since the next start needs one to know what to restore and
  // the other for the content.
  EXPECT_EQ(f.names("journal").size(), 1u);
  EXPECT_EQ(f.names("backups").size(), 1u);
  EXPECT_TRUE(f.names("manifests").empty());

  // The start after the place is free again puts the user's file back.
  fs::remove_all(f.root() / "b.txt");
  // The result is the number of setups recovered, here the one whose journal remained.
  EXPECT_EQ(recover_interrupted_setups(f.setup_dir(), *f.fonts), 1u);
  EXPECT_EQ(test::tree_of(f.root()), (std::map<std::string, std::string>{{"b.txt", "user b"}}));
  EXPECT_TRUE(f.names("journal").empty());
  EXPECT_TRUE(f.names("backups").empty());
}

TEST(ApplySetup, FontsAreRegisteredOnlyWhenTheirFileIsInPlace) {
  // The fonts field is the number of registrations expected in the manifest. A failed registration
  // is listed under failures instead, with a prefix chosen by the kind of error.
  struct Case {
    std::string name;
    Action file_action;
    std::optional<ConflictChoice> choice;
    std::optional<OsError> register_error;
    std::size_t fonts;
    std::optional<std::string> failure;
  };
  const std::vector<Case> cases = {
      {"written", Action::Create, std::nullopt, std::nullopt, 1, std::nullopt},
      {"conflict kept", Action::Conflict, ConflictChoice::Skip, std::nullopt, 0, std::nullopt},
      {"refused", Action::Create, std::nullopt, OsError::custom(OsErrorKind::PermissionDenied, "gesperrt"), 0,
       "permission: gesperrt"},
      {"failed otherwise", Action::Create, std::nullopt, OsError::custom(OsErrorKind::Other, "kaputt"), 0,
       "io: kaputt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::PlanFixture f;
    f.component("fonts");
    // A conflict needs a file of the user at the target; the other cases start with that place
    // free.
    if (c.file_action == Action::Conflict) put_file(f.fonts_root() / "Brand.ttf", "the user's font");
    PlannedOperation& file = f.file("fonts", "Brand.ttf", "font bytes", c.file_action, RootKind::UserFonts);
    SetupApplyReq req;
    if (c.choice) req.resolutions[file.decision.conflict_id] = *c.choice;
    f.font("fonts", "Brand.ttf", "Brand Sans");
    f.fonts->register_error = c.register_error;

    auto record = f.apply(req);
    // A refused registration does not fail the apply; it still returns a record.
    ASSERT_TRUE(record) << error_text(record.error());
    // The registration step is announced whatever it then finds.
    EXPECT_EQ(event_types(f.events).at(event_types(f.events).size() - 2).substr(0, 4), "step");
    const Manifest m = list_manifests(f.setup_dir()).at(0);
    ASSERT_EQ(m.fonts.size(), c.fonts);
    if (c.fonts == 1) {
      EXPECT_EQ(m.fonts[0].rel, "Brand.ttf");
      EXPECT_EQ(m.fonts[0].registry_name, "Brand Sans");
      EXPECT_EQ(m.fonts[0].display_name, "Brand Sans");
    }
    // The skipped conflict gives neither a font nor a failure, because leaving out a registration
    // whose file was not written is no problem to report.
    ASSERT_EQ(m.failures.size(), c.failure ? 1u : 0u);
    if (c.failure) {
      EXPECT_EQ(m.failures[0].message, *c.failure);
    }
  }
}

TEST(ApplySetup, BlenderInstallsTheExtensionAndEveryProblemIsRecorded) {
  struct Case {
    std::string name;
    bool with_exe;
    std::function<tl::expected<ProcessOutput, IoError>(const test::RunCall&)> answer;
    std::optional<std::string> failure;
    // Two layers with different meanings: an empty outer value expects no recorded action, while
    // an empty inner one expects an action without an exit code, as for a killed process.
    std::optional<std::optional<std::int32_t>> action_exit;
  };
  const auto exits = [](std::optional<std::int32_t> code) {
    return [code](const test::RunCall&) { return tl::expected<ProcessOutput, IoError>(ProcessOutput{code, "", ""}); };
  };
  const std::vector<Case> cases = {
      {"installed", true, exits(0), std::nullopt, std::optional<std::int32_t>(0)},
      {"exit 3", true, exits(3), "Blender hat die Erweiterung nicht installiert (Exit-Code Some(3))",
       std::optional<std::int32_t>(3)},
      {"killed", true, exits(std::nullopt), "Blender hat die Erweiterung nicht installiert (Exit-Code None)",
       std::optional<std::int32_t>()},
      {"timed out", true,
       [](const test::RunCall& call) -> tl::expected<ProcessOutput, IoError> {
         // A timeout arrives as a Spawn error just like a program that cannot start, yet the
         // recorded failure must tell the two apart.
         return tl::unexpected(IoError{IoOp::Spawn, call.program, OsError::custom(OsErrorKind::Other, "Zeitlimit überschritten")});
       },
       "Blender hat nicht innerhalb von 120 Sekunden geantwortet", std::nullopt},
      {"not startable", true,
       [](const test::RunCall& call) -> tl::expected<ProcessOutput, IoError> {
         return tl::unexpected(IoError{IoOp::Spawn, call.program, OsError::custom(OsErrorKind::NotFound, "fehlt")});
       },
       "Blender ließ sich nicht starten: fehlt", std::nullopt},
      {"no executable", false, exits(0), "Keine Blender-Startdatei bekannt; die Erweiterung wurde nicht installiert",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::PlanFixture f;
    f.component("extension");
    const fs::path zip = f.pack_dir() / "brand.zip";
    make_zip(zip, {{"blender_manifest.toml", "schema_version = \"1.0.0\"\nid = \"veltro_brand\"\n"}});
    f.extension("extension", zip);
    // Without a start file the runner must not be called at all, and the missing program becomes a
    // recorded failure.
    if (c.with_exe) f.plan.scope.start_file = f.dir.path() / "blender";
    f.runner->answer = c.answer;

    auto record = f.apply();
    ASSERT_TRUE(record) << error_text(record.error());
    if (c.with_exe) {
      ASSERT_EQ(f.runner->calls().size(), 1u);
      EXPECT_EQ(f.runner->calls()[0].args,
                (std::vector<std::string>{"--command", "extension", "install-file", "--repo", "user_default",
                                          "--enable", zip.string()}));
    } else {
      EXPECT_TRUE(f.runner->calls().empty());
    }
    const Manifest m = list_manifests(f.setup_dir()).at(0);
    ASSERT_EQ(m.failures.size(), c.failure ? 1u : 0u);
    if (c.failure) {
      EXPECT_EQ(m.failures[0].message, *c.failure);
    }
    // A process that ran is recorded even when it reported an error; one that timed out or did not
    // start leaves only a failure.
    ASSERT_EQ(m.actions.size(), c.action_exit ? 1u : 0u);
    if (c.action_exit) {
      EXPECT_EQ(m.actions[0].kind, "blenderExtensionInstall");
      EXPECT_EQ(m.actions[0].exit_code, *c.action_exit);
      // The package name is the id read from the manifest inside the zip built above, not the name
      // of the archive.
      EXPECT_EQ(m.actions[0].package, "veltro_brand");
      EXPECT_EQ(m.actions[0].exe, (f.dir.path() / "blender").string());
    }
  }
}

TEST(ApplySetup, ExtensionIdComesOnlyFromTheTopLevelManifest) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> files;
    std::optional<std::string> id;
  };
  // The first case has spaces around the key and the value and a second id further down; the first
  // id wins. "ids" and "my_id" guard against matching only part of a key.
  const std::vector<Case> cases = {
      {"quoted id", {{"blender_manifest.toml", "name = \"x\"\n  id  =  \"veltro_brand\"  \nid = \"second\""}},
       "veltro_brand"},
      {"bare id without final line feed", {{"blender_manifest.toml", "id=plain"}}, "plain"},
      {"similar keys", {{"blender_manifest.toml", "ids = \"no\"\nmy_id = \"no\"\n"}}, std::nullopt},
      {"only in a subfolder", {{"sub/blender_manifest.toml", "id = \"x\"\n"}}, std::nullopt},
      {"not UTF-8", {{"blender_manifest.toml", "id = \"\xff\"\n"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    make_zip(dir.path() / "x.zip", c.files);
    EXPECT_EQ(read_extension_id(dir.path() / "x.zip"), c.id);
  }
  test::TempDir dir;
  // A file that is no archive gives no id rather than an error.
  put_file(dir.path() / "not.zip", "plain text");
  EXPECT_EQ(read_extension_id(dir.path() / "not.zip"), std::nullopt);
}

// The user has a font of the pack's name of their own. Kept beside it, the
// pack's copy is the font the setup registers, the later plans see in place
// and undo takes back; the user's file is never registered nor removed.
TEST(ApplySetup, AFontKeptBesideTheUsersOwnIsTheCopyFromPlanToUndo) {
  test::PlanFixture f;
  SetupPack pack;
  pack.id = "brand";
  pack.version = "1.0.0";
  pack.title = "Marke";
  pack.dir = f.pack_dir();
  pack.packs_dir = f.pack_dir();
  put_file(f.pack_dir() / "Brand.ttf", "pack font");
  put_file(f.pack_dir() / "brand.gpl", "pack palette");
  pack.files = {PackFile{"font", "Brand.ttf", RootKind::UserFonts, "Brand.ttf", std::nullopt, std::nullopt},
                PackFile{"pal", "brand.gpl", RootKind::KritaResources, "brand.gpl", std::nullopt, std::nullopt}};
  PackComponent fonts{"fonts", ComponentKind::Fonts, "Schriften", false, std::nullopt, std::nullopt, {"font"}, {}};
  PackComponent palette{"palette", ComponentKind::Palette, "Palette", true, std::nullopt, std::nullopt, {"pal"}, {}};
  pack.components = {fonts, palette};
  pack.actions = {InstallFontAction{"font", "Brand Sans"}};
  ResolvedScope scope;
  scope.scope_id = "s1";
  // Uses the roots of the fixture, so the plans built here and the apply work on the same
  // temporary folders.
  scope.roots = f.plan.scope.roots;
  // Each call plans afresh from the current files and the setup folder. The input refers to the
  // pack and scope by pointer, so both must outlive the call.
  const auto plan_now = [&] {
    SetupPlanInput in;
    in.pack = &pack;
    in.scope = &scope;
    in.setup_dir = f.setup_dir();
    return build_setup_plan(in);
  };
  const fs::path own = f.fonts_root() / "Brand.ttf";
  // For this name the addition goes in front of the extension, so the copy still ends in .ttf,
  // whereas a.txt above gets it at the very end.
  const fs::path copy = f.fonts_root() / "Brand (Veltro 1.0.0).ttf";
  put_file(own, "the user's font");

  auto first = plan_now();
  ASSERT_TRUE(first) << error_text(first.error());
  ASSERT_EQ(first->conflicts.size(), 1u);
  // Replaces the fixture's hand-made operations with the plan that was really built, so the
  // conflict id in the request matches.
  f.plan = *first;
  SetupApplyReq keep;
  // Only the fonts are chosen, which leaves the palette for the later setup to write.
  keep.components = {"fonts"};
  keep.resolutions[first->conflicts[0].conflict_id] = ConflictChoice::KeepBoth;
  auto applied = f.apply(keep);
  ASSERT_TRUE(applied) << error_text(applied.error());
  EXPECT_EQ(f.fonts->calls, (std::vector<std::string>{"register " + copy.string()}));
  const Manifest m = **load_manifest(f.setup_dir(), applied->setup_id);
  ASSERT_EQ(m.fonts.size(), 1u);
  EXPECT_EQ(m.fonts[0].rel, "Brand (Veltro 1.0.0).ttf");

  // Planned again, the font is in place: nothing to register.
  auto again = plan_now();
  ASSERT_TRUE(again) << error_text(again.error());
  EXPECT_TRUE(again->conflicts.empty());
  ASSERT_FALSE(again->components.empty());
  EXPECT_EQ(again->components[0].id, "fonts");
  EXPECT_EQ(again->components[0].status, ComponentStatus::Current);
  for (const auto& op : again->operations) EXPECT_FALSE(op.source_id == "font:font" && op.pending) << op.rel;

  // A later setup that writes something else leaves the font alone.
  f.plan = *again;
  SetupApplyReq more;
  more.components = {"fonts", "palette"};
  // Clears the record so that the next check sees only calls made by the later setup.
  f.fonts->calls.clear();
  auto later = f.apply(more);
  ASSERT_TRUE(later) << error_text(later.error());
  // The message is evaluated only when the check fails, which is when the list has a first
  // element.
  EXPECT_TRUE(f.fonts->calls.empty()) << f.fonts->calls.front();
  // The later setup is taken back first, so the checks after the next undo concern the first setup
  // alone.
  ASSERT_TRUE(undo_setup_in(UndoContext{f.setup_dir(), f.fonts, f.runner, f.dir.path()}, later->setup_id));

  // Undoing the first takes back the copy and its registration only.
  f.fonts->calls.clear();
  ASSERT_TRUE(undo_setup_in(UndoContext{f.setup_dir(), f.fonts, f.runner, f.dir.path()}, applied->setup_id));
  EXPECT_EQ(f.fonts->calls, (std::vector<std::string>{"unregister " + copy.string(), "broadcast"}));
  EXPECT_EQ(test::tree_of(f.fonts_root()), (std::map<std::string, std::string>{{"Brand.ttf", "the user's font"}}));
}

// Required components join every apply; the record tells them apart from
// the ones the apply changed something in, and an apply that changed
// nothing says so while it answers with the newest setup.
TEST(ApplySetup, TheRecordNamesTheComponentsItChangedSomethingIn) {
  test::PlanFixture f;
  f.component("palette");
  f.component("templates");
  f.component("scripts");
  // Kept as a modifiable reference because its action is changed before the second apply.
  PlannedOperation& palette = f.file("palette", "a.gpl", "pack");
  f.file("templates", "t.kra", "same", Action::Skip);
  put_file(f.root() / "mine.py", "the user's");
  const PlannedOperation& mine = f.file("scripts", "mine.py", "pack", Action::Conflict);
  SetupApplyReq req;
  req.resolutions[mine.decision.conflict_id] = ConflictChoice::Skip;

  auto first = f.apply(req);
  ASSERT_TRUE(first) << error_text(first.error());
  EXPECT_EQ(first->components, (std::vector<std::string>{"palette", "templates", "scripts"}));
  // "templates" had nothing to write and the conflict in "scripts" was skipped, so both took part
  // without changing anything.
  EXPECT_EQ(first->components_changed, (std::vector<std::string>{"palette"}));
  // Kept with the setup, so its record in the history says the same.
  EXPECT_EQ(manifest_to_record(list_manifests(f.setup_dir()).at(0), true, std::nullopt).components_changed,
            (std::vector<std::string>{"palette"}));

  // After the first apply the file is in place, so this turns the plan into one with nothing left
  // to write.
  palette.decision.action = Action::Skip;
  auto skipped = f.apply(req);
  ASSERT_TRUE(skipped) << error_text(skipped.error());
  // The record describes the earlier setup, but its list of changed components belongs to this
  // apply and is therefore empty.
  EXPECT_EQ(skipped->setup_id, first->setup_id);
  EXPECT_TRUE(skipped->components_changed.empty());
  EXPECT_EQ(f.names("manifests").size(), 1u);
}

TEST(ApplySetup, WithNothingToDoTheNewestRecordStandsAndNoManifestIsAdded) {
  test::PlanFixture f;
  f.component("palette");
  // The only operation is a skip, so both applies below have nothing to write.
  f.file("palette", "a.txt", "pack", Action::Skip);
  // Without any earlier setup an empty applied one is recorded.
  auto first = f.apply();
  ASSERT_TRUE(first) << error_text(first.error());
  EXPECT_EQ(first->status, SetupRecordStatus::Applied);
  EXPECT_EQ(first->files_written, 0u);
  ASSERT_EQ(f.names("manifests").size(), 1u);
  // With one, that one is answered again.
  auto second = f.apply();
  ASSERT_TRUE(second) << error_text(second.error());
  EXPECT_EQ(second->setup_id, first->setup_id);
  // The count stays at one: repeating an apply without work does not lengthen the history.
  EXPECT_EQ(f.names("manifests").size(), 1u);
  EXPECT_TRUE(f.names("journal").empty());
  EXPECT_TRUE(f.names("backups").empty());
}

}  // namespace
}  // namespace veltro
