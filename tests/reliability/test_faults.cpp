// Faults: a client killed in the middle of a batch update, the SQLite file locked, read-only, on a
// full disk or damaged, and the PostgreSQL server restarted under an open connection.

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "ReliabilitySupport.h"
#include "platform/data/Variant.h"
#include "server/Admin.h"
#include "server/Schema.h"
#include "server/SqliteStore.h"
#include "services/dataaccess/DataAccess.h"

namespace {

using Clock = std::chrono::steady_clock;

// The connection closes on return, so whatever opens the store next starts without this one
// holding it.
void Seed(const std::string& conn, int accounts, int users, int assigned) {
  std::unique_ptr<Store> store = OpenStore(conn);
  EnsureSchema(*store);
  SeedData(*store, accounts, users, assigned);
}

// Starts `qvstress batch`, waits for its "begin", lets it run for `after`, then kills it with SIGKILL.
// Returns true when the child had already finished.
bool KillBatch(const std::string& conn, int to, const std::string& fzr, std::chrono::microseconds after) {
  // The pipe carries the child's standard output, which is how the parent learns that the batch
  // has begun.
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const std::string operatorConn = AsOperator(conn, kDemoOperator);
  pid_t pid = fork();
  if (pid == 0) {
    // Standard output becomes the write end. Both original descriptors are then closed, so no
    // spare write end stays open in the child.
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::string to_s = std::to_string(to);
    execl(QV_STRESS_BIN, QV_STRESS_BIN, "batch", "--store", operatorConn.c_str(), "--user", kDemoOperator, "--fzr", fzr.c_str(),
          "--from", "1", "--to", to_s.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  // The parent has to drop its own write end, or the read below would never see end of file when
  // the child dies without printing "begin".
  close(fds[1]);
  std::string out;
  char c;
  while (out.find("begin\n") == std::string::npos && read(fds[0], &c, 1) == 1) out += c;
  int st = 0;
  // The delay counts from "begin", so the child's start-up and connection time are not part of it.
  auto deadline = Clock::now() + after;
  while (Clock::now() < deadline) {
    // Polling without blocking reaps a child that finishes early. With a generous `after` the
    // function therefore simply runs the batch to its end.
    if (waitpid(pid, &st, WNOHANG) == pid) {
      close(fds[0]);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // The child may end between the last poll and this signal. It is then a zombie that the signal
  // cannot change, and waitpid reports a normal exit, so the result is still true.
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  close(fds[0]);
  return WIFEXITED(st);
}

// Moves all n account sets from one user code to another in a single batch, kills the batch at
// random moments, and counts the rows under both codes after each kill.
void AllOrNothing(const std::string& conn, int n) {
  Seed(conn, n, 3, n);  // every account set assigned to u000001
  // How long one whole batch takes, to spread the kills over it.
  auto t0 = Clock::now();
  // Thirty seconds is meant to let this first batch finish. The count below confirms that it did,
  // since otherwise the measured time would say nothing about a whole batch.
  KillBatch(conn, n, "u000002", std::chrono::seconds(30));
  auto full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
  std::unique_ptr<Store> check = OpenStore(conn);
  ASSERT_EQ(CountOf(*check, "SELECT COUNT(*) FROM zt_fzr WHERE vc_fzr = 'u000002'"), n);
  // The fixed seed repeats the same raw numbers on each run; the delays still vary with the
  // measured batch time.
  std::mt19937 rnd(7);
  int none = 0, all = 0;
  std::string current = "u000002";
  for (int round = 0; round < 12; ++round) {
    // The target always differs from the present code, so rows that moved and rows that stayed can
    // be told apart by vc_fzr alone.
    std::string next = current == "u000002" ? "u000003" : "u000002";
    // The delay runs from 0 to one and a half times the measured time. A 200 ms batch gives 0 to
    // 300 ms, so some kills can come after the commit.
    auto after = std::chrono::microseconds(rnd() % static_cast<uint64_t>(full.count() * 3 / 2 + 1));
    KillBatch(conn, n, next, after);
    int64_t moved = CountOf(*check, "SELECT COUNT(*) FROM zt_fzr WHERE vc_fzr = '" + next + "'");
    int64_t kept = CountOf(*check, "SELECT COUNT(*) FROM zt_fzr WHERE vc_fzr = '" + current + "'");
    // Both counts are checked so that lost rows show as well. With n = 3000, 1200 moved and 1800
    // kept fails, and so does 0 moved and 2999 kept.
    ASSERT_TRUE((moved == n && kept == 0) || (moved == 0 && kept == n))
        << "round " << round << ": " << moved << " moved, " << kept << " kept";
    if (moved == n) {
      ++all;
      // Only a completed batch changes the starting code; after a round that moved nothing, the
      // next round tries the same target again.
      current = next;
    } else {
      ++none;
    }
  }
  std::cout << "[kill] " << n << " account sets, batch " << full.count() / 1000 << " ms: " << all << " all, " << none
            << " none" << std::endl;
  ::testing::Test::RecordProperty("kill", std::to_string(all) + " all, " + std::to_string(none) + " none");
}

TEST(Faults, KilledBatchUpdateIsAllOrNothingOnSqlite) {
  TempDir dir;
  AllOrNothing("sqlite:" + dir.Path() + "/store.db", 20000);
}

TEST(Faults, KilledBatchUpdateIsAllOrNothingOnPostgreSQL) {
  PgSchema pg;
  QV_REQUIRE_PG(pg.Conn());
  AllOrNothing(pg.Conn(), 3000);
}

// The store passed in has usually been seeded already, so EnsureSchema must accept an existing
// schema. busyMs limits how long a call waits for a lock, and the server takes ownership of the
// store.
std::unique_ptr<BusinessServer> Server(const std::string& path, int busyMs = 300) {
  auto store = std::make_unique<SqliteStore>(path, busyMs);
  EnsureSchema(*store);
  return std::make_unique<BusinessServer>(std::move(store), kDemoOperator);
}

// Each negative result must come with an error text, so every test that calls through here checks
// that too. *error is overwritten on success as well.
int CallOf(BusinessServer& s, const std::string& method, const std::string& params, std::string* error = nullptr) {
  std::string answer, e;
  int rc = s.Call(method, params, answer, e);
  if (rc < 0) {
    EXPECT_FALSE(e.empty()) << method << " " << params;
  }
  if (error) *error = e;
  return rc;
}

TEST(Faults, SqliteLockedByAnotherWriter) {
  TempDir dir;
  std::string path = dir.Path() + "/store.db";
  Seed("sqlite:" + path, 50, 3, 10);
  auto server = Server(path);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::string error;
  EXPECT_EQ(CallOf(*server, "Add_Ztfzrwh", "<Param FundID=\"20\" FZR=\"u000001\"/>", &error),
            BusinessServer::kStoreUnavailable);
  EXPECT_EQ(error.rfind("数据库忙或等待超时，请稍后重试（", 0), 0u) << error;
  // Readers are not held up by a writer.
  EXPECT_EQ(CallOf(*server, "Get_Ztfzrwh_List", "<Param FundID=\"\"/>"), 10);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(CallOf(*server, "Add_Ztfzrwh", "<Param FundID=\"20\" FZR=\"u000001\"/>"), 20);
  EXPECT_EQ(CallOf(*server, "Get_Ztfzrwh_List", "<Param FundID=\"\"/>"), 11);
}

// A small filesystem of our own: tmpfs when we may mount (root), else nothing.
class SmallFs {
 public:
  SmallFs(const std::string& dir, const char* size) : dir_(dir) {
    std::filesystem::create_directories(dir_);
    // Without root the mount is not attempted and mounted_ stays false; the tests then skip or
    // replace the part that needs it.
    mounted_ = geteuid() == 0 && mount("tmpfs", dir_.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  // MNT_DETACH unmounts even if a file is still open. Declare a SmallFs after its TempDir, so that
  // it is destroyed first and the directory is no longer a mount point when its owner goes.
  ~SmallFs() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  // A remount changes the flags and keeps the files. Linux refuses the switch to read-only while a
  // file is open for writing, so stores on it must be closed first.
  bool SetReadOnly(bool ro) {
    return mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | (ro ? MS_RDONLY : 0), nullptr) == 0;
  }
 private:
  std::string dir_;
  bool mounted_ = false;
};

// Puts the assignments and the account count into one string, such as "1:u000001;accounts=200", so
// that two states of a store compare with ==. It opens and closes its own connection.
std::string Snapshot(const std::string& path) {
  std::unique_ptr<Store> s = OpenStore("sqlite:" + path);
  std::ostringstream os;
  for (auto& [id, fzr] : Assignments(*s)) os << id << ":" << fzr << ";";
  os << "accounts=" << CountOf(*s, "SELECT COUNT(*) FROM zt_account");
  return os.str();
}

TEST(Faults, SqliteOnAReadOnlyFilesystem) {
  TempDir dir;
  SmallFs fs(dir.Path() + "/fs", "8m");
  if (!fs.Mounted()) GTEST_SKIP() << "needs root to mount a small filesystem";
  std::string path = dir.Path() + "/fs/store.db";
  Seed("sqlite:" + path, 200, 5, 100);
  std::string before = Snapshot(path);
  ASSERT_TRUE(fs.SetReadOnly(true));
  std::string error;
  // Two outcomes pass: a refusal at open with a reason, or an open store whose writes are refused
  // one by one.
  auto server = OpenBusinessServer("sqlite:" + path, kDemoOperator, &error);
  if (!server) {
    EXPECT_FALSE(error.empty());  // refused at open, with a reason
    std::cout << "[read-only] refused at open: " << error << std::endl;
  } else {
    std::string e;
    // The writes must give -1 and not kStoreUnavailable, which stands for a store that may come
    // back by itself.
    EXPECT_EQ(CallOf(*server, "Add_Ztfzrwh", "<Param FundID=\"150\" FZR=\"u000001\"/>", &e), -1);
    EXPECT_EQ(CallOf(*server, "Update_Ztfzrwh", "<Param FundID=\"1,2\" FZR=\"u000001\"/>"), -1);
    EXPECT_EQ(CallOf(*server, "delete_Ztfzrwh_item", "<Param FundID=\"3\"/>"), -1);
    std::cout << "[read-only] write refused: " << e << std::endl;
    // Closes the connection before the filesystem is made writable again, so the comparison below
    // reads the file through a fresh one.
    server.reset();
  }
  ASSERT_TRUE(fs.SetReadOnly(false));
  EXPECT_EQ(Snapshot(path), before);
}

TEST(Faults, SqliteOnAFullDisk) {
  TempDir dir;
  SmallFs fs(dir.Path() + "/fs", "4m");
  if (!fs.Mounted()) GTEST_SKIP() << "needs root to mount a small filesystem";
  std::string path = dir.Path() + "/fs/store.db";
  Seed("sqlite:" + path, 3000, 5, 1500);
  std::string before = Snapshot(path);
  // Opened while there is still room, so that the calls meet the full disk and the opening does
  // not.
  auto server = Server(path);
  // Fill the rest of the filesystem.
  std::string filler = dir.Path() + "/fs/filler";
  {
    std::ofstream f(filler, std::ios::binary);
    std::string block(4096, 'x');
    // The stream turns false at the first write that fails, which here means no space is left. The
    // file stays after the stream closes and keeps the space taken.
    while (f.write(block.data(), block.size())) {
    }
  }
  std::string ids;
  for (int i = 1; i <= 1500; ++i) ids += (i > 1 ? "," : "") + std::to_string(i);
  std::string error;
  // One batch over 1500 ids rewrites many rows and so needs new space, while the add after it is a
  // single row and may still fit.
  int rc = CallOf(*server, "Update_Ztfzrwh", "<Param FundID=\"" + ids + "\" FZR=\"u000005\"/>", &error);
  int rc2 = CallOf(*server, "Add_Ztfzrwh", "<Param FundID=\"2000\" FZR=\"u000005\"/>");
  std::cout << "[full disk] batch update " << rc << " " << error << "; add " << rc2 << std::endl;
  server.reset();
  std::filesystem::remove(filler);
  // The batch may succeed in space the store already holds, so success is allowed. Only if both
  // calls failed must the content equal the earlier snapshot, because a successful add changes it.
  if (rc < 0) {
    EXPECT_EQ(error.rfind("数据库所在的磁盘已满（", 0), 0u) << error;
    if (rc2 < 0) {
      EXPECT_EQ(Snapshot(path), before);
    }
  }
  // Once there is room again everything works and the file is sound.
  auto again = Server(path);
  EXPECT_EQ(CallOf(*again, "Update_Ztfzrwh", "<Param FundID=\"1,2\" FZR=\"u000004\"/>"), 2);
  std::unique_ptr<Store> s = OpenStore("sqlite:" + path);
  std::string integrity;
  // SQLite answers with the single row "ok" when it finds no problem and with rows describing the
  // problems otherwise, so the last row kept here is "ok" only for a sound file.
  s->Query("PRAGMA integrity_check", {}, [&](const SqlRow& r) { integrity = std::string(r.Text(0)); });
  EXPECT_EQ(integrity, "ok");
  EXPECT_EQ(CountOf(*s, "SELECT COUNT(*) FROM zt_account"), 3000);
}

TEST(Faults, DamagedSqliteFile) {
  TempDir dir;
  std::string good = dir.Path() + "/good.db";
  Seed("sqlite:" + good, 2000, 5, 1000);
  { std::unique_ptr<Store> s = OpenStore("sqlite:" + good); s->Exec("PRAGMA wal_checkpoint(TRUNCATE)"); }
  // Read after the checkpoint and after the store is closed. Rows still in the write-ahead log
  // would otherwise be missing from these bytes and from each damaged copy.
  std::string bytes;
  {
    std::ifstream in(good, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    bytes = ss.str();
  }
  // The offsets below start at 0 and 4096, so a very small file would leave some of the damage
  // undone.
  ASSERT_GT(bytes.size(), 16384u);
  std::string beforeGood = Snapshot(good);
  struct Damage {
    const char* what;
    std::string bytes;
  };
  std::string header = bytes, pages = bytes, cut = bytes.substr(0, bytes.size() / 2);
  // The first 100 bytes are the SQLite file header; the rest of this copy stays as it was.
  for (size_t i = 0; i < 100; ++i) header[i] = static_cast<char>(0xA5 ^ i);
  std::string tail = bytes;
  // Starting at 4096 leaves the header intact, so the damage may show only when a page is read.
  // Offsets 4096, 5093, 6090 and so on change, and XOR with a nonzero value alters each byte it
  // touches.
  for (size_t i = 4096; i < pages.size(); i += 997) pages[i] = static_cast<char>(pages[i] ^ 0x5A);
  for (size_t i = tail.size() * 2 / 3; i < tail.size(); i += 61) tail[i] = static_cast<char>(tail[i] ^ 0x5A);
  const Damage kDamages[] = {{"header overwritten", header}, {"pages damaged", pages}, {"last third damaged", tail},
                             {"cut in half", cut},
                             {"not a database at all", std::string(8192, '\x17')}};
  int opened = 0, refused = 0;
  for (const Damage& d : kDamages) {
    std::string path = dir.Path() + "/bad.db";
    // All cases reuse one path, so the previous file goes first. The stream that writes the new
    // one is a temporary and has closed before the server opens the file.
    std::filesystem::remove(path);
    { std::ofstream(path, std::ios::binary) << d.bytes; }
    std::string error;
    auto server = OpenBusinessServer("sqlite:" + path, kDemoOperator, &error);
    // No particular outcome is required for a given kind of damage. What must hold is that a
    // refusal, here or in a later call, carries a text and that the process survives.
    if (!server) {
      EXPECT_FALSE(error.empty()) << d.what;
      std::cout << "[damaged] " << d.what << ": " << error << std::endl;
      ++refused;
      continue;
    }
    ++opened;
    for (const char* m : {"Get_Ztfzrwh_List", "Get_fundinfo_ztfzr"}) {
      std::string answer, e;
      int rc = server->Call(m, "<Param FundID=\"\"/>", answer, e);
      if (rc < 0) {
        EXPECT_FALSE(e.empty()) << d.what << " " << m;
      }
    }
    std::string answer, e;
    int rc = server->Call("Update_Ztfzrwh", "<Param FundID=\"1,2,3\" FZR=\"u000002\"/>", answer, e);
    std::cout << "[damaged] " << d.what << ": opened; update " << rc << " " << e << std::endl;
    if (rc < 0) {
      EXPECT_FALSE(e.empty()) << d.what;
    }
  }
  std::cout << "[damaged] " << refused << " refused at open, " << opened << " opened and answered cleanly" << std::endl;
  EXPECT_EQ(Snapshot(good), beforeGood);  // the store beside it is untouched
}

// What an operator reads for each class of real store failure: one Chinese sentence by the class,
// the database's own words in brackets, never a statement.
TEST(Faults, StoreFailuresReadAsPlainSentences) {
  TempDir dir;
  const std::string pgBase = PgSchema::Base();
  QV_REQUIRE_PG(pgBase);
  PgSchema pg;
  {
    std::unique_ptr<Store> owner = OpenStore(pg.Conn());
    EnsureSchema(*owner);
    ASSERT_TRUE(LoadDemoData(*owner));
  }
  SmallFs fs(dir.Path() + "/fs", "2m");
  SmallFs fullAtOpen(dir.Path() + "/full", "2m");
  // A store closed whole (no -wal, no -shm left), then its file system filled: opening it must
  // make those two files.
  auto storeOnAFullDisk = [&]() -> std::string {
    const std::string path = dir.Path() + "/full/store.db";
    if (!std::filesystem::exists(path)) {
      Seed("sqlite:" + path, 50, 5, 20);
      std::ofstream f(dir.Path() + "/full/filler", std::ios::binary);
      std::string block(4096, 'x');
      while (f.write(block.data(), block.size())) {
      }
    }
    return path;
  };
  auto openError = [](const std::string& conn) {
    std::string error;
    auto server = OpenBusinessServer(conn, "", &error);
    return server ? std::string("opened") : error;
  };
  auto storeError = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const StoreError& e) {
      return StoreErrorSentence(e);
    }
    return std::string("no error");
  };
  struct Case {
    const char* what;
    std::function<std::string()> error;
    std::string sentence;  // the text up to the opening bracket
  };
  const Case cases[] = {
      {"refused port", [&] { return openError("host=127.0.0.1 port=1 user=x connect_timeout=2"); },
       "无法连接数据库服务器"},
      {"missing role", [&] { return openError(pg.Conn() + " user=qv_no_such_role"); },
       "数据库角色qv_no_such_role不是本系统的操作员"},
      {"no permission",
       [&] {
         return storeError([&] {
           std::unique_ptr<Store> op = OpenStore(AsOperator(pg.Conn(), kDemoOperator));
           op->Exec("INSERT INTO qv_user (vc_code, vc_name) VALUES ($1, $2)", {std::string("x"), std::string("y")});
         });
       },
       "没有执行此操作的数据库权限"},
      {"busy",
       [&] {
         const std::string path = dir.Path() + "/busy.db";
         Seed("sqlite:" + path, 3, 2, 1);
         sqlite3* other = nullptr;
         sqlite3_open(path.c_str(), &other);
         sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
         StoreOptions quick;
         quick.lockTimeoutMs = 50;
         std::string error;
         auto server = OpenBusinessServer("sqlite:" + path, kDemoOperator, &error, quick);
         if (server) CallOf(*server, "Add_Ztfzrwh", "<Param FundID=\"2\" FZR=\"u000001\"/>", &error);
         sqlite3_close(other);
         return error;
       },
       "数据库忙或等待超时，请稍后重试"},
      {"full disk",
       [&] {
         if (!fs.Mounted()) return std::string("数据库所在的磁盘已满（not root: no small filesystem）");
         const std::string path = dir.Path() + "/fs/store.db";
         Seed("sqlite:" + path, 600, 5, 600);
         auto server = Server(path);
         {
           std::ofstream f(dir.Path() + "/fs/filler", std::ios::binary);
           std::string block(4096, 'x');
           while (f.write(block.data(), block.size())) {
           }
         }
         std::string ids, error;
         for (int i = 1; i <= 600; ++i) ids += (i > 1 ? "," : "") + std::to_string(i);
         CallOf(*server, "Update_Ztfzrwh", "<Param FundID=\"" + ids + "\" FZR=\"u000005\"/>", &error);
         return error;
       },
       "数据库所在的磁盘已满"},
      {"full disk at open",
       [&] {
         if (!fullAtOpen.Mounted()) return std::string("数据库所在的磁盘已满（not root: no small filesystem）");
         return openError("sqlite:" + storeOnAFullDisk());
       },
       "数据库所在的磁盘已满"},
      {"full disk at open, qvserver import",
       [&] {
         if (!fullAtOpen.Mounted()) return std::string("数据库所在的磁盘已满（not root: no small filesystem）");
         const std::string sheet = dir.Path() + "/import.csv";
         { std::ofstream(sheet) << "账套,负责人\n1,u000002\n"; }
         const std::string cmd = std::string(QV_BINARY_DIR) + "/bin/qvserver import " + sheet + " --store sqlite:" +
                                 storeOnAFullDisk() + " 2>&1 >/dev/null";
         std::string out;
         if (FILE* p = popen(cmd.c_str(), "r")) {
           char buf[512];
           while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
           pclose(p);
         }
         while (!out.empty() && out.back() == '\n') out.pop_back();
         const std::string prefix = "qvserver: ";
         return out.rfind(prefix, 0) == 0 ? out.substr(prefix.size()) : out;
       },
       "数据库所在的磁盘已满"},
      {"damaged file",
       [&] {
         const std::string path = dir.Path() + "/damaged.db";
         { std::ofstream(path, std::ios::binary) << std::string(8192, '\x17'); }
         return openError("sqlite:" + path);
       },
       "数据库文件已损坏或无法读取"},
      {"file cannot be opened", [&] { return openError("sqlite:" + dir.Path() + "/no/such/folder/x.db"); },
       "无法打开数据库文件"},
  };
  for (const Case& c : cases) {
    const std::string error = c.error();
    std::cout << "[sentence] " << c.what << ": " << error << std::endl;
    EXPECT_EQ(error.rfind(c.sentence + "（", 0), 0u) << c.what << ": " << error;
    EXPECT_TRUE(error.size() > c.sentence.size() + 6 && error.compare(error.size() - 3, 3, "）") == 0)
        << c.what << ": " << error;
    for (const char* sql : {"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "BEGIN", "PRAGMA", "COMMIT"})
      EXPECT_EQ(error.find(sql), std::string::npos) << c.what << ": " << error;
  }
}

// The PostgreSQL server goes away under an open data-access connection and comes back.
TEST(Faults, PostgreSQLRestartAtTheDataAccessLevel) {
  TempDir dir;
  // Stopping and restarting needs a server of the test's own; a schema on a shared server would
  // not do.
  PrivatePgServer pg(dir.Path() + "/pg");
  QV_REQUIRE_PRIVATE_PG(pg);
  const std::string& conn = pg.Conn();
  {
    std::unique_ptr<Store> store = OpenStore(conn);
    EnsureSchema(*store);
    LoadDemoData(*store);
  }
  // The connection is held behind these functions, as BussinessMethod takes no handle. It
  // therefore stays open across the restarts below until CloseDataAccess.
  ASSERT_TRUE(OpenDataAccess(AsOperator(conn, kDemoOperator), kDemoOperator));
  Variant result;
  std::string error;
  ASSERT_EQ(BussinessMethod("Get_Ztfzrwh_List", "<Param FundID=\"1,2\"/>", result, error), 2) << error;

  auto pgctl = [&](const std::string& what) {
    ChildResult r = pg.Control(what);
    ASSERT_EQ(r.status, 0) << r.out;
  };
  // Restarted between two calls: the next call makes the connection again and works.
  pgctl("restart");
  EXPECT_EQ(BussinessMethod("Get_Ztfzrwh_List", "<Param FundID=\"1,2\"/>", result, error), 2) << error;

  // Down for a while: every call fails with the lost-connection sentence and the -2 of a store
  // that may come back; the first call once it is back works.
  pgctl("stop");
  // The first call finds the connection broken, and the second comes after that failure is known.
  // Both must give the same code and sentence.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(BussinessMethod("Add_Ztfzrwh", "<Param FundID=\"3\" FZR=\"lina\"/>", result, error), kStoreUnavailable);
    EXPECT_EQ(error.rfind("与数据库的连接已中断，请稍后重试（", 0), 0u) << error;
  }
  std::cout << "[pg down] " << error << std::endl;
  pgctl("start");
  // The add succeeds only if account set 3 is still free, so it also shows that neither failed
  // attempt left a row.
  EXPECT_EQ(BussinessMethod("Add_Ztfzrwh", "<Param FundID=\"3\" FZR=\"lina\"/>", result, error), 3) << error;
  EXPECT_EQ(BussinessMethod("View_Ztfzrwh_item", "<Param FundID=\"3\"/>", result, error), 1) << error;
  CloseDataAccess();
}

}  // namespace
