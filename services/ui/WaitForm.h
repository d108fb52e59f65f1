#pragma once
// The wait window: a small frameless window with a message, shown until CloseWaitForm; a second
// ShowWaitForm while it shows replaces the text.

#include <string>

#include <QString>
#include <QStringList>

void ShowWaitForm(const QString& text);
void ShowWaitForm(const std::string& text);
void CloseWaitForm();

// What the wait window shows now (empty when closed), and every text shown since the last reset.
QString WaitFormText();
bool WaitFormVisible();
QStringList WaitFormHistory();
void ResetWaitFormHistory();
