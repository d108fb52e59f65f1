/*
 * A button whose icon is cut from a strip of equally wide pictures; setting the strip or the
 * picture count rebuilds the icon.
 */
#pragma once
// A button with a glyph.

#include <QPixmap>

#include "platform/ui/Button.h"

enum TBitBtnKind { bkCustom = 0, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

class TBitBtn : public TButton {
  Q_OBJECT
 public:
  explicit TBitBtn(QWidget* parent = nullptr);
  QPixmap Glyph() const { return glyph_; }
  void SetGlyph(const QPixmap& g);
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int n);
  TBitBtnKind Kind() const { return kind_; }
  void SetKind(TBitBtnKind k) { kind_ = k; }

 private:
  void UpdateIcon();
  QPixmap glyph_;
  // At least 1, because UpdateIcon divides by it.
  int numGlyphs_ = 1;
  TBitBtnKind kind_ = bkCustom;
};
