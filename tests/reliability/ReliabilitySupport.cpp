/*
 * Gives tests disposable surroundings and ways to look into them: folders, schemas and a server
 * tied to the lifetime of C++ objects, child processes with captured output, and readers for
 * stored and displayed rows. Schemas are made and dropped over short libpq connections, whereas
 * the private server is driven by running external tools as children. A folder or schema that
 * cannot be created throws; a server that fails to start only leaves its flag unset and its output
 * for the caller.
 */
#include "ReliabilitySupport.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <QApplication>

#include "maintenance/qvZTFZRWH_List.h"
#include "services/core/ADOData.h"

TempDir::TempDir() {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/qvrel.XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string PgSchema::Base() {
  const char* pg = std::getenv("QV_TEST_PG");
  return pg ? pg : "";
}

// Each call has its own connection, so a SET inside `sql` ends with it. Messages are copied before
// PQclear and PQfinish free them.
bool PgExec(const std::string& conninfo, const std::string& sql, std::string* error) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok && error) *error = PQresultErrorMessage(r);
    PQclear(r);
  } else if (error) {
    *error = PQerrorMessage(c);
  }
  PQfinish(c);
  return ok;
}

std::string AsOperator(const std::string& conn, const std::string& op) {
  // libpq lets a later keyword win, so the appended user replaces one already in `conn`.
  return conn.rfind("sqlite:", 0) == 0 ? conn : conn + " user='" + op + "'";
}

PgSchema::PgSchema() {
  std::string base = Base();
  if (base.empty()) return;
  static std::atomic<int> counter{0};
  std::random_device rd;
  // The process id separates parallel test programs, the counter separates objects within one, and
  // the random part helps against leftovers of an earlier process with the same id.
  schema_ = "qvrel_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(rd() % 100000);
  std::string error;
  if (!PgExec(base, "CREATE SCHEMA " + schema_, &error)) throw std::runtime_error("CREATE SCHEMA: " + error);
  // Each connection opened with this string resolves unqualified table names in the new schema.
  conn_ = base + " options='-csearch_path=" + schema_ + "'";
}

PgSchema::~PgSchema() {
  if (!schema_.empty()) PgExec(Base(), "SET client_min_messages = warning; DROP SCHEMA " + schema_ + " CASCADE");
}

namespace {

ChildResult Run(const std::vector<std::string>& argv, bool apart, const std::string& cwd) {
  int fds[2];
  ChildResult r;
  if (pipe(fds) != 0) return r;
  // Standard error into a file of its own: two pipes read one after the other could block.
  FILE* errFile = apart ? std::tmpfile() : nullptr;
  if (apart && !errFile) {
    close(fds[0]);
    close(fds[1]);
    return r;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(apart ? fileno(errFile) : fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    // _exit keeps the forked copy from running the parent's exit handlers or flushing its buffers.
    // 126 means the folder could not be entered, 127 that the program could not be run; execv does
    // not search PATH, so argv[0] must be a path.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent's write end must go, or the read below would never see the end of the stream.
  close(fds[1]);
  char buf[4096];
  // Drained before waitpid, since a child with a full pipe would never exit. The loop lasts until
  // the last holder of the write end closes it, background processes included.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  // A child killed by signal 9, for example, gives 137.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  if (errFile) {
    // The child shares this file's offset, which now stands at the end of what it wrote.
    std::rewind(errFile);
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, errFile)) > 0;) r.err.append(buf, n);
    std::fclose(errFile);
  }
  return r;
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const std::string& cwd) { return Run(argv, false, cwd); }

ChildResult RunChildApart(const std::vector<std::string>& argv, const std::string& cwd) { return Run(argv, true, cwd); }

std::map<int, std::string> Assignments(Store& store) {
  std::map<int, std::string> m;
  store.Query("SELECT l_ztbh, vc_fzr FROM zt_fzr", {},
              [&](const SqlRow& r) { m[static_cast<int>(r.Int(0))] = std::string(r.Text(1)); });
  return m;
}

int64_t CountOf(Store& store, const std::string& sql) {
  int64_t n = -1;
  store.QueryInt(sql, {}, n);
  return n;
}

PrivatePgServer::PrivatePgServer(std::string dir)
    : dir_(std::move(dir)), script_(std::string(QV_SOURCE_DIR) + "/scripts/pg-test-server.sh") {
  std::error_code ec;
  // mkdtemp makes folders private to their user, which would shut out a server running as another
  // one.
  std::filesystem::permissions(std::filesystem::path(dir_).parent_path(), std::filesystem::perms(0755), ec);
  // The conninfo is the script's standard output; what its tools say goes to standard error.
  ChildResult start = RunChildApart({"/bin/bash", script_, "start", dir_}, "/");
  startOutput_ = start.out + start.err;
  if (start.status != 0) return;
  started_ = true;
  conn_ = start.out.substr(0, start.out.find('\n'));
  // Version sort puts 9.6 before 10, so the last line is the newest installation.
  bindir_ = RunChildApart({"/bin/sh", "-c", "ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1"}, "/").out;
  bindir_ = bindir_.substr(0, bindir_.find('\n'));
  std::ifstream(dir_ + "/port") >> port_;
}

PrivatePgServer::~PrivatePgServer() {
  if (started_) RunChild({"/bin/bash", script_, "stop", dir_});
}

ChildResult PrivatePgServer::Control(const std::string& what) {
  // The server's output goes to its log, not to our pipe.
  std::vector<std::string> argv = {bindir_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-m", "fast",
                                   "-w", "-o", "-c listen_addresses=127.0.0.1 -p " + port_ + " -k " + dir_ + " -c fsync=off",
                                   what};
  // pg_ctl refuses to run as root.
  if (geteuid() == 0) argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
  // From a folder the server's user may enter: the test's own may be private to root.
  return RunChild(argv, "/");
}

std::string HolderShown(TFram_ZTFZRWH_List* frame, int account) {
  auto* ado = dynamic_cast<TADODataSet*>(frame->dsData->DataSet());
  if (!ado || !ado->Recordset()) return {};
  // The walk uses a clone so that the window's own current row stays where it is.
  RecordsetPtr rs = ado->Recordset()->Clone(true);
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
    if (rs->Value("L_ZTBH").ToString() == std::to_string(account)) return rs->Value("VC_FZR").ToString();
  return {};
}

bool PumpUntil(int ms, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (done && done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look catches a condition that came true during the final sleep; with `ms` at 0 it is
  // the only check.
  return done && done();
}
