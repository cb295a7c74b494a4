#include "tools/asset_table_writer.h"

#include <brotli/encode.h>
#include <sodium.h>

#include <stdexcept>

namespace nuvrel::tools {

namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string sha256Base64(std::string_view data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  char encoded[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return encoded;
}

// A string literal of octal escapes: unambiguous whatever byte follows.
void appendLiteral(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "01234567";
  constexpr size_t kBytesPerLine = 32;
  for (size_t start = 0; start < bytes.size(); start += kBytesPerLine) {
    out += "\n    \"";
    for (size_t i = start; i < bytes.size() && i < start + kBytesPerLine; ++i) {
      auto byte = static_cast<unsigned char>(bytes[i]);
      out += '\\';
      out += kDigits[(byte >> 6) & 7];
      out += kDigits[(byte >> 3) & 7];
      out += kDigits[byte & 7];
    }
    out += '"';
  }
  if (bytes.empty()) out += "\"\"";
}

std::string cppString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string brotliCompress(std::string_view data) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             data.size(), reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::vector<std::string> inlineScriptHashes(std::string_view html) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  std::vector<std::string> hashes;
  const std::string lower = lowerCase(html);
  size_t at = 0;
  while ((at = lower.find("<script", at)) != std::string::npos) {
    size_t tagEnd = lower.find('>', at);
    if (tagEnd == std::string::npos) break;
    std::string_view attributes(lower.data() + at + 7, tagEnd - at - 7);
    size_t close = lower.find("</script", tagEnd);
    if (close == std::string::npos) break;
    bool external = attributes.find("src=") != std::string_view::npos;
    if (!external)
      hashes.push_back("sha256-" + sha256Base64(html.substr(tagEnd + 1, close - tagEnd - 1)));
    at = close;
  }
  return hashes;
}

std::string assetTableSource(const std::vector<SourceFile>& files) {
  std::string out =
      "// Generated at build time from the front-end build output. Do not edit.\n"
      "#include \"page/asset_table.h\"\n\nnamespace nuvrel {\nnamespace {\n\n"
      "using namespace std::string_view_literals;\n";
  std::string entries;
  for (size_t i = 0; i < files.size(); ++i) {
    const SourceFile& file = files[i];
    std::string compressed = brotliCompress(file.content);
    std::string index = std::to_string(i);
    out += "\nconstexpr char kData" + index + "[] =";
    appendLiteral(out, compressed);
    out += ";\n";
    std::string hashesName = "{}";
    if (file.path.ends_with(".html")) {
      std::vector<std::string> hashes = inlineScriptHashes(file.content);
      if (!hashes.empty()) {
        hashesName = "kHashes" + index;
        out += "constexpr std::string_view " + hashesName + "[] = {";
        for (const std::string& hash : hashes) out += cppString(hash) + "sv, ";
        out += "};\n";
      }
    }
    entries += "    {" + cppString(file.path) + "sv, {kData" + index + ", " +
               std::to_string(compressed.size()) + "}, " + hashesName + "},\n";
  }
  out += "\nconstexpr AssetEntry kEntries[] = {\n" + entries + "};\n\n}  // namespace\n\n";
  out += "AssetTable embeddedAssets() { return AssetTable(kEntries); }\n\n}  // namespace nuvrel\n";
  return out;
}

}  // namespace nuvrel::tools
