/*
 * Translates between Qt key codes and VK_ numbers and packs a key with its modifiers into one
 * TShortCut. A key event enters through ShortCutOf(), which uses QtKeyToVK() and ShiftStateOf()
 * and joins their results in ShortCut(). ShortCutToText() takes such a value apart for display.
 */
#include "platform/ui/Keys.h"

#include <QStringList>

int QtKeyToVK(int k) {
  // Letters, digits and function keys are consecutive in both sets, so an offset is enough: Key_F5
  // gives 112 + 4 = 116, VK_F5.
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    // Qt reports Shift+Tab as Key_Backtab. Both become VK_TAB, and the Shift flag keeps them apart
    // in a shortcut.
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
  }
}

// Not an exact inverse: VK_TAB and VK_RETURN give only Key_Tab and Key_Return, and the codes for
// Shift, Ctrl and Alt give 0 like any unknown code.
int VKToQtKey(int vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
  if (vk >= VK_F1 && vk <= VK_F1 + 23) return Qt::Key_F1 + (vk - VK_F1);
  switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    default: return 0;
  }
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers m) {
  TShiftState s;
  if (m & Qt::ShiftModifier) s += ssShift;
  if (m & Qt::ControlModifier) s += ssCtrl;
  if (m & Qt::AltModifier) s += ssAlt;
  return s;
}

TShortCut ShortCut(int vk, TShiftState shift) {
  // The flags lie above the key's byte, so they can be combined with OR: Ctrl+F is 0x46 | 0x4000 =
  // 0x4046.
  int sc = vk;
  if (shift.Contains(ssShift)) sc |= scShift;
  if (shift.Contains(ssCtrl)) sc |= scCtrl;
  if (shift.Contains(ssAlt)) sc |= scAlt;
  return sc;
}

TShortCut ShortCutOf(const QKeyEvent* e) {
  int vk = QtKeyToVK(e->key());
  // Modifiers pressed alone and keys without a code yield 0, the value that stands for no
  // shortcut.
  if (!vk || vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) return 0;
  return ShortCut(vk, ShiftStateOf(e->modifiers() & ~Qt::KeypadModifier));
}

QString ShortCutToText(TShortCut sc) {
  if (!sc) return {};
  // The low byte is the key; even F24, 112 + 23 = 135, fits in it.
  int vk = sc & 0xFF;
  QString key;
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) key = QChar(vk);
  else if (vk >= VK_F1 && vk <= VK_F1 + 23) key = QStringLiteral("F%1").arg(vk - VK_F1 + 1);
  else switch (vk) {
      case VK_BACK: key = "BkSp"; break;
      case VK_TAB: key = "Tab"; break;
      case VK_RETURN: key = "Enter"; break;
      case VK_ESCAPE: key = "Esc"; break;
      case VK_SPACE: key = "Space"; break;
      case VK_PRIOR: key = "PgUp"; break;
      case VK_NEXT: key = "PgDn"; break;
      case VK_END: key = "End"; break;
      case VK_HOME: key = "Home"; break;
      case VK_LEFT: key = "Left"; break;
      case VK_UP: key = "Up"; break;
      case VK_RIGHT: key = "Right"; break;
      case VK_DOWN: key = "Down"; break;
      case VK_INSERT: key = "Ins"; break;
      case VK_DELETE: key = "Del"; break;
      // A key without a name still gets a readable text, its number after "#".
      default: key = QStringLiteral("#%1").arg(vk); break;
    }
  QStringList parts;
  // The order of the modifiers is fixed, so 0x6046 always reads "Ctrl+Shift+F".
  if (sc & scCtrl) parts << "Ctrl";
  if (sc & scShift) parts << "Shift";
  if (sc & scAlt) parts << "Alt";
  parts << key;
  return parts.join('+');
}
