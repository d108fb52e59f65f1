// A save whose connection breaks once its COMMIT was sent: the window never sends it again, reads
// the account set back and tells the operator what the store holds. A relay between the window
// and the test server makes the break at exactly that moment.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/maintenance/WindowFixture.h"

namespace {

// Forwards every connection to the server's port. Armed, it cuts the connection that carries a
// COMMIT: either once the server's answer to it comes back (the commit done, its answer dropped)
// or at once, the client's bytes never forwarded (nothing done).
class CuttingRelay {
 public:
  enum Cut { AfterTheAnswer, BeforeTheServer };
  // Binding to port 0 on the loopback address lets the kernel pick a free port, which getsockname
  // then reads back. If one of the three calls fails, port_ stays 0, and the tests check for that
  // before they connect. The thread starts last, when the listening socket and the port are
  // already set.
  explicit CuttingRelay(int serverPort) : serverPort_(serverPort) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listen_, 8) == 0 &&
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Loop(); });
  }
  // The join comes first because the relay's thread uses pairs_ and listen_ without a lock;
  // closing them earlier would take descriptors away from a running poll. The wait is short, since
  // an idle loop looks at stop_ about every 20 ms.
  ~CuttingRelay() {
    stop_ = true;
    thread_.join();
    for (const Pair& p : pairs_) Close(p);
    close(listen_);
  }
  int Port() const { return port_; }
  // how_ is stored before armed_ because the relay's thread tests armed_ first and reads how_
  // after it. In the other order it could cut in the mode set before.
  void Arm(Cut how) {
    how_ = how;
    armed_ = true;
  }
  bool DidCut() const { return cut_; }

 private:
  // commitSent belongs to the pair, so an answer is matched to the connection that carried the
  // COMMIT. dead marks a pair whose descriptors are closed but which Loop has not erased yet.
  struct Pair {
    int client, server;
    bool commitSent = false, dead = false;
  };
  static void Close(const Pair& p) {
    close(p.client);
    close(p.server);
  }
  // The length 7 makes the closing zero byte part of the pattern; a view of the bare literal would
  // end after six characters. PostgreSQL ends both the text of a simple query and the command tag
  // of its answer with a zero byte, so one test serves both directions.
  static bool HasCommit(std::string_view bytes) { return bytes.find(std::string_view("COMMIT\0", 7)) != bytes.npos; }
  void Loop() {
    while (!stop_) {
      // Slot 0 is the listening socket; pair i has its client in slot 1 + 2i and its server in
      // slot 2 + 2i. The walk below finds the pairs by this arithmetic, so the order of the pushes
      // matters.
      std::vector<pollfd> fds{{listen_, POLLIN, 0}};
      for (const Pair& p : pairs_) {
        fds.push_back({p.client, POLLIN, 0});
        fds.push_back({p.server, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) Accept();
      // Accept may just have added a pair that was not polled. With two pairs fds has 5 entries,
      // and for a new third one (i = 2) 1 + 4 < 5 is false, so it waits for the next round. The
      // dead test keeps the server side from being read once the client side has closed both
      // descriptors.
      for (size_t i = 0; i < pairs_.size() && 1 + 2 * i < fds.size(); ++i)
        for (int side = 0; side < 2 && !pairs_[i].dead; ++side)
          if (fds[1 + 2 * i + side].revents & (POLLIN | POLLHUP | POLLERR)) Move(pairs_[i], side == 0);
      // Dead pairs go only after the walk; erasing inside it would shift the later pairs away from
      // their slots in fds.
      std::erase_if(pairs_, [](const Pair& p) { return p.dead; });
    }
  }
  // A pair is kept only when both ends are connected. If the server cannot be reached, the client
  // is closed too and sees a broken connection instead of a silent one.
  void Accept() {
    const int client = accept(listen_, nullptr, nullptr);
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(serverPort_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (client < 0 || connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      if (client >= 0) close(client);
      close(server);
      return;
    }
    pairs_.push_back({client, server});
  }
  // Passes on the bytes of one read. End of stream or an error on either side closes both, so a
  // break on one side reaches the other.
  void Move(Pair& p, bool fromClient) {
    char buf[65536];
    const ssize_t n = read(fromClient ? p.client : p.server, buf, sizeof buf);
    if (n <= 0) return Drop(p);
    const std::string_view bytes(buf, static_cast<size_t>(n));
    if (fromClient && armed_ && HasCommit(bytes)) {
      if (how_ == BeforeTheServer) return Drop(p, true);
      // Only noted here: the bytes still go to the server below, and the cut waits for the answer
      // on this same pair.
      p.commitSent = true;
    } else if (!fromClient && p.commitSent && HasCommit(bytes)) {
      return Drop(p, true);
    }
    // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which by default
    // ends the whole test process.
    send(fromClient ? p.server : p.client, buf, bytes.size(), MSG_NOSIGNAL);
  }
  // A cut also disarms the relay, so the connection used for reading back passes through it
  // unharmed. cut_ stays set for DidCut.
  void Drop(Pair& p, bool cut = false) {
    Close(p);
    p.dead = true;
    if (cut) {
      armed_ = false;
      cut_ = true;
    }
  }

  int serverPort_, listen_ = -1, port_ = 0;
  std::vector<Pair> pairs_;  // the relay's thread only
  std::atomic<bool> stop_{false}, armed_{false}, cut_{false};
  std::atomic<Cut> how_{AfterTheAnswer};
  std::thread thread_;
};

class UnsettledTest : public WindowTest {
 protected:
  int64_t HistoryRows(int fund) {
    int64_t n = 0;
    Raw()->QueryInt("SELECT COUNT(*) FROM zt_fzr_history WHERE l_ztbh = $1", {int64_t{fund}}, n);
    return n;
  }
  // The window's connection through the relay.
  void OpenThrough(const CuttingRelay& relay) {
    const std::string through =
        std::regex_replace(std::regex_replace(ConnAs(kDemoOperator), std::regex("host=[^ ]+"), "host=127.0.0.1"),
                           std::regex("port=[0-9]+"), "port=" + std::to_string(relay.Port()));
    std::string error;
    ASSERT_TRUE(OpenDataAccess(through, kDemoOperator, &error)) << error;
  }
  // The pattern covers the whole string and leaves only the digits: "host=h port=5433 user=x"
  // becomes "5433".
  int ServerPort() const {
    return std::stoi(std::regex_replace(ConnAs(kDemoOperator), std::regex(".*port=([0-9]+).*"), "$1"));
  }
  // The result is empty when the account set has no row.
  std::string HolderStored(int fund) {
    std::string holder;
    Raw()->Query("SELECT vc_fzr FROM zt_fzr WHERE l_ztbh = $1", {int64_t{fund}},
                 [&](const SqlRow& r) { holder = std::string(r.Text(0)); });
    return holder;
  }
};
// PostgreSQL only: SQLite works inside the process and has no connection that a relay could cut.
INSTANTIATE_TEST_SUITE_P(Stores, UnsettledTest, ::testing::Values(std::string("pg")));

struct UnsettledCase {
  CuttingRelay::Cut cut;
  const char* stored;  // what the store holds for account set 1 afterwards
  int64_t newHistory;  // history rows the save left: once or not at all, never twice
  bool dialogCloses;
  const char* status;
};

TEST_P(UnsettledTest, AnEditCutOffBehindItsCommitIsReadBackAndTold) {
  const UnsettledCase cases[] = {
      {CuttingRelay::AfterTheAnswer, "u3", 1, true, "已保存（连接中断后读回：账套1 成长一号：王五（u3））"},
      {CuttingRelay::BeforeTheServer, "u1", 0, false, "未保存（连接中断后读回：账套1 成长一号：张三（u1））"},
  };
  const int serverPort = std::stoi(std::regex_replace(ConnAs(kDemoOperator), std::regex(".*port=([0-9]+).*"), "$1"));
  for (const UnsettledCase& c : cases) {
    SCOPED_TRACE(c.stored);
    // Each case gets its own relay, since DidCut does not go back to false. It outlives the
    // window's connection, which is closed at the end of the loop body.
    CuttingRelay relay(serverPort);
    ASSERT_GT(relay.Port(), 0);
    const std::string through =
        std::regex_replace(std::regex_replace(ConnAs(kDemoOperator), std::regex("host=[^ ]+"), "host=127.0.0.1"),
                           std::regex("port=[0-9]+"), "port=" + std::to_string(relay.Port()));
    std::string error;
    ASSERT_TRUE(OpenDataAccess(through, kDemoOperator, &error)) << error;
    Open();
    ClickRow(1);
    const int64_t before = HistoryRows(1);
    boxes_.clear();

    // Armed only now, so that a COMMIT sent while the window was opening cannot use up the one
    // cut.
    relay.Arm(c.cut);
    bool closed = false;
    Application()->ModalHook = [&](TForm* f) {
      auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f);
      if (!d) return int(mrCancel);
      d->cbbFZR->SetCurrentValue("u3");
      d->BBtnOKClick(nullptr);
      closed = d->ModalResult() == mrOk;
      return closed ? int(mrOk) : int(mrCancel);
    };
    window_->btnEdit->click();
    // The hook refers to locals of this round, so it is taken out before they go.
    Application()->ModalHook = nullptr;

    EXPECT_TRUE(relay.DidCut());
    EXPECT_EQ(closed, c.dialogCloses);
    EXPECT_EQ(boxes_.join("\n"),
              QString("修改账套负责人|48|保存时与数据库的连接中断，未重复发送。数据库中现在是：\n账套1 成长一号：") +
                  (c.stored == std::string("u3") ? "王五（u3）" : "张三（u1）"));
    EXPECT_EQ(window_->StatusMessage(), QString::fromUtf8(c.status));
    EXPECT_EQ(HolderStored(1), c.stored);
    // The difference is taken per case because the restore below resets the person but not the
    // history.
    EXPECT_EQ(HistoryRows(1) - before, c.newHistory);
    EXPECT_EQ(Frame()->dsData->DataSet()->FieldByName("VC_FZR")->AsString(), c.stored);

    delete window_.data();
    CloseDataAccess();
    // Back as it was for the next case.
    Raw()->Exec("UPDATE zt_fzr SET vc_fzr = 'u1' WHERE l_ztbh = 1");
  }
}

// The same for a hand-over of two account sets: the dialog closes once the store holds both with
// the receiver, and the history holds each change once.
TEST_P(UnsettledTest, AHandoverCutOffBehindItsCommitIsReadBackAndTold) {
  CuttingRelay relay(ServerPort());
  ASSERT_GT(relay.Port(), 0);
  OpenThrough(relay);
  Open();
  // u1 holds account sets 1 and 4, so the hand-over changes both, and the sum of their histories
  // grows by 2.
  const int64_t before = HistoryRows(1) + HistoryRows(4);
  boxes_.clear();
  relay.Arm(CuttingRelay::AfterTheAnswer);
  Application()->ModalHook = [&](TForm* f) {
    // One hook answers both forms of the hand-over: the preview is accepted as it is, the dialog
    // is filled in.
    if (dynamic_cast<TFrmZTFZR_BulkPreview*>(f)) return int(mrOk);
    auto* d = dynamic_cast<TFrmZTFZR_Handover*>(f);
    if (!d) return int(mrCancel);
    d->cbbFrom->SetCurrentValue("u1");
    d->FromChange(d->cbbFrom);
    d->cbbTo->SetCurrentValue("u2");
    d->BBtnOK->click();
    return d->ModalResult() ? d->ModalResult() : int(mrCancel);
  };
  window_->btnHandover->click();
  Application()->ModalHook = nullptr;

  EXPECT_TRUE(relay.DidCut());
  EXPECT_EQ(boxes_.join("\n"),
            "移交|48|保存时与数据库的连接中断，未重复发送。数据库中现在是：\n"
            "账套1 成长一号：李四（u2）\n账套4 红利四号：李四（u2）");
  EXPECT_EQ(window_->StatusMessage(), "已把2个账套从张三移交给李四（连接中断后从数据库读回）");
  EXPECT_EQ(HolderStored(1), "u2");
  EXPECT_EQ(HolderStored(4), "u2");
  EXPECT_EQ(HistoryRows(1) + HistoryRows(4) - before, 2);
  EXPECT_EQ(Shown("VC_FZR").mid(0, 4), (QStringList{"李四", "李四", "王五", "李四"}));
}

// An import the same: the rows of the file read back, the list as the store holds them.
TEST_P(UnsettledTest, AnImportCutOffBehindItsCommitIsReadBackAndTold) {
  QTemporaryDir dir;
  const QString sheet = dir.filePath("a.csv");
  {
    // The inner block closes the file, so its buffered bytes are on disk before the import reads
    // it.
    QFile f(sheet);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("账套,负责人\n2,u1\n");
  }
  CuttingRelay relay(ServerPort());
  ASSERT_GT(relay.Port(), 0);
  OpenThrough(relay);
  Open();
  const int64_t before = HistoryRows(2);
  boxes_.clear();
  relay.Arm(CuttingRelay::AfterTheAnswer);
  BulkFileDialogHook = [&](const QString&, const QString&, bool save) { return save ? QString() : sheet; };
  Application()->ModalHook = [](TForm* f) { return f->ModalResult() ? f->ModalResult() : int(mrOk); };
  window_->btnImport->click();
  Application()->ModalHook = nullptr;
  BulkFileDialogHook = nullptr;

  EXPECT_TRUE(relay.DidCut());
  EXPECT_EQ(boxes_.join("\n"),
            "导入|48|保存时与数据库的连接中断，未重复发送。数据库中现在是：\n账套2 稳健二号：张三（u1）");
  EXPECT_EQ(window_->StatusMessage(), "导入时连接中断，列表已按数据库读回");
  EXPECT_EQ(HolderStored(2), "u1");
  EXPECT_EQ(HistoryRows(2) - before, 1);
  EXPECT_EQ(Shown("VC_FZR").mid(0, 2), (QStringList{"张三", "张三"}));
}

// One person for two ticked rows the same: the batch is in once the store holds both with her.
TEST_P(UnsettledTest, ASetPersonBatchCutOffBehindItsCommitIsReadBackAndTold) {
  CuttingRelay relay(ServerPort());
  ASSERT_GT(relay.Port(), 0);
  OpenThrough(relay);
  Open();
  const int64_t before = HistoryRows(1) + HistoryRows(4);
  ClickRow(1);
  ClickRow(4, Qt::ControlModifier);
  // The ticks decide whether the button is enabled. The actions are refreshed by hand first,
  // because a click on a disabled button does nothing.
  Application()->UpdateActions();
  ASSERT_TRUE(window_->btnSetPerson->isEnabled());
  boxes_.clear();
  relay.Arm(CuttingRelay::AfterTheAnswer);
  Application()->ModalHook = [&](TForm* f) {
    if (dynamic_cast<TFrmZTFZR_BulkPreview*>(f)) return int(mrOk);
    auto* d = dynamic_cast<TFrmZTFZR_SetPerson*>(f);
    if (!d) return int(mrCancel);
    d->cbbFZR->SetCurrentValue("u3");
    d->BBtnOK->click();
    return d->ModalResult() ? d->ModalResult() : int(mrCancel);
  };
  window_->btnSetPerson->click();
  Application()->ModalHook = nullptr;

  EXPECT_TRUE(relay.DidCut());
  EXPECT_EQ(boxes_.join("\n"),
            "设置负责人|48|保存时与数据库的连接中断，未重复发送。数据库中现在是：\n"
            "账套1 成长一号：王五（u3）\n账套4 红利四号：王五（u3）");
  EXPECT_EQ(window_->StatusMessage(), "已更新2个账套（连接中断后从数据库读回）");
  EXPECT_EQ(HolderStored(1), "u3");
  EXPECT_EQ(HolderStored(4), "u3");
  EXPECT_EQ(HistoryRows(1) + HistoryRows(4) - before, 2);
}

}  // namespace
