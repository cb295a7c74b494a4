#include "commands/clipboard_copy.h"

#include <sodium.h>

#include "base/secure_wipe.h"

namespace nuvrel {

namespace {

template <size_t Size>
std::array<uint8_t, Size> keyedHash(std::string_view text, const std::array<uint8_t, 32>& key) {
  std::array<uint8_t, Size> digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const uint8_t*>(text.data()),
                     text.size(), key.data(), key.size());
  return digest;
}

}  // namespace

Answer ClipboardGuard::copy(std::string_view text) {
  Result<Unit> placed = clipboard_.placeSecret(text);
  const uint64_t sequence = clipboard_.sequenceNumber();
  if (!placed) return placed.error();

  PendingCopy copy{.sequence = sequence};
  randombytes_buf(copy.key.data(), copy.key.size());
  copy.digest = keyedHash<32>(text, copy.key);
  pending_ = copy;
  scheduler_.runAfter(clearDelay_, [this, sequence] {
    // A later copy has a clear of its own.
    if (!pending_ || pending_->sequence != sequence) return;
    const PendingCopy due = *pending_;
    pending_.reset();
    clearIfStillThere(due);
  });
  return Json(nullptr);
}

void ClipboardGuard::clearIfStillThere(const PendingCopy& copy) {
  bool ours = clipboard_.sequenceNumber() == copy.sequence;
  if (!ours) {
    Result<std::optional<std::string>> text = clipboard_.readText();
    if (!text) {
      // Content we may not look at may still be our text: emptying it is the safe side.
      ours = text.error().message == kClipboardUnreadable;
    } else if (*text) {
      ours = sodium_memcmp(keyedHash<32>(**text, copy.key).data(), copy.digest.data(),
                           copy.digest.size()) == 0;
      wipe(**text);
    }
  }
  // A clipboard that cannot be had now keeps the text; there is no second try.
  if (ours) (void)clipboard_.empty();
}

void ClipboardGuard::clearAtQuit() {
  if (!pending_) return;
  const PendingCopy due = *pending_;
  pending_.reset();
  clearIfStillThere(due);
}

}  // namespace nuvrel
