#pragma once
// The running call as every business method sees it, the checks and history steps the writes
// share, and the methods themselves (read, write and bulk units) for the table in BusinessServer.cpp.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/BusinessParams.h"
#include "server/Store.h"

namespace business {

struct Context {
  Store& store;
  const std::string& op;
  const Params& params;
  std::string& answer;
};

using Handler = int (*)(Context&);

constexpr size_t kIdChunk = 500;  // ids bound in one statement on SQLite

// A read of these ids (QueryIds; none: a read of its own) is one statement: it sees one state of
// the store by itself and needs no transaction around it, which would cost two round trips more.
inline bool OneStatementRead(const Store& store, size_t ids) {
  return store.Kind() == StoreKind::Postgres || ids <= kIdChunk;
}

// Runs head + " l_ztbh IN (...)" + tail over the ids, after `leading` parameters. SQLite gets
// chunks of bound values, sorted so an ORDER BY l_ztbh answer stays in order across chunks;
// PostgreSQL gets one array, one statement and one round trip however long the list.
void QueryIds(Store& store, const std::string& head, const std::string& tail, SqlParams leading,
              std::vector<int32_t> ids, const std::function<void(const SqlRow&)>& onRow);

void RequireLevel(Context& c, int minimum, const char* what);
void RequireUser(Context& c, const std::string& code);
bool AccountExists(Context& c, int32_t id);
std::string Fzr(Context& c);  // the FZR parameter, required and not empty
// The answer of a write: the account sets written.
std::string IdsAnswer(const std::vector<int32_t>& ids);

// The history triggers' view of the running write call (see BusinessContext.cpp).
void BeginHistory(Context& c, const char* action = nullptr);
void EndHistory(Context& c);

// PostgreSQL: roles other than the owner write only through the store's function qv_fzr_write:
// the items in one round trip, the answer per item 1 written, 2 already so, 0 the store held another.
struct PgItem {
  int32_t id;
  std::optional<std::string> from;  // "" nobody (an insert); none: whoever holds it
  std::string to;  // "" nobody (a removal)
};

// The answer per item of qv_fzr_write: 1 written, 2 already so, 0 the store held another.
std::vector<int> PgWrite(Context& c, const char* action, const std::vector<PgItem>& items);

// PostgreSQL: the rights (`level` at least), the account sets' and persons' existence and the
// write in one statement, sent with its BEGIN and COMMIT in one round trip. true: every item
// written (or already so) and committed. false: a check failed or the store held something else
// for an item; nothing was written, and the call's own checks, run again, say why. done, when
// given, gets qv_fzr_write's answer per item where the checks held and nothing was written.
bool PgWriteAtOnce(Context& c, const char* action, const std::vector<PgItem>& items, int level,
                   std::vector<int>* done = nullptr);

// The methods (BusinessRead.cpp, BusinessWrite.cpp, BusinessBulk.cpp).
int AccountItem(Context& c);
int GetFundinfo(Context& c);
int GetList(Context& c);
int GetHistory(Context& c);
int ViewItem(Context& c);
int ExistZtfzr(Context& c);
int ExistSameZtfzr(Context& c);
int AddItem(Context& c);
int UpdateItems(Context& c);
int DeleteItem(Context& c);
int ImportItems(Context& c);
int HandoverItems(Context& c);
int UndoBatch(Context& c);

}  // namespace business
