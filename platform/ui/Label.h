/*
 * Joins QLabel's text drawing to the control interface of TGraphicControl. QLabel itself stores
 * the caption and the word wrap, while auto-size, transparency and alignment live here. The
 * setters of caption, size and alignment run Fit() or UpdateAlignment() as needed, so callers
 * should use them and not Qt's own.
 */
#pragma once
// A label: non-windowed text; auto-sized to its caption unless AutoSize is off.

#include <QLabel>

#include "platform/ui/Alignment.h"
#include "platform/ui/Control.h"

enum TTextLayout { tlTop = 0, tlCenter, tlBottom };

class TLabel : public QLabel, public TGraphicControl {
  Q_OBJECT
  QV_CONTROL_PROPERTIES
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
  Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
 public:
  explicit TLabel(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void SetCaption(const QString& c);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool a);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool t);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout l);
  // An auto-sized label keeps the size of its caption whatever bounds it is given.
  void SetBounds(int left, int top, int width, int height) override;
  bool WordWrap() const { return wordWrap(); }
  void SetWordWrap(bool w) {
    setWordWrap(w);
    // Needed because a wrapping label is exempt from the forced centring of boxes too low for one
    // line.
    UpdateAlignment();
  }

  // May stay empty; it is tested before each call.
  TNotifyEvent OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void ApplyColor(const QColor& c) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Fit();
  void UpdateAlignment();
  // fitting_ is true only while Fit() changes the size.
  bool autoSize_ = true, transparent_ = false, fitting_ = false;
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
};
