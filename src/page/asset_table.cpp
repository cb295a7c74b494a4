/*
 * Answers a page request from a table of compressed assets. serve() leads: find() turns the
 * request path into an entry, brotliDecompress() inflates its data, and the entry supplies the
 * content type and, for HTML, the script hashes of its policy. The table keeps only views, so the
 * entries it was built from must outlive it.
 */
#include "page/asset_table.h"

#include <brotli/decode.h>

#include <array>
#include <memory>
#include <utility>

#include "page/content_policy.h"

namespace nuvrel {

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

const AssetEntry* AssetTable::findExact(std::string_view path) const {
  for (const AssetEntry& entry : entries_) {
    if (entry.path == path) return &entry;
  }
  return nullptr;
}

const AssetEntry* AssetTable::find(std::string_view path) const {
  if (path.empty() || path == "/") return findExact("/index.html");
  if (const AssetEntry* entry = findExact(path)) return entry;
  std::string candidate(path);
  // "/about" is looked up as "/about", "/about.html" and "/about/index.html", in that order, so an
  // exact name wins over a page of the same stem.
  if (const AssetEntry* entry = findExact(candidate + ".html")) return entry;
  if (!endsWith(candidate, "/")) candidate += "/";
  return findExact(candidate + "index.html");
}

Result<ServedAsset> AssetTable::serve(std::string_view path) const {
  const AssetEntry* entry = find(path);
  if (entry == nullptr) return Error{"not found"};
  Result<std::string> body = brotliDecompress(entry->brotliData);
  if (!body) return body.error();
  // The type comes from the entry's path, not the requested one: "/about" has no extension and
  // would otherwise be served as application/octet-stream.
  ServedAsset served{std::move(body).value(), std::string(contentTypeFor(entry->path)),
                     std::nullopt};
  if (endsWith(entry->path, ".html")) {
    served.contentSecurityPolicy = contentSecurityPolicy(entry->scriptHashes);
  }
  return served;
}

std::string_view contentTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
      {".json", "application/json"},
      {".wasm", "application/wasm"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain"},
  }};
  for (const auto& [extension, type] : kTypes) {
    if (endsWith(path, extension)) return type;
  }
  return "application/octet-stream";
}

Result<std::string> brotliDecompress(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return Error{"out of memory"};
  std::string output;
  std::array<uint8_t, 64 * 1024> buffer{};
  size_t availableIn = compressed.size();
  auto* nextIn = reinterpret_cast<const uint8_t*>(compressed.data());
  while (true) {
    // The whole buffer is offered anew on each pass, so the bytes produced are its size minus the
    // space left over.
    size_t availableOut = buffer.size();
    uint8_t* nextOut = buffer.data();
    BrotliDecoderResult status = BrotliDecoderDecompressStream(decoder.get(), &availableIn, &nextIn,
                                                               &availableOut, &nextOut, nullptr);
    output.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - availableOut);
    if (status == BROTLI_DECODER_RESULT_SUCCESS) {
      // The stream ended before the input did; trailing bytes count as corruption.
      if (availableIn != 0) return Error{"corrupt asset"};
      return output;
    }
    if (status == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // All input was supplied up front, so a request for more means truncated data and is treated
    // like a decoding error.
    return Error{"corrupt asset"};
  }
}

}  // namespace nuvrel
