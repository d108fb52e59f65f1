// The module's entry: opening the host's settings block at load, closing it at unload, and the
// exported functions the host calls.

#include <cstdint>
#include <cstdio>
#include <exception>

#include "pubutils/ModuleNavigator.h"
#include "pubutils/qvPubUtils.h"
#include "maintenance/qvZTFZRWH_Container.h"
#include "maintenance/qvZTFZRWH_List.h"
#include "platform/ui/Application.h"

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// 0 once the block is mapped; otherwise the result code the exports hand back instead of a window.
enum LoadState : int32_t { kLoaded = 0, kNoApplication = 1, kNoSettingsBlock = 2 };
int32_t gLoadState = kLoaded;

// Library start-up: the block of the shared application object. Nothing may leave a load-time
// function, so a failure is told on stderr and remembered for the exports.
__attribute__((constructor)) void ModuleAttach() {
  TApplication* app = Application();
  if (!app) {
    std::fprintf(stderr,
                 "libqvZTFZRWH.so: no application object in this process; the host must create its "
                 "application before loading the module\n");
    gLoadState = kNoApplication;
    return;
  }
  try {
    OpenGlobalMemory(app->Handle());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "libqvZTFZRWH.so: %s\n", e.what());
    gLoadState = kNoSettingsBlock;
  }
}

__attribute__((destructor)) void ModuleDetach() { CloseGlobalMemory(); }

}  // namespace

// Creates the maintenance window, owned by the application object and not shown. The text and
// the integer are not used. resultCode (when given) reads 0 on success; after a failed load the
// window is not made and resultCode tells why (1 no application object, 2 no settings block).
QV_EXPORT QWidget* QV_STDCALL ZTFZRWH(const char16_t* text, int32_t param, int32_t* resultCode) {
  (void)text;
  (void)param;
  if (gLoadState != kLoaded) {
    if (resultCode) *resultCode = gLoadState;
    return nullptr;
  }
  if (resultCode) *resultCode = 0;
  return new TFrmZTFZRWH_Container(Application());
}

// SHOW_ZTFZRWH_LIST is the list unit's own function; the version script exports it.
