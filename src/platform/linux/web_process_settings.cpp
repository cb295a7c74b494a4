#include "platform/linux/web_process_settings.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page/language_tags.h"

namespace nuvrel::gtk {
namespace {

struct MemoryPressureSettingsFree {
  void operator()(WebKitMemoryPressureSettings* settings) const {
    webkit_memory_pressure_settings_free(settings);
  }
};
using MemoryPressureSettingsPtr =
    std::unique_ptr<WebKitMemoryPressureSettings, MemoryPressureSettingsFree>;

// Against a limit this size, the web process starts dropping caches and collecting garbage at a
// third of it and does so hard at half; a vault of ten thousand items stays well inside.
constexpr guint kMemoryLimitMib = 384;
constexpr double kConservativeThreshold = 0.33;
constexpr double kStrictThreshold = 0.5;
constexpr double kPollIntervalSeconds = 5;

MemoryPressureSettingsPtr pressureSettings() {
  MemoryPressureSettingsPtr settings(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), kMemoryLimitMib);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(),
                                                             kConservativeThreshold);
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), kStrictThreshold);
  // Zero: the page holds the open vault, so the process is never killed to save memory.
  webkit_memory_pressure_settings_set_kill_threshold(settings.get(), 0);
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), kPollIntervalSeconds);
  return settings;
}

struct SteeredVariable {
  const char* name;
  const char* value;
  std::optional<std::string> original;
};

// GDK's flag turns its GL off; glvnd's EGL finds no vendor in a file that is not one.
SteeredVariable steered[] = {{"GDK_GL", "disable", std::nullopt},
                             {"__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null", std::nullopt}};

}  // namespace

void hideGraphicsDriversFromThisProcess() {
  for (SteeredVariable& variable : steered) {
    if (const char* original = std::getenv(variable.name)) variable.original = original;
    setenv(variable.name, variable.value, 1);
  }
}

void showGraphicsDriversToChildProcesses() {
  for (SteeredVariable& variable : steered) {
    if (variable.original) {
      setenv(variable.name, variable.original->c_str(), 1);
    } else {
      unsetenv(variable.name);
    }
  }
}

GObjectPtr<WebKitWebContext> newLeanWebContext(WebKitWebsiteDataManager* dataManager) {
  const MemoryPressureSettingsPtr pressure = pressureSettings();
  // The network process takes its settings from the data managers, once, before it starts.
  webkit_website_data_manager_set_memory_pressure_settings(pressure.get());
  auto context = adopt(
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", dataManager,
                                      "memory-pressure-settings", pressure.get(), nullptr)));
  if (context)
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

void followSystemLanguages(WebKitWebContext* context) {
  std::vector<std::string_view> names;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name)
    names.emplace_back(*name);
  const std::vector<std::string> tags = languageTags(names);
  if (tags.empty()) return;  // WebKit's own default stands: English.
  std::vector<const gchar*> list;
  for (const std::string& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

void applyLeanViewSettings(WebKitSettings* settings) {
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // Forms and a list need no GPU compositing; without it the web process maps no GL buffers and
  // holds about 70 MiB less (measured under Xvfb). The page uses no WebGL.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace nuvrel::gtk
