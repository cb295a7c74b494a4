#pragma once

// In-memory stand-ins for the platform layer, shared by the bridge and command tests.

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/executor.h"
#include "base/json.h"
#include "bridge/dispatcher.h"
#include "commands/clipboard_copy.h"
#include "commands/command_set.h"
#include "platform/app_data_dir.h"
#include "platform/authenticator.h"
#include "platform/browser.h"
#include "platform/clipboard.h"
#include "platform/credential_store.h"
#include "platform/file_saver.h"
#include "platform/file_store.h"
#include "platform/global_shortcut.h"
#include "platform/installer.h"
#include "platform/tray.h"
#include "update/updater.h"

namespace nuvrel::testing {

// Runs work at once, on the calling thread.
class InlineExecutor final : public Executor {
 public:
  void submit(std::function<void()> work) override { work(); }
};

// Keeps work until the test runs it.
class QueuedExecutor final : public Executor {
 public:
  void submit(std::function<void()> work) override { queue.push_back(std::move(work)); }
  void runAll() {
    while (!queue.empty()) {
      auto work = std::move(queue.front());
      queue.pop_front();
      work();
    }
  }
  std::deque<std::function<void()>> queue;
};

class FakeCredentialStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read(const CredentialEntry& entry) override {
    ++calls;
    if (failure) return Error{*failure};
    auto found = entries.find(entry.targetName);
    if (found == entries.end()) return std::optional<std::string>{};
    return std::optional<std::string>(found->second);
  }
  Result<Unit> write(const CredentialEntry& entry, std::string_view secret) override {
    ++calls;
    if (failure) return Error{*failure};
    entries[entry.targetName] = std::string(secret);
    users[entry.targetName] = entry.user;
    services[entry.targetName] = entry.service;
    return Unit{};
  }
  Result<Unit> remove(const CredentialEntry& entry) override {
    ++calls;
    if (failure) return Error{*failure};
    entries.erase(entry.targetName);
    return Unit{};
  }

  std::map<std::string, std::string> entries;
  std::map<std::string, std::string> users;
  std::map<std::string, std::string> services;
  std::optional<std::string> failure;
  int calls = 0;
};

class FixedDataDir final : public AppDataDir {
 public:
  explicit FixedDataDir(Result<std::filesystem::path> folder) : folder_(std::move(folder)) {}
  Result<std::filesystem::path> localDataFolder() override { return folder_; }

 private:
  Result<std::filesystem::path> folder_;
};

// A clipboard with a sequence number like the system's: every change of content moves it.
class FakeClipboard final : public Clipboard {
 public:
  Result<Unit> placeSecret(std::string_view text) override {
    if (busy) return Error{kClipboardBusy};
    if (placeFailure) return Error{*placeFailure};
    content = std::string(text);
    ++sequence;
    return Unit{};
  }
  Result<Unit> empty() override {
    if (busy) return Error{kClipboardBusy};
    content.reset();
    ++sequence;
    ++empties;
    return Unit{};
  }
  uint64_t sequenceNumber() override { return sequence; }
  Result<std::optional<std::string>> readText() override {
    if (busy) return Error{kClipboardBusy};
    if (unreadable) return Error{kClipboardUnreadable};
    return content;
  }

  // Another program copies something.
  void copyElsewhere(std::string text) {
    content = std::move(text);
    ++sequence;
  }

  std::optional<std::string> content;
  std::optional<std::string> placeFailure;
  uint64_t sequence = 7;
  // Another program holds the clipboard.
  bool busy = false;
  // The system does not let this program read another program's copy now.
  bool unreadable = false;
  int empties = 0;
};

// A clock that moves only when the test advances it.
class FakeScheduler final : public Scheduler {
 public:
  void runAfter(std::chrono::milliseconds delay, std::function<void()> work) override {
    timers.push_back({now + delay, std::move(work)});
  }

  void advance(std::chrono::milliseconds by) {
    const auto until = now + by;
    for (;;) {
      auto next = timers.end();
      for (auto it = timers.begin(); it != timers.end(); ++it) {
        if (it->at <= until && (next == timers.end() || it->at < next->at)) next = it;
      }
      if (next == timers.end()) break;
      now = next->at;
      auto work = std::move(next->work);
      timers.erase(next);
      work();
    }
    now = until;
  }

  struct Timer {
    std::chrono::milliseconds at;
    std::function<void()> work;
  };
  std::chrono::milliseconds now{0};
  std::vector<Timer> timers;
};

class FakeBrowser final : public Browser {
 public:
  Result<Unit> open(std::string_view url) override {
    opened.emplace_back(url);
    if (failure) return Error{*failure};
    return Unit{};
  }
  std::vector<std::string> opened;
  std::optional<std::string> failure;
};

// Answers the save dialog from a script: the path to give, or nullopt for a cancel.
class FakeFileSaver final : public FileSaver {
 public:
  Result<std::optional<std::filesystem::path>> choosePath(std::string_view name) override {
    suggested.emplace_back(name);
    if (failure) return Error{*failure};
    return answer;
  }
  std::optional<std::filesystem::path> answer;
  std::optional<std::string> failure;
  std::vector<std::string> suggested;
};

// Collects answers so that a test can check there was exactly one.
struct Answers {
  Reply reply() {
    return [this](Answer answer) { received.push_back(std::move(answer)); };
  }
  std::vector<Answer> received;
};

// Signs with a signature as long as the challenge, every byte 7.
class FakeAuthenticator final : public Authenticator {
 public:
  Result<bool> available() override { return true; }
  Result<bool> create() override { return true; }
  Result<std::optional<std::vector<uint8_t>>> sign(std::span<const uint8_t> challenge) override {
    ++signCalls;
    return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>(challenge.size(), 7));
  }
  int signCalls = 0;
};

class RecordingTray final : public Tray {
 public:
  Result<Unit> setLabel(TrayItem item, const std::string& label) override {
    if (failOn && *failOn == item) return Error{"label refused"};
    labels[static_cast<size_t>(item)] = label;
    return Unit{};
  }
  std::array<std::string, 3> labels{"o", "l", "q"};
  std::optional<TrayItem> failOn;
};

class FakeShortcut final : public GlobalShortcut {
 public:
  std::optional<std::string> trigger() const override { return granted; }
  std::optional<std::string> granted;
};

class RecordingEvents final : public EventSink {
 public:
  void emit(std::string_view name, const Json& payload) override {
    events.push_back(std::string(name) + " " + payload.dump());
  }
  std::vector<std::string> events;
};

class RecordingInstaller final : public Installer {
 public:
  Result<Unit> install(std::string_view artifact) override {
    installed.emplace_back(artifact);
    return Unit{};
  }
  std::vector<std::string> installed;
};

class RefusingTransport final : public HttpTransport {
 public:
  Result<HttpResponse> perform(const HttpRequest&, const std::atomic<bool>&) override {
    return Error{"connection refused"};
  }
};

// Every host command as the host registers it, over in-memory facilities (the offline copy
// goes to real files). Asynchronous commands run when `send` runs the queue.
struct FakeHost {
  explicit FakeHost(std::string serviceOrigin = "https://service.test", bool testBuild = false)
      : updater(
            {serviceOrigin + "/desktop/latest.json", "", "1.0.0", "linux-x86_64", true},
            [](bool, bool) -> std::unique_ptr<HttpTransport> {
              return std::make_unique<RefusingTransport>();
            },
            events, installer, [] {}) {
    registerHostCommands(dispatcher, {"com.nuvrel.desktop", serviceOrigin, testBuild},
                         {store, dataDir, files, saver, guard, browser, authenticator, tray,
                          shortcut, updater, workers, scheduler});
  }

  Answer send(std::string_view name, Json args) {
    Answers answers;
    if (!dispatcher.dispatch(name, std::move(args), answers.reply())) return Error{"unknown"};
    workers.runAll();
    return answers.received.size() == 1 ? answers.received[0] : Answer(Error{"not one answer"});
  }

  QueuedExecutor workers;
  Dispatcher dispatcher{workers};
  FakeCredentialStore store;
  FixedDataDir dataDir{Error{"unused"}};
  std::unique_ptr<FileStore> fileStore = createFileStore();
  FileStore& files = *fileStore;
  FakeFileSaver saver;
  FakeClipboard clipboard;
  FakeScheduler scheduler;
  ClipboardGuard guard{clipboard, scheduler};
  FakeBrowser browser;
  FakeAuthenticator authenticator;
  RecordingTray tray;
  FakeShortcut shortcut;
  RecordingEvents events;
  RecordingInstaller installer;
  Updater updater;
};

}  // namespace nuvrel::testing
