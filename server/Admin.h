#pragma once
// Master data and rights for the administrator (qvserver), the demo data and generated data.
// Each call runs in one transaction; failures raise AdminError with a short Chinese text.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/data/RightsLevel.h"
#include "server/Store.h"

// The window whose rights level guards the business methods' writes.
inline constexpr const char* kMaintenanceWindow = "TFrmZTFZRWH_Container";
inline constexpr const char* kDemoOperator = "admin";

class AdminError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void AddAccount(Store& store, int64_t number, const std::string& name, const std::optional<std::string>& fullName);
// On PostgreSQL also creates the user's login role when there is none (no password: the site's
// authentication applies); the owner needs CREATEROLE for that.
void AddUser(Store& store, const std::string& code, const std::string& name);
// PostgreSQL: the login role of that name, created when missing (also when another program creates
// it at the same moment); inside the caller's transaction. Nothing on SQLite.
void EnsureLoginRole(Store& store, const std::string& name);
// How long an operator role's transaction may stay open and idle on PostgreSQL before the server ends it.
inline constexpr int kIdleTransactionSeconds = 10;
// PostgreSQL: sets that limit as the role's default in this database (a role that is no superuser
// and exists); Grant does it for every operator it grants. Nothing on SQLite.
void LimitIdleTransactions(Store& store, const std::string& role);
// Sets (or replaces) the operator's level on a window class.
void Grant(Store& store, const std::string& operatorCode, const std::string& window, int64_t level);
// The operator's level on a window class, RightsLevel::None without a row; inside the caller's
// transaction.
int64_t OperatorLevel(Store& store, const std::string& operatorCode, const std::string& window);

// About 120 account sets (some without full name), 25 users, 80 assignments, the demo operator
// "admin" (系统管理员) with RightsLevel::Full on the maintenance window. Always the same data.
// false (nothing written) when the store already holds account sets or users. On PostgreSQL the
// demo users' login roles are made too.
bool LoadDemoData(Store& store);
// Generated store for benchmarks: account sets 1..accounts, users u000001.., the first
// `assignments` account sets assigned, plus the demo operator. AdminError when the store already
// holds account sets or users, or when assignments > accounts or users is 0 while assigning.
void SeedData(Store& store, int64_t accounts, int64_t users, int64_t assignments);

// Validates a number as an account-set number (0 .. 2^31-1); false with an error text otherwise.
bool ParseAccountNumber(std::string_view text, int32_t& value, std::string* error);
