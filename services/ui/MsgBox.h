#pragma once
// The shared library's message box: a style of MB_* values in, the ID* code of the button out.

#include <string>

#include <QString>

#include "platform/ui/MessageBox.h"

int qvMsgBox(const QString& text, const QString& caption, int style);
int qvMsgBox(const std::string& text, const std::string& caption, int style);
