#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace nuvrel {

// The system clipboard, called on the UI thread only; no call waits for another program. A
// system that lends its clipboard to one program at a time gets it inside each call, and answers
// kClipboardBusy when it cannot.
class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Empties the clipboard and places the text together with the marks that keep it out of
  // clipboard history and cloud sync. When a later step fails, text already placed is removed.
  virtual Result<Unit> placeSecret(std::string_view text) = 0;

  // Leaves the clipboard without content, taking it over first when another program holds it.
  virtual Result<Unit> empty() = 0;

  // The clipboard's text now, whoever holds it; nullopt when it holds no text. A system that
  // lets this program read the clipboard only at some moments answers kClipboardUnreadable
  // at the others.
  virtual Result<std::optional<std::string>> readText() = 0;

  // Changes whenever the clipboard's content changes, through this program or another.
  virtual uint64_t sequenceNumber() = 0;
};

inline constexpr const char* kClipboardBusy = "clipboard busy";
inline constexpr const char* kClipboardUnreadable = "clipboard unreadable now";

// Delayed work on the UI thread.
class Scheduler {
 public:
  virtual ~Scheduler() = default;
  virtual void runAfter(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

std::unique_ptr<Clipboard> createClipboard();
std::unique_ptr<Scheduler> createScheduler();

}  // namespace nuvrel
