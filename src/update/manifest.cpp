/*
 * Turns the update endpoint's JSON body into a manifest and picks the download entry for one
 * platform. Parsing stops at the first broken rule and returns an error that names it, so a caller
 * gets either a fully checked manifest or none. Texts are copied out of the JSON document, which
 * dies with the parse. Choosing an entry is a separate step, so a missing platform only matters
 * once an entry is asked for.
 */
#include "update/manifest.h"

namespace nuvrel {

namespace {

// Reads exactly `count` digits as a decimal number. The length test comes first, so callers may
// pass a position past the end. On false, `value` may be untouched or half built and must not be
// used.
bool digitsAt(std::string_view text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// The month must already be within 1 to 12, since it indexes the table. February has 29 days in
// 2024 and 2000, but 28 in 1900.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

const std::string* textMember(const Json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return nullptr;
  return found->get_ptr<const std::string*>();
}

}  // namespace

bool isRfc3339(std::string_view text) {
  int year, month, day, hour, minute, second;
  // The shortest accepted form, "2024-05-01T12:00:00Z", has 20 characters. The size test stands
  // before the first direct index, so the separators here and the read at 19 below stay in range.
  if (!digitsAt(text, 0, 4, year) || text.size() < 20 || text[4] != '-' ||
      !digitsAt(text, 5, 2, month) || text[7] != '-' || !digitsAt(text, 8, 2, day) ||
      (text[10] != 'T' && text[10] != 't') || !digitsAt(text, 11, 2, hour) || text[13] != ':' ||
      !digitsAt(text, 14, 2, minute) || text[16] != ':' || !digitsAt(text, 17, 2, second)) {
    return false;
  }
  // The month range is tested before daysInMonth is called. Second 60 is let through for leap
  // seconds.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 60) {
    return false;
  }
  size_t at = 19;
  if (text[at] == '.') {
    const size_t start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // A dot needs at least one digit after it: "12:00:00.Z" is refused.
    if (at == start) return false;
  }
  if (at == text.size()) return false;
  if (text[at] == 'Z' || text[at] == 'z') return at + 1 == text.size();
  if (text[at] != '+' && text[at] != '-') return false;
  int offsetHour, offsetMinute;
  // An offset such as "+02:00" is six characters and must end the text. Testing that length first
  // keeps the index of the colon in range.
  return at + 6 == text.size() && digitsAt(text, at + 1, 2, offsetHour) && text[at + 3] == ':' &&
         digitsAt(text, at + 4, 2, offsetMinute) && offsetHour <= 23 && offsetMinute <= 59;
}

Result<ReleaseManifest> parseManifest(std::string_view body) {
  // The endpoint is not trusted to be sane: a document nested thousands deep costs a parse with
  // a deep stack and a recursive teardown, and no manifest needs more than a few levels.
  if (jsonNestingDepth(body) > kMaxJsonDepth) {
    return Error{"invalid update manifest: nested deeper than " + std::to_string(kMaxJsonDepth) +
                 " levels"};
  }
  // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
  // test turns into an error.
  const Json document = Json::parse(body, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    return Error{"invalid update manifest: not a JSON object"};
  }
  ReleaseManifest manifest;
  const std::string* version = textMember(document, "version");
  if (version == nullptr) return Error{"invalid update manifest: no version"};
  Result<SemVer> parsed = parseSemVer(*version);
  if (!parsed) return Error{"invalid update manifest: " + parsed.error().message};
  manifest.version = *version;
  manifest.parsedVersion = std::move(parsed).value();

  if (auto notes = document.find("notes"); notes != document.end() && !notes->is_null()) {
    if (!notes->is_string()) return Error{"invalid update manifest: notes is not a text"};
    manifest.notes = notes->get<std::string>();
  }
  if (auto date = document.find("pub_date"); date != document.end() && !date->is_null()) {
    // The date is only checked, not stored. An absent or null one is accepted.
    if (!date->is_string() || !isRfc3339(date->get<std::string>())) {
      return Error{"invalid update manifest: pub_date is not an RFC 3339 time"};
    }
  }
  if (auto platforms = document.find("platforms"); platforms != document.end()) {
    if (!platforms->is_object()) {
      return Error{"invalid update manifest: platforms is not an object"};
    }
    for (const auto& [key, entry] : platforms->items()) {
      const std::string* url = entry.is_object() ? textMember(entry, "url") : nullptr;
      const std::string* signature = entry.is_object() ? textMember(entry, "signature") : nullptr;
      // One malformed entry fails the whole manifest, even when it belongs to another platform.
      if (url == nullptr || signature == nullptr) {
        return Error{"invalid update manifest: the entry of " + key + " needs url and signature"};
      }
      manifest.platforms.insert_or_assign(key, ReleaseEntry{*url, *signature});
    }
  }
  const std::string* url = textMember(document, "url");
  const std::string* signature = textMember(document, "signature");
  // A lone top-level url or signature is ignored rather than refused; chooseEntry then reports the
  // gap if the platform has no entry of its own.
  if (url != nullptr && signature != nullptr) manifest.topLevel = ReleaseEntry{*url, *signature};
  return manifest;
}

Result<ReleaseEntry> chooseEntry(const ReleaseManifest& manifest, std::string_view platformKey) {
  if (auto entry = manifest.platforms.find(platformKey); entry != manifest.platforms.end()) {
    return entry->second;
  }
  if (manifest.topLevel) return *manifest.topLevel;
  return Error{"the update manifest has no url and signature for " + std::string(platformKey)};
}

}  // namespace nuvrel
