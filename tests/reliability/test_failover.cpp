// A primary and a streaming standby on loopback, the window connected through a conninfo that
// names both: the primary stops, the standby is promoted, and the window's next action works
// against the new primary; what was written through the edit dialog is there once.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <QApplication>

#include "ReliabilitySupport.h"
#include "maintenance/qvZTFZRWH_Container.h"
#include "maintenance/qvZTFZRWH_Edit.h"
#include "maintenance/qvZTFZRWH_List.h"
#include "platform/data/DataSet.h"
#include "platform/ui/Application.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/ToolButton.h"
#include "server/Admin.h"
#include "server/Schema.h"
#include "services/core/ADOData.h"
#include "services/ui/qvComboBoxValue.h"
#include "services/dataaccess/DataAccess.h"

namespace {

int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

std::string PgBin() {
  std::string bin = RunChildApart({"/bin/sh", "-c", "ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1"}, "/").out;
  return bin.substr(0, bin.find('\n'));
}

// A server tool as the server's user, from a folder that user may enter.
ChildResult AsServerUser(std::vector<std::string> argv) {
  if (geteuid() == 0) argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
  return RunChild(argv, "/");
}

std::string Value(const std::string& conninfo, const std::string& word) {
  const size_t at = conninfo.find(word + "=");
  if (at == std::string::npos) return {};
  const size_t from = at + word.size() + 1;
  return conninfo.substr(from, conninfo.find(' ', from) - from);
}

// The operator stands on the account set's row, opens 编辑, takes the person and saves; true when
// the dialog closed saved.
bool EditInTheDialog(TFrmZTFZRWH_Container* window, TFram_ZTFZRWH_List* frame, int fund, const char* person) {
  TDataSet* ds = frame->dsData->DataSet();
  if (!ds || !ds->Locate("L_ZTBH", Variant(fund), TLocateOptions{})) return false;
  // The row ticked, as a click on it does; the tool bar follows.
  frame->SelectedList->Clear();
  frame->SelectedList->Add(frame->GetCurrentNodeID());
  Application()->UpdateActions();
  bool saved = false;
  Application()->ModalHook = [&](TForm* f) {
    auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f);
    if (!d) return int(mrCancel);
    d->cbbFZR->SetCurrentValue(person);
    d->BBtnOKClick(nullptr);
    saved = d->ModalResult() == mrOk;
    return saved ? int(mrOk) : int(mrCancel);
  };
  window->btnEdit->click();
  Application()->ModalHook = nullptr;
  return saved;
}

TEST(Failover, TheWindowsNextActionWorksAgainstThePromotedStandby) {
  TempDir dir;
  PrivatePgServer primary(dir.Path() + "/pg");
  QV_REQUIRE_PRIVATE_PG(primary);
  const std::string bin = PgBin(), standbyDir = dir.Path() + "/standby";
  const std::string p1 = Value(primary.Conn(), "port"), user = Value(primary.Conn(), "user");
  const std::string p2 = std::to_string(FreePort());
  {
    std::unique_ptr<Store> store = OpenStore(primary.Conn());
    EnsureSchema(*store);
    ASSERT_TRUE(LoadDemoData(*store));
  }
  // The standby: a base backup that streams from the primary (-R writes the standby's settings).
  std::filesystem::create_directories(standbyDir);
  if (geteuid() == 0) ASSERT_EQ(RunChild({"/bin/chown", "postgres", standbyDir}).status, 0);
  ChildResult backup = AsServerUser({bin + "/pg_basebackup", "-h", "127.0.0.1", "-p", p1, "-U", user, "-D",
                                     standbyDir + "/data", "-R", "-X", "stream", "-c", "fast"});
  ASSERT_EQ(backup.status, 0) << backup.out;
  ChildResult started =
      AsServerUser({bin + "/pg_ctl", "-D", standbyDir + "/data", "-l", standbyDir + "/server.log", "-w", "-o",
                    "-c listen_addresses=127.0.0.1 -p " + p2 + " -k " + standbyDir, "start"});
  ASSERT_EQ(started.status, 0) << started.out;
  struct StopStandby {
    std::string bin, dir;
    ~StopStandby() { AsServerUser({bin + "/pg_ctl", "-D", dir + "/data", "-m", "immediate", "-w", "stop"}); }
  } stopStandby{bin, standbyDir};

  const std::string both =
      "host=127.0.0.1,127.0.0.1 port=" + p1 + "," + p2 + " dbname=qvtest target_session_attrs=read-write user=" + user;
  const std::string standbyOnly = "host=127.0.0.1 port=" + p2 + " dbname=qvtest user=" + user;
  std::string error;
  ASSERT_TRUE(OpenDataAccess(AsOperator(both, kDemoOperator), kDemoOperator, &error)) << error;
  QStringList boxes;
  Application()->MessageBoxHook = [&boxes](const QString& text, const QString& caption, int) {
    boxes << caption + "|" + text;
    return IDOK;
  };
  QPointer<TFrmZTFZRWH_Container> window = new TFrmZTFZRWH_Container(Application());
  window->resize(1125, 529);
  window->show();
  window->BuildNavigatorTree();
  QApplication::processEvents();
  auto* frame = dynamic_cast<TFram_ZTFZRWH_List*>(window->CurrentFrame());
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(window->Caption().endsWith("127.0.0.1:" + QString::fromStdString(p1) + "/qvtest"))
      << window->Caption().toStdString();

  // A write on the primary, seen on the standby before the primary goes.
  ASSERT_TRUE(EditInTheDialog(window, frame, 1, "zhaolei")) << boxes.join("\n").toStdString();
  ASSERT_EQ(HolderShown(frame, 1), "zhaolei");
  auto standbyHolds = [&](const char* person) {
    std::unique_ptr<Store> s = OpenStore(standbyOnly);
    return Assignments(*s)[1] == person;
  };
  ASSERT_TRUE(PumpUntil(10000, [&] { return standbyHolds("zhaolei"); }));

  ASSERT_EQ(primary.Control("stop").status, 0);
  ChildResult promoted = AsServerUser({bin + "/pg_ctl", "-D", standbyDir + "/data", "-w", "promote"});
  ASSERT_EQ(promoted.status, 0) << promoted.out;

  // The window's next action (编辑, its record read) reconnects once, to the new primary; the save
  // in it is sent once, and the list shows it in place.
  EXPECT_TRUE(EditInTheDialog(window, frame, 1, "wangfang"));
  EXPECT_EQ(HolderShown(frame, 1), "wangfang");
  window->btnRefresh->click();
  EXPECT_EQ(HolderShown(frame, 1), "wangfang");
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
  EXPECT_TRUE(PumpUntil(3000, [&] {
    return window->Caption().endsWith("127.0.0.1:" + QString::fromStdString(p2) + "/qvtest");
  })) << window->Caption().toStdString();

  // The store holds each write once: one history row per edit, none lost, none doubled.
  {
    std::unique_ptr<Store> s = OpenStore(standbyOnly);
    EXPECT_EQ(Assignments(*s)[1], "wangfang");
    EXPECT_EQ(CountOf(*s, "SELECT COUNT(*) FROM zt_fzr_history WHERE l_ztbh = 1 AND vc_fzr_new = 'zhaolei'"), 1);
    EXPECT_EQ(CountOf(*s, "SELECT COUNT(*) FROM zt_fzr_history WHERE l_ztbh = 1 AND vc_fzr_new = 'wangfang'"), 1);
  }

  delete window.data();
  QApplication::processEvents();
  Application()->MessageBoxHook = nullptr;
  CloseDataAccess();
}

}  // namespace
