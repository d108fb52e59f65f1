/*
 * Shows a dialog that settles where the program keeps its data: a shared PostgreSQL store, an
 * SQLite file or demonstration data. Each way checks or prepares its store first and ends in
 * Choose, which writes the setting, remembers the choice and closes the dialog. A failure is shown
 * in the label of its own group and leaves the dialog open for another try. A password typed here
 * goes to a libpq passfile, and the setting only names that file.
 */
#include "host/FirstStart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/data/SafeFile.h"
#include "platform/os/Paths.h"
#include "platform/os/PrivateFiles.h"
#include "platform/ui/Application.h"
#include "services/core/IniFile.h"
#include "services/dataaccess/DataAccess.h"
#include "services/dataaccess/DemoStore.h"
#include "services/dataaccess/StoreFile.h"

namespace {

std::string Trimmed(const QLineEdit* e) { return e->text().trimmed().toStdString(); }

// A conninfo value: quoted when it is empty or holds a space, a quote or a backslash.
std::string ConninfoValue(const std::string& v) {
  // A plain value goes out bare. Otherwise quotes and backslashes get a backslash inside single
  // quotes: o'b becomes 'o\'b'.
  if (!v.empty() && v.find_first_of(" \t'\\") == std::string::npos) return v;
  std::string out = "'";
  for (char c : v) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// A passfile field: ':' and '\' escaped; '*' (any) for a field libpq fills in itself.
std::string PassfileField(const std::string& v) {
  if (v.empty()) return "*";
  std::string out;
  for (char c : v) {
    if (c == ':' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

void ShowResult(QLabel* label, const QString& text, bool ok) {
  label->setText(text);
  label->setStyleSheet(ok ? QStringLiteral("color: #1a7f37") : QStringLiteral("color: #c62828"));
}

}  // namespace

// Leaves empty fields out, so libpq applies its own defaults for them. Host db1 and database "my
// fund" give: host=db1 dbname='my fund'. Both callers here pass false and hand the password over
// in a passfile.
std::string ConninfoOf(const SharedStoreFields& f, bool withPassword) {
  std::string out;
  auto add = [&](const char* key, const std::string& value) {
    if (value.empty()) return;
    if (!out.empty()) out += ' ';
    out += std::string(key) + "=" + ConninfoValue(value);
  };
  add("host", f.host);
  add("port", f.port);
  add("dbname", f.dbname);
  add("user", f.user);
  if (withPassword) add("password", f.password);
  return out;
}

// ConnectShared writes this file itself; TestConnection adds a suffix and works on a file of its
// own.
std::string FirstStartPassfile() { return UserConfigDir() + "/qvZTFZRWH/pgpass"; }

// Replaces the entry for the same host, port, database and user and keeps the other lines. The
// whole file is rebuilt in memory and then written in one go.
bool StorePassword(const std::string& passfile, const SharedStoreFields& f, std::string& error) {
  // An empty port is written as 5432, other empty fields as *: host db1 and database fund alone
  // give db1:5432:fund:*: as the key. The closing colon matters for the prefix test below, or user
  // bob would also match bobby's line.
  const std::string key = PassfileField(f.host) + ":" + PassfileField(f.port.empty() ? "5432" : f.port) + ":" +
                          PassfileField(f.dbname) + ":" + PassfileField(f.user) + ":";
  std::string kept;
  // A file that does not exist yet yields no lines, so the first password starts a new file.
  std::ifstream in(passfile);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) != 0) kept += line + "\n";
  std::string escaped;
  // Escaped here and not by PassfileField, which would turn an empty password into a *.
  for (char c : f.password) {
    if (c == ':' || c == '\\') escaped += '\\';
    escaped += c;
  }
  kept += key + escaped + "\n";
  const std::string dir = std::filesystem::path(passfile).parent_path().string();
  // The directory has to exist before the file can be written into it.
  if (!MakePrivateDirs(dir, &error)) return false;
  if (!WriteFileWhole(passfile, kept, error)) return false;
  // libpq ignores a passfile others may read.
  if (chmod(passfile.c_str(), 0600) != 0) {
    error = "cannot make " + passfile + " private";
    return false;
  }
  return true;
}

// Builds the three groups from top to bottom, each with its own result label, and connects the
// buttons at the end, when the labels their handlers write to exist.
TFirstStartForm::TFirstStartForm(std::string settingsFile, QObject* owner)
    : TForm(owner), settingsFile_(std::move(settingsFile)) {
  setObjectName("FirstStartForm");
  SetCaption(QStringLiteral("账套负责人维护 — 首次启动"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  auto* layout = new QVBoxLayout(this);
  // Uses the member for the path, since the parameter was moved from in the initializer list.
  auto* intro = new QLabel(QStringLiteral("还没有设置数据存储。请选择本机的工作方式（以后可在 %1 中修改）：")
                               .arg(QString::fromStdString(settingsFile_)),
                           this);
  intro->setWordWrap(true);
  layout->addWidget(intro);

  auto* shared = new QGroupBox(QStringLiteral("连接共享存储（PostgreSQL）"), this);
  auto* form = new QFormLayout;
  // Makes one labelled input line in the shared group and returns it for the member that reads it
  // later.
  auto field = [&](const char* name, const QString& label, const QString& placeholder) {
    auto* e = new QLineEdit(shared);
    e->setObjectName(name);
    e->setPlaceholderText(placeholder);
    form->addRow(label, e);
    return e;
  };
  host_ = field("edHost", QStringLiteral("服务器："), QStringLiteral("如 db1.office.lan（空：本机）"));
  port_ = field("edPort", QStringLiteral("端口："), QStringLiteral("5432"));
  dbname_ = field("edDbname", QStringLiteral("数据库："), QStringLiteral("如 fund"));
  user_ = field("edUser", QStringLiteral("用户："), QStringLiteral("空：本机的登录名"));
  password_ = field("edPassword", QStringLiteral("密码："), QStringLiteral("空：由 ~/.pgpass 提供"));
  password_->setEchoMode(QLineEdit::Password);
  auto* sharedBox = new QVBoxLayout(shared);
  sharedBox->addLayout(form);
  auto* sharedButtons = new QHBoxLayout;
  auto* test = new QPushButton(QStringLiteral("测试连接"), shared);
  test->setObjectName("btnTest");
  auto* connect = new QPushButton(QStringLiteral("连接"), shared);
  connect->setObjectName("btnConnect");
  sharedButtons->addWidget(test);
  sharedButtons->addWidget(connect);
  sharedButtons->addStretch();
  sharedBox->addLayout(sharedButtons);
  sharedResult_ = new QLabel(shared);
  sharedResult_->setObjectName("lblShared");
  sharedResult_->setWordWrap(true);
  sharedBox->addWidget(sharedResult_);
  layout->addWidget(shared);

  auto* file = new QGroupBox(QStringLiteral("打开存储文件（SQLite，一台电脑单独使用）"), this);
  auto* fileBox = new QVBoxLayout(file);
  auto* open = new QPushButton(QStringLiteral("打开存储文件…"), file);
  open->setObjectName("btnOpenFile");
  fileBox->addWidget(open, 0, Qt::AlignLeft);
  fileResult_ = new QLabel(file);
  fileResult_->setObjectName("lblFile");
  fileResult_->setWordWrap(true);
  fileBox->addWidget(fileResult_);
  layout->addWidget(file);

  auto* demo = new QGroupBox(QStringLiteral("试用演示数据"), this);
  auto* demoBox = new QVBoxLayout(demo);
  auto* demoNote = new QLabel(QStringLiteral("虚构的账套和人员，供熟悉程序；请勿在演示数据中录入真实工作。"), demo);
  demoNote->setWordWrap(true);
  demoBox->addWidget(demoNote);
  auto* tryDemo = new QPushButton(QStringLiteral("试用演示数据"), demo);
  tryDemo->setObjectName("btnDemo");
  demoBox->addWidget(tryDemo, 0, Qt::AlignLeft);
  demoResult_ = new QLabel(demo);
  demoResult_->setObjectName("lblDemo");
  demoResult_->setWordWrap(true);
  demoBox->addWidget(demoResult_);
  layout->addWidget(demo);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("退出"), this);
  cancel->setObjectName("btnCancel");
  bottom->addWidget(cancel);
  layout->addLayout(bottom);

  QObject::connect(test, &QPushButton::clicked, this, [this] { TestConnection(); });
  QObject::connect(connect, &QPushButton::clicked, this, [this] { ConnectShared(); });
  QObject::connect(open, &QPushButton::clicked, this, [this] { OpenStoreFile(); });
  QObject::connect(tryDemo, &QPushButton::clicked, this, [this] { TryDemo(); });
  // Leaves without calling Choose, so no setting is written.
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  // The height is asked for only now, because the hint depends on the finished layout.
  resize(520, sizeHint().height());
  DoCreate();
}

// The password is taken exactly as typed, since blanks at its ends may belong to it; the other
// fields are trimmed.
SharedStoreFields TFirstStartForm::Fields() const {
  return {Trimmed(host_), Trimmed(port_), Trimmed(dbname_), Trimmed(user_), password_->text().toStdString()};
}

// A trial only: the store is closed again after a successful open, so success leaves nothing open
// for the caller.
bool TFirstStartForm::TryStore(const std::string& conn, QLabel* result) {
  std::string error;
  // The store as the program opens it: reachable, and a store of ours.
  if (!OpenDataAccess(conn, "", &error)) {
    ShowResult(result, QStringLiteral("无法打开：%1").arg(QString::fromStdString(error)), false);
    return false;
  }
  // The name has to be read while the store is still open.
  const std::string name = DataAccessStoreName();
  CloseDataAccess();
  ShowResult(result, QStringLiteral("连接成功：%1").arg(QString::fromStdString(name)), true);
  return true;
}

// Checks the fields in the dialog first, then opens the store for real. ConnectShared relies on
// the result before it saves anything.
bool TFirstStartForm::TestConnection() {
  const SharedStoreFields f = Fields();
  // The order protects stoi: only digits, at most five, reach it, so it cannot throw. 99999 gets
  // that far and fails the upper limit; an empty port skips the test and means the default.
  if (!f.port.empty() && (f.port.find_first_not_of("0123456789") != std::string::npos || f.port.size() > 5 ||
                          std::stoi(f.port) < 1 || std::stoi(f.port) > 65535)) {
    ShowResult(sharedResult_, QStringLiteral("端口应是 1 到 65535 之间的数字"), false);
    return false;
  }
  if (f.dbname.empty()) {
    ShowResult(sharedResult_, QStringLiteral("请填写数据库名"), false);
    return false;
  }
  ShowResult(sharedResult_, QStringLiteral("正在连接…"), true);
  // Opening the store blocks this handler, so the message is painted at once and not when the
  // event loop next runs.
  sharedResult_->repaint();
  // The limit of 10 seconds belongs to the trial; ConnectShared builds its string anew without it.
  std::string conn = ConninfoOf(f, false) + " connect_timeout=10";
  // With no password typed, libpq is left to find one in its usual places.
  if (f.password.empty()) return TryStore(conn, sharedResult_);
  // The store takes no password in its conninfo: a passfile of this test's, gone after it.
  const std::string passfile = FirstStartPassfile() + ".test." + std::to_string(getpid());
  std::string error;
  if (!StorePassword(passfile, f, error)) {
    // StorePassword can fail after the file is written, when setting its mode, so the file is
    // removed on this way out too.
    std::remove(passfile.c_str());
    ShowResult(sharedResult_, QStringLiteral("无法暂存密码：%1").arg(QString::fromStdString(error)), false);
    return false;
  }
  // The path is quoted like any other value, as a directory name may hold a blank.
  const bool ok = TryStore(conn + " passfile=" + ConninfoValue(passfile), sharedResult_);
  // Runs whether or not the store opened; the message is already in the label.
  std::remove(passfile.c_str());
  return ok;
}

// Tests again even if the user has just pressed the test button, because the fields may have
// changed since.
void TFirstStartForm::ConnectShared() {
  if (!TestConnection()) return;
  const SharedStoreFields f = Fields();
  std::string store = ConninfoOf(f, false);
  // The password never goes into the settings: a passfile of the user's own holds it.
  if (!f.password.empty()) {
    std::string error;
    const std::string passfile = FirstStartPassfile();
    // The lasting passfile is touched only after the connection has worked. If it cannot be
    // written, no setting is saved.
    if (!StorePassword(passfile, f, error)) {
      ShowResult(sharedResult_, QStringLiteral("无法保存密码：%1").arg(QString::fromStdString(error)), false);
      return;
    }
    // Later starts find the password through this path in the saved string.
    store += " passfile=" + ConninfoValue(passfile);
  }
  Choose(store, sharedResult_);
}

void TFirstStartForm::OpenStoreFile() {
  const QString file =
      Application()->ChooseFile(this, QStringLiteral("打开存储文件"), QString(),
                                QStringLiteral("存储文件 (*.db *.sqlite *.sqlite3);;所有文件 (*)"), false);
  // An empty name means the user cancelled, so the dialog stays as it was.
  if (file.isEmpty()) return;
  std::error_code ec;
  // With the error code argument a path that cannot be examined gives false and does not throw.
  if (!std::filesystem::is_regular_file(file.toStdString(), ec)) {
    ShowResult(fileResult_, QStringLiteral("没有这个文件：%1").arg(file), false);
    return;
  }
  // The store's open makes its tables in any SQLite file it is given: another program's database is
  // refused before anything is written to it.
  if (std::string tables; IsOtherProgramsDatabase(file.toStdString(), &tables)) {
    ShowResult(fileResult_,
               QStringLiteral("这是其他程序的数据库（其中有数据表%1），不是本程序的存储文件；没有改动它，请另选文件")
                   .arg(QString::fromStdString(tables)),
               false);
    return;
  }
  // The setting must not depend on the working directory, so the path is made absolute and tidied:
  // /data/x/../a.db becomes /data/a.db.
  const std::string store = "sqlite:" + std::filesystem::absolute(file.toStdString()).lexically_normal().string();
  // Saved only if the store opens; otherwise TryStore has already shown the reason.
  if (TryStore(store, fileResult_)) Choose(store, fileResult_);
}

void TFirstStartForm::TryDemo() {
  std::string error;
  // An empty return marks failure. On success the fixed kDemoStoreValue is saved, not the returned
  // text.
  if (EnsureDemoStore(&error).empty()) {
    ShowResult(demoResult_, QStringLiteral("无法创建演示数据：%1").arg(QString::fromStdString(error)), false);
    return;
  }
  Choose(kDemoStoreValue, demoResult_);
}

// The one place where a choice becomes final. The setting is written first, so a failed write
// leaves chosen_ untouched and the dialog open.
bool TFirstStartForm::Choose(const std::string& store, QLabel* result) {
  try {
    TqvIniFile(settingsFile_).WriteString("Host", "Store", store);
  } catch (const std::exception& e) {
    ShowResult(result, QStringLiteral("无法保存设置：%1").arg(QString::fromLocal8Bit(e.what())), false);
    return false;
  }
  chosen_ = store;
  // Ends the dialog with mrOk, which tells it apart from the cancel button's mrCancel.
  SetModalResult(mrOk);
  return true;
}
