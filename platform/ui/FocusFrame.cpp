/*
 * Draws the frame through one event filter that the framed controls share. DrawFocusFrame marks a
 * control with a property and installs the filter, which paints over the control while focus is
 * within it; a focusChanged handler finds marked controls by that property and repaints them.
 */
#include "platform/ui/FocusFrame.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace {

const char kFramed[] = "qvFocusFrame";

bool FocusWithin(const QWidget* w) {
  const QWidget* f = QApplication::focusWidget();
  return f && (f == w || w->isAncestorOf(f));
}

// Paints after the control's own painting, inside the same paint event; repaints the framed
// controls the focus leaves and enters.
class TFocusFramer : public QObject {
 public:
  explicit TFocusFramer(QObject* parent) : QObject(parent) {
    connect(qApp, &QApplication::focusChanged, this, [](QWidget* old, QWidget* now) {
      for (QWidget* w : {old, now})
        for (; w; w = w->parentWidget())
          if (w->property(kFramed).toBool()) w->update();
    });
  }

  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint) return false;
    auto* w = static_cast<QWidget*>(o);
    if (!FocusWithin(w) || !w->isEnabled()) return false;
    // A direct event() call bypasses the event filters, so this does not recurse; returning true
    // below prevents a second painting.
    static_cast<QObject*>(w)->event(e);  // the control paints itself first
    QPainter p(w);
    QPen pen(w->palette().color(QPalette::Active, QPalette::Highlight), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen width: on a 100-pixel control the line runs from 1 to 99, so nothing
    // is clipped.
    p.drawRect(QRectF(w->rect()).adjusted(1, 1, -1, -1));
    return true;
  }
};

TFocusFramer* Framer() {
  static QPointer<TFocusFramer> framer;
  if (!framer && qApp) framer = new TFocusFramer(qApp);
  return framer;
}

}  // namespace

void DrawFocusFrame(QWidget* w) {
  TFocusFramer* framer = Framer();
  if (!w || !framer || w->property(kFramed).toBool()) return;
  w->setProperty(kFramed, true);
  w->installEventFilter(framer);
}
