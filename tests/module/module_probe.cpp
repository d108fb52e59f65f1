// Loads the module the way a host does, in a process of its own, and tells on one line what it
// met: its handle, the settings block before and after the unload, the window and result code.
// module_probe MODULE [--no-app | --no-unload]

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <QWidget>

#include "pubutils/qvPubUtils.h"
#include "platform/ui/Application.h"

namespace {

// -1 when the block does not exist, else its GridRowColor.
long long RowColorOf(const std::string& name) {
  int fd = shm_open(name.c_str(), O_RDONLY, 0);
  if (fd < 0) return -1;
  void* p = mmap(nullptr, kGlobalMemorySize, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) return -2;
  long long color = static_cast<const TGlobalMemoryVariant*>(p)->GridRowColor;
  munmap(p, kGlobalMemorySize);
  return color;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: module_probe MODULE [--no-app | --no-unload]\n");
    return 2;
  }
  bool withApp = !(argc > 2 && std::strcmp(argv[2], "--no-app") == 0);
  bool unload = !(argc > 2 && std::strcmp(argv[2], "--no-unload") == 0);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::unique_ptr<TApplication> app;
  int appArgc = 1;
  if (withApp) app = std::make_unique<TApplication>(appArgc, argv);
  int32_t handle = app ? app->Handle() : static_cast<int32_t>(getpid());
  std::string name = GlobalMemoryName(handle);

  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::printf("dlopen-failed %s\n", dlerror());
    return 3;
  }
  long long loaded = RowColorOf(name);
  using Entry = QWidget* (*)(const char16_t*, int32_t, int32_t*);
  auto entry = reinterpret_cast<Entry>(dlsym(module, "ZTFZRWH"));
  int32_t rc = -7;
  QWidget* window = entry ? entry(u"", 0, &rc) : nullptr;
  bool madeWindow = window != nullptr;
  delete window;
  if (!unload) {
    // The process ends with the module still loaded: its teardown runs at exit.
    std::printf("handle=%d loaded=%lld window=%d rc=%d\n", handle, loaded, madeWindow ? 1 : 0, rc);
    std::fflush(stdout);
    return 0;
  }
  dlclose(module);
  long long unloaded = RowColorOf(name);
  std::printf("handle=%d loaded=%lld window=%d rc=%d unloaded=%lld\n", handle, loaded, madeWindow ? 1 : 0, rc,
              unloaded);
  return 0;
}
