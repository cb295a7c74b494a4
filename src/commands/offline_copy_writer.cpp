#include "commands/offline_copy_writer.h"

#include <sodium.h>

#include "base/secure_wipe.h"

namespace nuvrel {

Answer OfflineCopyWriter::write(std::string value) {
  std::lock_guard lock(pendingMutex_);
  if (pending_) wipe(*pending_);
  pending_ = std::move(value);
  if (scheduled_) return Json(nullptr);
  scheduled_ = true;
  // The timer runs on the UI thread; the write itself goes to the workers.
  scheduler_.runAfter(window_, [weak = weak_from_this()] {
    if (std::shared_ptr<OfflineCopyWriter> writer = weak.lock()) {
      writer->workers_.submit([weak] {
        if (std::shared_ptr<OfflineCopyWriter> later = weak.lock()) later->flush();
      });
    }
  });
  return Json(nullptr);
}

void OfflineCopyWriter::flush() {
  std::lock_guard disk(diskMutex_);
  std::optional<std::string> value;
  {
    std::lock_guard lock(pendingMutex_);
    value.swap(pending_);
    scheduled_ = false;
  }
  if (!value) return;
  Digest digest{};
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(value->data()), value->size(), nullptr,
                     0);
  // The file may have gone or changed behind our back: then the copy is written whatever it holds.
  Result<std::optional<uint64_t>> size = files_.size();
  const bool unchanged = written_ == digest && size && *size == value->size();
  if (!unchanged) {
    // A failed write leaves the previous copy and an unknown state: the next copy is written
    // whatever it holds.
    written_.reset();
    if (files_.write(*value)) written_ = digest;
  }
  wipe(*value);
}

Answer OfflineCopyWriter::read() {
  flush();
  std::lock_guard disk(diskMutex_);
  return files_.read();
}

Answer OfflineCopyWriter::remove() {
  std::lock_guard disk(diskMutex_);
  {
    std::lock_guard lock(pendingMutex_);
    if (pending_) wipe(*pending_);
    pending_.reset();
  }
  written_.reset();
  return files_.remove();
}

}  // namespace nuvrel
