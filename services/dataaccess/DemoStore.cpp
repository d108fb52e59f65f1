/*
 * Puts demo.db in the default store's folder and leaves its making to MakeStoreFileOnce, passing a
 * callback that adds the demo operator.
 */
#include "services/dataaccess/DemoStore.h"

#include <filesystem>

#include "platform/data/RightsLevel.h"
#include "server/Admin.h"
#include "services/dataaccess/DataAccess.h"
#include "services/dataaccess/DataAccess_Internal.h"

std::string DemoStorePath() {
  std::filesystem::path store(DefaultStorePath());
  return (store.parent_path() / "demo.db").string();
}

std::string EnsureDemoStore(std::string* error) {
  return MakeStoreFileOnce(
      DemoStorePath(),
      [](Store& store) {
        // Runs only while the file is being made, so an existing demo store keeps its users and
        // grants.
        AddUser(store, kDemoStoreOperator, kDemoStoreOperatorName);
        Grant(store, kDemoStoreOperator, kMaintenanceWindow, RightsLevel::Full);
      },
      error);
}
