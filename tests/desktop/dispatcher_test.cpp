/*
 * Sends command calls through a Dispatcher and checks the one answer each gets at its responder.
 * handle() takes the whole way, with the permission check on window label and content;
 * invoke_handler() starts after that check and returns false for an unknown name. A known command
 * runs on the runtime, so the answer arrives later and the tests wait for it. State has to be set
 * before a command can succeed. A second fixture swaps in a table of small test bodies to watch
 * threads, errors and channels around them.
 */
#include "dispatcher.hpp"

#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/jobs/job_test_support.hpp"
#include "desktop/shell_fakes.hpp"
#include "permissions.hpp"

namespace veltro::shell {
namespace {

using test::Answer;
using test::FakePort;
using test::FakeResponder;
using test::make_call;

class DispatcherTest : public ::testing::Test {
 protected:
  // The dispatcher is built as a member before the app exists, so the state is handed to it here.
  void SetUp() override {
    app_ = test::open_test_app(dir_);
    ASSERT_TRUE(app_);
    ASSERT_TRUE(dispatcher_.set_state(std::make_shared<ShellState>(app_)));
  }
  // Stops the runtime while the app, the port and the dispatcher still exist. One test has already
  // shut it down by then, so a second shutdown has to be harmless.
  void TearDown() override { runtime_.shutdown(); }

  // Dispatches through the whole way of a call from the main window and waits.
  Answer call(Dispatcher& dispatcher, std::string name, std::string args = "{}") {
    // The responder is shared between the test and the call, as the answer may come from another
    // thread. Without an answer the helper reports a failure and returns an empty Answer, so the
    // test goes on to its own checks.
    auto responder = std::make_shared<FakeResponder>();
    dispatcher.handle("main", true, make_call(std::move(name), std::move(args), responder));
    auto answer = responder->wait();
    EXPECT_TRUE(answer) << "no answer";
    return answer.value_or(Answer{});
  }
  Answer call(std::string name, std::string args = "{}") { return call(dispatcher_, std::move(name), std::move(args)); }
  // Straight to the dispatcher, past the permission check (for test tables).
  Answer invoke(Dispatcher& dispatcher, std::string name, std::string args = "{}") {
    auto responder = std::make_shared<FakeResponder>();
    EXPECT_TRUE(dispatcher.invoke_handler(make_call(std::move(name), std::move(args), responder)));
    auto answer = responder->wait();
    EXPECT_TRUE(answer) << "no answer";
    return answer.value_or(Answer{});
  }

  veltro::test::TempDir dir_;
  std::shared_ptr<App> app_;
  Runtime runtime_;
  FakePort port_;
  Dispatcher dispatcher_{runtime_, port_};
};

// Plain messages arrive as JSON strings and app errors as JSON objects, so one parse serves both
// and the tests compare the value.
nlohmann::json rejection_value(const Answer& answer) {
  EXPECT_FALSE(answer.resolved) << answer.json;
  return nlohmann::json::parse(answer.json);
}

// Names are matched as whole text with their case: a space, a missing letter, an extra one or a
// hyphen makes a name unknown.
TEST_F(DispatcherTest, NamesMatchExactlyAndWholly) {
  struct Case {
    std::string name;
    bool known;
  } const cases[] = {
      {"settings_get", true},   {"app_info", true},      {"Settings_get", false}, {"SETTINGS_GET", false},
      {"settings_get ", false}, {" settings_get", false}, {"settings_ge", false},  {"settings_gets", false},
      {"", false},              {"settings-get", false}, {"bgremove_model_install", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dispatcher_.find(c.name) != nullptr, c.known);
    auto responder = std::make_shared<FakeResponder>();
    // The variable is looked at again after the move. That works because an unknown name leaves
    // the call with its owner, except for the arguments; the responder is needed to send the
    // refusal.
    CommandCall raw = make_call(c.name, R"({"req":{"x":1}})", responder);
    const bool handled = dispatcher_.invoke_handler(std::move(raw));
    EXPECT_EQ(handled, c.known);
    if (!c.known) {
      // The arguments are dropped, the responder stays for the shell's refusal.
      EXPECT_TRUE(raw.args_json.empty());
      EXPECT_EQ(raw.responder, responder);
      // On the whole way an unknown name is reported as "not found", not as forbidden by the
      // permission check.
      const Answer answer = call(c.name);
      EXPECT_EQ(rejection_value(answer), nlohmann::json("Command " + c.name + " not found"));
    } else {
      // Only the arrival of an answer matters here; the odd arguments may well lead to a
      // rejection.
      EXPECT_TRUE(responder->wait());
    }
  }
  EXPECT_TRUE(call("app_info").resolved);
}

TEST_F(DispatcherTest, ArgumentsAreReadPerCommandRow) {
  // Line and column count within the text of the key's own value, not within the whole arguments:
  // in {"req":{}} the missing jobId is reported at column 2, the end of the inner "{}".
  struct Case {
    std::string name;
    std::string args;
    std::string rejection;  // empty: resolved
  } const cases[] = {
      // Keys a command does not read are ignored.
      {"settings_get", R"({"req":{"anything":true},"onEvent":"junk"})", ""},
      {"settings_get", "", ""},
      {"settings_get", "[1,2]", ""},
      {"job_cancel", "{}", "invalid args `req` for command `job_cancel`: command job_cancel missing required key req"},
      {"job_cancel", R"({"onEvent":{"__veltroChannel":1}})",
       "invalid args `req` for command `job_cancel`: command job_cancel missing required key req"},
      {"job_cancel", "[]", "invalid args `req` for command `job_cancel`: invalid type: sequence, expected a map at line 1 column 0"},
      // The body reads "req" itself, so its reader message reaches the page.
      {"job_cancel", R"({"req":{}})",
       "invalid args `req` for command `job_cancel`: missing field `jobId` at line 1 column 2"},
      {"job_cancel", R"({"req":{"jobId":"none"},"extra":[1,{"a":null}]})", ""},
      // A key given twice counts once, with its last value.
      {"job_cancel", R"({"req":7,"req":{"jobId":"none"}})", ""},
      {"install_start", R"({"req":{"planId":"p"}})",
       "invalid args `onEvent` for command `install_start`: command install_start missing required key onEvent"},
      {"install_start", R"({"req":{"planId":"p"},"onEvent":5})",
       "invalid args `onEvent` for command `install_start`: invalid type: integer `5`, expected a channel at line 1 column 1"},
      {"install_start", R"({"req":{"planId":"p"},"onEvent":{}})",
       "invalid args `onEvent` for command `install_start`: missing field `__veltroChannel` at line 1 column 2"},
      {"library_scan", "{}",
       "invalid args `onEvent` for command `library_scan`: command library_scan missing required key onEvent"},
  };
  // A command that reads no key accepts even an empty text or an array, while one that needs a key
  // requires an object. The calls go the whole way, permission check included.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args);
    const Answer answer = call(c.name, c.args);
    if (c.rejection.empty()) {
      EXPECT_TRUE(answer.resolved) << answer.json;
    } else {
      EXPECT_EQ(rejection_value(answer), nlohmann::json(c.rejection));
    }
    // The responder counts its answers: one call must not be answered twice, whether it succeeds
    // or fails.
    EXPECT_EQ(answer.answers, 1);
  }
}

TEST_F(DispatcherTest, ResultsAreCompactJsonAndAppErrorsObjects) {
  const Answer active = call("jobs_active");
  EXPECT_TRUE(active.resolved);
  EXPECT_EQ(active.json, "[]");
  // Cancelling a job that does not exist is a normal result, false, and not an error.
  EXPECT_EQ(call("job_cancel", R"({"req":{"jobId":"nope"}})").json, "false");

  // The request is well formed and fails on its value, so the rejection is an object with a kind.
  // Errors in the shape of the arguments come as plain strings instead.
  const Answer rejected = call("settings_update", R"({"req":{"ui":{"zoomPercent":5}}})");
  const nlohmann::json error = rejection_value(rejected);
  ASSERT_TRUE(error.is_object()) << rejected.json;
  EXPECT_EQ(error.at("kind"), "invalidInput");
}

TEST_F(DispatcherTest, ChoosingAFolderOpensTheDialogThroughThePort) {
  // The settings are compared as whole text before and after, so any changed field would show.
  const std::string before = call("settings_get").json;
  // Cancelled: null, and the settings stay as they were.
  EXPECT_EQ(call("settings_choose_dir", R"({"req":{"which":"programsDir"}})").json, "null");
  EXPECT_EQ(call("settings_get").json, before);
  ASSERT_EQ(port_.dialogs().size(), 1u);
  EXPECT_EQ(port_.dialogs()[0].kind, "folder");
  EXPECT_EQ(port_.dialogs()[0].title, "Ordner für Programme wählen");

  // An exception in the dialog reaches the page as an internal error, with the dialog's prefix
  // before the text.
  port_.dialog_answer = []() -> DialogResult { throw std::runtime_error("kaputt"); };
  const nlohmann::json error = rejection_value(call("settings_choose_dir", R"({"req":{"which":"projectsDir"}})"));
  EXPECT_EQ(error.at("kind"), "internal");
  EXPECT_EQ(error.at("message"), "Dialog: kaputt");
}

// The cases that must not add anything come first, against one app, so a single look at the state
// afterwards covers them all. The successful call follows.
TEST_F(DispatcherTest, AddingAProgramByHandAsksForTheFileThroughThePort) {
  const auto file = dir_.path() / "portable" / "krita-5.2.2-x86_64.AppImage";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "ELF";
  // This file exists, so its refusal comes from what it is and not from a missing path.
  const auto notes = dir_.path() / "notes.txt";
  std::ofstream(notes) << "x";

  struct Case {
    std::string req;
    std::function<DialogResult()> answer;
    std::string title;
    std::string want;  // the resolved value, or the rejection's kind
  } const cases[] = {
      {R"({"programId":"krita"})", [] { return DialogResult(std::nullopt); }, "Krita auswählen", "null"},
      {R"(["gimp"])", [&] { return DialogResult(file); }, "gimp auswählen", "notFound"},
      {R"({"programId":"krita"})", [&] { return DialogResult(notes); }, "Krita auswählen", "invalidInput"},
      {R"({"programId":"krita"})", []() -> DialogResult { throw std::runtime_error("kaputt"); }, "Krita auswählen",
       "internal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.req + " " + c.want);
    port_.dialog_answer = c.answer;
    const Answer answer = call("program_add_manual", R"({"req":)" + c.req + "}");
    if (c.want == "null") {
      EXPECT_TRUE(answer.resolved);
      EXPECT_EQ(answer.json, "null");
    } else {
      const nlohmann::json error = rejection_value(answer);
      EXPECT_EQ(error.value("kind", ""), c.want) << answer.json;
      if (c.want == "internal") {
        EXPECT_EQ(error.value("message", ""), "Dialog: kaputt");
      }
    }
    // The dialog is shown in every case, even for "gimp", which is refused only after the choice;
    // its title then uses the bare id instead of a display name.
    const auto dialog = port_.dialogs().back();
    EXPECT_EQ(dialog.kind, "open");
    EXPECT_EQ(dialog.title, c.title);
    // Linux programs are AppImages or bare files: no filter hides them.
    EXPECT_TRUE(dialog.filters.empty());
  }
  // One dialog for each case: none of the calls asked twice or failed before asking.
  EXPECT_EQ(port_.dialogs().size(), std::size(cases));
  EXPECT_TRUE(app_->state.snapshot().manual_installations.empty());

  port_.dialog_answer = [&] { return DialogResult(file); };
  const Answer added = call("program_add_manual", R"({"req":{"programId":"krita"}})");
  ASSERT_TRUE(added.resolved) << added.json;
  const auto view = nlohmann::json::parse(added.json);
  EXPECT_EQ(view.at("kind"), "manual");
  // rfind with position 0 tests for a prefix; the rest of the id is left open.
  EXPECT_EQ(view.at("id").get<std::string>().rfind("manual:krita:", 0), 0u) << added.json;
  // The id in the reply must be the one in the state, as later calls refer to the entry by it.
  const auto stored = app_->state.snapshot().manual_installations;
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].id, view.at("id"));
}

TEST_F(DispatcherTest, CallsBeforeTheStateIsManagedAreRefused) {
  // Shares the runtime and the port with the fixture but has no state yet.
  Dispatcher fresh(runtime_, port_);
  EXPECT_EQ(rejection_value(call(fresh, "settings_get")),
            nlohmann::json("state not managed for field `ctx` on command `settings_get`. You must call `.manage()` "
                           "before using this command"));
  // The state is set once; a second attempt changes nothing.
  auto state = std::make_shared<ShellState>(app_);
  EXPECT_TRUE(fresh.set_state(state));
  EXPECT_FALSE(fresh.set_state(std::make_shared<ShellState>(app_)));
  // The first state stays in place after the refused attempt, and calls work from then on.
  EXPECT_EQ(fresh.state(), state);
  EXPECT_TRUE(call(fresh, "settings_get").resolved);
}

// Ties the list of permitted names to the table: a name granted without a row or without a body
// would pass the permission check and then fail on use.
TEST_F(DispatcherTest, EveryGrantedNameReachesABody) {
  const auto& granted = granted_commands();
  ASSERT_EQ(granted.size(), kCommandCount);
  for (const auto& name : granted) {
    const CommandRow* row = dispatcher_.find(name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->name, name);
    EXPECT_TRUE(row->body) << name << " has no body";
  }
}

// A row without a body stands for a command this version does not build.
TEST_F(DispatcherTest, ARowWithoutABodyIsRefusedWithAnAppError) {
  const std::vector<CommandRow> table{{"test_unbuilt", ArgKeys::ReqOnEvent, nullptr}};
  // The test name is not among the granted ones, so the call goes through invoke() past the
  // permission check.
  Dispatcher unbuilt(runtime_, port_, table);
  ASSERT_TRUE(unbuilt.set_state(std::make_shared<ShellState>(app_)));
  const nlohmann::json error =
      rejection_value(invoke(unbuilt, "test_unbuilt", R"({"req":{},"onEvent":{"__veltroChannel":1}})"));
  ASSERT_TRUE(error.is_object());
  EXPECT_EQ(error.at("kind"), "internal");
  EXPECT_EQ(error.at("message"), "Befehl test_unbuilt ist in dieser Version noch nicht verfügbar");
  EXPECT_EQ(error.at("correlationId").get<std::string>().size(), 36u);
}

// Both conditions have to hold: the label is exactly "main" and the content is local. "Main" fails
// on its case, and a "main" window showing other content is refused as well.
TEST_F(DispatcherTest, OnlyTheMainWindowWithLocalContentMayCall) {
  struct Case {
    std::string label;
    bool local;
    bool allowed;
  } const cases[] = {{"main", true, true}, {"main", false, false}, {"other", true, false}, {"Main", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto responder = std::make_shared<FakeResponder>();
    dispatcher_.handle(c.label, c.local, make_call("jobs_active", "{}", responder));
    const auto answer = responder->wait();
    ASSERT_TRUE(answer);
    if (c.allowed) {
      EXPECT_TRUE(answer->resolved);
    } else {
      EXPECT_EQ(answer->json, R"("Command jobs_active not allowed by ACL")");
    }
  }
}

TEST_F(DispatcherTest, RefusesCallsOnceTheRuntimeIsDown) {
  runtime_.shutdown();
  auto responder = std::make_shared<FakeResponder>();
  // Still true, because the name is known and the dispatcher has taken charge of the answer. The
  // refusal comes through the responder, so the page is not left waiting.
  EXPECT_TRUE(dispatcher_.invoke_handler(make_call("jobs_active", "{}", responder)));
  const auto answer = responder->wait();
  ASSERT_TRUE(answer);
  EXPECT_EQ(nlohmann::json::parse(answer->json).at("kind"), "internal");
}

// A table of test bodies, to see what the dispatcher does around a body.
class DispatcherBodies : public DispatcherTest {
 protected:
  void SetUp() override {
    // The base creates app_, which the state for the second dispatcher needs.
    DispatcherTest::SetUp();
    ASSERT_TRUE(bodies_.set_state(std::make_shared<ShellState>(app_)));
  }

  // Blocks until `n` calls are inside at the same time (or gives up).
  bool meet(int n) {
    std::unique_lock lock(mutex_);
    ++inside_;
    met_.notify_all();
    return met_.wait_for(lock, std::chrono::seconds(30), [&] { return inside_ >= n; });
  }

  std::mutex mutex_;
  std::condition_variable met_;
  int inside_ = 0;
  // The bodies reach the fixture through `this`. The table has to stand before bodies_, because
  // members are built in the order they are declared and bodies_ is built from it.
  const std::vector<CommandRow> table_{
      {"test_meet", ArgKeys::Req,
       [this](const CommandContext& c) -> commands::Reply {
         if (!meet(2)) return commands::reject(new_internal_error("alone"));
         return std::string(c.req_json);
       }},
      {"test_internal", ArgKeys::None,
       [](const CommandContext&) -> commands::Reply {
         return commands::reject(CoreError{CoreError::Internal{"Speicher kaputt"}});
       }},
      {"test_throws", ArgKeys::None, [](const CommandContext&) -> commands::Reply { throw std::logic_error("oops"); }},
      {"test_channel", ArgKeys::OnEvent,
       [](const CommandContext& c) -> commands::Reply {
         c.channel->send_value(nlohmann::json{{"step", 1}});
         c.channel->send(R"({"step":2})");
         return std::string("null");
       }},
      {"test_main_thread", ArgKeys::None,
       [this](const CommandContext&) -> commands::Reply {
         return std::string(std::this_thread::get_id() == caller_ ? "true" : "false");
       }},
  };
  // Taken while the fixture is built, which happens on the thread that later runs the test.
  std::thread::id caller_ = std::this_thread::get_id();
  Dispatcher bodies_{runtime_, port_, table_};
};

// Each call can finish only if the other is inside its body at the same moment, so two answers
// prove that they overlapped.
TEST_F(DispatcherBodies, TwoCallsRunAtTheSameTimeAndBothAreAnswered) {
  auto first = std::make_shared<FakeResponder>();
  auto second = std::make_shared<FakeResponder>();
  // The blanks inside the value are deliberate: parsing and writing "req" anew would lose them,
  // and the comparison below would fail.
  EXPECT_TRUE(bodies_.invoke_handler(make_call("test_meet", R"({"req": {"n" : 1}})", first)));
  EXPECT_TRUE(bodies_.invoke_handler(make_call("test_meet", R"({"req":[2]})", second)));
  const auto a = first->wait();
  const auto b = second->wait();
  ASSERT_TRUE(a && b);
  // "req" reaches the body as the exact text that was sent.
  EXPECT_EQ(a->json, R"({"n" : 1})");
  EXPECT_EQ(b->json, "[2]");
}

TEST_F(DispatcherBodies, InternalErrorsCarryTheCorrelationIdOfTheirLogLine) {
  // Starts before the call, so that the error line written during it is caught.
  veltro::test::LogCapture log;
  const nlohmann::json error = rejection_value(invoke(bodies_, "test_internal"));
  ASSERT_EQ(error.at("kind"), "internal");
  const std::string id = error.at("correlationId");
  EXPECT_EQ(id.size(), 36u);
  bool logged = false;
  for (const auto& line : log.lines()) {
    // Looks for a line at error level that holds the same id the page received. With that id a
    // reported error can be found in the log.
    logged |= line.rfind("error", 0) == 0 && line.find(id) != std::string::npos;
  }
  EXPECT_TRUE(logged);

  // A body that throws is answered too, as an internal error.
  const nlohmann::json thrown = rejection_value(invoke(bodies_, "test_throws"));
  EXPECT_EQ(thrown.at("kind"), "internal");
  EXPECT_NE(thrown.at("message").get<std::string>().find("oops"), std::string::npos);
}

TEST_F(DispatcherBodies, ChannelMessagesGoToTheChannelOfTheCall) {
  // The number in "__veltroChannel" becomes the id of the messages, and other keys beside it are
  // ignored. The body sends once as a JSON value and once as ready text; both arrive as compact
  // text in the order sent.
  const Answer answer = invoke(bodies_, "test_channel", R"({"onEvent":{"__veltroChannel":42,"other":1}})");
  EXPECT_TRUE(answer.resolved);
  const auto messages = port_.channel_messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].id, 42u);
  EXPECT_EQ(messages[0].message, R"({"step":1})");
  EXPECT_EQ(messages[1].message, R"({"step":2})");
}

// Every page numbers its channels from 1: a message is addressed to the page
// that passed the channel, so the window can tell it from the same id of a
// page loaded later.
TEST_F(DispatcherBodies, ChannelMessagesCarryThePageOfTheCall) {
  // Two pages use the same channel id 1. Waiting for each answer before the next call fixes the
  // order: messages 0 and 1 belong to page 3, messages 2 and 3 to page 4.
  for (const std::uint64_t page : {3u, 4u}) {
    auto responder = std::make_shared<test::FakeResponder>();
    CommandCall call = make_call("test_channel", R"({"onEvent":{"__veltroChannel":1}})", responder);
    call.page = page;
    ASSERT_TRUE(bodies_.invoke_handler(std::move(call)));
    ASSERT_TRUE(responder->wait());
  }
  const auto messages = port_.channel_messages();
  ASSERT_EQ(messages.size(), 4u);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].id, 1u);
    EXPECT_EQ(messages[i].page, i < 2 ? 3u : 4u) << i;
  }
}

// The body compares its thread with the one stored in the fixture. A body on the calling thread
// would block the window for as long as the command takes.
TEST_F(DispatcherBodies, BodiesNeverRunOnTheCallingThread) {
  EXPECT_EQ(invoke(bodies_, "test_main_thread").json, "false");
}

TEST(CommandTable, HoldsEveryGrantedNameOnce) {
  const auto table = command_table();
  ASSERT_EQ(table.size(), kCommandCount);
  // A set drops duplicates, so its size equals the row count only if no name occurs twice. It is
  // also sorted, so the comparison below requires the granted list to be in the same order.
  std::set<std::string> names;
  for (const auto& row : table) {
    EXPECT_GE(row.name.size(), 8u) << row.name;
    EXPECT_LE(row.name.size(), 24u) << row.name;
    names.emplace(row.name);
  }
  EXPECT_EQ(names.size(), kCommandCount);
  const auto& granted = granted_commands();
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), granted);

  // The streaming commands are the nine that read "onEvent".
  int streaming = 0, with_req = 0;
  // A row that reads both keys counts in both sums, as install_start does, so the two numbers are
  // not shares of the whole table. A new command with either key changes them.
  for (const auto& row : table) {
    streaming += reads(row.args, ArgKeys::OnEvent);
    with_req += reads(row.args, ArgKeys::Req);
  }
  EXPECT_EQ(streaming, 9);
  EXPECT_EQ(with_req, 49);
}

}  // namespace
}  // namespace veltro::shell
