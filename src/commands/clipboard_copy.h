#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/json.h"
#include "platform/clipboard.h"

namespace nuvrel {

inline constexpr size_t kMaxClipboardBytes = 20000;
inline constexpr int kClipboardOpenAttempts = 10;
inline constexpr std::chrono::milliseconds kClipboardRetryPause{20};
inline constexpr std::chrono::milliseconds kClipboardClearDelay{30'000};

// "clipboard_copy": places a secret on the clipboard and clears it 30 s later, unless something
// else was copied in the meantime. Runs on the UI thread.
class ClipboardGuard {
 public:
  ClipboardGuard(Clipboard& clipboard, Scheduler& scheduler)
      : clipboard_(clipboard), scheduler_(scheduler) {}

  Answer copy(std::string_view text);

  // At quit: a copy still on the clipboard would otherwise stay there with no expiry.
  void clearAtQuit();

 private:
  bool open();
  // Empties the clipboard if it still holds the copy with this sequence number.
  void clearIfUnchanged(uint64_t sequence);

  Clipboard& clipboard_;
  Scheduler& scheduler_;
  // The sequence number of the last copy whose clear is still to come.
  std::optional<uint64_t> pending_;
};

}  // namespace nuvrel
