// Benchmark helper: starts a program and reports when a pixel of a given colour first appears
// on the X screen, then the total memory (PSS) of the program and its child processes.
//   first_paint RRGGBB SETTLE_MS -- PROGRAM [ARGS...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Times one launch of a program: main polls the root window for the wanted colour from just before
// the fork, then prints the delay with the summed PSS of the process tree. It refuses to start
// while the colour is already showing, because the first poll would match at once. Memory is read
// after the settle time but before SIGTERM, since the /proc entries vanish with the processes.
struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

// Reads every second pixel of every second row, so a patch is sure to be hit only when it covers
// at least 2 by 2 pixels.
bool screenHasColour(Display* display, unsigned long rgb) {
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  std::unique_ptr<XImage, ImageDestroyer> image(
      XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap));
  if (!image) return false;
  for (int y = 0; y < image->height; y += 2) {
    for (int x = 0; x < image->width; x += 2) {
      // The mask keeps the low 24 bits, so a pixel value of 0xff047857 still equals 047857.
      if ((XGetPixel(image.get(), x, y) & 0xffffff) == rgb) return true;
    }
  }
  return false;
}

// The list is also the work queue: children are appended while the index walks on, so
// grandchildren are reached too. The result starts with root itself.
std::vector<pid_t> descendants(pid_t root) {
  std::vector<pid_t> all{root};
  for (size_t i = 0; i < all.size(); ++i) {
    std::ifstream children("/proc/" + std::to_string(all[i]) + "/task/" + std::to_string(all[i]) +
                           "/children");
    pid_t child;
    while (children >> child) all.push_back(child);
  }
  return all;
}

long pssKib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    // The colon keeps longer names such as "Pss_Anon:" from matching. stol skips the padding and
    // stops at the unit.
    if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
  }
  // A process that has gone, or whose file cannot be read, adds nothing to the sum.
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
    std::fprintf(stderr, "usage: first_paint RRGGBB SETTLE_MS -- PROGRAM [ARGS...]\n");
    return 2;
  }
  const unsigned long colour = std::stoul(argv[1], nullptr, 16);
  const int settleMs = std::stoi(argv[2]);
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "first_paint: no X display\n");
    return 1;
  }
  if (screenHasColour(display.get(), colour)) {
    std::fprintf(stderr, "first_paint: the colour is already on screen\n");
    return 1;
  }

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[4], argv + 4);
    _exit(127);
  }
  // Stays negative unless the colour is seen, which the end of main reports as a failure.
  double paintMs = -1;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    if (screenHasColour(display.get(), colour)) {
      paintMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
      break;
    }
    if (waitpid(child, nullptr, WNOHANG) == child) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
  long pss = 0;
  for (pid_t pid : descendants(child)) pss += pssKib(pid);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  // Let the next run start on an empty screen.
  while (screenHasColour(display.get(), colour)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (paintMs < 0) {
    std::fprintf(stderr, "first_paint: the colour never appeared\n");
    return 1;
  }
  std::printf("first_paint_ms=%.1f pss_kib=%ld\n", paintMs, pss);
  return 0;
}
