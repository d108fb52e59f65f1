#include "services/ui/MsgBox.h"

#include "platform/ui/Application.h"

// Goes through the application's message-box hook, so tests script the answer.
int qvMsgBox(const QString& text, const QString& caption, int style) {
  if (TApplication* app = Application()) return app->MessageBox(text, caption, style);
  return RunQtMessageBox(text, caption, style);
}

int qvMsgBox(const std::string& text, const std::string& caption, int style) {
  return qvMsgBox(QString::fromStdString(text), QString::fromStdString(caption), style);
}
