#pragma once

// Stand-ins for the window layer in shell tests: a port that records what the
// shell sends and answers dialogs from a script, and a responder whose answer
// a test can wait for.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"
#include "desktop/test_app.hpp"
#include "app/app.hpp"
#include "dispatcher.hpp"
#include "shell_port.hpp"

namespace veltro::shell::test {

// Inside veltro::shell this namespace hides veltro::test; the shared helpers
// are reachable through it as well.
using veltro::test::TempDir;
using veltro::test::open_test_app;

// Records what would have been opened ("url …", "open …", "reveal …") and
// starts nothing.
class FakeOpener final : public SystemOpener {
 public:
  tl::expected<void, std::string> open_url(const std::string& url) override { return record("url " + url); }
  tl::expected<void, std::string> open_folder(const std::filesystem::path& folder) override {
    return record("open " + folder.string());
  }
  tl::expected<void, std::string> reveal_item(const std::filesystem::path& item) override {
    return record("reveal " + item.string());
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  tl::expected<void, std::string> record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    return {};
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

class FakePort final : public ShellPort {
 public:
  struct Broadcast {
    std::string name;
    std::string payload;
  };
  struct ChannelMessage {
    std::uint64_t id = 0;
    std::string message;
    std::uint64_t page = 0;
  };
  struct DialogCall {
    std::string kind;  // "save", "folder", "open" or "openMultiple"
    std::string title;
    std::string proposed_name;
    FileFilter filter;                // save only
    std::vector<FileFilter> filters;  // open only
  };

  // Answers every dialog; may throw to stand for a failing dialog task.
  std::function<DialogResult()> dialog_answer = [] { return DialogResult(std::nullopt); };
  std::function<MultiDialogResult()> multi_dialog_answer = [] { return MultiDialogResult(std::vector<std::filesystem::path>{}); };
  bool broadcast_throws = false;
  FakeOpener opener;

  void broadcast(std::string_view name, std::string payload_json) override {
    if (broadcast_throws) throw std::runtime_error("Fenster weg");
    std::lock_guard lock(mutex_);
    broadcasts_.push_back({std::string(name), std::move(payload_json)});
  }
  void send_channel(ChannelAddress channel, std::string message_json) override {
    std::lock_guard lock(mutex_);
    channel_.push_back({channel.id, std::move(message_json), channel.page});
  }
  DialogResult save_file_dialog(std::string title, std::string proposed_name, FileFilter filter) override {
    record({"save", std::move(title), std::move(proposed_name), std::move(filter), {}});
    return dialog_answer();
  }
  DialogResult pick_folder_dialog(std::string title) override {
    record({"folder", std::move(title), {}, {}, {}});
    return dialog_answer();
  }
  DialogResult open_file_dialog(std::string title, std::vector<FileFilter> filters) override {
    record({"open", std::move(title), {}, {}, std::move(filters)});
    return dialog_answer();
  }
  MultiDialogResult open_files_dialog(std::string title, std::vector<FileFilter> filters) override {
    record({"openMultiple", std::move(title), {}, {}, std::move(filters)});
    return multi_dialog_answer();
  }
  SystemOpener& system_opener() override { return opener; }
  void focus_main_window() override {}
  void exit(int code) override {
    std::lock_guard lock(mutex_);
    exits_.push_back(code);
  }

  std::vector<Broadcast> broadcasts() const {
    std::lock_guard lock(mutex_);
    return broadcasts_;
  }
  std::vector<ChannelMessage> channel_messages() const {
    std::lock_guard lock(mutex_);
    return channel_;
  }
  std::vector<DialogCall> dialogs() const {
    std::lock_guard lock(mutex_);
    return dialogs_;
  }
  std::vector<int> exits() const {
    std::lock_guard lock(mutex_);
    return exits_;
  }

 private:
  void record(DialogCall call) {
    std::lock_guard lock(mutex_);
    dialogs_.push_back(std::move(call));
  }

  mutable std::mutex mutex_;
  std::vector<Broadcast> broadcasts_;
  std::vector<ChannelMessage> channel_;
  std::vector<DialogCall> dialogs_;
  std::vector<int> exits_;
};

// The answer of one call.
struct Answer {
  bool resolved = false;
  std::string json;  // the value or the rejection
  int answers = 0;   // how often the responder was called
};

class FakeResponder final : public Responder {
 public:
  void resolve(std::string value_json) override { set(true, std::move(value_json)); }
  void reject(std::string error_json) override { set(false, std::move(error_json)); }

  // Waits for the answer. The bound only keeps a broken test from hanging; it
  // measures nothing.
  std::optional<Answer> wait() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(60), [this] { return answer_.answers > 0; })) {
      return std::nullopt;
    }
    return answer_;
  }
  bool answered() const {
    std::lock_guard lock(mutex_);
    return answer_.answers > 0;
  }

 private:
  void set(bool resolved, std::string json) {
    std::lock_guard lock(mutex_);
    if (answer_.answers == 0) {
      answer_.resolved = resolved;
      answer_.json = std::move(json);
    }
    ++answer_.answers;
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Answer answer_;
};

inline CommandCall make_call(std::string name, std::string args_json, std::shared_ptr<FakeResponder> responder) {
  CommandCall call;
  call.name = std::move(name);
  call.args_json = std::move(args_json);
  call.responder = std::move(responder);
  return call;
}

}  // namespace veltro::shell::test
