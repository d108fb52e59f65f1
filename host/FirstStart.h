#pragma once
// The first start: with no store configured anywhere, the operator chooses one (a shared
// PostgreSQL store, a store file, or the demo) and the choice goes into the user's settings.

#include <string>

#include <QString>

#include "platform/ui/Form.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The fields of a shared store as one libpq conninfo; empty fields are left to libpq's defaults.
struct SharedStoreFields {
  std::string host, port, dbname, user, password;
};
// Values quoted as libpq reads them; the password only when withPassword is set (the store
// itself takes none in its conninfo: a passfile carries it).
std::string ConninfoOf(const SharedStoreFields& f, bool withPassword);
// Puts the password for these fields into a libpq passfile (0600; the line for the same host,
// port, database and user replaced); false with the reason.
bool StorePassword(const std::string& passfile, const SharedStoreFields& f, std::string& error);
// Where the first start keeps a password typed into it: $XDG_CONFIG_HOME/qvZTFZRWH/pgpass.
std::string FirstStartPassfile();

class TFirstStartForm : public TForm {
  Q_OBJECT
 public:
  // settingsFile: where the choice is written ([Host] Store).
  explicit TFirstStartForm(std::string settingsFile, QObject* owner = nullptr);

  // After mrOk: the store as written to the settings (the demo as "demo"; a conninfo without
  // its password, naming the passfile when one was typed).
  const std::string& ChosenStore() const { return chosen_; }

  bool TestConnection();  // 测试连接
  void ConnectShared();  // 连接
  void OpenStoreFile();  // 打开存储文件…
  void TryDemo();  // 试用演示数据

 private:
  SharedStoreFields Fields() const;
  // Opens conn as a store and closes it again; false with the reason shown.
  bool TryStore(const std::string& conn, QLabel* result);
  bool Choose(const std::string& store, QLabel* result);

  std::string settingsFile_;
  std::string chosen_;
  QLineEdit* host_;
  QLineEdit* port_;
  QLineEdit* dbname_;
  QLineEdit* user_;
  QLineEdit* password_;
  QLabel* sharedResult_;
  QLabel* fileResult_;
  QLabel* demoResult_;
};
