/*
 * Exercises reading and writing of INI files on real files, comparing the exact bytes on disk
 * wherever the layout matters. The fixture gives each test a folder of its own, and the tests put
 * raw text there, go through TqvIniFile or ReadIniValue, and read the file back. Two tests make a
 * write fail, one while the new file is being stored and one at the rename, and check that the
 * former content stays and no temporary is left. The last test needs no folder and checks how the
 * default path is chosen from environment variables.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/mount.h>
#include <sys/stat.h>

#include "services/core/IniFile.h"

namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  // Process id and test name together keep parallel runs apart. The folder is emptied first
  // because a killed run with the same id may have left files behind.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qvini-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = (dir_ / "qvLib.ini").string();
  }
  void TearDown() override {
    // A test that stops early can leave the folder read-only, so the permissions come back before
    // the removal. The error_code overloads keep cleanup from throwing.
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  // Binary mode keeps "\r\n" and non-UTF-8 bytes exactly as given. The stream is a temporary, so
  // the file is flushed and closed when the statement ends.
  void Write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
  std::string Read() {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
  std::string file_;
};

TEST_F(IniFileTest, ReadsKeysCaseInsensitivelyWithDefaults) {
  Write("; comment\r\n[SysInfo]\r\nAccountDateStep = 3\r\nName=\"quoted value\"\r\n\r\n[Other]\r\nAccountDateStep=9\r\nBad=x1\r\n");
  TqvIniFile ini(file_);
  EXPECT_EQ(ini.ReadInteger("sysinfo", "accountdatestep", 0), 3);
  EXPECT_EQ(ini.ReadString("SysInfo", "Name", ""), "quoted value");
  EXPECT_EQ(ini.ReadString("SysInfo", "Missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadInteger("Other", "Bad", 5), 5);
  EXPECT_EQ(ini.ReadInteger("Nowhere", "AccountDateStep", -1), -1);
  int step = 0;
  EXPECT_TRUE(ReadIniValue(file_, "SysInfo", "AccountDateStep", step));
  EXPECT_EQ(step, 3);
  // 7 differs from every number in the file, so a failed read that stored something would show.
  step = 7;
  EXPECT_FALSE(ReadIniValue(file_, "SysInfo", "Nothing", step));
  EXPECT_FALSE(ReadIniValue(file_, "Other", "Bad", step));
  EXPECT_FALSE(ReadIniValue((dir_ / "absent.ini").string(), "SysInfo", "AccountDateStep", step));
  EXPECT_EQ(step, 7);  // untouched
}

TEST_F(IniFileTest, WritesKeepOtherSectionsLinesAndComments) {
  Write("; top comment\n[LastSelect]\nFieldName1=vc_fzr\n\n[Keep]\nA=1\n");
  TqvIniFile ini(file_);
  ini.WriteString("LastSelect", "FieldTJ1", "2");
  // Section and key match without regard to case, and the line keeps its old spelling: FieldName1
  // gets the new value and no FIELDNAME1 is added.
  ini.WriteString("lastselect", "FIELDNAME1", "l_ztbh");
  ini.WriteInteger("New", "Count", 12);
  EXPECT_EQ(Read(), "; top comment\n[LastSelect]\nFieldName1=l_ztbh\nFieldTJ1=2\n\n[Keep]\nA=1\n\n[New]\nCount=12\n");
  EXPECT_EQ(ini.ReadInteger("New", "Count", 0), 12);
  ini.WriteString("Keep", "Multi", "line1\nline2");  // a value cannot break the file's lines
  EXPECT_EQ(ini.ReadString("Keep", "Multi", ""), "line1 line2");
  // Written out, this key would give the line "a=b=x", which reads back as key "a", so it has to
  // be refused.
  EXPECT_THROW(ini.WriteString("Keep", "a=b", "x"), IniFileError);
  ini.DeleteKey("Keep", "A");
  EXPECT_FALSE(ini.ValueExists("Keep", "A"));
  EXPECT_TRUE(ini.SectionExists("Keep"));
}

TEST_F(IniFileTest, CreatesTheFileAndItsFolder) {
  std::string nested = (dir_ / "a" / "b" / "x.ini").string();
  TqvIniFile ini(nested);
  EXPECT_EQ(ini.ReadString("S", "K", "none"), "none");
  ini.WriteString("S", "K", "v");
  EXPECT_TRUE(fs::exists(nested));
  EXPECT_EQ(ini.ReadString("S", "K", ""), "v");
}

// The folder cannot take the new file (read-only, or full): the former file stays whole and no
// temporary is left. Root ignores permissions, so it gets a small filesystem of its own.
TEST_F(IniFileTest, AFailedWriteLeavesTheFormerFileWhole) {
  const bool root = ::geteuid() == 0;
  // The mount goes over dir_ itself, so file_ names a file on the small filesystem without any
  // change of path.
  if (root && ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "runs as root, and no small filesystem could be mounted";
  // Unmounts even when a failed ASSERT returns early. Locals are destroyed before TearDown runs,
  // so the folder is an ordinary one again when it is removed.
  struct Unmount {
    bool on;
    const fs::path& dir;
    ~Unmount() {
      if (on) ::umount2(dir.c_str(), MNT_DETACH);
    }
  } unmount{root, dir_};
  auto onlyTheFile = [&] {
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename() != "filler") {
        EXPECT_EQ(e.path().filename(), "qvLib.ini");
      }
    }
  };
  Write("[S]\nK=old\n");

  if (root) {
    ASSERT_EQ(::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
  } else {
    // Without write permission the folder takes no new names, but it can still be listed and its
    // files read.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  }
  {
    TqvIniFile ini(file_);
    EXPECT_THROW(ini.WriteString("S", "K", "new"), IniFileError);
  }
  if (root) {
    ASSERT_EQ(::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT, nullptr), 0);
  } else {
    fs::permissions(dir_, fs::perms::owner_all);
  }
  EXPECT_EQ(Read(), "[S]\nK=old\n");
  onlyTheFile();

  if (!root) return;
  {
    std::ofstream filler(dir_ / "filler", std::ios::binary);
    std::string block(4096, 'x');
    // The flush pushes each 4096-byte block out of the stream's buffer, so a full filesystem ends
    // the loop instead of going unnoticed until the close.
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  {
    TqvIniFile ini(file_);
    // At 8192 bytes the value is larger than the 4096-byte block that no longer fitted.
    EXPECT_THROW(ini.WriteString("S", "K", std::string(8192, 'n')), IniFileError);
  }
  EXPECT_EQ(Read(), "[S]\nK=old\n");
  onlyTheFile();
}

// Runs as any user: the rename onto a folder fails, the temporary file is removed again.
TEST_F(IniFileTest, AFailedRenameLeavesNoTemporaryFile) {
  // A file cannot be renamed onto a folder, so the write gets as far as its last step and fails
  // there.
  fs::create_directories(dir_ / "taken.ini" / "inner");
  TqvIniFile ini((dir_ / "taken.ini").string());
  EXPECT_THROW(ini.WriteString("S", "K", "v"), IniFileError);
  EXPECT_TRUE(fs::is_directory(dir_ / "taken.ini" / "inner"));
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

TEST_F(IniFileTest, ReadsGbkWhenNotUtf8) {
  // "[筛选]\n名称=基金\n" in GBK bytes
  Write("[\xc9\xb8\xd1\xa1]\n\xc3\xfb\xb3\xc6=\xbb\xf9\xbd\xf0\n");
  TqvIniFile ini(file_);
  EXPECT_EQ(ini.ReadString("筛选", "名称", ""), "基金");
  // This write turns the whole file into UTF-8, old lines included; a mix of two encodings could
  // not be decoded as either.
  ini.WriteString("筛选", "其他", "值");
  EXPECT_EQ(ini.ReadString("筛选", "名称", ""), "基金");  // rewritten as UTF-8, nothing lost
  EXPECT_EQ(Read(), "[筛选]\n名称=基金\n其他=值\n");
}

TEST(IniFilename, FromTheEnvironment) {
  const char* saved = std::getenv("QV_INI_FILE");
  // Copied at once, since the pointer from getenv may become invalid when setenv or unsetenv
  // changes the variable.
  std::string keep = saved ? saved : "";
  setenv("QV_INI_FILE", "/tmp/custom.ini", 1);
  EXPECT_EQ(IniFilename(), "/tmp/custom.ini");
  // QV_INI_FILE wins over the other sources, so it has to be gone before the XDG_CONFIG_HOME and
  // HOME paths can be seen.
  unsetenv("QV_INI_FILE");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string keepXdg = xdg ? xdg : "";
  setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
  EXPECT_EQ(IniFilename(), "/tmp/xdg/qvlib/qvLib.ini");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(IniFilename(), std::string(std::getenv("HOME")) + "/.config/qvlib/qvLib.ini");
  if (!keepXdg.empty()) setenv("XDG_CONFIG_HOME", keepXdg.c_str(), 1);
  if (!keep.empty()) setenv("QV_INI_FILE", keep.c_str(), 1);
}

}  // namespace
