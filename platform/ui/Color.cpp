/*
 * Converts between stored colour numbers and QColor. System colours are resolved by index, some
 * from the current palette and some as fixed greys or white; plain ones are unpacked byte by byte.
 */
#include "platform/ui/Color.h"

#include <QApplication>
#include <QPalette>

// System colours follow the running palette; clMedGray and the rest are plain values.
QColor ColorToQColor(TColor c) {
  // Without this test clNone would unpack to white and clDefault to black; an invalid QColor marks
  // them as no colour.
  if (c == clNone || c == clDefault) return QColor();
  if (c & clSystemColor) {
    QPalette p = QApplication::palette();
    switch (c & 0xFF) {
      case 5: return p.color(QPalette::Base);
      case 8: return p.color(QPalette::Text);
      case 13: return p.color(QPalette::Highlight);
      case 14: return p.color(QPalette::HighlightedText);
      case 15: return QColor(0xF0, 0xF0, 0xF0);
      case 16: return QColor(0xA0, 0xA0, 0xA0);
      case 17: return QColor(0x6D, 0x6D, 0x6D);
      case 18: return p.color(QPalette::ButtonText);
      case 20: return QColor(0xFF, 0xFF, 0xFF);
      case 24: return p.color(QPalette::ToolTipBase);
      default: return p.color(QPalette::Window);
    }
  }
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

TColor QColorToColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
