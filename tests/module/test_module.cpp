// The module's shared settings block, its host services, and the built module loaded as a host does.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QPalette>
#include <QPointer>
#include <QWidget>

#include "pubutils/ModuleNavigator.h"
#include "pubutils/qvPubUtils.h"
#include "platform/data/StringList.h"
#include "platform/data/Variant.h"
#include "platform/os/Paths.h"
#include "platform/os/SharedMemory.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "services/dataaccess/DataAccess.h"

namespace fs = std::filesystem;

namespace {

// QV_BINARY_DIR comes from the build. The module, its plug-ins and module_probe are all loaded
// from this directory by full path, so they must be built before the BuiltModule tests run.
const std::string kBin = std::string(QV_BINARY_DIR) + "/bin";

// A handle no real process has, unique per test process (pids stay far below 10^9).
int32_t FakeHandle(int n = 0) { return 1000000000 + static_cast<int32_t>(getpid()) * 4 + n; }

// Linux shows POSIX shared memory objects as files under /dev/shm. The name already begins with
// its slash, so 4711 gives /dev/shm/GlobalMemoryVariantOf4711. A stat neither opens nor maps the
// object, so asking does not change what is being tested.
bool BlockExists(const std::string& name) {
  struct stat st {};
  return stat(("/dev/shm" + name).c_str(), &st) == 0;
}

// Removes a block and closes the module's view whatever a test leaves behind.
struct BlockGuard {
  std::vector<std::string> names;
  // Runs on an early ASSERT return as well. The tests declare the guard ahead of the host's
  // SharedMemoryBlock, so it is destroyed after that one. It closes the module's view first and
  // then removes the names, whoever made them.
  ~BlockGuard() {
    CloseGlobalMemory();
    for (const auto& n : names) SharedMemoryBlock::Remove(n);
  }
};

// Publishes a block as a host does, with recognisable colours.
void PublishHostBlock(SharedMemoryBlock& block, const std::string& name) {
  block.OpenOrCreate(name, kGlobalMemorySize);
  auto* p = static_cast<unsigned char*>(block.Data());
  // Copies the bytes at a raw offset instead of going through the struct. The tests read the same
  // values back by field name, so a field that shifts in TGlobalMemoryVariant makes them fail.
  auto put = [p](size_t offset, int32_t v) { std::memcpy(p + offset, &v, 4); };
  // The fill has to come before the colours, which it would otherwise overwrite. It also leaves a
  // non-zero pattern everywhere else, so a block the module had zeroed or replaced would be
  // noticed.
  std::memset(p, 0xEE, kGlobalMemorySize);  // the host's own bytes
  // The offsets 256, 260, 268 and 308 are read back as GridRowColor, GridAltRowColor,
  // GridSelectedColor and GridStateFontColor.
  put(256, 0x00FFFFFF);
  put(260, 0x00F0F0F0);
  put(268, 0x00FF8000);
  put(308, 0x000000FF);
}

// "r--s" etc. of the mapping that holds address p, from /proc/self/maps.
std::string MappingPermissions(const void* p) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  auto a = reinterpret_cast<uintptr_t>(p);
  while (std::getline(maps, line)) {
    uintptr_t from = 0, to = 0;
    char perms[8] = {0};
    // The end address of a mapping is exclusive, hence a < to; with <=, an address at the start of
    // one mapping could be taken for the one before it. The width 7 leaves room for the
    // terminating zero in perms.
    if (std::sscanf(line.c_str(), "%lx-%lx %7s", &from, &to, perms) == 3 && a >= from && a < to) return perms;
  }
  // No mapping holds the address. The caller's substr(0, 2) of this is empty too, so its
  // comparison with "r-" fails instead of throwing.
  return "";
}

// A demo store of its own for the window's business calls; message boxes and modal dialogs
// are recorded instead of waiting for an operator.
class DemoStoreAndHooks {
 public:
  // The directory carries the pid, so test processes running side by side do not share a store.
  // The store is created and opened before the hooks go in. The checks are EXPECT because a fatal
  // ASSERT cannot return from a constructor.
  DemoStoreAndHooks() : dir_(fs::temp_directory_path() / ("qvmodule_store_" + std::to_string(getpid()))) {
    fs::create_directories(dir_);
    std::string error;
    std::string conn = EnsureStoreIn(dir_, error);
    EXPECT_FALSE(conn.empty()) << error;
    EXPECT_TRUE(OpenDataAccess(conn, "admin", &error)) << error;
    // Both hooks capture this, so they may not outlive the object. Answering IDOK lets the calling
    // code carry on as if the operator had confirmed, while the text is kept for the test to
    // check.
    Application()->MessageBoxHook = [this](const QString& text, const QString& caption, int) {
      boxes.push_back(caption.toStdString() + ": " + text.toStdString());
      return IDOK;
    };
    Application()->ModalHook = [this](TForm*) {
      boxes.push_back("modal form");
      return 2;
    };
  }
  // The hooks go first because they point into this object, and the data access is closed before
  // the directory under it is deleted. The error_code form of remove_all keeps a failed deletion
  // from throwing out of a destructor.
  ~DemoStoreAndHooks() {
    Application()->MessageBoxHook = nullptr;
    Application()->ModalHook = nullptr;
    CloseDataAccess();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // EnsureDefaultStore takes no directory, so XDG_DATA_HOME is pointed at dir for the length of
  // the call and then put back. The old value is copied into a string first, since setenv may
  // invalidate what getenv returned. A variable that was unset is unset again, not left empty.
  static std::string EnsureStoreIn(const fs::path& dir, std::string& error) {
    const char* old = std::getenv("XDG_DATA_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    std::string conn = EnsureDefaultStore(&error);
    if (old) {
      setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    return conn;
  }
  // What would have waited for an operator, in order. A test that expects a quiet run compares it
  // with an empty list.
  std::vector<std::string> boxes;

 private:
  fs::path dir_;
};

// ---- The shared settings block

TEST(GlobalMemory, NameIsTheHandleInDecimal) {
  // The leading slash is part of the name, as shm_open wants it, and a negative handle keeps its
  // sign.
  EXPECT_EQ(GlobalMemoryName(4711), "/GlobalMemoryVariantOf4711");
  EXPECT_EQ(GlobalMemoryName(-5), "/GlobalMemoryVariantOf-5");
}

TEST(GlobalMemory, CreatedZeroFilledWithoutAHostAndRemovedAtClose) {
  BlockGuard g{{GlobalMemoryName(FakeHandle())}};
  // A block left under this name would be opened as a host's, and the test would then check the
  // wrong path.
  ASSERT_FALSE(BlockExists(g.names[0]));
  OpenGlobalMemory(FakeHandle());
  ASSERT_TRUE(GlobalMemoryOpen());
  ASSERT_TRUE(BlockExists(g.names[0]));
  // Goes over the raw bytes and not just the named fields, so the gaps between fields are checked
  // for zero as well.
  const auto* bytes = reinterpret_cast<const unsigned char*>(GlobalMemoryVariant);
  for (size_t i = 0; i < kGlobalMemorySize; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  EXPECT_EQ(GlobalMemoryVariant->GridRowColor, 0);
  EXPECT_EQ(GlobalMemoryVariant->GridStateFontColor, 0);
  CloseGlobalMemory();
  EXPECT_FALSE(GlobalMemoryOpen());
  // Nobody else would remove a block the module made itself.
  EXPECT_FALSE(BlockExists(g.names[0]));
}

TEST(GlobalMemory, OpensTheHostsBlockReadOnlyAndLeavesItThere) {
  BlockGuard g{{GlobalMemoryName(FakeHandle())}};
  SharedMemoryBlock host;
  PublishHostBlock(host, g.names[0]);
  OpenGlobalMemory(FakeHandle());
  ASSERT_TRUE(GlobalMemoryOpen());
  EXPECT_EQ(GlobalMemoryVariant->GridRowColor, 0x00FFFFFF);
  EXPECT_EQ(GlobalMemoryVariant->GridAltRowColor, 0x00F0F0F0);
  EXPECT_EQ(GlobalMemoryVariant->GridSelectedColor, 0x00FF8000);
  EXPECT_EQ(GlobalMemoryVariant->GridStateFontColor, 0x000000FF);
  // The first two letters are read and write permission: "r-" means that a write through the
  // module's view would fault.
  EXPECT_EQ(MappingPermissions(GlobalMemoryVariant).substr(0, 2), "r-");

  // The host's later writes show through; an open block stays open for another handle.
  int32_t changed = 0x00123456;
  // Offset 260 is GridAltRowColor. The write goes through the host's own mapping, so seeing it in
  // the module's view proves that both map the same memory and that no copy was taken.
  std::memcpy(static_cast<char*>(host.Data()) + 260, &changed, 4);
  EXPECT_EQ(GlobalMemoryVariant->GridAltRowColor, 0x00123456);
  const TGlobalMemoryVariant* view = GlobalMemoryVariant;
  // Opening again while a block is mapped does nothing, even with another handle: the pointer
  // stays the same and no block appears under the second name.
  OpenGlobalMemory(FakeHandle(1));
  EXPECT_EQ(GlobalMemoryVariant, view);
  EXPECT_FALSE(BlockExists(GlobalMemoryName(FakeHandle(1))));

  CloseGlobalMemory();
  EXPECT_TRUE(BlockExists(g.names[0]));  // the host's to remove
}

TEST(GlobalMemory, RefusesAnExistingObjectTooSmallAndLeavesNothingOpen) {
  BlockGuard g{{GlobalMemoryName(FakeHandle())}};
  // O_EXCL makes this fail if the name is already taken, so the object is certain to be the one
  // sized here to 100 bytes.
  int fd = shm_open(g.names[0].c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 100), 0);
  close(fd);
  try {
    OpenGlobalMemory(FakeHandle());
    // Reached only if the open did not throw. Mapping an object shorter than the struct would
    // otherwise show up later, as a bus error on reading a field past its last page.
    FAIL() << "a 100-byte object was mapped as the 352-byte block";
  } catch (const OSError& e) {
    // The message must name the size that was found, so that whoever reads it can tell which
    // object is in the way.
    EXPECT_NE(std::string(e.what()).find("100 bytes"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(GlobalMemoryOpen());
  EXPECT_EQ(GlobalMemoryVariant, nullptr);
  EXPECT_TRUE(BlockExists(g.names[0]));  // not ours: refused, not removed

  // Nothing stayed half open: a proper block opens afterwards.
  SharedMemoryBlock::Remove(g.names[0]);
  OpenGlobalMemory(FakeHandle());
  EXPECT_TRUE(GlobalMemoryOpen());
}

// ---- FillDictionaryLists, through a stand-in for qvCommon's FillDictionaryToItems

std::vector<std::pair<std::string, std::string>> gEntries;
std::vector<std::string> gFillCalls;

// Answers from gEntries, which the test sets beforehand. It clears and fills whichever lists it is
// given but always returns the number of entries, so a call with both lists null still reports 2
// for two entries.
int FakeFillDictionaryToItems(const char* name, TStringList* values, TStringList* captions) {
  gFillCalls.push_back(name);
  if (values) values->Clear();
  if (captions) captions->Clear();
  for (const auto& [code, caption] : gEntries) {
    if (values) values->Add(code);
    if (captions) captions->Add(caption);
  }
  return static_cast<int>(gEntries.size());
}
double FakeGetDatabaseDate() { return 45000.75; }  // 2023-03-15 18:00

// Matches the library by its .dll name, the form in which the services ask for it. Any other
// library or function is answered with null, as if it were not installed.
void* FakeCommon(const std::string& lib, const std::string& func) {
  if (lib != "qvCommon.dll") return nullptr;
  if (func == "FillDictionaryToItems") return reinterpret_cast<void*>(&FakeFillDictionaryToItems);
  if (func == "GetDatabaseDate") return reinterpret_cast<void*>(&FakeGetDatabaseDate);
  return nullptr;
}
void* NoLibraries(const std::string&, const std::string&) { return nullptr; }

// Swaps the library lookup for one scope. The destructor sets null and does not restore the former
// lookup, so guards must not be nested: the inner one would end the outer one's effect.
struct LookupGuard {
  explicit LookupGuard(TLibraryLookup l) { SetLibraryLookup(l); }
  ~LookupGuard() { SetLibraryLookup(nullptr); }
};

struct DictCase {
  const char* what;
  const char* name;
  std::vector<std::pair<std::string, std::string>> entries;
  bool addAll;
  Variant prefix;
  // The expected return value, which counts dictionary entries only. With add-all and two entries
  // each list holds three items, but the count stays 2.
  int count;
  std::vector<std::string> values;
  std::vector<std::string> captions;
};

// Code and caption. The table below copies these while it is being initialised, so they have to
// stay defined above it.
const std::pair<std::string, std::string> kZhang{"u1", "张三"}, kLi{"u2", "李四"};

// In the row with add-all and a true switch, u1 and u2 give the values 0, u1, u2 and the captions
// <全部>, u1_张三, u2_李四. The added item gets no prefix, and the result is 2.
const DictCase kDictCases[] = {
    // "<全部>" only for two entries or more, and it is not counted.
    {"one entry, add-all", "用户列表", {kZhang}, true, Variant::Null(), 1, {"u1"}, {"张三"}},
    {"two entries, add-all", "用户列表", {kZhang, kLi}, true, Variant::Null(), 2, {"0", "u1", "u2"},
     {"<全部>", "张三", "李四"}},
    {"no entries, add-all", "用户列表", {}, true, Variant::Null(), 0, {}, {}},
    // A Boolean switch decides.
    {"true prefixes any name", "用户列表", {kZhang, kLi}, false, Variant(true), 2, {"u1", "u2"},
     {"u1_张三", "u2_李四"}},
    {"false keeps a prefixed name plain", "基金账套", {kZhang}, false, Variant(false), 1, {"u1"}, {"张三"}},
    {"prefix with add-all leaves <全部> plain", "用户列表", {kZhang, kLi}, true, Variant(true), 2, {"0", "u1", "u2"},
     {"<全部>", "u1_张三", "u2_李四"}},
    // Anything else leaves it to the name, compared exactly.
    {"integer 1 counts as absent", "用户列表", {kZhang}, false, Variant(1), 1, {"u1"}, {"张三"}},
    {"integer 1 with a prefixed name", "基金账套", {kZhang}, false, Variant(1), 1, {"u1"}, {"u1_张三"}},
    {"null, 用户账套", "用户账套", {kZhang}, false, Variant::Null(), 1, {"u1"}, {"u1_张三"}},
    {"null, 管理账套", "管理账套", {kZhang}, false, Variant::Null(), 1, {"u1"}, {"u1_张三"}},
    {"text 'true' is no Boolean", "用户列表", {kZhang}, false, Variant("true"), 1, {"u1"}, {"张三"}},
    {"the name rule is exact", "基金账套 ", {kZhang}, false, Variant::Null(), 1, {"u1"}, {"张三"}},
};

TEST(FillDictionaryLists, CaseTable) {
  LookupGuard lookup(&FakeCommon);
  for (const DictCase& c : kDictCases) {
    SCOPED_TRACE(c.what);
    gEntries = c.entries;
    gFillCalls.clear();
    TStringList values, captions;
    EXPECT_EQ(FillDictionaryLists(c.name, &values, &captions, c.addAll, c.prefix), c.count);
    // One call per fill, with the name passed on unchanged: the case with a trailing space must
    // reach the library with that space.
    EXPECT_EQ(gFillCalls, std::vector<std::string>{c.name});
    EXPECT_EQ(values.Items(), c.values);
    EXPECT_EQ(captions.Items(), c.captions);
  }
}

TEST(FillDictionaryLists, OneChangeNotificationPerListCaptionsFirst) {
  LookupGuard lookup(&FakeCommon);
  gEntries = {kZhang, kLi};
  TStringList values, captions;
  std::vector<std::string> events;
  values.OnChange = [&](TStringList& l) { events.push_back("values " + std::to_string(l.Count())); };
  captions.OnChange = [&](TStringList& l) { events.push_back("captions " + std::to_string(l.Count())); };
  FillDictionaryLists("用户列表", &values, &captions, true);
  EXPECT_EQ(events, (std::vector<std::string>{"captions 3", "values 3"}));
}

TEST(FillDictionaryLists, EitherListMayBeMissing) {
  LookupGuard lookup(&FakeCommon);
  gEntries = {kZhang, kLi};
  TStringList values, captions;
  // This name would have its captions prefixed, but with no caption list there is nothing to
  // prefix; the values still get their "0" item.
  EXPECT_EQ(FillDictionaryLists("基金账套", &values, nullptr, true), 2);
  EXPECT_EQ(values.Items(), (std::vector<std::string>{"0", "u1", "u2"}));
  EXPECT_EQ(FillDictionaryLists("基金账套", nullptr, &captions, false, Variant(true)), 2);
  EXPECT_EQ(captions.Items(), (std::vector<std::string>{"张三", "李四"}));  // no codes to prefix with
  EXPECT_EQ(FillDictionaryLists("基金账套", nullptr, nullptr), 2);
}

TEST(FillDictionaryLists, WithoutQvCommonReturnsZeroAndLeavesTheLists) {
  LookupGuard lookup(&NoLibraries);
  TStringList values, captions;
  values.Add("kept");
  captions.Add("也保留");
  EXPECT_EQ(FillDictionaryLists("用户列表", &values, &captions, true), 0);
  // Not even cleared, and no "<全部>" item is added despite add-all: without the library the lists
  // keep what they had.
  EXPECT_EQ(values.Items(), std::vector<std::string>{"kept"});
  EXPECT_EQ(captions.Items(), std::vector<std::string>{"也保留"});
}

// The real qvCommon over the demo store: the module's one use, users without prefixes.
TEST(FillDictionaryLists, UsersFromTheDemoStoreThroughQvCommon) {
  TStringList values, captions;
  int n;
  {
    // No LookupGuard here, so the call reaches the real library. The store lives only inside these
    // braces; the lists are declared outside and are checked after it has been closed and deleted.
    DemoStoreAndHooks store;
    n = FillDictionaryLists("用户列表", &values, &captions);
  }
  EXPECT_EQ(n, 25);
  ASSERT_EQ(values.Count(), 25);
  ASSERT_EQ(captions.Count(), 25);
  int admin = values.IndexOf("admin");
  // Stops the test when the code is missing, since the index is used on captions next. The two
  // lists run in parallel: the same index gives a user's code and name.
  ASSERT_GE(admin, 0);
  EXPECT_EQ(captions[admin], "系统管理员");
}

// ---- Dates

double LocalNowDays() {
  // The same clock DatabaseDate reads: time() is the coarse clock, which may lag it past a second.
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm lt{};
  localtime_r(&t, &lt);
  // tm_year counts from 1900 and tm_mon from 0, so 123 and 2 stand for March 2023. The result is
  // cut to whole seconds, which is why the comparisons allow a second either way.
  return EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
}

// An ini file that lasts as long as the object. Empty text writes no file at all, which is how the
// "no file" cases are made.
struct TempIni {
  fs::path path;
  explicit TempIni(const std::string& text, fs::path where = {}) {
    path = where.empty() ? fs::temp_directory_path() / ("qvmodule_host_" + std::to_string(getpid()) + ".ini") : where;
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be read straight away.
    if (!text.empty()) std::ofstream(path) << text;
  }
  ~TempIni() {
    std::error_code ec;
    fs::remove(path, ec);
  }
};

TEST(Dates, DatabaseDateFallsBackToTheLocalClockWithoutQvCommon) {
  LookupGuard lookup(&NoLibraries);
  // The two readings enclose the call, so the test does not depend on how long it takes. The
  // tolerance of 1/86400 day is one second.
  double before = LocalNowDays();
  double d = DatabaseDate();
  double after = LocalNowDays();
  EXPECT_GE(d, before - 1.0 / 86400);
  EXPECT_LE(d, after + 1.0 / 86400);
  EXPECT_GT(d - std::trunc(d), 0.0 - 1e-12);  // a time of day, not only a date
}

TEST(Dates, DatabaseDateIsQvCommonsWhenPresent) {
  LookupGuard lookup(&FakeCommon);
  EXPECT_DOUBLE_EQ(DatabaseDate(), 45000.75);
}

struct StepCase {
  const char* what;
  const char* ini;  // "" = no file
  double expected;
};
// The clock stands at 45000.75, so each result is midnight, 45000, plus the step: -1 gives 44999
// and 3 gives 45003. The step counts only under AccountDateStep in [SysInfo].
const StepCase kStepCases[] = {
    {"no file", "", 45000},
    {"no key", "[SysInfo]\nOther=5\n", 45000},
    {"key in another section", "[Host]\nAccountDateStep=4\n", 45000},
    {"step -1: previous day", "[SysInfo]\nAccountDateStep=-1\n", 44999},
    {"step 3", "[SysInfo]\nAccountDateStep=3\n", 45003},
};

TEST(Dates, BusinessDateAddsTheHostsAccountDateStepToMidnight) {
  LookupGuard lookup(&FakeCommon);
  for (const StepCase& c : kStepCases) {
    SCOPED_TRACE(c.what);
    // Destroyed at the end of each round, so no case sees the file of the one before.
    TempIni ini(c.ini);
    EXPECT_DOUBLE_EQ(BusinessDate(ini.path.string()), c.expected);
  }
}

TEST(Dates, BusinessDateWithoutQvCommonIsTodaysLocalMidnight) {
  LookupGuard lookup(&NoLibraries);
  TempIni ini("");
  double today = std::trunc(LocalNowDays());
  double d = BusinessDate(ini.path.string());
  EXPECT_TRUE(d == today || d == today + 1) << d;  // a run across midnight
}

// The one test that writes the host ini of this executable: HostIniPath() beside it. The user's
// settings file comes first when it holds the step; one without it leaves the next file's.
TEST(Dates, BusinessDateReadsTheUsersIniThenTheOneBesideTheExecutable) {
  LookupGuard lookup(&FakeCommon);
  // TempIni would overwrite a file that is already there and then delete it, so the test stops
  // before touching one.
  ASSERT_FALSE(fs::exists(HostIniPath())) << HostIniPath() << " is left from an earlier run";
  const char* former = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = former ? former : "";
  const fs::path config = fs::temp_directory_path() / ("qvmodule_config_" + std::to_string(getpid()));
  fs::create_directories(config / "qvZTFZRWH");
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  {
    // Windows line ends: the step must read as -1 with the carriage return left out.
    TempIni beside("[SysInfo]\r\nAccountDateStep=-1\r\n", HostIniPath());
    EXPECT_DOUBLE_EQ(BusinessDate(), 44999);
    TempIni user("[SysInfo]\nOther=1\n", config / "qvZTFZRWH/qvhost.ini");
    EXPECT_DOUBLE_EQ(BusinessDate(), 44999);
    // Rewrites the user's file, which now holds a step of its own. 45000 + 2 shows that it wins
    // over the -1 beside the executable, and that the file is read anew on each call.
    std::ofstream(user.path) << "[SysInfo]\nAccountDateStep=2\n";
    EXPECT_DOUBLE_EQ(BusinessDate(), 45002);
  }
  if (former) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(config);
}

// ---- SkinDialog, with the real qvSkin

TEST(SkinDialog, SkinsOnlyWhileTheBlockIsMapped) {
  BlockGuard g{{GlobalMemoryName(FakeHandle())}};
  // An earlier test could have left a block mapped, and the first half needs none.
  CloseGlobalMemory();
  QWidget plain, skinned;
  QColor before = plain.palette().color(QPalette::Window);
  SkinDialog(&plain, 0);
  EXPECT_EQ(plain.palette().color(QPalette::Window), before);
  EXPECT_FALSE(plain.autoFillBackground());

  OpenGlobalMemory(FakeHandle());
  SkinDialog(&skinned, 0);
  // autoFillBackground is off on a fresh widget, so finding it on shows that the skin was applied.
  EXPECT_TRUE(skinned.autoFillBackground());

  // The block is still mapped here and only the library is out of reach: a missing qvSkin leaves
  // the widget as it was and raises no error.
  LookupGuard lookup(&NoLibraries);
  QWidget none;
  SkinDialog(&none, 0);
  EXPECT_FALSE(none.autoFillBackground());
}

// ---- The built module and its plug-ins, loaded as qvhost loads them

using ZTFZRWHFunc = QWidget* (*)(const char16_t*, int32_t, int32_t*);

TEST(BuiltModule, LoadsOpensTheHostsBlockAndMakesItsWindow) {
  // The module derives the block's name from the application's handle, so this test needs the real
  // handle and not a fake one.
  BlockGuard g{{GlobalMemoryName(Application()->Handle())}};
  SharedMemoryBlock host;
  // Must come before dlopen: the module opens its block while it is being loaded, and would make
  // one itself if none were there.
  PublishHostBlock(host, g.names[0]);
  DemoStoreAndHooks store;

  // RTLD_NOW resolves every symbol at once, so a missing one fails here with a message and not
  // later in the middle of a call.
  void* module = dlopen((kBin + "/libqvZTFZRWH.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto entry = reinterpret_cast<ZTFZRWHFunc>(dlsym(module, "ZTFZRWH"));
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(dlsym(module, "SHOW_ZTFZRWH_LIST"), nullptr);
  // Only the two entries are exported; the units linked into the module stay private.
  EXPECT_EQ(dlsym(module, "GlobalMemoryVariant"), nullptr);

  // Starts at a value other than the expected 0, so a pass shows that the entry really wrote it.
  int32_t rc = -1;
  QWidget* window = entry(u"", 0, &rc);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->parent(), nullptr);
  auto* navigator = qobject_cast<IModuleNavigator*>(window);
  ASSERT_NE(navigator, nullptr);
  EXPECT_NE(navigator->GetNavigatorPanel(), nullptr);
  navigator->BuildNavigatorTree();
  QApplication::processEvents();
  EXPECT_EQ(store.boxes, std::vector<std::string>{});
  // QPointer turns null if the window is destroyed by something else first, and deleting null does
  // nothing.
  QPointer<QWidget> second = entry(u"", 0, nullptr);
  EXPECT_NE(second, nullptr) << "a null result pointer is allowed";
  // Both windows must go before dlclose, since their destructors are code inside the module. The
  // events still pending are run for the same reason.
  delete window;
  delete second.data();
  QApplication::processEvents();
  EXPECT_EQ(dlclose(module), 0);
  // RTLD_NOLOAD loads nothing and returns a handle only for a library that is already in the
  // process, so null proves that dlclose really unloaded it.
  EXPECT_EQ(dlopen((kBin + "/libqvZTFZRWH.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
  EXPECT_TRUE(BlockExists(g.names[0]));  // the host's, untouched
  EXPECT_EQ(static_cast<const unsigned char*>(host.Data())[0], 0xEE);
}

TEST(BuiltModule, PluginsOfferTheirFunctions) {
  struct Want {
    const char* lib;
    const char* func;
  };
  for (Want w : {Want{"libqvCommon.so", "FillDictionaryToItems"}, Want{"libqvCommon.so", "GetDatabaseDate"},
                 Want{"libqvSkin.so", "SkinDialogForm"}}) {
    SCOPED_TRACE(w.func);
    void* lib = dlopen((kBin + "/" + w.lib).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    EXPECT_NE(dlsym(lib, w.func), nullptr);
    // The services find them too, by the maker's names.
    std::string makerName = std::string(w.lib).substr(3, std::strlen(w.lib) - 6) + ".dll";
    // Cutting "lib" and ".so" takes six characters off: libqvCommon.so has 14, the 8 left are
    // qvCommon, and the name asked for is qvCommon.dll.
    EXPECT_NE(GetLibProcAddress(makerName, w.func), nullptr) << makerName;
    dlclose(lib);
  }
}

// A child process of its own: its output line and its exit code.
std::pair<std::string, int> RunProbe(const std::vector<std::string>& args, std::string* err = nullptr) {
  std::string outFile = (fs::temp_directory_path() / ("qvprobe_out_" + std::to_string(getpid()))).string();
  std::string errFile = outFile + ".err";
  // Everything is made before the fork: the child of a threaded process may not allocate.
  std::string exe = kBin + "/module_probe";
  // The pointers lead into exe and args, which both live until execv has run. execv needs the null
  // at the end.
  std::vector<char*> argv{exe.data()};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int er = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(er, 2);
    execv(exe.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output copied from
    // the parent, which would otherwise run twice.
    _exit(127);
  }
  int status = 0;
  // The files are complete only once the child has ended, so they are read after this.
  waitpid(pid, &status, 0);
  std::stringstream out, errText;
  out << std::ifstream(outFile).rdbuf();
  errText << std::ifstream(errFile).rdbuf();
  fs::remove(outFile);
  fs::remove(errFile);
  if (err) *err = errText.str();
  // A child killed by a signal has no exit code and gives -1, so a crash cannot pass for a result
  // of 0.
  return {out.str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A missing key gives -99, which stays apart from the -1 the probe prints for an absent block.
// "loaded=" also occurs inside "unloaded="; the first match is the right one because the probe
// prints loaded first.
int FieldOf(const std::string& line, const std::string& key) {
  size_t at = line.find(key + "=");
  return at == std::string::npos ? -99 : std::atoi(line.c_str() + at + key.size() + 1);
}

TEST(BuiltModule, TwoProcessesGetSeparateBlocks) {
  BlockGuard g{{GlobalMemoryName(Application()->Handle())}};
  SharedMemoryBlock host;
  PublishHostBlock(host, g.names[0]);
  auto [line, code] = RunProbe({kBin + "/libqvZTFZRWH.so"});
  ASSERT_EQ(code, 0) << line;
  EXPECT_NE(FieldOf(line, "handle"), Application()->Handle()) << line;
  EXPECT_EQ(FieldOf(line, "loaded"), 0) << line;  // its own block, zero-filled, not ours
  EXPECT_EQ(FieldOf(line, "window"), 1) << line;
  EXPECT_EQ(FieldOf(line, "rc"), 0) << line;
  // -1 is the probe's answer when the block cannot be opened.
  EXPECT_EQ(FieldOf(line, "unloaded"), -1) << line;  // the module removed the block it made
  EXPECT_EQ(static_cast<const TGlobalMemoryVariant*>(host.Data())->GridRowColor, 0x00FFFFFF);
}

TEST(BuiltModule, ABlockTheModuleMadeGoesAtProcessExitToo) {
  // Without the dlclose, only the module's teardown at process exit can remove the block. The
  // probe's handle is taken from its output line to look for the block afterwards.
  auto [line, code] = RunProbe({kBin + "/libqvZTFZRWH.so", "--no-unload"});
  ASSERT_EQ(code, 0) << line;
  EXPECT_EQ(FieldOf(line, "loaded"), 0) << line;
  EXPECT_FALSE(BlockExists(GlobalMemoryName(FieldOf(line, "handle")))) << line;
}

TEST(BuiltModule, LoadingWithoutAnApplicationObjectFailsClearly) {
  std::string err;
  auto [line, code] = RunProbe({kBin + "/libqvZTFZRWH.so", "--no-app"}, &err);
  // The probe itself runs to its end: the library loads, and it is the entry that refuses, with a
  // null window. The probe sets rc to -7 beforehand, so the 1 checked below was written by the
  // module.
  ASSERT_EQ(code, 0) << line << err;
  EXPECT_NE(err.find("no application object"), std::string::npos) << err;
  EXPECT_EQ(FieldOf(line, "loaded"), -1) << line;  // no block opened
  EXPECT_EQ(FieldOf(line, "window"), 0) << line;
  EXPECT_EQ(FieldOf(line, "rc"), 1) << line;
}

}  // namespace
