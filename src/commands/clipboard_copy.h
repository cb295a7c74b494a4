#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/json.h"
#include "platform/clipboard.h"

namespace nuvrel {

inline constexpr std::chrono::milliseconds kClipboardClearDelay{30'000};

// "clipboard_copy": places a secret on the clipboard and clears it 30 s later, unless something
// else was copied in the meantime. A program that took the clipboard over with our own text (a
// clipboard manager) does not keep it: the text is recognised by a keyed hash, never by a kept
// copy of the secret. Where the clipboard may not be read at that moment, it is emptied: it may
// still hold the text. Runs on the UI thread.
class ClipboardGuard {
 public:
  ClipboardGuard(Clipboard& clipboard, Scheduler& scheduler,
                 std::chrono::milliseconds clearDelay = kClipboardClearDelay)
      : clipboard_(clipboard), scheduler_(scheduler), clearDelay_(clearDelay) {}

  Answer copy(std::string_view text);

  // At quit: a copy still on the clipboard would otherwise stay there with no expiry.
  void clearAtQuit();

 private:
  // What is kept of a copy: its sequence number, and a hash of its text under a key of its own.
  struct PendingCopy {
    uint64_t sequence = 0;
    std::array<uint8_t, 32> key{};
    std::array<uint8_t, 32> digest{};
  };

  // Empties the clipboard if it still holds the copy: unchanged since, or its text again.
  void clearIfStillThere(const PendingCopy& copy);

  Clipboard& clipboard_;
  Scheduler& scheduler_;
  std::chrono::milliseconds clearDelay_;
  // The last copy, while its clear is still to come.
  std::optional<PendingCopy> pending_;
};

}  // namespace nuvrel
