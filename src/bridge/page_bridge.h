#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bridge/dispatcher.h"
#include "bridge/events.h"
#include "http/http_gateway.h"

namespace nuvrel {

// Receives the text of the page's answer envelope; called exactly once, from any thread.
using EnvelopeReply = std::function<void(std::string)>;

// The answer as the page reads it: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
std::string answerEnvelope(const Answer& answer);

// Routes one message of our page. Messages are JSON texts:
//   {"kind":"command","name":...,"args":{...}}
//   {"kind":"http","id":...,"request":{method,url,headers,body}}
//   {"kind":"http_cancel","id":...}
// and, in test builds only, {"kind":"test_event","name":...,"payload":...}, which pushes a host
// event back so that the event path can be tested end to end.
class PageBridge {
 public:
  PageBridge(const Dispatcher& dispatcher, HttpGateway& http, bool testEvents)
      : dispatcher_(dispatcher), http_(http), testEvents_(testEvents) {}

  // Set once the shell exists; events are dropped before that.
  void setEvents(EventSink* events) { events_ = events; }

  void handle(std::string_view message, EnvelopeReply reply);

 private:
  const Dispatcher& dispatcher_;
  HttpGateway& http_;
  bool testEvents_;
  EventSink* events_ = nullptr;
};

}  // namespace nuvrel
