#include "services/dataaccess/DemoStore.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/data/RightsLevel.h"
#include "platform/os/PrivateFiles.h"
#include "server/Admin.h"
#include "server/Schema.h"
#include "services/dataaccess/DataAccess.h"

std::string DemoStorePath() {
  std::filesystem::path store(DefaultStorePath());
  return (store.parent_path() / "demo.db").string();
}

std::string EnsureDemoStore(std::string* error) {
  const std::string path = DemoStorePath();
  const std::string dir = std::filesystem::path(path).parent_path().string();
  std::string why;
  if (!MakePrivateDirs(dir, &why)) {
    if (error) *error = "无法创建数据目录 " + dir + "：" + why;
    return {};
  }
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return "sqlite:" + path;
  // Built under a name of this process and linked in place: a failed start leaves no half store.
  const std::string temp = path + ".new." + std::to_string(getpid());
  auto removeTemp = [&] {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(temp + suffix, ec);
  };
  removeTemp();
  try {
    {
      std::unique_ptr<Store> store = OpenStore("sqlite:" + temp);
      EnsureSchema(*store);
      LoadDemoData(*store);
      AddUser(*store, kDemoStoreOperator, kDemoStoreOperatorName);
      Grant(*store, kDemoStoreOperator, kMaintenanceWindow, RightsLevel::Full);
    }
    if (link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST)
      throw std::runtime_error("无法创建数据库文件 " + path + "：" + std::strerror(errno));
    removeTemp();
  } catch (const std::exception& e) {
    removeTemp();
    if (error) *error = e.what();
    return {};
  }
  return "sqlite:" + path;
}
