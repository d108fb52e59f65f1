#pragma once
// Window messages: {msg, wParam, lParam, result}, delivered by a custom event to a control's Dispatch.

#include <cstdint>

#include <QEvent>

class QWidget;

struct TMessage {
  unsigned Msg = 0;
  intptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

constexpr unsigned WM_SETFOCUS = 0x0007;
constexpr unsigned WM_SETTEXT = 0x000C;
constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_NEXTDLGCTL = 0x0028;
constexpr unsigned WM_KEYDOWN = 0x0100;
constexpr unsigned WM_KEYUP = 0x0101;
constexpr unsigned WM_CHAR = 0x0102;
constexpr unsigned WM_SYSKEYDOWN = 0x0104;
constexpr unsigned WM_MOUSEMOVE = 0x0200;
constexpr unsigned WM_LBUTTONDOWN = 0x0201;
constexpr unsigned WM_LBUTTONUP = 0x0202;
constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
constexpr unsigned WM_RBUTTONDOWN = 0x0204;
constexpr unsigned WM_CUT = 0x0300;
constexpr unsigned WM_COPY = 0x0301;
constexpr unsigned WM_PASTE = 0x0302;
constexpr unsigned WM_USER = 0x0400;
constexpr unsigned EM_SETREADONLY = 0x00CF;
constexpr unsigned CB_SETDROPPEDWIDTH = 0x0160;
constexpr unsigned CB_SHOWDROPDOWN = 0x014F;

// The event that carries a message through the event loop; TApplication::notify hands it to Dispatch.
class TMessageEvent : public QEvent {
 public:
  explicit TMessageEvent(const TMessage& m);
  static QEvent::Type EventType();
  TMessage Message;
};

// Delivers a message now and returns its result (0 when the widget is no control).
intptr_t SendMessage(QWidget* w, unsigned msg, intptr_t wParam, intptr_t lParam);
// Queues a message; it is dispatched when the event loop next runs.
void PostMessage(QWidget* w, unsigned msg, intptr_t wParam, intptr_t lParam);
