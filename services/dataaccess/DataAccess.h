#pragma once
// The data-access library: one process-wide connection to the application server's store, the
// business method call, the run-time lookup of the maker's libraries and the rights level.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/RightsLevel.h"
#include "platform/data/Variant.h"
#include "server/Store.h"

// conn: "sqlite:PATH" or a PostgreSQL conninfo; empty: the default store (created with demo data
// on first use). user: the logged-in operator's code; on PostgreSQL the database role is the
// operator and a non-empty code must name it. A PostgreSQL store is opened as `qvserver init`
// made it, never created or upgraded. Replaces an open connection. false with the error text.
bool OpenDataAccess(const std::string& conn, const std::string& user, std::string* error = nullptr);
bool OpenDataAccess(const std::string& conn, const std::string& user, const StoreOptions& options,
                    std::string* error = nullptr);
void CloseDataAccess();
bool DataAccessOpen();
std::string DataAccessOperator();
// Which store is open, for a window title: the SQLite file's name, or host:port/database; "" when none.
std::string DataAccessStoreName();

// $XDG_DATA_HOME (or ~/.local/share)/qvZTFZRWH/qvztfzrwh.db
std::string DefaultStorePath();
// Creates the default store's folder and file with the demo data when the file does not exist;
// returns its connection string ("sqlite:PATH"), or "" with the error text.
std::string EnsureDefaultStore(std::string* error = nullptr);

// BussinessMethod's answer when the store itself failed (cannot connect, connection lost, lock or
// statement timeout, busy, disk full, damaged) or no store is open: the call may work later.
inline constexpr int kStoreUnavailable = -2;

// Runs a business method: a negative return is a failure and errorText says why (it may be
// empty); otherwise result holds the answer's recordset XML text as a string Variant.
// kStoreUnavailable when the store itself failed or no store is open, -1 for any other failure.
int BussinessMethod(const std::string& method, const std::string& params, Variant& result, std::string& errorText);
// After a BussinessMethod that answered kStoreUnavailable: whether its write broke off after the
// COMMIT was sent, so that the store may hold it or not (never sent again blindly: read it back).
bool DataAccessLastWriteUnsettled();

// "qvCommon.dll" names libqvCommon.so; looked up beside the running program, beside this library,
// then on the library path. Null when the library or the function is missing. Loaded libraries
// stay loaded.
void* GetLibProcAddress(const std::string& libFile, const std::string& funcName);

// The operator's rights level on the window of that class; RightsLevel::None without a connection.
int GetFormGrantFunc(const std::string& windowClassName);

// Tests record every business call (method and parameter text) in order; an empty function stops.
void SetBusinessCallRecorder(std::function<void(const std::string& method, const std::string& params)> recorder);

// For the maker's replacement libraries: a named dictionary's (code, caption) entries, -1 on
// failure; the server's clock in days since 1899-12-30.
int DataAccessDictionary(const std::string& name, std::vector<std::pair<std::string, std::string>>& entries);
bool DataAccessDatabaseDate(double& days);

// Whether another operator (another process or desk) changed assignments since the last call;
// cheap enough for an idle timer. The first call starts watching and answers false. On true,
// accounts (when given) holds the account sets changed, or is empty when that is not known (too
// many, notices missed while the connection was lost, a file store): then the whole list is stale.
// The account sets and users kept for the dialogs are read again after any news or a reconnect.
bool DataAccessOthersChanged(std::vector<int32_t>* accounts = nullptr);
// Forgets the account sets, users and rights levels kept for the dialogs: the next use reads them.
// An administrator's change of them sends no notice; a window opened reads them again.
void DataAccessForgetLists();
// Whether the open store answered at the last look or call; a PostgreSQL server that went away
// reads false until the live view's look has connected again. true without a store.
bool DataAccessStoreReachable();
// What the open store's connection has cost so far (Store::RoundTrips, Store::BytesRead); 0 without one.
uint64_t DataAccessRoundTrips();
uint64_t DataAccessBytesRead();
