// The qvserver command line, as an administrator or a script runs it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/data/RecordsetXml.h"
#include "tests/server/StoreFixture.h"

namespace {

// Runs the built qvserver program through the shell and checks what a script would see: exit
// status, standard output and standard error, kept apart in this struct. A status of 0 means done,
// 1 that the server or a bulk command refused the work, and 2 that the command line, an
// administration command or the opening of the store failed. The QvserverTest cases run on each
// store backend and often compare the tables before and after; the QvserverCli cases make their
// own files or need no store at all. Each run is a new process, so state passes between commands
// only through the store.
struct CliRun {
  int exit;
  std::string out, err;
};

// Inside single quotes the shell treats nothing as special, so only the quote itself needs care:
// it closes the string, adds an escaped quote and reopens it, turning o'k into 'o'\''k'. An empty
// argument becomes '' and still counts as an argument, which the calls with empty parameters rely
// on.
std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// env: NAME=VALUE words put before the command.
CliRun Qvserver(const std::vector<std::string>& args, const std::string& env = "") {
  // The env words stay unquoted so that the shell reads them as assignments for this one command.
  // They must therefore already be valid shell text.
  std::string cmd = (env.empty() ? "" : env + " ") + ShellQuote(std::string(QV_BINARY_DIR) + "/bin/qvserver");
  for (const auto& a : args) cmd += " " + ShellQuote(a);
  // popen gives only standard output, so standard error goes to a file. The name must be a
  // writable array, because mkstemp replaces the X's in place.
  char errFile[] = "/tmp/qvserver-err.XXXXXX";
  int fd = mkstemp(errFile);
  // Only the descriptor is closed; the file stays, and the shell opens it again by name for the
  // redirection.
  close(fd);
  cmd += " 2>" + std::string(errFile);
  CliRun r;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // pclose waits for the command to end, so the error file is complete when it is read below.
  int status = pclose(p);
  // Anything but a normal exit becomes -1, which no test expects, so a crash cannot pass for a
  // refusal.
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream f(errFile);
  std::stringstream ss;
  ss << f.rdbuf();
  r.err = ss.str();
  std::remove(errFile);
  return r;
}

// A final line break adds no empty last line, while empty lines in between are kept. "500\n\n<xml"
// gives three lines, the second empty. Empty text gives no lines, so a check for exactly one line
// also fails when nothing was printed.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  for (std::string line; std::getline(ss, line);) out.push_back(line);
  return out;
}

class QvserverTest : public StoreTest {};

// The steps build on one another: the account set, the user and the grant must exist before tester
// can call. The grant is level 1, enough to add an assignment but not to delete one, and both
// sides of that limit are tried.
TEST_P(QvserverTest, AdministerAndCall) {
  ASSERT_EQ(Qvserver({"init", "--demo", "--store", conn_}).exit, 0);
  EXPECT_EQ(Qvserver({"account", "add", "500", "测试账套", "--fullname", "测试账套全称", "--store", conn_}).exit, 0);
  EXPECT_EQ(Qvserver({"user", "add", "tester", "测试员", "--store", conn_}).exit, 0);
  EXPECT_EQ(Qvserver({"grant", "tester", "TFrmZTFZRWH_Container", "1", "--store", conn_}).exit, 0);
  // Writes list expected persons comma-separated: a code with a comma is refused.
  CliRun comma = Qvserver({"user", "add", "a,b", "逗号", "--store", conn_});
  // An administration command fails with status 2 and a single line on standard error, compared
  // here in full.
  EXPECT_EQ(comma.exit, 2);
  EXPECT_EQ(comma.err, "qvserver: 用户代码不能包含逗号：a,b\n");

  // Output of call starts with the return value, here the set's number 500, then the error text,
  // empty on success, and then the recordset. The connection and --user name the same operator, as
  // PostgreSQL stores require.
  CliRun add = Qvserver({"call", "Add_Ztfzrwh", "<param FundID=\"500\" FZR=\"tester\"/>", "--store", ConnAs("tester"), "--user", "tester"});
  EXPECT_EQ(add.exit, 0) << add.out << add.err;
  std::vector<std::string> lines = Lines(add.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "500");
  EXPECT_EQ(lines[1], "");
  EXPECT_NE(add.out.find("<z:row l_ztbh='500'/>"), std::string::npos) << add.out;

  // A refusal by the server still goes to standard output in the same layout: -1, then the
  // message. Only the exit status changes to 1.
  CliRun refused = Qvserver({"call", "delete_Ztfzrwh_item", "<Param FundID=\"500\"/>", "--store", ConnAs("tester"), "--user", "tester"});
  EXPECT_EQ(refused.exit, 1);
  lines = Lines(refused.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "-1");
  EXPECT_NE(lines[1].find("无权限"), std::string::npos);

  CliRun list = Qvserver({"call", "Account_Item", "<Param AccountID=\"500\"/>", "--store", ConnAs("tester"), "--user", "tester"});
  EXPECT_EQ(list.exit, 0);
  EXPECT_NE(list.out.find("测试账套全称"), std::string::npos);

  // One entry, because the refused delete must leave no trace. The old person is empty for a new
  // assignment, and tester appears twice, as the new person and as the one who made the change.
  CliRun history = Qvserver({"call", "Get_Ztfzrwh_History", "<p FundID=\"500\"/>", "--store", ConnAs("tester"), "--user", "tester"});
  EXPECT_EQ(history.exit, 0) << history.err;
  EXPECT_EQ(Lines(history.out).at(0), "1");
  EXPECT_NE(history.out.find("VC_FZR_OLD='' VC_FZR_NEW='tester' VC_XGR='tester'"), std::string::npos) << history.out;
  EXPECT_NE(history.out.find("VC_CZLX='新增'"), std::string::npos) << history.out;

  CliRun again = Qvserver({"account", "add", "500", "重复", "--store", conn_});
  EXPECT_EQ(again.exit, 2);
  EXPECT_NE(again.err.find("账套已存在：500"), std::string::npos) << again.err;
  EXPECT_EQ(Lines(again.err).size(), 1u);
}

// An empty FundID lists all assignments, so the count is 250, the number seeded, and not the 300
// account sets.
TEST_P(QvserverTest, Seed) {
  CliRun r = Qvserver({"seed", "--accounts", "300", "--users", "10", "--assignments", "250", "--store", conn_});
  ASSERT_EQ(r.exit, 0) << r.err;
  CliRun list = Qvserver({"call", "Get_Ztfzrwh_List", "<param FundID=\"\"/>", "--store", ConnAs("admin"), "--user", "admin"});
  EXPECT_EQ(Lines(list.out).at(0), "250");
  // On PostgreSQL nobody calls as somebody else by naming them: --user must be the session role.
  CliRun spoofed = Qvserver({"call", "Get_Ztfzrwh_List", "<param FundID=\"\"/>", "--store", conn_, "--user", "admin"});
  if (IsPg()) {
    EXPECT_EQ(spoofed.exit, 2);
    EXPECT_EQ(spoofed.out, "");
    EXPECT_NE(spoofed.err.find("登录被拒绝：PostgreSQL 上的操作员是数据库角色"), std::string::npos) << spoofed.err;
    EXPECT_EQ(Lines(spoofed.err).size(), 1u);
  } else {
    EXPECT_EQ(spoofed.exit, 0) << spoofed.err;
  }
}

// Two operators, each a process of its own on one store: a write that states the person its
// operator saw changes nothing once the other operator has changed or removed that person.
TEST_P(QvserverTest, StaleWritesOfTwoOperators) {
  ASSERT_EQ(Qvserver({"init", "--demo", "--store", conn_}).exit, 0);
  auto call = [&](const std::string& user, const std::string& method, const std::string& params) {
    return Qvserver({"call", method, params, "--store", ConnAs(user), "--user", user});
  };
  // Reads person and last changer straight from the table, not through the program under test.
  // With no row the callback never runs and "-" remains, which is how a deleted assignment shows.
  auto holder = [&](int id) {
    std::string who = "-";
    Raw()->Query("SELECT vc_fzr, vc_xgr FROM zt_fzr WHERE l_ztbh = $1", {int64_t{id}},
                 [&](const SqlRow& r) { who = std::string(r.Text(0)) + ":" + std::string(r.Text(1)); });
    return who;
  };
  struct Case {
    const char* what;
    std::string seen;                        // what A's window showed (checked against A's read)
    std::vector<std::string> other;          // B's write, between A's read and A's write
    std::vector<std::string> stale;          // A's write
    const char* message;
    std::vector<std::pair<int, std::string>> after;
  };
  // In the last case only set 5 has changed since A's read, yet set 4 must keep huangmin too: one
  // stale entry stops the whole write. In the first two, the changer wangfang in the final state
  // proves that B's write stands.
  const Case cases[] = {
      {"stale edit", "1|lina", {"Update_Ztfzrwh", "<P FundID=\"1\" FZR=\"zhangwei\"/>"},
       {"Update_Ztfzrwh", "<P FundID=\"1\" FZR=\"gaofeng\" FZR_OLD=\"lina\"/>"},
       "账套1的负责人已被他人修改，请刷新后重试", {{1, "zhangwei:wangfang"}}},
      {"stale delete", "2|wangfang", {"Update_Ztfzrwh", "<P FundID=\"2\" FZR=\"chenjing\"/>"},
       {"delete_Ztfzrwh_item", "<P FundID=\"2\" FZR_OLD=\"wangfang\"/>"},
       "账套2的负责人已被他人修改，请刷新后重试", {{2, "chenjing:wangfang"}}},
      {"stale add-and-update", "4|huangmin;5|mating", {"delete_Ztfzrwh_item", "<P FundID=\"5\"/>"},
       {"Update_Ztfzrwh", "<P FundID=\"4,5\" FZR=\"lina\" FZR_OLD=\"huangmin,mating\"/>"},
       "账套5的负责人已被他人删除", {{4, "huangmin:admin"}, {5, "-"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The ids are cut from A's own write, so the read always covers the sets that it changes.
    // FundID=" is 8 characters long; from FundID="4,5" what remains after it is cut at the next
    // quote, leaving 4,5.
    std::string ids = c.stale[1].substr(c.stale[1].find("FundID=\"") + 8);
    ids = ids.substr(0, ids.find('"'));
    CliRun read = call("admin", "Exist_ZTFZR", "<P FundID=\"" + ids + "\"/>");
    ASSERT_EQ(read.exit, 0) << read.out << read.err;
    // The return value and the message line come before the XML, so parsing starts at the first
    // '<'.
    RecordsetPtr rs = ReadRecordsetXml(read.out.substr(read.out.find('<')));
    ASSERT_TRUE(rs) << read.out;
    EXPECT_EQ(RowsText(*rs), c.seen);
    // B's write has to succeed and fall between A's read and A's write; otherwise the expected
    // person would still be right and nothing would be stale.
    CliRun other = call("wangfang", c.other[0], c.other[1]);
    ASSERT_EQ(other.exit, 0) << other.out << other.err;
    CliRun stale = call("admin", c.stale[0], c.stale[1]);
    EXPECT_EQ(stale.exit, 1) << stale.out << stale.err;
    std::vector<std::string> lines = Lines(stale.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "-1");
    EXPECT_EQ(lines[1], c.message);
    for (const auto& [id, who] : c.after) EXPECT_EQ(holder(id), who) << id;
  }
}

// Codes and names go into lists, parameter texts and keys: control characters and bytes that
// are not UTF-8 are refused with one line, and nothing is stored.
TEST_P(QvserverTest, CodesAndNamesMustBeCleanText) {
  ASSERT_EQ(Qvserver({"init", "--store", conn_}).exit, 0);
  // The arguments come without --store, which the loop appends to each.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* error;  // "" when accepted
  };
  const std::string store = conn_;
  // Positions in the messages count bytes from 1, not characters: the NEL after 李 is at byte 4,
  // since 李 takes three bytes. The literal "\xc0\xaf" "etc" is split because the e is a
  // hexadecimal digit and would otherwise be read as part of the escape. The accepted rows reuse
  // lina and set 7 from refused ones.
  const Case cases[] = {
      {"a tab in a code", {"user", "add", "li\tna", "李娜"}, "用户代码含有控制字符（第 3 个字节）"},
      {"a line break in a code", {"user", "add", "lina\nadmin", "李娜"}, "用户代码含有控制字符"},
      {"an escape in a code", {"user", "add", "\x1b[31mlina", "李娜"}, "用户代码含有控制字符（第 1 个字节）"},
      {"DEL in a code", {"user", "add", "lina\x7f", "李娜"}, "用户代码含有控制字符"},
      {"a C1 control (NEL) in a name", {"user", "add", "lina", "李\xc2\x85娜"}, "用户名称含有控制字符（第 4 个字节）"},
      {"a stray byte in a code", {"user", "add", "lina\xff", "李娜"}, "用户代码不是有效的 UTF-8 文本（第 5 个字节）"},
      {"GBK bytes in a name", {"user", "add", "lina", "\xc0\xee\xc4\xc8"}, "用户名称不是有效的 UTF-8 文本"},
      {"an overlong form in a code", {"user", "add", "\xc0\xaf" "etc", "x"}, "用户代码不是有效的 UTF-8 文本"},
      {"a surrogate in a code", {"user", "add", "a\xed\xa0\x80", "x"}, "用户代码不是有效的 UTF-8 文本"},
      {"a cut sequence in a code", {"user", "add", "a\xe5\x8f", "x"}, "用户代码不是有效的 UTF-8 文本"},
      {"a control character in an account name", {"account", "add", "7", "华夏\x01成长"}, "账套名称含有控制字符"},
      {"a line break in a full name", {"account", "add", "7", "华夏", "--fullname", "华夏\r\n成长"},
       "账套全称含有控制字符"},
      {"broken UTF-8 in an account name", {"account", "add", "7", "\xe5\x8e"}, "账套名称不是有效的 UTF-8 文本"},
      {"a control character in a granted operator", {"grant", "li\x08na", "TFrmZTFZRWH_Container", "1"},
       "操作员含有控制字符"},
      // Clean text of every script is taken.
      {"a Chinese name", {"user", "add", "lina", "李娜"}, ""},
      {"a code with blanks and punctuation", {"user", "add", "li na.o'k", "Li Na"}, ""},
      {"an account name with a supplementary character", {"account", "add", "7", "华夏\xf0\xa0\x80\x80"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--store", store});
    // Taken anew for each case, because the accepted rows do change the store.
    const std::string before = Tables();
    CliRun r = Qvserver(args);
    if (*c.error) {
      EXPECT_EQ(r.exit, 2) << r.err;
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
      // Holds for codes with a line break in them as well, so the message cannot repeat such a
      // code raw.
      EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
      EXPECT_EQ(Tables(), before);
    } else {
      EXPECT_EQ(r.exit, 0) << r.err;
      EXPECT_NE(Tables(), before);
    }
  }
}

// The bulk commands open the store as call does: on PostgreSQL --user may only name the session
// role; a batch text is a parameter value, never part of the parameter text's markup.
TEST_P(QvserverTest, BulkCommandsCheckTheUserAndQuoteTheirParameters) {
  LoadFixture();
  const std::string before = Tables();
  // The temporary stream closes at the end of this statement, so the sheet is fully written before
  // any command reads it. Without a store directory it goes to /tmp under the schema's name.
  std::ofstream(dir_.empty() ? "/tmp/qvbulk-" + schema_ + ".csv" : dir_ + "/in.csv") << "账套,负责人\n1,u2\n";
  const std::string sheet = dir_.empty() ? "/tmp/qvbulk-" + schema_ + ".csv" : dir_ + "/in.csv";
  if (IsPg()) {
    // Each of these asks for a real change, so a check that came too late would show in the table
    // comparison at the end.
    const std::vector<std::vector<std::string>> commands = {
        {"import", sheet, "--apply"}, {"handover", "u1", "u2", "--apply"}, {"undo", "1"}};
    // Copied on purpose, since the options are appended to it.
    for (std::vector<std::string> args : commands) {
      SCOPED_TRACE(args[0]);
      for (const std::string& extra : {std::string("--store"), ConnAs("op1"), std::string("--user"), std::string("op3")})
        args.push_back(extra);
      CliRun r = Qvserver(args);
      EXPECT_EQ(r.exit, 2);
      EXPECT_EQ(r.err, "qvserver: 登录被拒绝：PostgreSQL 上的操作员是数据库角色 op1，不能以 op3 登录\n");
    }
  }
  // Pasted raw between quotes, this text would read as two PCH attributes, 1 and 2. The message
  // repeating it whole shows that it arrived as a single value.
  CliRun r = Qvserver({"undo", "1\" PCH=\"2", "--store", ConnAs("op3"), "--user", "op3"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "qvserver: 批次号不是有效的数字：1\" PCH=\"2\n");
  // The &amp; must come back as typed: escaped on the way in and decoded exactly once, it is still
  // &amp; and not &.
  r = Qvserver({"undo", "<x/>&amp;", "--store", ConnAs("op3"), "--user", "op3"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "qvserver: 批次号不是有效的数字：<x/>&amp;\n");
  // One comparison covers the refused logins and both undo attempts.
  EXPECT_EQ(Tables(), before);
  std::remove(sheet.c_str());
}

INSTANTIATE_TEST_SUITE_P(Stores, QvserverTest, QV_STORE_BACKENDS);

TEST(QvserverCli, ClearOneLineErrors) {
  struct Case { std::vector<std::string> args; const char* message; };
  // None of these needs a running database. The init with an unknown option also lacks --store,
  // yet the option is what gets reported. Port 1 stands for a server that does not answer, with
  // the timeout bounding the wait.
  const Case cases[] = {
      {{}, "no command"},
      {{"frobnicate", "--store", "sqlite:/tmp/x.db"}, "unknown command"},
      {{"init"}, "missing --store"},
      {{"account", "add", "12x", "名称", "--store", "sqlite:/tmp/x.db"}, "not a whole number"},
      {{"account", "add", "1", "--store", "sqlite:/tmp/x.db"}, "wrong number of arguments"},
      {{"init", "--bogus"}, "unknown option --bogus"},
      {{"call", "Get_fundinfo_ztfzr", "", "--store", "host=127.0.0.1 port=1 user=x connect_timeout=2"}, "无法连接"},
      {{"init", "--store", "host=127.0.0.1 port=1 user=x password=s3cr3t"}, "不能包含密码"},
  };
  for (const Case& c : cases) {
    CliRun r = Qvserver(c.args);
    EXPECT_EQ(r.exit, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    // Checked for each case, though only the last connection text holds a password: the error must
    // not repeat it, since such output ends up in logs.
    EXPECT_EQ(r.err.find("s3cr3t"), std::string::npos) << r.err;
  }
}

// libpq and the libraries it brings load with the first PostgreSQL store, not with every start.
TEST(QvserverCli, LoadsLibpqOnlyForAPostgreSQLStore) {
  // The process id keeps parallel runs from sharing a file.
  const std::string db = "/tmp/qvserver-libpq-" + std::to_string(getpid()) + ".db";
  // LD_DEBUG=libs makes the dynamic loader report each library search on standard error, where
  // Qvserver collects it together with the program's own messages.
  CliRun sqlite = Qvserver({"init", "--store", "sqlite:" + db}, "LD_DEBUG=libs");
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((db + suffix).c_str());
  EXPECT_EQ(sqlite.exit, 0) << sqlite.err;
  // Proves that the loader's report is there at all; without it, the check that libpq is absent
  // would pass on empty output.
  EXPECT_NE(sqlite.err.find("libsqlite3.so"), std::string::npos) << "LD_DEBUG told nothing";
  EXPECT_EQ(sqlite.err.find("libpq.so"), std::string::npos);
  // The connection is bound to fail, but the library has to be loaded before it can be tried, so
  // no server is needed.
  CliRun pg = Qvserver({"call", "Get_fundinfo_ztfzr", "", "--store", "host=127.0.0.1 port=1 user=x connect_timeout=2"},
                       "LD_DEBUG=libs");
  EXPECT_EQ(pg.exit, 2);
  EXPECT_NE(pg.err.find("libpq.so"), std::string::npos);
  EXPECT_NE(pg.err.find("无法连接"), std::string::npos);
}

// A broken install without the PostgreSQL store's library: one line that names it, and SQLite
// stores still work.
TEST(QvserverCli, AMissingPostgreSQLStoreLibraryIsOneClearLine) {
  namespace fs = std::filesystem;
  // Works on a copy of the program, so the real build directory never loses a library.
  const fs::path dir = fs::temp_directory_path() / ("qvserver-nopg-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path bin = fs::path(QV_BINARY_DIR) / "bin";
  for (const fs::directory_entry& e : fs::directory_iterator(bin)) {
    const std::string name = e.path().filename().string();
    // rfind from position 0 tests for a prefix. The program and its libqv libraries are copied,
    // all but the PostgreSQL store's, so just that one is missing.
    if (name == "qvserver" || (name.rfind("libqv", 0) == 0 && name != "libqvpgstore.so"))
      fs::copy_file(e.path(), dir / name, fs::copy_options::overwrite_existing);
  }
  // Unlike Qvserver, this takes ready shell text, so callers quote their own arguments. Both
  // output streams are merged, which makes the one-line check below cover everything printed.
  auto run = [&dir](const std::string& args) {
    const std::string cmd = ShellQuote((dir / "qvserver").string()) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, out);
  };
  auto [pgExit, pgOut] = run("call Get_fundinfo_ztfzr '' --store 'host=127.0.0.1 port=1 user=x connect_timeout=2'");
  auto [sqliteExit, sqliteOut] = run("init --store " + ShellQuote("sqlite:" + (dir / "x.db").string()));
  // After both runs and before the checks, so a failed expectation leaves no directory behind.
  fs::remove_all(dir);
  EXPECT_EQ(pgExit, 2);
  // A find result of 0 means the output starts with this text; the reason in the brackets is not
  // fixed, except that it must name the library.
  EXPECT_EQ(pgOut.rfind("qvserver: 无法加载 PostgreSQL 客户端库（", 0), 0u) << pgOut;
  EXPECT_NE(pgOut.find("libqvpgstore.so"), std::string::npos) << pgOut;
  EXPECT_EQ(Lines(pgOut).size(), 1u) << pgOut;
  EXPECT_EQ(sqliteExit, 0) << sqliteOut;
}

}  // namespace

// The bulk commands from the shell: a preview, then --apply; an undo of what was applied.
TEST(QvserverCli, ImportHandOverAndUndo) {
  // mkdtemp fills in the X's, so this too must be a writable array. Both sheets and the store live
  // in this one directory.
  char dir[] = "/tmp/qvbulk.XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string d = dir, store = "sqlite:" + d + "/s.db";
  ASSERT_EQ(Qvserver({"init", "--demo", "--store", store}).exit, 0);
  // Its first row is good and its second names set 300, which is an error. The file therefore
  // shows that one bad row stops the good one too.
  std::ofstream(d + "/bad.csv") << "账套,负责人\n1,wangfang\n300,lina\n";
  // Covers a byte-order mark, blanks around a value and a set given by name instead of number.
  // Both rows mean set 1, so the second is reported as a repeat of the first.
  std::ofstream(d + "/good.csv") << "\xEF\xBB\xBF账套,负责人\n1, wangfang \n华夏成长混合,wangfang\n";

  CliRun r = Qvserver({"import", d + "/bad.csv", "--apply", "--store", store, "--user", "admin"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(Lines(r.out)[0], "新增0条，修改1条，不变0条，错误1条");
  EXPECT_EQ(r.err, "qvserver: 有1行错误，未导入任何数据\n");

  // Without --apply this only reports. Set 1 still shows lina as its old person, so the refused
  // import above changed nothing. Line numbers count the heading, hence 2 and 3 for the two data
  // rows.
  r = Qvserver({"import", d + "/good.csv", "--store", store, "--user", "admin"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"新增0条，修改1条，不变1条，错误0条",
                                                     "行号\t账套\t账套名称\t原负责人\t新负责人\t结果\t说明",
                                                     "2\t1\t华夏成长混合\tlina\twangfang\t修改\t",
                                                     "3\t1\t华夏成长混合\tlina\twangfang\t不变\t与第2行重复"}));
  // Two rows, but one set imported: the repeated row is not counted again.
  r = Qvserver({"import", d + "/good.csv", "--apply", "--store", store, "--user", "zhangwei"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(Lines(r.out).back(), "已导入1个账套");

  r = Qvserver({"handover", "wangfang", "nosuchuser", "--fund", "1,2", "--apply", "--store", store, "--user", "admin"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "qvserver: 用户不存在：nosuchuser\n");
  // Limited to set 1, which the import has just given to wangfang. The refused hand-over before it
  // must have left her there for this one to find it.
  r = Qvserver({"handover", "wangfang", "lina", "--fund", "1", "--apply", "--store", store, "--user", "admin"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"wangfang负责的账套1个移交给lina", "账套\t账套名称", "1\t华夏成长混合",
                                                     "已移交1个账套"}));

  // The hand-over was the newest batch: undoing it gives account set 1 back to wangfang.
  CliRun history = Qvserver({"call", "Get_Ztfzrwh_History", "<p FundID=\"1\"/>", "--store", store});
  RecordsetPtr rs = ReadRecordsetXml(history.out.substr(history.out.find('<')));
  ASSERT_TRUE(rs);
  // The first row of the history is the newest entry, so its batch number belongs to the
  // hand-over; the operation 移交 below confirms that.
  const std::string batch = rs->Value("L_PCH").ToString();
  EXPECT_EQ(rs->Value("VC_CZLX").ToString(), "移交");
  r = Qvserver({"undo", batch, "--store", store, "--user", "admin"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "已撤销批次" + batch + "：1个账套\n");
  // The first undo was itself a later change to set 1, so the batch is no longer the latest one
  // there and cannot be undone twice.
  r = Qvserver({"undo", batch, "--store", store, "--user", "admin"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("之后又被修改，不能撤销"), std::string::npos) << r.err;
  std::system(("rm -rf '" + d + "'").c_str());
}
