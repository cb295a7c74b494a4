#include "commands/clipboard_copy.h"

namespace nuvrel {

bool ClipboardGuard::open() {
  for (int attempt = 0; attempt < kClipboardOpenAttempts; ++attempt) {
    if (clipboard_.tryOpen()) return true;
    scheduler_.pause(kClipboardRetryPause);
  }
  return false;
}

Answer ClipboardGuard::copy(std::string_view text) {
  if (text.size() > kMaxClipboardBytes) return Error{"too long"};
  if (!open()) return Error{"clipboard busy"};
  Result<Unit> placed = clipboard_.placeSecret(text);
  clipboard_.close();
  const uint64_t sequence = clipboard_.sequenceNumber();
  if (!placed) return placed.error();

  pending_ = sequence;
  scheduler_.runAfter(kClipboardClearDelay, [this, sequence] {
    if (pending_ == sequence) pending_.reset();
    clearIfUnchanged(sequence);
  });
  return Json(nullptr);
}

void ClipboardGuard::clearIfUnchanged(uint64_t sequence) {
  if (clipboard_.sequenceNumber() != sequence) return;
  if (!open()) return;
  if (clipboard_.sequenceNumber() == sequence) (void)clipboard_.empty();
  clipboard_.close();
}

void ClipboardGuard::clearAtQuit() {
  if (!pending_) return;
  const uint64_t sequence = *pending_;
  pending_.reset();
  clearIfUnchanged(sequence);
}

}  // namespace nuvrel
