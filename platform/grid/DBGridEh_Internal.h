#pragma once
// Shared by the grid's units (DBGridEh.cpp, DBGridEh_Paint.cpp, DBGridEh_Input.cpp); not for users of the grid.

#include <exception>

#include <QMouseEvent>
#include <QObject>

#include "platform/data/DataSet.h"
#include "platform/grid/DBGridEh.h"
#include "platform/ui/Application.h"

namespace qvgrid {

// Exceptions never cross Qt's event code: they are caught where the grid calls out (dataset,
// handlers) and handed to the application's exception handler once the event is over.
inline void PassToApplication(std::exception_ptr e) {
  if (TApplication* app = Application()) {
    QMetaObject::invokeMethod(app, [e] { if (TApplication* a = Application()) a->HandleException(e); },
                              Qt::QueuedConnection);
  }
}

template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (...) {
    PassToApplication(std::current_exception());
  }
}

// Presents one record as the dataset's current record for as long as it lives.
class RecordPresenter {
 public:
  RecordPresenter(TDataSet* ds, int recNo, int& sumListRecNo)
      : ds_(ds), sumList_(sumListRecNo), savedSumList_(sumListRecNo) {
    saved_ = ds_->PresentRecord(recNo);
    sumList_ = recNo;
  }
  ~RecordPresenter() {
    sumList_ = savedSumList_;
    try {
      if (saved_ >= 1) ds_->PresentRecord(saved_);
    } catch (...) {
    }
  }
  RecordPresenter(const RecordPresenter&) = delete;
  RecordPresenter& operator=(const RecordPresenter&) = delete;

 private:
  TDataSet* ds_;
  int& sumList_;
  int savedSumList_;
  int saved_ = -1;
};

inline Qt::Alignment QtAlign(TAlignment a) {
  switch (a) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

inline TShiftState MouseShift(const QMouseEvent* e) {
  TShiftState s = ShiftStateOf(e->modifiers());
  if (e->buttons() & Qt::LeftButton) s += ssLeft;
  if (e->buttons() & Qt::RightButton) s += ssRight;
  if (e->buttons() & Qt::MiddleButton) s += ssMiddle;
  return s;
}

inline TMouseButton MouseButtonOf(const QMouseEvent* e) {
  if (e->button() == Qt::RightButton) return mbRight;
  if (e->button() == Qt::MiddleButton) return mbMiddle;
  return mbLeft;
}

}  // namespace qvgrid
