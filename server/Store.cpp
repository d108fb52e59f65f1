#include "server/Store.h"

#include <regex>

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
