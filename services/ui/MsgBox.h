#pragma once
// The shared library's message box: Windows message-box styles and button codes.
//   16 stop icon, OK; 48 exclamation, OK; 52 exclamation, Yes/No; 289 question, OK/Cancel with
//   Cancel the default. Returns 1 OK, 2 Cancel, 6 Yes, 7 No.

#include <string>

#include <QString>

int qvMsgBox(const QString& text, const QString& caption, int style);
int qvMsgBox(const std::string& text, const std::string& caption, int style);
