// The grid's mouse and keyboard input.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/grid/DBGridEh.h"
#include "platform/ui/Form.h"
#include "platform/grid/DBGridEh_Internal.h"

using namespace qvgrid;

// ---- input ----

void TDBGridEh::mousePressEvent(QMouseEvent* e) {
  QTableView::mousePressEvent(e);
  HandleMousePress(viewport(), e);
}

void TDBGridEh::mouseDoubleClickEvent(QMouseEvent* e) { HandleMouseDouble(viewport(), e); }

void TDBGridEh::HandleMousePress(QWidget* source, QMouseEvent* e) {
  startScroll_ = false;
  QPoint gp = source->mapTo(this, e->position().toPoint());
  // A right press makes the row under the mouse current before its menu opens.
  if (e->button() == Qt::RightButton) {
    TGridCoord cell = MouseCoord(gp.x(), gp.y());
    const int r = cell.Y - TitleOffset();
    if (cell.Y >= TitleOffset() && r >= 0 && r != currentRow_) MoveToRow(r);
  }
  DoMouseDown(MouseButtonOf(e), MouseShift(e), gp);
}

// The second press of a double click: the row under the mouse becomes current, then the
// mouse-down (with ssDouble) and the double click are reported.
void TDBGridEh::HandleMouseDouble(QWidget* source, QMouseEvent* e) {
  QPoint gp = source->mapTo(this, e->position().toPoint());
  TGridCoord cell = MouseCoord(gp.x(), gp.y());
  int r = cell.Y - TitleOffset();
  const QAbstractItemModel* m = model();
  if (m && cell.Y >= 0 && r >= 0 && r < m->rowCount() && m->columnCount() > 0) {
    int c = cell.X - IndicatorOffset();
    if (c < 0) c = SelectedIndex() >= 0 ? SelectedIndex() : 0;
    selectionModel()->setCurrentIndex(m->index(r, c), QItemSelectionModel::ClearAndSelect);
  }
  DoMouseDown(MouseButtonOf(e), MouseShift(e) + ssDouble, gp);
  if (OnDblClick) Guarded([&] { OnDblClick(this); });
}

void TDBGridEh::DoMouseDown(TMouseButton button, TShiftState shift, QPoint gridPos) {
  if (OnMouseDown) Guarded([&] { OnMouseDown(this, button, shift, gridPos.x(), gridPos.y()); });
}

void TDBGridEh::HandleTitleClick(int section) {
  TColumnEh* c = columns_->Items(section);
  if (!c) return;
  Guarded([&] {
    if (c->Title()->TitleButton() && OnTitleBtnClick) OnTitleBtnClick(this, section, c);
    // The handler may have freed the column.
    if (columns_->IndexOf(c) >= 0 && OnTitleClick) OnTitleClick(c);
  });
}

void TDBGridEh::keyPressEvent(QKeyEvent* e) {
  startScroll_ = false;
  if (OnKeyDown) {
    int vk = QtKeyToVK(e->key());
    if (vk) {
      int key = vk;
      Guarded([&] { OnKeyDown(this, key, ShiftStateOf(e->modifiers())); });
      if (key == 0) {
        e->accept();
        return;
      }
    }
  }
  // The grid has no clipboard of its own: Ctrl+C belongs to the owner's key handler.
  if (e->matches(QKeySequence::Copy)) {
    e->accept();
    return;
  }
  // Tab moves between cells (dgTabs); Ctrl+Tab and Ctrl+Shift+Tab leave the grid for the next and
  // the previous control. The view's own focus step would move between cells again.
  // In a dialog Tab leaves the grid too, as it leaves every other control there.
  TForm* form = GetParentForm(this);
  const bool leaves = (e->modifiers() & Qt::ControlModifier) || (form && form->Modal());
  if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && leaves) {
    bool next = e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier);
    // A frame around the grid takes the focus too; the step goes on past the grid's containers.
    for (int step = 0; step < 16; ++step) {
      if (!QWidget::focusNextPrevChild(next)) break;
      QWidget* w = QApplication::focusWidget();
      if (!w || !w->isAncestorOf(this)) break;
    }
    e->accept();
    return;
  }
  const QModelIndex before = currentIndex();
  QTableView::keyPressEvent(e);
  // Mouse presses must not scroll under the pointer (autoScroll is off), but a row reached by
  // the keyboard is brought into view.
  if (currentIndex().isValid() && currentIndex() != before) scrollTo(currentIndex());
}
