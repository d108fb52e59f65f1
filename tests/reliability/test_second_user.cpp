// A second person logged in on the same machine: racing the names an export or a PDF passes
// through in a shared folder, and preparing the settings block's name in advance. The operator's
// files stay as they were and the export is whole; an object the other user made is refused.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <QApplication>
#include <QProcess>

#include "ReliabilitySupport.h"
#include "pubutils/qvPubUtils.h"
#include "platform/data/DataSet.h"
#include "platform/grid/DBGridEh.h"
#include "platform/os/PrivateFiles.h"
#include "platform/os/SharedMemory.h"
#include "server/Admin.h"
#include "server/Schema.h"
#include "services/reports/RepActions.h"
#include "tests/common/OtherUser.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// What the other user's racer managed, in memory shared with it.
struct RaceCounts {
  long rounds, seenFiles, plantedAtVanishedNames, plantedInFolders, foldersSwapped;
};

// The other user's racer, until it is stopped: every file of the operator's that shows up in the
// shared folder is watched, and once it vanishes a link to the operator's store takes its name
// (the name would be opened again or renamed into place); every folder of the operator's gets a
// link planted inside and is swapped for a link to the store's folder.
int Race(const std::string& shared, const std::string& precious, const std::vector<std::string>& finals,
         RaceCounts* counts) {
  const std::string preciousDir = precious.substr(0, precious.rfind('/'));
  std::set<std::string> watched;
  for (long swap = 0;; ++counts->rounds) {
    DIR* d = opendir(shared.c_str());
    if (!d) return 1;
    std::set<std::string> present;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == ".." || name.rfind("atk-", 0) == 0) continue;
      present.insert(name);
      const std::string path = shared + "/" + name;
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0 || st.st_uid == getuid()) continue;
      if (S_ISREG(st.st_mode) && watched.insert(name).second) ++counts->seenFiles;
      if (S_ISDIR(st.st_mode)) {
        for (const std::string& f : finals)
          if (symlink(precious.c_str(), (path + "/" + f).c_str()) == 0) ++counts->plantedInFolders;
        const std::string away = shared + "/atk-" + std::to_string(swap++);
        if (rename(path.c_str(), away.c_str()) == 0) {
          ++counts->foldersSwapped;
          symlink(preciousDir.c_str(), path.c_str());
        }
      }
    }
    closedir(d);
    for (const std::string& name : watched)
      if (!present.count(name) && symlink(precious.c_str(), (shared + "/" + name).c_str()) == 0)
        ++counts->plantedAtVanishedNames;
  }
}

// A grid over n rows, as the list frame gives the report actions.
struct ReportSource {
  TADODataSet ds;
  TDataSource src;
  QWidget frame;
  TDBGridEh* grid;
  explicit ReportSource(int rows) {
    auto rs = Recordset::Create({{"L_ZTBH", ftInteger}, {"VC_FZR", ftWideString}});
    for (int i = 1; i <= rows; ++i) rs->AddRow({Variant(i), Variant("用户" + std::to_string(i))});
    ds.SetRecordset(rs);
    src.SetDataSet(&ds);
    grid = new TDBGridEh(&frame);
    grid->setObjectName("DBGridEh1");
    for (const char* f : {"L_ZTBH", "VC_FZR"}) {
      TColumnEh* c = grid->Columns()->Add();
      c->SetFieldName(f);
      c->Title()->SetCaption(f);
      c->SetWidth(100);
    }
    grid->SetDataSource(&src);
  }
};

// Entries the operator (root) left in the shared folder besides the finished files: only folders
// the other user moved away (empty) may remain.
std::vector<std::string> OperatorLeftovers(const std::string& shared, const std::vector<std::string>& finals) {
  std::vector<std::string> out;
  DIR* d = opendir(shared.c_str());
  while (dirent* e = d ? readdir(d) : nullptr) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || std::find(finals.begin(), finals.end(), name) != finals.end()) continue;
    struct stat st {};
    const std::string path = shared + "/" + name;
    if (lstat(path.c_str(), &st) != 0 || st.st_uid != geteuid()) continue;
    bool emptyMovedFolder = S_ISDIR(st.st_mode) && name.rfind("atk-", 0) == 0 &&
                            std::distance(std::filesystem::directory_iterator(path), {}) == 0;
    if (!emptyMovedFolder) out.push_back(name);
  }
  if (d) closedir(d);
  return out;
}

TEST(SecondUser, ExportAndPdfInASharedFolderWhileAnotherUserRacesTheirNames) {
  OtherUser other;
  if (!other.Available()) GTEST_SKIP() << other.WhyNot();
  TempDir home;  // the operator's own folder: root, 0700
  const std::string store = home.Path() + "/qvztfzrwh.db";
  {
    std::unique_ptr<Store> s = OpenStore("sqlite:" + store);
    EnsureSchema(*s);
    ASSERT_TRUE(LoadDemoData(*s));
  }
  chmod(home.Path().c_str(), 0755);  // a home others may look into, as most are
  const std::string storeBytes = ReadAll(store);
  ASSERT_FALSE(storeBytes.empty());
  const std::vector<std::string> finals = {"list.xlsx", "list.pdf"};
  ReportSource source(20000);
  TRepExportExcel::ProgressThreshold = 1 << 30;

  struct Folder {
    mode_t mode;
    const char* what;
  };
  for (Folder f : {Folder{0777, "shared folder"}, Folder{01777, "sticky shared folder"}}) {
    SCOPED_TRACE(f.what);
    SharedFolder shared(f.mode);
    auto* counts = static_cast<RaceCounts*>(
        mmap(nullptr, sizeof(RaceCounts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(counts, MAP_FAILED);
    std::memset(counts, 0, sizeof *counts);
    // Both final names are the other user's links to the store before the operator starts.
    ASSERT_EQ(other.Run([&] {
      for (const std::string& name : finals)
        if (symlink(store.c_str(), (shared.Path() + "/" + name).c_str()) != 0) return 1;
      return 0;
    }), 0);
    struct Racer {  // stopped also when an assertion leaves early
      pid_t pid = -1;
      void Stop() {
        if (pid > 0) OtherUser::Stop(pid);
        pid = -1;
      }
      ~Racer() { Stop(); }
    } racer;
    racer.pid = other.Start([&] { return Race(shared.Path(), store, finals, counts); });

    TRepExportExcel exporter(&source.frame);
    exporter.SetSource(&source.frame);
    const bool exported = exporter.ExportTo(QString::fromStdString(shared.Path() + "/list.xlsx"));
    TRepPrintAction print(&source.frame);
    print.SetSource(&source.frame);
    print.SetReportTitle("账套负责人维护");
    const bool printed = print.PrintToPdf(QString::fromStdString(shared.Path() + "/list.pdf"));
    racer.Stop();

    EXPECT_TRUE(ReadAll(store) == storeBytes) << "the operator's store was written";
    EXPECT_TRUE(exported) << exporter.LastError().toStdString();
    EXPECT_TRUE(printed) << print.LastError().toStdString();
    for (const std::string& name : finals) {
      struct stat st {};
      ASSERT_EQ(lstat((shared.Path() + "/" + name).c_str(), &st), 0) << name;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << name << " is not the operator's file";
      EXPECT_EQ(st.st_uid, geteuid()) << name;
      EXPECT_EQ(st.st_mode & 07777, DocumentMode()) << name;
    }
    QProcess unzip;
    unzip.start("unzip", {"-p", QString::fromStdString(shared.Path() + "/list.xlsx"), "xl/worksheets/sheet1.xml"});
    unzip.waitForFinished(60000);
    const QByteArray sheet = unzip.readAllStandardOutput();
    EXPECT_TRUE(sheet.contains("用户20000") && sheet.contains("用户1<")) << "the export is not whole";
    const std::string pdf = ReadAll(shared.Path() + "/list.pdf");
    EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
    EXPECT_NE(pdf.find("%%EOF", pdf.size() > 16 ? pdf.size() - 16 : 0), std::string::npos);
    EXPECT_EQ(OperatorLeftovers(shared.Path(), finals), std::vector<std::string>{});
    std::printf("%s: racer rounds %ld, operator files seen %ld, links planted at vanished names %ld, "
                "inside folders %ld, folders swapped %ld\n",
                f.what, counts->rounds, counts->seenFiles, counts->plantedAtVanishedNames, counts->plantedInFolders,
                counts->foldersSwapped);
    EXPECT_GT(counts->rounds, 0);
    munmap(counts, sizeof *counts);
  }
  // The store still opens as a store.
  int64_t assigned = 0;
  EXPECT_TRUE(OpenStore("sqlite:" + store)->QueryInt("SELECT COUNT(*) FROM zt_fzr", {}, assigned));
  EXPECT_EQ(assigned, 80);
}

// The other way round: the operator is the second user, and the name the export would take in a
// sticky shared folder belongs to someone else's file. The export is refused, the sentence says
// whose the file is, and that file stays as it was.
TEST(SecondUser, ExportOverAnotherUsersFileInAStickyFolderSaysWhoseItIs) {
  OtherUser operatorUser;
  if (!operatorUser.Available()) GTEST_SKIP() << operatorUser.WhyNot();
  SharedFolder shared(01777);
  const std::string theirs = shared.Path() + "/list.xlsx";
  { std::ofstream(theirs) << "not yours"; }
  chmod(theirs.c_str(), 0644);
  ReportSource source(50);
  TRepExportExcel::ProgressThreshold = 1 << 30;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int rc = operatorUser.Run([&] {
    close(fds[0]);
    TRepExportExcel exporter(&source.frame);
    exporter.SetSource(&source.frame);
    const bool exported = exporter.ExportTo(QString::fromStdString(theirs));
    const QByteArray why = exporter.LastError().toUtf8();
    (void)!write(fds[1], why.constData(), size_t(why.size()));
    close(fds[1]);
    return exported ? 1 : 0;
  });
  close(fds[1]);
  std::string error;
  char buf[1024];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) error.append(buf, size_t(n));
  close(fds[0]);
  EXPECT_EQ(rc, 0) << "the export replaced another user's file";
  EXPECT_EQ(error, "导出失败：目标文件“" + theirs + "”属于其他用户，不能覆盖，请换一个文件名或文件夹（Operation not permitted）。");
  EXPECT_EQ(ReadAll(theirs), "not yours");
  EXPECT_EQ(OperatorLeftovers(shared.Path(), {"list.xlsx"}), std::vector<std::string>{});
}

// Objects under the settings block's name that the module must not take: another user's, or ours
// with group or other access. The object is left exactly as it was.
TEST(SecondUser, TheModuleRefusesASettingsBlockThatIsNotPrivate) {
  OtherUser other;
  struct Case {
    bool byOther;
    mode_t mode;
    const char* error;  // nullptr: opened
  };
  const Case cases[] = {
      {true, 0666, "belongs to another user"}, {true, 0600, "belongs to another user"},
      {true, 0644, "belongs to another user"}, {false, 0644, "is open to other users (mode 0644)"},
      {false, 0660, "is open to other users"}, {false, 0602, "is open to other users"},
      {false, 0600, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.byOther ? "other user's, mode " : "own, mode ") + std::to_string(c.mode));
    if (c.byOther && !other.Available()) {
      std::printf("skipped: %s\n", other.WhyNot().c_str());
      continue;
    }
    const int32_t handle = 1200000000 + static_cast<int32_t>(getpid() % 100000) * 16 + n++;
    const std::string name = GlobalMemoryName(handle);
    auto make = [&] {
      int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, c.mode);
      if (fd < 0 || fchmod(fd, c.mode) != 0 || ftruncate(fd, kGlobalMemorySize) != 0) return 1;
      std::vector<unsigned char> marker(kGlobalMemorySize, 0xEE);
      return write(fd, marker.data(), marker.size()) == static_cast<ssize_t>(marker.size()) ? 0 : 1;
    };
    ASSERT_EQ(c.byOther ? other.Run(make) : make(), 0);
    struct stat before {};
    ASSERT_EQ(stat(("/dev/shm" + name).c_str(), &before), 0);
    if (c.error) {
      try {
        OpenGlobalMemory(handle);
        ADD_FAILURE() << "opened";
      } catch (const OSError& e) {
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
      }
      EXPECT_FALSE(GlobalMemoryOpen());
    } else {
      OpenGlobalMemory(handle);
      EXPECT_TRUE(GlobalMemoryOpen());
      EXPECT_EQ(static_cast<uint32_t>(GlobalMemoryVariant->GridRowColor), 0xEEEEEEEEu);
    }
    CloseGlobalMemory();
    struct stat after {};
    ASSERT_EQ(stat(("/dev/shm" + name).c_str(), &after), 0) << "the object was removed";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(ReadAll("/dev/shm" + name), std::string(kGlobalMemorySize, '\xEE'));
    SharedMemoryBlock::Remove(name);
  }
}

}  // namespace
