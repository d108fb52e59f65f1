/*
 * Opens a store for an operator and runs named business calls on it, turning each outcome into a
 * number with an answer or an error text. OpenBusinessServer checks the schema and the login
 * before it hands out a server. Call then finds the handler in a fixed table and gives it a
 * Context of references to the store, the operator, the parsed parameters and the answer. Handlers
 * report refusals by throwing, and Call is where those exceptions end. The remaining methods query
 * the same store without going through the table.
 */
#include "server/BusinessServer.h"

#include <map>

#include "server/Admin.h"
#include "server/BusinessContext.h"
#include "server/Schema.h"
#include "server/StoredTime.h"

using namespace business;

namespace {

// Built once, at the first call. The transparent std::less<> lets find take a string_view without
// building a string; method names must match in case, unlike parameter names.
const std::map<std::string, Handler, std::less<>>& Methods() {
  static const std::map<std::string, Handler, std::less<>> methods = {
      {"Account_Item", AccountItem},        {"Get_fundinfo_ztfzr", GetFundinfo},
      {"Get_Ztfzrwh_List", GetList},        {"View_Ztfzrwh_item", ViewItem},
      {"Exist_ZTFZR", ExistZtfzr},          {"Exist_Same_ZTFZR", ExistSameZtfzr},
      {"Add_Ztfzrwh", AddItem},             {"Update_Ztfzrwh", UpdateItems},
      {"delete_Ztfzrwh_item", DeleteItem},  {"Get_Ztfzrwh_History", GetHistory},
      {"Import_Ztfzrwh", ImportItems},      {"Handover_Ztfzrwh", HandoverItems},
      {"Undo_Ztfzrwh", UndoBatch},
  };
  return methods;
}

std::string StoreMessage(const StoreError& e) { return StoreErrorSentence(e); }

}  // namespace

// The store must not be null, since its kind is asked at once; the body uses store_ because the
// argument is empty after the move.
BusinessServer::BusinessServer(std::unique_ptr<Store> store, const std::string& operatorCode)
    : store_(std::move(store)), operator_(operatorCode) {
  // On PostgreSQL the session role is the operator, whatever a caller names.
  if (store_->Kind() == StoreKind::Postgres) operator_ = store_->CurrentRole();
}

BusinessServer::~BusinessServer() = default;

// Returns the handler's own number, or -1 or kStoreUnavailable with error filled. Whatever a
// handler had put in answer before it threw is cleared, so a failed call leaves no partial answer.
// unsettled_ is reset first and so describes the latest call only.
int BusinessServer::Call(std::string_view method, std::string_view params, std::string& answer, std::string& error) {
  answer.clear();
  error.clear();
  unsettled_ = false;
  auto it = Methods().find(method);
  if (it == Methods().end()) {
    error = "未知的业务方法：" + Quote(method);
    return -1;
  }
  try {
    // Parsed inside the try, so that a refusal of the parameter text becomes the call's error like
    // any other.
    Params p(params);
    Context c{*store_, operator_, p, answer};
    return it->second(c);
  } catch (const BusinessError& e) {
    // This catch must stay ahead of the one for std::exception, BusinessError's base, or a plain
    // refusal would be worded as an internal error.
    error = e.what();
  } catch (const StoreError& e) {
    error = StoreMessage(e);
    unsettled_ = e.kind() == StoreError::Unsettled;
    answer.clear();
    return e.StoreUnavailable() ? kStoreUnavailable : -1;
  } catch (const std::exception& e) {
    error = std::string("服务器内部错误：") + e.what();
  }
  answer.clear();
  return -1;
}

// With no operator, or when the level cannot be read, the answer is None: a failure grants
// nothing.
int BusinessServer::FormGrant(const std::string& windowClass) {
  if (operator_.empty()) return RightsLevel::None;
  try {
    // One statement: no transaction around it.
    int64_t level = OperatorLevel(*store_, operator_, windowClass);
    return static_cast<int>(level);
  } catch (const std::exception&) {
    return RightsLevel::None;
  }
}

// Returns the number of entries, or -1 on a store error. A name without rows in qv_dictionary
// gives 0 and no error.
int BusinessServer::Dictionary(const std::string& name, std::vector<std::pair<std::string, std::string>>& entries,
                               std::string* error) {
  entries.clear();
  try {
    auto onRow = [&](const SqlRow& r) { entries.emplace_back(std::string(r.Text(0)), std::string(r.Text(1))); };
    if (name == "用户列表")
      store_->Query("SELECT vc_code, vc_name FROM qv_user ORDER BY vc_code" + store_->ByteOrderCollation(), {}, onRow);
    else
      store_->Query("SELECT vc_code, vc_caption FROM qv_dictionary WHERE vc_dict = $1 ORDER BY l_order, vc_code" +
                        store_->ByteOrderCollation(),
                    {name}, onRow);
    return static_cast<int>(entries.size());
  } catch (const StoreError& e) {
    // Rows may have arrived before the failure; the caller gets none of them.
    entries.clear();
    if (error) *error = StoreMessage(e);
    return -1;
  }
}

bool BusinessServer::StoreReachable() const { return store_->Reachable(); }

// accounts may be null; otherwise it is emptied first and filled only when a change was found.
bool BusinessServer::OthersChanged(std::vector<int32_t>* accounts) {
  if (accounts) accounts->clear();
  try {
    const bool changed = store_->OthersChanged();
    if (changed && accounts) store_->ChangedAccountSets(*accounts);
    return changed;
  } catch (const std::exception&) {
    return false;  // the next call reports a lost connection itself
  }
}

bool BusinessServer::DatabaseDate(double& days, std::string* error) {
  try {
    int64_t ms = 0;
    if (!store_->QueryInt(store_->NowMillisQuery(), {}, ms)) return false;
    // Milliseconds since the Unix epoch become days with a fraction: 43200000 ms adds 0.5 to
    // kUnixEpochDays.
    days = kUnixEpochDays + static_cast<double>(ms) / 86400000.0;
    return true;
  } catch (const StoreError& e) {
    if (error) *error = StoreMessage(e);
    return false;
  }
}

// Returns null on failure, with the reason in error if the caller gave one; the local unique_ptr
// then releases the store.
std::unique_ptr<BusinessServer> OpenBusinessServer(const std::string& connection, const std::string& operatorCode,
                                                   std::string* error, const StoreOptions& options) {
  try {
    std::unique_ptr<Store> store = OpenStore(connection, options);
    if (store->Kind() == StoreKind::Sqlite) {
      EnsureSchema(*store);  // one desk's own file
    } else {
      // A shared store is made and upgraded by its owner (qvserver init), never by a window.
      int version = SchemaVersion(*store);
      // Tested before the comparison below, which 0 would also meet, so that a store without a
      // schema gets its own message.
      if (version == 0) throw SchemaError("数据库中没有账套负责人数据（请先运行 qvserver init）");
      if (version < kSchemaVersion)
        throw SchemaError("数据库结构版本 " + std::to_string(version) + " 低于本程序的版本 " +
                          std::to_string(kSchemaVersion) + "，请先运行 qvserver init 升级");
      if (version > kSchemaVersion)
        throw SchemaError("数据库结构版本 " + std::to_string(version) + " 高于本程序支持的版本 " +
                          std::to_string(kSchemaVersion) + "，请升级程序");
      // Another role that may create objects where our statements look could plant one they run.
      if (std::string open = SchemaOpenToOthers(*store); !open.empty()) throw SchemaError(open);
      std::string role = store->CurrentRole();
      // An empty operatorCode is accepted, since the constructor takes the session role anyway; a
      // code that is given must equal that role exactly.
      if (!operatorCode.empty() && operatorCode != role)
        throw SchemaError("登录被拒绝：PostgreSQL 上的操作员是数据库角色 " + role + "，不能以 " + operatorCode +
                          " 登录");
    }
    return std::make_unique<BusinessServer>(std::move(store), operatorCode);
  } catch (const StoreError& e) {
    if (error) *error = StoreErrorSentence(e);
    return nullptr;
  } catch (const std::exception& e) {
    if (error) *error = StripPasswords(e.what());
    return nullptr;
  }
}
