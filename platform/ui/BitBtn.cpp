#include "platform/ui/BitBtn.h"

TBitBtn::TBitBtn(QWidget* parent) : TButton(parent) {}

void TBitBtn::SetGlyph(const QPixmap& g) {
  glyph_ = g;
  UpdateIcon();
}

void TBitBtn::SetNumGlyphs(int n) {
  numGlyphs_ = std::max(1, n);
  UpdateIcon();
}

// A glyph of several states side by side: the first is the normal look, the second the disabled one.
void TBitBtn::UpdateIcon() {
  if (glyph_.isNull()) {
    setIcon(QIcon());
    return;
  }
  int w = glyph_.width() / numGlyphs_;
  QIcon icon;
  icon.addPixmap(glyph_.copy(0, 0, w, glyph_.height()), QIcon::Normal);
  if (numGlyphs_ > 1) icon.addPixmap(glyph_.copy(w, 0, w, glyph_.height()), QIcon::Disabled);
  setIcon(icon);
  setIconSize(QSize(w, glyph_.height()));
}
