/*
 * Keeps at most one current message window behind a guarded global pointer: the first show builds
 * it, later shows reuse it, and closing hides and drops it. Each shown text also goes into a
 * history that outlives the window until it is reset. As these calls work on widgets, they belong
 * to the GUI thread.
 */
#include "services/ui/WaitForm.h"

#include <QApplication>
#include <QPointer>

#include "platform/ui/Form.h"
#include "platform/ui/Label.h"
#include "platform/ui/Panel.h"

namespace {

class TWaitForm : public TForm {
 public:
  TWaitForm() {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    SetName(QStringLiteral("WaitForm"));
    SetClientWidth(320);
    SetClientHeight(72);
    SetPosition(poScreenCenter);
    auto* panel = new TPanel(this);
    panel->SetAlign(alClient);
    panel->SetBevelOuter(bvRaised);
    Label = new TLabel(panel);
    Label->SetName(QStringLiteral("lblMessage"));
    Label->SetAutoSize(false);
    Label->SetAlignment(taCenter);
    Label->SetLayout(tlCenter);
    Label->SetWordWrap(true);
    Label->SetAlign(alClient);
    Label->SetFont(VclFont(QStringLiteral("宋体"), -13));
  }
  TLabel* Label;
};

QPointer<TWaitForm> g_form;
QStringList g_history;

}  // namespace

void ShowWaitForm(const QString& text) {
  g_history << text;
  if (!g_form) g_form = new TWaitForm;
  g_form->Label->SetCaption(text);
  // Placed only while hidden, so replacing the text does not move a window already showing.
  if (!g_form->isVisible()) {
    if (QWidget* main = QApplication::activeWindow()) {
      QRect r = main->frameGeometry();
      g_form->move(r.center() - QPoint(g_form->width() / 2, g_form->height() / 2));
    }
    g_form->show();
  }
  // Paint now: the caller is about to block the event loop with its work.
  g_form->repaint();
}

void ShowWaitForm(const std::string& text) { ShowWaitForm(QString::fromStdString(text)); }

void CloseWaitForm() {
  if (!g_form) return;
  g_form->hide();
  g_form->deleteLater();
  // Dropped at once, because deleteLater frees the form later: a show in between must build a new
  // form, not reuse the dying one.
  g_form = nullptr;
}

QString WaitFormText() { return g_form && g_form->isVisible() ? g_form->Label->Caption() : QString(); }
bool WaitFormVisible() { return g_form && g_form->isVisible(); }
QStringList WaitFormHistory() { return g_history; }
void ResetWaitFormHistory() { g_history.clear(); }
