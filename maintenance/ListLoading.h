#pragma once
// Loading shared by the assignment list and the history: the account-set lookup and a list
// method's rows, each read through one business call.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QString;
class TADODataSet;
class TColumnEh;

// An account-set column's lookup (numbers to short names) from the server; false with the error
// text (which may be empty) when the call fails.
bool FillAccountLookup(TColumnEh* column, std::string& error);

// Reads a list method's answer into the dataset; a failure or an unreadable answer is shown in a
// box with that caption and leaves the rows shown; true when the rows were read.
bool LoadRows(const std::string& method, const std::string& params, TADODataSet& into, const QString& caption);

// After a write whose COMMIT went unanswered (DataAccessLastWriteUnsettled): the store read again
// for these account sets, one line each as it holds them now ("账套5 指数五号：李四（u2）", or
// "：无负责人"); holders gets each account set's person ("" nobody). Empty when the store cannot
// be read either.
QString HoldersNow(const std::vector<int32_t>& ids, std::map<int32_t, std::string>* holders = nullptr);
// The box and status line after such a write: what the store holds, and that nothing was sent again.
QString UnsettledText(const QString& holdersNow);
