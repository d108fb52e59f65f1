#pragma once
// The control mixin carried by every visual class beside its Qt widget base: position and size, Align
// and Anchors laid out as the forms expect, Visible, Enabled, Color, Font, Tag, Hint, the pop-up menu,
// window messages. TWinControl (focusable, tab order) vs TGraphicControl (labels, bevels, images,
// speed buttons) is the windowed distinction that generic code tests with dynamic_cast.

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/Message.h"

class TPopupMenu;

enum TAlign { alNone = 0, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchorKind { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = int;

class TControl {
 public:
  explicit TControl(QWidget* self);
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  QWidget* Widget() const { return self_; }
  QWidget* Parent() const { return self_->parentWidget(); }
  QString Name() const { return self_->objectName(); }
  void SetName(const QString& n) { self_->setObjectName(n); }
  QObject* Owner() const;

  int Left() const { return self_->x(); }
  int Top() const { return self_->y(); }
  virtual int Width() const { return self_->width(); }
  virtual int Height() const { return self_->height(); }
  void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
  void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
  void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
  void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
  virtual void SetBounds(int left, int top, int width, int height);
  QRect BoundsRect() const { return self_->geometry(); }
  int ClientWidth() const { return self_->contentsRect().width(); }
  int ClientHeight() const { return self_->contentsRect().height(); }

  TAlign Align() const { return align_; }
  void SetAlign(TAlign a);
  int AlignInt() const { return align_; }
  void SetAlignInt(int a) { SetAlign(TAlign(a)); }
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors a);

  bool Visible() const { return !self_->isHidden(); }
  virtual void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // The control's own flag (a control in a disabled panel still reads Enabled).
  bool Enabled() const { return !self_->testAttribute(Qt::WA_ForceDisabled); }
  virtual void SetEnabled(bool e) { self_->setEnabled(e); }

  TColor Color() const { return color_; }
  virtual void SetColor(TColor c);
  QFont Font() const { return self_->font(); }
  void SetFont(const QFont& f) { self_->setFont(f); }

  int Tag() const { return tag_; }
  void SetTag(int t) { tag_ = t; }
  QString Hint() const { return hint_; }
  void SetHint(const QString& h);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool s);

  TPopupMenu* PopupMenu() const;
  void SetPopupMenu(TPopupMenu* m);

  // Stacking among the siblings; a frame brought to the top also takes the focus (TFrame).
  virtual void SetZOrder(bool topMost);
  void BringToFront() { SetZOrder(true); }
  void SendToBack() { SetZOrder(false); }

  virtual bool IsWindowed() const { return false; }
  // Visible and enabled up to the top-level widget (that one may still be hidden).
  bool CanFocus() const;
  void SetFocus();
  bool Focused() const;

  // Window messages: Perform calls Dispatch at once; SendMessage goes through the event loop's notify.
  intptr_t Perform(unsigned msg, intptr_t wParam = 0, intptr_t lParam = 0);
  virtual void Dispatch(TMessage& m);

  // Creation order, the tie-breaker of alignment.
  quint64 CreationIndex() const { return seq_; }
  // Lay out the aligned and anchored children of `w` for its present size.
  static void Realign(QWidget* w);

 protected:
  // Which palette roles the colour paints; panels and forms also fill their background.
  virtual void ApplyColor(const QColor& c);

 private:
  QWidget* self_;
  TAlign align_ = alNone;
  TAnchors anchors_ = akLeft | akTop;
  TColor color_ = clDefault;
  int tag_ = 0;
  QString hint_;
  bool showHint_ = false;
  QPointer<TPopupMenu> popup_;
  quint64 seq_;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(QWidget* self);
  bool IsWindowed() const override { return true; }
  int TabOrder() const;
  void SetTabOrder(int order);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool s);
  // The windowed controls directly inside `parent`, in tab order.
  static QList<TWinControl*> TabList(QWidget* parent);

 private:
  friend class TControl;
  bool tabStop_ = true;
  int tabOrder_ = -1;
  Qt::FocusPolicy policy_;
};

class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(QWidget* self) : TControl(self) {}
};

// "short|long" hints.
QString GetShortHint(const QString& hint);
QString GetLongHint(const QString& hint);
// A font as the forms give it: name and height (negative: character height in pixels).
QFont VclFont(const QString& name, int height, bool bold = false);
// The control part of a widget, when it is one of ours.
inline TControl* AsControl(QObject* o) { return dynamic_cast<TControl*>(o); }

// The published properties every control shares; each class puts one of these after Q_OBJECT.
#define QV_CONTROL_PROPERTIES                                           \
  Q_PROPERTY(QString Name READ Name WRITE SetName)                      \
  Q_PROPERTY(int Left READ Left WRITE SetLeft)                          \
  Q_PROPERTY(int Top READ Top WRITE SetTop)                             \
  Q_PROPERTY(int Width READ Width WRITE SetWidth)                       \
  Q_PROPERTY(int Height READ Height WRITE SetHeight)                    \
  Q_PROPERTY(int Align READ AlignInt WRITE SetAlignInt)                 \
  Q_PROPERTY(int Anchors READ Anchors WRITE SetAnchors)                 \
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)                \
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)                \
  Q_PROPERTY(int Color READ Color WRITE SetColor)                       \
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)                             \
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)                      \
  Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)

#define QV_WINCONTROL_PROPERTIES                                        \
  QV_CONTROL_PROPERTIES                                                 \
  Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)              \
  Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
