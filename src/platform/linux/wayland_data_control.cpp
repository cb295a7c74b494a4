/*
 * Reads and clears the Wayland clipboard through the data-control protocol, on GTK's connection
 * but with an event queue of its own. open() finds the manager in the registry and gets a device
 * for the default seat; its events then keep State up to date: dataOffer records an offer, the
 * offer's own events add its types, and selection names the current one. These events are handled
 * only during a roundtrip, so readText() makes one before it looks at the selection, then has the
 * text sent through a pipe. clear() sets an empty selection.
 */
#include "platform/linux/wayland_data_control.h"

#include <fcntl.h>
#include <gdk/gdkwayland.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <map>
#include <string_view>
#include <vector>

#include "base/secure_wipe.h"
#include "platform/clipboard.h"

namespace nuvrel {

namespace {

// The protocol's interfaces at version 1, written from its published description. Requests and
// events keep the protocol's order: their index is their opcode.
constexpr std::string_view kManagerName = "zwlr_data_control_manager_v1";

// libwayland takes the type lists as non-const.
const wl_interface* kNoTypes[] = {nullptr, nullptr};

// In a signature "s" is a string, "h" a file descriptor, "n" a new object and "o" an existing one;
// "?" allows null. The type list needs an entry for each argument, so kNoTypes has two to cover
// "sh".
const wl_message kOfferRequests[] = {{"receive", "sh", kNoTypes}, {"destroy", "", kNoTypes}};
const wl_message kOfferEvents[] = {{"offer", "s", kNoTypes}};
const wl_interface kOffer = {"zwlr_data_control_offer_v1", 1, 2, kOfferRequests, 1, kOfferEvents};

const wl_message kSourceRequests[] = {{"offer", "s", kNoTypes}, {"destroy", "", kNoTypes}};
const wl_message kSourceEvents[] = {{"send", "sh", kNoTypes}, {"cancelled", "", kNoTypes}};
const wl_interface kSource = {
    "zwlr_data_control_source_v1", 1, 2, kSourceRequests, 2, kSourceEvents};

const wl_interface* kSourceType[] = {&kSource};
const wl_interface* kOfferType[] = {&kOffer};
const wl_message kDeviceRequests[] = {{"set_selection", "?o", kSourceType},
                                      {"destroy", "", kNoTypes}};
// The type listed for "n" tells libwayland which interface the offer it creates will speak.
const wl_message kDeviceEvents[] = {
    {"data_offer", "n", kOfferType}, {"selection", "?o", kOfferType}, {"finished", "", kNoTypes}};
// The counts must equal the table lengths: 2 requests and 3 events.
const wl_interface kDevice = {
    "zwlr_data_control_device_v1", 1, 2, kDeviceRequests, 3, kDeviceEvents};

const wl_interface* kDeviceTypes[] = {&kDevice, &wl_seat_interface};
const wl_message kManagerRequests[] = {{"create_data_source", "n", kSourceType},
                                       {"get_data_device", "no", kDeviceTypes},
                                       {"destroy", "", kNoTypes}};
// data() serves as a C string because the view covers a whole literal.
const wl_interface kManager = {kManagerName.data(), 1, 3, kManagerRequests, 0, nullptr};

enum : uint32_t { kOfferReceive = 0, kOfferDestroy = 1 };
enum : uint32_t { kDeviceSetSelection = 0, kDeviceDestroy = 1 };
// Opcode 0, create_data_source, has no name here since this code puts no text of its own on the
// clipboard.
enum : uint32_t { kManagerGetDataDevice = 1, kManagerDestroy = 2 };

// Text types in the order a text is best read in; the last ones come from X11 programs.
constexpr std::array<std::string_view, 5> kTextTypes = {"text/plain;charset=utf-8", "UTF8_STRING",
                                                        "text/plain", "TEXT", "STRING"};

// A clipboard text larger than this is no copy of ours, which are far smaller.
constexpr size_t kMaxReadBytes = size_t{1} << 20;
// How long the clipboard's holder has to hand its text over.
constexpr std::chrono::milliseconds kReadPatience{1000};

// The flag frees the proxy together with sending the request, so the pointer is dead afterwards.
void destroyWith(wl_proxy* proxy, uint32_t opcode) {
  if (proxy != nullptr) {
    wl_proxy_marshal_flags(proxy, opcode, nullptr, wl_proxy_get_version(proxy),
                           WL_MARSHAL_FLAG_DESTROY);
  }
}

}  // namespace

// The connection behind one WaylandDataControl. Listeners hold its address, so it lives on the
// heap and cannot be copied. `display` belongs to GTK and is not released here; managerGlobal
// stays 0 until the registry names the manager.
struct WaylandDataControl::State {
  wl_display* display = nullptr;
  wl_event_queue* queue = nullptr;
  wl_proxy* displayOnQueue = nullptr;
  wl_registry* registry = nullptr;
  uint32_t managerGlobal = 0;
  wl_proxy* manager = nullptr;
  wl_proxy* device = nullptr;
  // Offers the compositor announced, with the types each one serves.
  std::map<wl_proxy*, std::vector<std::string>> offers;
  // The offer that is the clipboard's content now; nullptr when it is empty.
  wl_proxy* selection = nullptr;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Runs for a half-finished open() too, hence the null checks. The queue goes last, after the
  // objects that deliver to it.
  ~State() {
    for (auto& [offer, types] : offers) destroyWith(offer, kOfferDestroy);
    destroyWith(device, kDeviceDestroy);
    destroyWith(manager, kManagerDestroy);
    if (registry != nullptr) wl_registry_destroy(registry);
    if (displayOnQueue != nullptr) wl_proxy_wrapper_destroy(displayOnQueue);
    if (queue != nullptr) wl_event_queue_destroy(queue);
  }

  // Sends what is pending and handles this queue's events until the compositor has answered; a
  // negative result means that the connection failed.
  bool roundtrip() const { return wl_display_roundtrip_queue(display, queue) >= 0; }

  // Erasing first makes a second call for the same offer harmless: the proxy is destroyed only if
  // it was still listed.
  void forgetOffer(wl_proxy* offer) {
    if (offers.erase(offer) > 0) destroyWith(offer, kOfferDestroy);
  }
};

namespace {

using State = WaylandDataControl::State;

// libwayland picks the handler by event opcode, so the members must keep the order of
// kOfferEvents.
struct OfferListener {
  void (*offer)(void*, wl_proxy*, const char*);
};

const OfferListener kOfferListener = {.offer = [](void* data, wl_proxy* offer, const char* type) {
  static_cast<State*>(data)->offers[offer].emplace_back(type);
}};

// Same rule as above, with the order of kDeviceEvents.
struct DeviceListener {
  void (*dataOffer)(void*, wl_proxy*, wl_proxy*);
  void (*selection)(void*, wl_proxy*, wl_proxy*);
  void (*finished)(void*, wl_proxy*);
};

const DeviceListener kDeviceListener = {
    .dataOffer =
        [](void* data, wl_proxy*, wl_proxy* offer) {
          auto* state = static_cast<State*>(data);
          // Lists the offer even if it never names a type. Its listener must be set now, as the
          // type events follow directly.
          state->offers[offer];
          wl_proxy_add_listener(
              offer, reinterpret_cast<void (**)(void)>(const_cast<OfferListener*>(&kOfferListener)),
              state);
        },
    .selection =
        [](void* data, wl_proxy*, wl_proxy* offer) {
          auto* state = static_cast<State*>(data);
          // The previous content's offer is spent once another takes its place.
          if (state->selection != nullptr && state->selection != offer) {
            state->forgetOffer(state->selection);
          }
          // Null when the clipboard was emptied.
          state->selection = offer;
        },
    .finished =
        [](void* data, wl_proxy*) {
          // The seat is gone; the device answers nothing more.
          auto* state = static_cast<State*>(data);
          for (auto& [offer, types] : state->offers) destroyWith(offer, kOfferDestroy);
          state->offers.clear();
          state->selection = nullptr;
          // With the device null, readText() and clear() report an error from now on.
          destroyWith(state->device, kDeviceDestroy);
          state->device = nullptr;
        },
};

// libwayland aborts on a null handler, so global_remove has an empty body instead.
const wl_registry_listener kRegistryListener = {
    .global =
        [](void* data, wl_registry*, uint32_t name, const char* interface, uint32_t) {
          if (std::string_view(interface) == kManagerName) {
            static_cast<State*>(data)->managerGlobal = name;
          }
        },
    .global_remove = [](void*, wl_registry*, uint32_t) {},
};

// Our order decides, not the holder's: from "STRING" and "text/plain" it picks "text/plain". The
// view returned points into kTextTypes, so it stays valid when the offer goes.
std::optional<std::string_view> textType(const std::vector<std::string>& offered) {
  for (std::string_view wanted : kTextTypes) {
    for (const std::string& type : offered) {
      if (type == wanted) return wanted;
    }
  }
  return std::nullopt;
}

// Reads until the writer closes its end, within the holder's time to answer.
Result<std::string> readAll(int fd) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + kReadPatience;
  std::array<char, 4096> chunk{};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A writer closing its end also wakes poll, and the read then returns 0. The time left is
    // checked before polling, because a negative timeout would wait without limit.
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) == 0) {
      wipe(text);
      return Error{kClipboardBusy};
    }
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Exactly 1048576 bytes still pass; one more fails.
    if (text.size() + static_cast<size_t>(got) > kMaxReadBytes) {
      wipe(text);
      wipe(chunk.data(), chunk.size());
      return Error{"the clipboard's text is too large"};
    }
    text.append(chunk.data(), static_cast<size_t>(got));
  }
  wipe(chunk.data(), chunk.size());
  return text;
}

}  // namespace

WaylandDataControl::WaylandDataControl(std::unique_ptr<State> state) : state_(std::move(state)) {}

WaylandDataControl::~WaylandDataControl() = default;

// Returns nullptr without a Wayland display, a seat or a compositor that offers the manager;
// State's destructor then clears up whatever was made.
std::unique_ptr<WaylandDataControl> WaylandDataControl::open(GdkDisplay* display) {
  if (display == nullptr || !GDK_IS_WAYLAND_DISPLAY(display)) return nullptr;
  wl_seat* seat = gdk_wayland_seat_get_wl_seat(gdk_display_get_default_seat(display));
  if (seat == nullptr) return nullptr;

  auto state = std::make_unique<State>();
  state->display = gdk_wayland_display_get_wl_display(display);
  state->queue = wl_display_create_queue(state->display);
  // Objects made through this wrapper deliver their events to our queue, never to GTK's.
  state->displayOnQueue = static_cast<wl_proxy*>(wl_proxy_create_wrapper(state->display));
  // Each object inherits the queue of the one that made it: registry, manager, device and, later,
  // offers. So the wrapper must have its queue before the registry is requested.
  wl_proxy_set_queue(state->displayOnQueue, state->queue);
  state->registry = wl_display_get_registry(reinterpret_cast<wl_display*>(state->displayOnQueue));
  wl_registry_add_listener(state->registry, &kRegistryListener, state.get());
  // The compositor lists its globals in reply to the registry request, so after one roundtrip a 0
  // means that it has no such manager.
  if (!state->roundtrip() || state->managerGlobal == 0) return nullptr;

  state->manager =
      static_cast<wl_proxy*>(wl_registry_bind(state->registry, state->managerGlobal, &kManager, 1));
  // The null argument holds the place of the new device's id, which libwayland fills in.
  state->device = wl_proxy_marshal_flags(state->manager, kManagerGetDataDevice, &kDevice,
                                         wl_proxy_get_version(state->manager), 0, nullptr, seat);
  wl_proxy_add_listener(
      state->device,
      reinterpret_cast<void (**)(void)>(const_cast<DeviceListener*>(&kDeviceListener)),
      state.get());
  // The device announces the clipboard's content at once.
  if (!state->roundtrip()) return nullptr;
  return std::unique_ptr<WaylandDataControl>(new WaylandDataControl(std::move(state)));
}

// An empty optional means that the clipboard is empty or holds no text type; an Error means that
// it could not be read.
Result<std::optional<std::string>> WaylandDataControl::readText() {
  State& state = *state_;
  if (state.device == nullptr || !state.roundtrip()) return Error{"the clipboard is out of reach"};
  if (state.selection == nullptr) return std::optional<std::string>{};
  const std::optional<std::string_view> type = textType(state.offers[state.selection]);
  if (!type) return std::optional<std::string>{};

  std::array<int, 2> pipe{};
  if (pipe2(pipe.data(), O_CLOEXEC) != 0) return Error{"cannot read the clipboard"};
  // The request needs a terminated string, which a view does not promise.
  const std::string typeName(*type);
  wl_proxy_marshal_flags(state.selection, kOfferReceive, nullptr,
                         wl_proxy_get_version(state.selection), 0, typeName.c_str(), pipe[1]);
  // libwayland has duplicated the descriptor for sending. Our copy must go, or the read would
  // never see the end of the text.
  close(pipe[1]);
  // The request may still sit in the client's buffer, and readAll() would then wait for a text
  // nobody was asked for.
  wl_display_flush(state.display);
  Result<std::string> text = readAll(pipe[0]);
  close(pipe[0]);
  if (!text) return text.error();
  return std::optional<std::string>(std::move(*text));
}

Result<Unit> WaylandDataControl::clear() {
  State& state = *state_;
  if (state.device == nullptr) return Error{"the clipboard is out of reach"};
  // The null source empties the clipboard, whoever owns its content.
  wl_proxy_marshal_flags(state.device, kDeviceSetSelection, nullptr,
                         wl_proxy_get_version(state.device), 0, nullptr);
  // Done once the compositor has taken the request in.
  if (!state.roundtrip()) return Error{"the clipboard is out of reach"};
  return Unit{};
}

}  // namespace nuvrel
