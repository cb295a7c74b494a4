#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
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
//
// With workers given, a message of kLargeMessageBytes or more (the offline copy, a large upload)
// is checked and parsed by a worker, so the UI thread never walks it; what it asks then runs on
// the worker when that is safe (HTTP, AnyThread commands) and on the UI thread otherwise.
// Messages are still routed in the order they arrived: those behind a message being parsed wait.
class PageBridge {
 public:
  PageBridge(const Dispatcher& dispatcher, HttpGateway& http, bool testEvents)
      : dispatcher_(dispatcher), http_(http), testEvents_(testEvents) {}

  // Set once the shell exists; events are dropped before that.
  void setEvents(EventSink* events) { events_ = events; }
  // Set once, before the first message: where large messages are parsed, and the UI thread's
  // own queue (the thread that calls handle()), where what they ask continues.
  void parseLargeOn(Executor& workers, Executor& ui) {
    workers_ = &workers;
    ui_ = &ui;
  }

  // Called on the UI thread. Takes the message over, so that a large one is never copied on the
  // UI thread on its way to the worker that parses it; the bridge wipes it once done.
  void handle(std::string message, EnvelopeReply reply);

  // Waits until no message is being parsed by a worker, so that what it asked has been started:
  // a lock or the quit then settles the newest offline copy, not the one before it.
  void settle();

 private:
  struct Waiting {
    std::string message;
    EnvelopeReply reply;
  };

  // Parses `message` and answers what to do with it; `anyThread` says whether that may run on a
  // worker.
  std::function<void()> route(std::string_view message, Reply reply, bool& anyThread);
  void start(std::string message, EnvelopeReply reply);
  void parseAside(std::string message, EnvelopeReply reply);
  void drain();
  bool parsing();

  const Dispatcher& dispatcher_;
  HttpGateway& http_;
  bool testEvents_;
  EventSink* events_ = nullptr;
  Executor* workers_ = nullptr;
  Executor* ui_ = nullptr;

  // UI thread only: messages that arrived while an earlier one was being parsed.
  std::deque<Waiting> waiting_;
  std::mutex parsingMutex_;
  std::condition_variable parsed_;
  bool parsing_ = false;
};

// Messages this large are parsed off the UI thread when the bridge has workers.
inline constexpr size_t kLargeMessageBytes = 256u * 1024;

}  // namespace nuvrel
