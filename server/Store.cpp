#include "server/Store.h"

#include <regex>
#include <string_view>

#include "server/PgStore.h"
#include "server/SqliteStore.h"

bool Store::QueryInt(std::string_view sql, const SqlParams& params, int64_t& value) {
  bool found = false;
  Query(sql, params, [&](const SqlRow& row) {
    if (!found && !row.IsNull(0)) {
      value = row.Int(0);
      found = true;
    }
  });
  return found;
}

bool IsSqliteConnection(const std::string& connection) {
  return connection.rfind("sqlite:", 0) == 0;
}

std::unique_ptr<Store> OpenStore(const std::string& connection, const StoreOptions& options) {
  if (IsSqliteConnection(connection)) {
    std::string path = connection.substr(7);
    if (path.empty()) throw StoreError(StoreError::Connection, "数据库文件名为空");
    return options.lockTimeoutMs > 0 ? std::make_unique<SqliteStore>(path, options.lockTimeoutMs)
                                     : std::make_unique<SqliteStore>(path);
  }
  if (connection.empty()) throw StoreError(StoreError::Connection, "连接串为空");
  return std::make_unique<PgStore>(connection, options);
}

// Covers conninfo items (password=secret, password = 'a b') and URIs (postgresql://u:secret@h).
std::string StripPasswords(std::string text) {
  static const std::regex kv(R"((password\s*=\s*)('([^'\\]|\\.)*'|[^\s]*))", std::regex::icase);
  static const std::regex uri(R"((://[^:/@\s]*:)[^@\s]*@)");
  text = std::regex_replace(text, kv, "$1***");
  text = std::regex_replace(text, uri, "$1***@");
  return text;
}

std::string StoreErrorSentence(const StoreError& e) {
  const char* sentence = "数据库操作失败";
  switch (e.kind()) {
    case StoreError::Connection:
      // A desk's own file is opened, a team's server connected to.
      sentence = std::string_view(e.what()).rfind("无法打开数据库文件", 0) == 0 ? "无法打开数据库文件" : "无法连接数据库服务器";
      break;
    case StoreError::Lost: sentence = "与数据库的连接已中断，请稍后重试"; break;
    case StoreError::Denied: sentence = "没有执行此操作的数据库权限"; break;
    case StoreError::Busy: sentence = "数据库忙或等待超时，请稍后重试"; break;
    case StoreError::DiskFull: sentence = "数据库所在的磁盘已满"; break;
    case StoreError::Damaged: sentence = "数据库文件已损坏或无法读取"; break;
    case StoreError::UniqueViolation: sentence = "数据已存在"; break;
    case StoreError::ForeignKeyViolation: sentence = "数据仍被引用或引用的数据不存在"; break;
    case StoreError::NotOperator:
      // The message is the sentence; only the server's own words go in brackets.
      return e.detail().empty() ? std::string(e.what()) : std::string(e.what()) + "（" + StripPasswords(e.detail()) + "）";
    case StoreError::Other: break;
  }
  std::string detail = StripPasswords(e.detail().empty() ? std::string(e.what()) : e.detail());
  return detail.empty() ? std::string(sentence) : std::string(sentence) + "（" + detail + "）";
}
