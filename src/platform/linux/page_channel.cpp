#include "platform/linux/page_channel.h"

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

// Receives an event in the page. The name and the payload's JSON text arrive as arguments of
// the function, so nothing that came from elsewhere is ever spliced into script text.
constexpr const char* kEventScript =
    "const receive = window.__nuvrelHostEvent;\n"
    "if (typeof receive === \"function\") receive(name, payload);";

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
    if (handle_) send(std::move(handle_), answerEnvelope(Error{"no answer"}));
  }
  OnceReply(const OnceReply&) = delete;
  OnceReply& operator=(const OnceReply&) = delete;

  void answer(std::string envelope) {
    std::unique_ptr<ReplyHandle> handle;
    {
      std::lock_guard lock(mutex_);
      handle = std::move(handle_);
    }
    if (handle) send(std::move(handle), std::move(envelope));
  }

 private:
  static void send(std::unique_ptr<ReplyHandle> handle, std::string envelope) {
    auto shared = std::make_shared<std::pair<std::unique_ptr<ReplyHandle>, std::string>>(
        std::move(handle), std::move(envelope));
    runOnUi([shared] {
      shared->first->deliver(shared->second);
      // The answer may carry a stored secret or a response body.
      wipe(shared->second);
    });
  }

  std::mutex mutex_;
  std::unique_ptr<ReplyHandle> handle_;
};

}  // namespace

Result<Unit> PageChannel::listen(WebKitUserContentManager* content) {
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          content, kBridgeHandler, nullptr)) {
    return Error{"failed to register the page bridge"};
  }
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
