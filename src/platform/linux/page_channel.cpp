#include "platform/linux/page_channel.h"

#include <malloc.h>

#include <memory>
#include <mutex>
#include <utility>

#include "base/secure_wipe.h"
#include "bridge/page_bridge.h"
#include "page/content_policy.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/ui_thread.h"

namespace nuvrel {
namespace {

// The name under which the page finds the bridge: window.webkit.messageHandlers.nuvrel.
constexpr const char* kBridgeHandler = "nuvrel";

// The handler lives in a script world of its own, which page script cannot enter; only the relay
// below runs there, and only in the top frame. A frame's window therefore has no way to the
// handler, whatever its origin: WebKit would install a handler of the page's world in every frame.
constexpr const char* kBridgeWorld = "nuvrel-bridge";

// In the bridge world of the top frame: forwards the page's requests to the handler over a
// message channel whose far end it hands, once, to the page's world (the two worlds share only
// the DOM). A cancelled offer is a taken one; until then each ask repeats it, so either script
// may run first.
constexpr const char* kRelayScript = R"js((() => {
  const handler = window.webkit.messageHandlers.nuvrel;
  const channel = new MessageChannel();
  channel.port1.onmessage = (event) => {
    const { id, message } = event.data;
    const reply = (answer) => channel.port1.postMessage(answer);
    handler.postMessage(message).then(
      (answer) => reply({ id, answer }),
      (error) => reply({ id, error: String((error && error.message) || error) }),
    );
  };
  let handed = false;
  const offer = () => {
    if (handed) return;
    const taken = !window.dispatchEvent(
      new MessageEvent("nuvrel-bridge-port", { cancelable: true, ports: [channel.port2] }),
    );
    if (taken) {
      handed = true;
      window.removeEventListener("nuvrel-bridge-ask", offer);
    }
  };
  window.addEventListener("nuvrel-bridge-ask", offer);
  offer();
})();)js";

// In the page's world of the top frame: window.webkit.messageHandlers.nuvrel as the page knows
// it, a postMessage that resolves with the host's answer, carried by the relay's channel.
constexpr const char* kPagePortScript = R"js((() => {
  let port = null;
  const pending = new Map();
  let nextId = 1;
  const take = (event) => {
    if (port !== null || event.ports.length !== 1) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    window.removeEventListener("nuvrel-bridge-port", take);
    port = event.ports[0];
    port.onmessage = (reply) => {
      const { id, answer, error } = reply.data;
      const request = pending.get(id);
      if (request === undefined) return;
      pending.delete(id);
      if (error === undefined) request.resolve(answer);
      else request.reject(new Error(error));
    };
  };
  window.addEventListener("nuvrel-bridge-port", take);
  window.dispatchEvent(new Event("nuvrel-bridge-ask"));
  const postMessage = (message) =>
    new Promise((resolve, reject) => {
      if (port === null) {
        reject(new Error("the host bridge is not connected"));
        return;
      }
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        port.postMessage({ id, message });
      } catch (error) {
        pending.delete(id);
        reject(error);
      }
    });
  const messageHandlers = Object.freeze({ nuvrel: Object.freeze({ postMessage }) });
  Object.defineProperty(window, "webkit", { value: Object.freeze({ messageHandlers }) });
})();)js";

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};

// Injected at the start of every document of the top frame, never into a frame.
void addTopFrameScript(WebKitUserContentManager* content, const char* source, const char* world) {
  constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  std::unique_ptr<WebKitUserScript, UserScriptUnref> script(
      world == nullptr
          ? webkit_user_script_new(source, frames, time, nullptr, nullptr)
          : webkit_user_script_new_for_world(source, frames, time, world, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

// Receives an event in the page. The name and the payload's JSON text arrive as arguments of
// the function, so nothing that came from elsewhere is ever spliced into script text.
constexpr const char* kEventScript =
    "const receive = window.__nuvrelHostEvent;\n"
    "if (typeof receive === \"function\") receive(name, payload);";

// An exchange this large (the offline copy, a whole vault's listing) leaves megabytes freed in the
// allocator's heaps, which glibc keeps for reuse; a little after one, they go back to the system.
// The delay lets the worker and WebKit's messaging free their copies first; on the UI thread.
constexpr size_t kLargeExchangeBytes = 1 << 20;
constexpr guint kTrimDelaySeconds = 2;

void trimHeapsSoon() {
  static bool pending = false;
  if (pending) return;
  pending = true;
  g_timeout_add_seconds(
      kTrimDelaySeconds,
      [](gpointer) -> gboolean {
        pending = false;
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// The WebKit side of one request: the reply object and the script context its value lives in.
class ReplyHandle {
 public:
  ReplyHandle(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ReplyHandle() { webkit_script_message_reply_unref(reply_); }
  ReplyHandle(const ReplyHandle&) = delete;
  ReplyHandle& operator=(const ReplyHandle&) = delete;

  void deliver(const std::string& envelope) {
    auto value = gtk::adopt(jsc_value_new_string(context_.get(), envelope.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

 private:
  WebKitScriptMessageReply* reply_;
  gtk::GObjectPtr<JSCContext> context_;
};

// Answers a request exactly once: the first answer wins, later ones are dropped, and a request
// that is dropped without an answer is answered with an error.
class OnceReply {
 public:
  explicit OnceReply(std::unique_ptr<ReplyHandle> handle) : handle_(std::move(handle)) {}
  ~OnceReply() {
    if (handle_) send(std::move(handle_), answerEnvelope(Error{"no answer"}), largeRequest_);
  }
  OnceReply(const OnceReply&) = delete;
  OnceReply& operator=(const OnceReply&) = delete;

  // Call before handing the request on.
  void noteRequestBytes(size_t bytes) { largeRequest_ = bytes >= kLargeExchangeBytes; }

  void answer(std::string envelope) {
    std::unique_ptr<ReplyHandle> handle;
    {
      std::lock_guard lock(mutex_);
      handle = std::move(handle_);
    }
    if (handle) send(std::move(handle), std::move(envelope), largeRequest_);
  }

 private:
  static void send(std::unique_ptr<ReplyHandle> handle, std::string envelope, bool largeRequest) {
    const bool large = largeRequest || envelope.size() >= kLargeExchangeBytes;
    auto shared = std::make_shared<std::pair<std::unique_ptr<ReplyHandle>, std::string>>(
        std::move(handle), std::move(envelope));
    runOnUi([shared, large] {
      shared->first->deliver(shared->second);
      // The answer may carry a stored secret or a response body.
      wipe(shared->second);
      if (large) trimHeapsSoon();
    });
  }

  std::mutex mutex_;
  std::unique_ptr<ReplyHandle> handle_;
  // Set before the request is handed on, so before any answer.
  bool largeRequest_ = false;
};

}  // namespace

Result<Unit> PageChannel::listen(WebKitUserContentManager* content) {
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          content, kBridgeHandler, kBridgeWorld)) {
    return Error{"failed to register the page bridge"};
  }
  addTopFrameScript(content, kRelayScript, kBridgeWorld);
  addTopFrameScript(content, kPagePortScript, nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(onPageMessage), this);
  return Unit{};
}

bool PageChannel::showsOurPage() const {
  return view_ != nullptr && isPrivateOriginUrl(webkit_web_view_get_uri(view_));
}

// Every message gets exactly one answer; only our own page's messages reach the host.
gboolean PageChannel::onPageMessage(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self) {
  auto* channel = static_cast<PageChannel*>(self);
  auto once = std::make_shared<OnceReply>(
      std::make_unique<ReplyHandle>(reply, jsc_value_get_context(value)));
  if (!channel->showsOurPage()) {
    once->answer(answerEnvelope(Error{"refused: not the program's page"}));
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    once->answer(answerEnvelope(Error{"malformed request"}));
    return TRUE;
  }
  gtk::GCharPtr text(jsc_value_to_string(value));
  std::string message(text.get());
  wipe(text.get(), message.size());
  once->noteRequestBytes(message.size());
  channel->connection_.onPageMessage(
      std::move(message), [once](std::string envelope) { once->answer(std::move(envelope)); });
  return TRUE;
}

void PageChannel::deliverEvent(const std::string& name, const std::string& payload,
                               std::function<void()> done) {
  if (!showsOurPage()) {
    done();
    return;
  }
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "name", g_variant_new_string(name.c_str()));
  g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload.c_str()));
  auto then = std::make_unique<std::function<void()>>(std::move(done));
  // The call sinks the floating argument dictionary.
  webkit_web_view_call_async_javascript_function(
      view_, kEventScript, -1, g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void()>> then(static_cast<std::function<void()>*>(data));
        auto value = gtk::adopt(webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, nullptr));
        (*then)();
      },
      then.release());
}

}  // namespace nuvrel
