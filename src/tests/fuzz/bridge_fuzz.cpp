// libFuzzer target: the page's messages through the bridge (request parsing, argument checks of
// every command, the HTTP request checks) and the URL scope rule. The first byte picks
// the part; the rest is the input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/page_bridge.h"
#include "commands/command_set.h"
#include "http/url_scope.h"

namespace {

using namespace nuvrel;

void require(bool condition) {
  if (!condition) std::abort();
}

class Inline final : public Executor {
 public:
  void submit(std::function<void()> work) override { work(); }
};

// Nothing here may reach the outside world: the platform is inert.
class NullStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read(const CredentialEntry&) override {
    return std::optional<std::string>{};
  }
  Result<Unit> write(const CredentialEntry&, std::string_view) override { return Unit{}; }
  Result<Unit> remove(const CredentialEntry&) override { return Unit{}; }
};
class NullDataDir final : public AppDataDir {
 public:
  Result<std::filesystem::path> localDataFolder() override { return Error{"none"}; }
};
class NullFiles final : public FileStore {
 public:
  Result<Unit> createFolder(const std::filesystem::path&) override { return Unit{}; }
  Result<std::optional<uint64_t>> fileSize(const std::filesystem::path&) override {
    return std::optional<uint64_t>{};
  }
  Result<std::string> readFile(const std::filesystem::path&) override { return std::string(); }
  Result<Unit> replaceFile(const std::filesystem::path&, std::string_view) override {
    return Unit{};
  }
  Result<Unit> removeFile(const std::filesystem::path&) override { return Unit{}; }
};
// A save dialog that is always cancelled: nothing is written.
class NullSaver final : public FileSaver {
 public:
  Result<std::optional<std::filesystem::path>> choosePath(std::string_view) override {
    return std::optional<std::filesystem::path>{};
  }
};
class NullClipboard final : public Clipboard {
 public:
  Result<Unit> placeSecret(std::string_view) override { return Unit{}; }
  Result<Unit> empty() override { return Unit{}; }
  uint64_t sequenceNumber() override { return 0; }
  Result<std::optional<std::string>> readText() override { return std::optional<std::string>{}; }
};
class NullScheduler final : public Scheduler {
 public:
  void runAfter(std::chrono::milliseconds, std::function<void()>) override {}
};
class NullBrowser final : public Browser {
 public:
  Result<Unit> open(std::string_view) override { return Unit{}; }
};
class NullTransport final : public HttpTransport {
 public:
  Result<HttpResponse> perform(const HttpRequest& request, const std::atomic<bool>&) override {
    // Whatever passed the checks lies in the scope.
    require(request.url.starts_with("http://127.0.0.1:47613/"));
    return HttpResponse{200, {}, request.url};
  }
};

class NullAuthenticator final : public Authenticator {
 public:
  Result<bool> available() override { return false; }
  Result<bool> create() override { return false; }
  Result<std::optional<std::vector<uint8_t>>> sign(std::span<const uint8_t>) override {
    return std::optional<std::vector<uint8_t>>{};
  }
};
class NullTray final : public Tray {
 public:
  Result<Unit> setLabel(TrayItem, const std::string&) override { return Unit{}; }
};
class NullShortcut final : public GlobalShortcut {
 public:
  std::optional<std::string> trigger() const override { return std::nullopt; }
};
class NullEvents final : public EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};
class NullInstaller final : public Installer {
 public:
  Result<Unit> install(std::string_view) override { return Error{"none"}; }
};

struct Host {
  Host() {
    registerHostCommands(dispatcher, {"com.nuvrel.desktop", "http://127.0.0.1:47613"},
                         {store, dataDir, files, saver, guard, browser, authenticator, tray,
                          shortcut, updater, workers, scheduler});
  }
  Inline workers;
  NullStore store;
  NullDataDir dataDir;
  NullFiles files;
  NullSaver saver;
  NullClipboard clipboard;
  NullScheduler scheduler;
  ClipboardGuard guard{clipboard, scheduler};
  NullBrowser browser;
  NullAuthenticator authenticator;
  NullTray tray;
  NullShortcut shortcut;
  NullEvents events;
  NullInstaller installer;
  // Update requests never leave: the transport refuses every URL outside the test origin.
  Updater updater{{"http://127.0.0.1:47613/desktop/latest.json", "", "1.0.0", "linux-x86_64", true},
                  [](bool, bool) -> std::unique_ptr<HttpTransport> {
                    return std::make_unique<NullTransport>();
                  },
                  events,
                  installer,
                  [] {}};
  Dispatcher dispatcher{workers};
  NullTransport transport;
  HttpGateway http{{"http://127.0.0.1:47613", true}, transport, workers};
  PageBridge bridge{dispatcher, http, false};
};

void fuzzBridge(std::string_view message) {
  static Host host;
  int replies = 0;
  host.bridge.handle(std::string(message), [&replies](std::string envelope) {
    ++replies;
    Json parsed = Json::parse(envelope, nullptr, false);
    require(!parsed.is_discarded() && parsed.is_object() && parsed["ok"].is_boolean());
  });
  require(replies == 1);
}

void fuzzScope(std::string_view url) {
  static const ParsedUrl origin = *parseOrigin("http://127.0.0.1:47613");
  Result<std::string> sent = urlInScope(url, origin);
  if (!sent) return;
  const std::string& text = *sent;
  require(text.starts_with("http://127.0.0.1:47613/"));
  // Nothing but the path and query follows the authority, and the path holds no dot segment
  // (the query is not a path: servers do not resolve dots in it).
  const size_t pathStart = text.find('/', 7);
  require(text.find('@') == std::string::npos || text.find('@') > pathStart);
  const std::string path = text.substr(pathStart, text.find('?') - pathStart);
  require(path.find("/../") == std::string::npos && !path.ends_with("/.."));
  require(path.find("/./") == std::string::npos && !path.ends_with("/."));
  require(text.find('#') == std::string::npos && text.find('\\') == std::string::npos);
  // What is sent is already in its final form.
  Result<std::string> again = urlInScope(text, origin);
  require(again.ok() && *again == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    fuzzBridge(input);
  } else {
    fuzzScope(input);
  }
  return 0;
}
