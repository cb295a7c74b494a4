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

// The system clipboard, used between tryOpen and close. Called on the UI thread only.
class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // One attempt to get exclusive access; false when another program holds it.
  virtual bool tryOpen() = 0;

  // Empties the clipboard and places the text together with the marks that keep it out of
  // clipboard history and cloud sync. When a later step fails, text already placed is removed.
  virtual Result<Unit> placeSecret(std::string_view text) = 0;

  // Leaves the clipboard without content, taking it over first when another program holds it.
  virtual Result<Unit> empty() = 0;

  // The clipboard's text now, whoever holds it; nullopt when it holds no text.
  virtual Result<std::optional<std::string>> readText() = 0;

  virtual void close() = 0;

  // Changes whenever the clipboard's content changes, through this program or another.
  virtual uint64_t sequenceNumber() = 0;
};

// Time for the clipboard: delayed work on the UI thread, and short pauses.
class Scheduler {
 public:
  virtual ~Scheduler() = default;
  virtual void runAfter(std::chrono::milliseconds delay, std::function<void()> work) = 0;
  virtual void pause(std::chrono::milliseconds delay) = 0;
};

std::unique_ptr<Clipboard> createClipboard();
std::unique_ptr<Scheduler> createScheduler();

}  // namespace nuvrel
