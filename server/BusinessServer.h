#pragma once
// The application server's business methods over one store connection. Every method takes an XML
// parameter text (the root element's attributes are the arguments), runs in one transaction and
// answers with a recordset XML text; a negative return is a failure with a short Chinese error text.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/Store.h"

class BusinessServer {
 public:
  // Call's answer when the store itself failed (cannot connect, connection lost, lock or statement
  // timeout, busy, disk full, damaged): the call may work later. Refusals and other errors are -1.
  static constexpr int kStoreUnavailable = -2;

  // operatorCode is the logged-in operator on SQLite; on PostgreSQL the session role always is.
  BusinessServer(std::unique_ptr<Store> store, const std::string& operatorCode);
  ~BusinessServer();

  int Call(std::string_view method, std::string_view params, std::string& answer, std::string& error);

  int FormGrant(const std::string& windowClass);  // the operator's level; 0 when none or on failure
  // "用户列表": user codes and names by code; other names from the dictionary table. -1 on failure.
  int Dictionary(const std::string& name, std::vector<std::pair<std::string, std::string>>& entries,
                 std::string* error = nullptr);
  bool DatabaseDate(double& days, std::string* error = nullptr);  // days since 1899-12-30
  // Get_fundinfo_ztfzr's answer and Dictionary("用户列表")'s entries read in one round trip;
  // Call's codes on failure.
  int ReadLists(std::string& funds, std::vector<std::pair<std::string, std::string>>& users,
                std::string* error = nullptr);

  // Whether another operator changed assignments since the last call (false on any failure); on
  // true, accounts (when given) holds the account sets changed, or is empty when that is not known.
  bool OthersChanged(std::vector<int32_t>* accounts = nullptr);
  // Whether the store answered at the last look or call (a lost PostgreSQL server: false until back).
  bool StoreReachable() const;

  const std::string& Operator() const { return operator_; }
  // Whether the last Call's write broke off after its COMMIT was sent: it may be in the store or not.
  bool LastCallUnsettled() const { return unsettled_; }
  Store& GetStore() { return *store_; }

 private:
  std::unique_ptr<Store> store_;
  std::string operator_;
  bool unsettled_ = false;
};

// Opens the store and makes the server; nullptr with the error. An SQLite file is created or
// upgraded; a PostgreSQL store must be one `qvserver init` made, and there a non-empty operator
// code must name the session role.
std::unique_ptr<BusinessServer> OpenBusinessServer(const std::string& connection, const std::string& operatorCode,
                                                   std::string* error, const StoreOptions& options = {});
