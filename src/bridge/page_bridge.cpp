/*
 * Turns a message from the page into work, and the result into an envelope text. This takes two
 * steps: route() parses the message and returns a closure, and running that closure does or starts
 * the work and replies. With workers set, a large message is parsed on a worker, and while
 * parsing_ is true later ones queue in waiting_. A task on the UI thread then finishes the parsed
 * message and calls drain() to resume the queue. The UI thread alone touches waiting_, while
 * parsing_ is shared and guarded by its mutex.
 */
#include "bridge/page_bridge.h"

#include <memory>
#include <optional>
#include <utility>

#include "base/secure_wipe.h"

namespace nuvrel {

std::string answerEnvelope(const Answer& answer) {
  Json envelope = answer ? Json{{"ok", true}, {"value", *answer}}
                         : Json{{"ok", false}, {"error", answer.error().message}};
  // Texts that came from outside may hold invalid UTF-8; they are replaced, never thrown on.
  std::string text = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
  // The envelope holds its own copy of the answer's value, so wiping it leaves the caller's answer
  // intact.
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

void PageBridge::handle(std::string message, EnvelopeReply reply) {
  // Without workers the size of a message does not matter: it is parsed and its closure run before
  // handle() returns.
  if (workers_ == nullptr) {
    bool anyThread = false;
    route(message, envelopeReply(std::move(reply)), anyThread)();
    wipe(message);
    return;
  }
  // A non-empty queue also holds a message back: the worker clears parsing_ before the UI thread
  // gets to drain(), and a message arriving in between would otherwise overtake those waiting.
  if (parsing() || !waiting_.empty()) {
    waiting_.push_back({std::move(message), std::move(reply)});
    return;
  }
  start(std::move(message), std::move(reply));
}

void PageBridge::start(std::string message, EnvelopeReply reply) {
  if (message.size() >= kLargeMessageBytes) {
    parseAside(std::move(message), std::move(reply));
    return;
  }
  bool anyThread = false;
  route(message, envelopeReply(std::move(reply)), anyThread)();
  wipe(message);
}

void PageBridge::parseAside(std::string message, EnvelopeReply reply) {
  {
    // Set before the submit, so that a handle() or settle() that follows cannot miss this message.
    std::lock_guard lock(parsingMutex_);
    parsing_ = true;
  }
  // Shared so that the closure stays copyable; the bridge outlives its workers.
  auto owned = std::make_shared<Waiting>(Waiting{std::move(message), std::move(reply)});
  workers_->submit([this, owned] {
    bool anyThread = false;
    std::function<void()> next = route(owned->message, envelopeReply(owned->reply), anyThread);
    wipe(owned->message);
    // Runs while parsing_ is still true, so settle() cannot return before this work has been
    // started. The empty closure left behind keeps the UI task below valid, which is still needed
    // for its drain().
    if (anyThread) {
      next();
      next = [] {};
    }
    {
      std::lock_guard lock(parsingMutex_);
      parsing_ = false;
    }
    parsed_.notify_all();
    ui_->submit([this, next = std::move(next)] {
      next();
      drain();
    });
  });
}

void PageBridge::drain() {
  // start() may hand another large message to a worker, which sets parsing_ and ends the loop;
  // that message's own UI task calls drain() again. With small, large, small waiting, the first
  // two are started and the third stays queued.
  while (!parsing() && !waiting_.empty()) {
    Waiting first = std::move(waiting_.front());
    waiting_.pop_front();
    start(std::move(first.message), std::move(first.reply));
  }
}

bool PageBridge::parsing() {
  std::lock_guard lock(parsingMutex_);
  return parsing_;
}

void PageBridge::settle() {
  std::unique_lock lock(parsingMutex_);
  parsed_.wait(lock, [this] { return !parsing_; });
}

std::function<void()> PageBridge::route(std::string_view message, Reply reply, bool& anyThread) {
  // An answer alone may be sent from any thread.
  anyThread = true;
  const auto answer = [&reply](Answer value) {
    return
        [reply = std::move(reply), value = std::move(value)]() mutable { reply(std::move(value)); };
  };
  // Every message of ours is shallow; a deep one is refused before it is parsed.
  if (jsonNestingDepth(message) > kMaxJsonDepth) {
    // A depth of 32 passes, 33 is refused.
    return answer(Error{"malformed request: nested deeper than " + std::to_string(kMaxJsonDepth) +
                        " levels"});
  }
  // The false makes a syntax error yield a discarded value instead of an exception.
  Json parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return answer(Error{"malformed request"});
  const std::string* kind = textMember(parsed, "kind");
  if (kind == nullptr) {
    wipeJson(parsed);
    return answer(Error{"malformed request"});
  }
  if (*kind == "command") {
    const std::string* name = textMember(parsed, "name");
    if (name == nullptr) {
      wipeJson(parsed);
      return answer(Error{"malformed request"});
    }
    // Copied because name points into parsed, which is wiped below.
    std::string command = *name;
    auto args = parsed.find("args");
    auto arguments =
        std::make_shared<Json>(args != parsed.end() ? std::move(*args) : Json(nullptr));
    wipeJson(parsed);
    // An unknown name gives nullopt, which also counts as fit for any thread: its closure only
    // replies with an error.
    const std::optional<CommandKind> commandKind = dispatcher_.kindOf(command);
    // Starting an asynchronous command only hands it to the workers.
    anyThread = commandKind != CommandKind::Synchronous;
    return [this, command = std::move(command), arguments, reply = std::move(reply)] {
      if (!dispatcher_.dispatch(command, std::move(*arguments), reply)) {
        wipeJson(*arguments);
        reply(Error{"unknown command \"" + command + "\""});
      }
    };
  }
  if (*kind == "http" || *kind == "http_cancel") {
    const std::string* id = textMember(parsed, "id");
    if (id == nullptr) {
      wipeJson(parsed);
      return answer(Error{"malformed request"});
    }
    std::string requestId = *id;
    if (*kind == "http_cancel") {
      return [this, requestId = std::move(requestId), reply = std::move(reply)] {
        http_.cancel(requestId);
        reply(Json(nullptr));
      };
    }
    auto request = parsed.find("request");
    auto body =
        std::make_shared<Json>(request != parsed.end() ? std::move(*request) : Json(nullptr));
    // kind and id point into parsed and read as empty from here on, so both must have been used by
    // now.
    wipeJson(parsed);
    return [this, requestId = std::move(requestId), body, reply = std::move(reply)] {
      http_.fetch(requestId, std::move(*body), reply);
    };
  }
  if (*kind == "test_event" && testEvents_) {
    const std::string* name = textMember(parsed, "name");
    auto payload = parsed.find("payload");
    if (name == nullptr || events_ == nullptr) return answer(Error{"malformed request"});
    // Events are emitted on the UI thread.
    anyThread = false;
    return [this, name = *name,
            payload = std::make_shared<Json>(payload != parsed.end() ? *payload : Json(nullptr)),
            reply = std::move(reply)] {
      events_->emit(name, *payload);
      reply(Json(nullptr));
    };
  }
  wipeJson(parsed);
  return answer(Error{"unknown request kind"});
}

}  // namespace nuvrel
