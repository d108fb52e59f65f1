// The data-access library: the connection, business calls and their recorder, the run-time lookup
// of libqvCommon.so and libqvSkin.so, and the default store.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/data/RecordsetXml.h"
#include "platform/data/StringList.h"
#include "server/BusinessServer.h"
#include "services/dataaccess/DataAccess.h"

namespace {

using FillFunc = int (*)(const char*, TStringList*, TStringList*);
using DateFunc = double (*)();
using SkinFunc = void (*)(QWidget*, int);

// Gives each test its own temporary folder. The connection and the call recorder are process-wide,
// so TearDown resets both before the next test.
class DataAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/qvdataaccess-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // A recorder may hold references to locals of the test body, which are gone by now, so it is
    // removed before anything else runs.
    SetBusinessCallRecorder(nullptr);
    // The store is closed before its folder is deleted.
    CloseDataAccess();
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing out of TearDown.
    std::filesystem::remove_all(dir_, ec);
  }
  // A store with the demo data, opened as the demo operator.
  void OpenDemo(const std::string& user = "admin") {
    std::string error;
    // The empty path selects the default store, so UseDataHome has to run first to place it inside
    // dir_.
    ASSERT_TRUE(OpenDataAccess("", user, &error)) << error;
  }
  void UseDataHome() { setenv("XDG_DATA_HOME", dir_.c_str(), 1); }
  std::string dir_;
};

// The current local time as a date number. tm counts years from 1900 and months from 0, hence the
// two corrections.
double LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

TEST_F(DataAccessTest, DefaultStoreIsCreatedWithDemoDataOnce) {
  UseDataHome();
  EXPECT_EQ(DefaultStorePath(), dir_ + "/qvZTFZRWH/qvztfzrwh.db");
  OpenDemo();
  EXPECT_TRUE(std::filesystem::exists(DefaultStorePath()));
  // No file with ".new" in its name may remain beside the finished store.
  for (const auto& e : std::filesystem::directory_iterator(dir_ + "/qvZTFZRWH"))
    EXPECT_EQ(e.path().filename().string().find(".new"), std::string::npos) << e.path();
  Variant result;
  std::string error;
  EXPECT_EQ(BussinessMethod("Get_fundinfo_ztfzr", "", result, error), 120) << error;
  EXPECT_EQ(BussinessMethod("delete_Ztfzrwh_item", "<Param FundID=\"1\"/>", result, error), 1) << error;
  CloseDataAccess();
  OpenDemo();  // the existing file is kept as it is
  // The item deleted before closing must still be missing from this count; laying the demo data
  // down again would bring it back.
  EXPECT_EQ(BussinessMethod("Get_Ztfzrwh_List", "<param FundID=\"\"/>", result, error), 79) << error;
}

TEST_F(DataAccessTest, BusinessCallsAndTheirRecord) {
  std::vector<std::string> calls;
  SetBusinessCallRecorder([&](const std::string& m, const std::string& p) { calls.push_back(m + " " + p); });
  // Starts with a value so that the IsEmpty check below proves that a failed call clears the
  // result.
  Variant result = "stale";
  std::string error;
  // No connection is the store being unavailable, not a refusal: loops of writes stop at it.
  EXPECT_EQ(BussinessMethod("Get_fundinfo_ztfzr", "", result, error), kStoreUnavailable) << "no connection yet";
  EXPECT_EQ(error, "未连接数据库");
  EXPECT_TRUE(result.IsEmpty());

  UseDataHome();
  OpenDemo();
  EXPECT_EQ(DataAccessOperator(), "admin");
  ASSERT_EQ(BussinessMethod("Account_Item", "<Param AccountID=\"1\"/>", result, error), 1);
  ASSERT_TRUE(result.IsString());
  RecordsetPtr rs = ReadRecordsetXml(result.ToString());
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->Value("vc_name").ToString(), "华夏成长混合");
  // Account 1 already has a person in charge, so the store refuses with a negative code and a
  // message.
  EXPECT_LT(BussinessMethod("Add_Ztfzrwh", "<param FundID=\"1\" FZR=\"lina\"/>", result, error), 0);
  EXPECT_EQ(error, "账套1已有负责人");
  EXPECT_TRUE(result.IsEmpty());
  // The recorder also sees the call made without a connection and the refused one. An empty
  // parameter text leaves the trailing space after the first method name.
  EXPECT_EQ(calls, (std::vector<std::string>{"Get_fundinfo_ztfzr ", "Account_Item <Param AccountID=\"1\"/>",
                                             "Add_Ztfzrwh <param FundID=\"1\" FZR=\"lina\"/>"}));
}

TEST_F(DataAccessTest, RightsLevelOfTheOperator) {
  EXPECT_EQ(GetFormGrantFunc("TFrmZTFZRWH_Container"), 0) << "no connection";
  UseDataHome();
  OpenDemo("admin");
  EXPECT_EQ(GetFormGrantFunc("TFrmZTFZRWH_Container"), 3);
  EXPECT_EQ(GetFormGrantFunc("TSomethingElse"), 0);
  // Opens again without closing first; the rights level then follows the new operator, 2 instead
  // of 3.
  OpenDemo("wangfang");
  EXPECT_EQ(GetFormGrantFunc("TFrmZTFZRWH_Container"), 2);
}

TEST_F(DataAccessTest, LibraryLookup) {
  struct Case { const char* lib; const char* func; bool found; };
  const Case cases[] = {
      {"qvCommon.dll", "FillDictionaryToItems", true},
      {"qvCommon.dll", "GetDatabaseDate", true},
      {"QVCOMMON.DLL", "GetDatabaseDate", false},  // file names are case-sensitive here
      {"qvSkin.dll", "SkinDialogForm", true},
      {"libqvCommon.so", "GetDatabaseDate", true},
      {"qvCommon.dll", "NoSuchFunction", false},
      {"qvNoSuchLibrary.dll", "GetDatabaseDate", false},
      {"", "GetDatabaseDate", false},
      {"qvCommon.dll", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(GetLibProcAddress(c.lib, c.func) != nullptr, c.found) << c.lib << " " << c.func;
  // Both spellings lead to the same function, so the .dll name is only another way to name the .so
  // library.
  EXPECT_EQ(GetLibProcAddress("qvCommon.dll", "GetDatabaseDate"), GetLibProcAddress("libqvCommon.so", "GetDatabaseDate"));
}

TEST_F(DataAccessTest, CommonLibraryReachesTheStore) {
  // The lookup returns an untyped address. The compiler cannot check these casts, so FillFunc and
  // DateFunc must match the exported signatures exactly.
  auto fill = reinterpret_cast<FillFunc>(GetLibProcAddress("qvCommon.dll", "FillDictionaryToItems"));
  auto date = reinterpret_cast<DateFunc>(GetLibProcAddress("qvCommon.dll", "GetDatabaseDate"));
  ASSERT_TRUE(fill && date);
  TStringList values, captions;
  EXPECT_EQ(fill("用户列表", &values, &captions), 0) << "no connection";
  // Date numbers count days and a day has 1440 minutes, so the tolerance is two minutes.
  EXPECT_NEAR(date(), LocalNow(), 2.0 / 1440) << "the local clock without a connection";

  UseDataHome();
  OpenDemo();
  values.Add("left over");
  // The entry left over from before must be gone: the lists are refilled, not appended to, and the
  // return value is the number of dictionary entries.
  EXPECT_EQ(fill("用户列表", &values, &captions), 25);
  ASSERT_EQ(values.Count(), 25);
  ASSERT_EQ(captions.Count(), 25);
  EXPECT_EQ(values[0], "admin");
  EXPECT_EQ(captions[0], "系统管理员");
  // Strictly less, so a repeated code would fail as well as a wrong order.
  for (int i = 1; i < values.Count(); ++i) EXPECT_LT(values[i - 1], values[i]) << "ordered by code";
  TStringList onlyCaptions;
  EXPECT_EQ(fill("用户列表", nullptr, &onlyCaptions), 25);
  EXPECT_EQ(onlyCaptions[0], "系统管理员");
  // Either list may be null, or both; the count is returned all the same.
  EXPECT_EQ(fill("用户列表", nullptr, nullptr), 25);
  EXPECT_EQ(fill("没有这个字典", &values, &captions), 0);
  EXPECT_EQ(fill(nullptr, &values, &captions), 0);
  EXPECT_NEAR(date(), LocalNow(), 2.0 / 1440);
}

TEST_F(DataAccessTest, SkinGivesDialogsALightBackground) {
  // QApplication keeps references to argc and argv for its whole life, so they are static, as is
  // the application.
  static int argc = 1;
  static char name[] = "test_services_dataaccess";
  static char* argv[] = {name, nullptr};
  // Must come before the QApplication is created. The final 0 keeps a platform already chosen in
  // the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A process can hold only one application object, so an existing one is used.
  static QApplication* app = qApp ? nullptr : new QApplication(argc, argv);
  (void)app;
  auto skin = reinterpret_cast<SkinFunc>(GetLibProcAddress("qvSkin.dll", "SkinDialogForm"));
  ASSERT_TRUE(skin);
  QWidget dialog;
  QColor before = dialog.palette().color(QPalette::Window);
  skin(&dialog, 0);
  EXPECT_TRUE(dialog.autoFillBackground());
  EXPECT_NE(dialog.palette().color(QPalette::Window), before);
  // Lightness runs from 0 to 255, so above 200 means a light colour without fixing the exact
  // shade.
  EXPECT_GT(dialog.palette().color(QPalette::Window).lightness(), 200);
  skin(nullptr, 0);  // nothing to do, no crash
}

}  // namespace
