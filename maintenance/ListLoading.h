#pragma once
// Loading shared by the assignment list and the history: the account-set lookup and a list
// method's rows, each read through one business call.

#include <string>

class QString;
class TADODataSet;
class TColumnEh;

// An account-set column's lookup (numbers to short names) from the server; false with the error
// text (which may be empty) when the call fails.
bool FillAccountLookup(TColumnEh* column, std::string& error);

// Reads a list method's answer into the dataset; a failure or an unreadable answer is shown in a
// box with that caption and leaves the rows shown; true when the rows were read.
bool LoadRows(const std::string& method, const std::string& params, TADODataSet& into, const QString& caption);
