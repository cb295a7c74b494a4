#include "bridge/page_bridge.h"

#include <memory>

#include "base/secure_wipe.h"

namespace nuvrel {

std::string answerEnvelope(const Answer& answer) {
  Json envelope = answer ? Json{{"ok", true}, {"value", *answer}}
                         : Json{{"ok", false}, {"error", answer.error().message}};
  // Texts that came from outside may hold invalid UTF-8; they are replaced, never thrown on.
  std::string text = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
  wipeJson(envelope);
  return text;
}

namespace {

Reply envelopeReply(EnvelopeReply reply) {
  return [reply = std::move(reply)](Answer answer) {
    reply(answerEnvelope(answer));
    if (answer) wipeJson(*answer);
  };
}

const std::string* textMember(const Json& object, const char* name) {
  auto member = object.find(name);
  return member != object.end() && member->is_string() ? &member->get_ref<const std::string&>()
                                                       : nullptr;
}

}  // namespace

void PageBridge::handle(std::string_view message, EnvelopeReply replyText) {
  Reply reply = envelopeReply(std::move(replyText));
  // Every message of ours is shallow; a deep one is refused before it is parsed.
  if (jsonNestingDepth(message) > kMaxJsonDepth) {
    reply(Error{"malformed request: nested deeper than " + std::to_string(kMaxJsonDepth) +
                " levels"});
    return;
  }
  Json parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    reply(Error{"malformed request"});
    return;
  }
  const std::string* kind = textMember(parsed, "kind");
  if (kind == nullptr) {
    wipeJson(parsed);
    reply(Error{"malformed request"});
    return;
  }
  if (*kind == "command") {
    const std::string* name = textMember(parsed, "name");
    if (name == nullptr) {
      wipeJson(parsed);
      reply(Error{"malformed request"});
      return;
    }
    const std::string command = *name;
    auto args = parsed.find("args");
    Json arguments = args != parsed.end() ? std::move(*args) : Json(nullptr);
    wipeJson(parsed);
    if (!dispatcher_.dispatch(command, std::move(arguments), reply)) {
      reply(Error{"unknown command \"" + command + "\""});
    }
    return;
  }
  if (*kind == "http" || *kind == "http_cancel") {
    const std::string* id = textMember(parsed, "id");
    if (id == nullptr) {
      wipeJson(parsed);
      reply(Error{"malformed request"});
      return;
    }
    const std::string requestId = *id;
    if (*kind == "http_cancel") {
      http_.cancel(requestId);
      reply(Json(nullptr));
      return;
    }
    auto request = parsed.find("request");
    Json body = request != parsed.end() ? std::move(*request) : Json(nullptr);
    wipeJson(parsed);
    http_.fetch(requestId, std::move(body), std::move(reply));
    return;
  }
  if (*kind == "test_event" && testEvents_) {
    const std::string* name = textMember(parsed, "name");
    auto payload = parsed.find("payload");
    if (name == nullptr || events_ == nullptr) {
      reply(Error{"malformed request"});
      return;
    }
    events_->emit(*name, payload != parsed.end() ? *payload : Json(nullptr));
    reply(Json(nullptr));
    return;
  }
  wipeJson(parsed);
  reply(Error{"unknown request kind"});
}

}  // namespace nuvrel
