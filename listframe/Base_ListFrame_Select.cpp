// Tick-box multi-selection: the tick column, mouse rules, range and all-rows ticking, and the
// pruning of ticks after a reload. Ticks are keys, not positions, so they survive reloads and
// re-sorting.

#include "listframe/Base_ListFrame.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "listframe/Base_ListFrame_Internal.h"
#include "services/core/ADOData.h"
#include "services/core/VariantList.h"

namespace {

const QString kSelectField = QStringLiteral("_Select");
const QString kSerialField = QStringLiteral("_SerialNO");

// Suspends a plain dataset's controls and returns to the remembered record, also when a step fails.
class WalkGuard {
 public:
  explicit WalkGuard(TDataSet* ds) : ds_(ds), mark_(ds->GetBookmark()) { ds_->DisableControls(); }
  ~WalkGuard() {
    try {
      if (mark_.Valid()) ds_->GotoBookmark(mark_);
    } catch (...) {
    }
    ds_->EnableControls();
  }
  WalkGuard(const WalkGuard&) = delete;
  WalkGuard& operator=(const WalkGuard&) = delete;

 private:
  TDataSet* ds_;
  TBookmark mark_;
};

// Whether the record under the cursor has exactly this key: the same shape, and per field a
// value of the same type that compares equal (no Null). Such a record is one Locate finds.
bool HasKey(const Recordset& rs, const std::vector<int>& fields, bool single, const Variant& key) {
  auto same = [](const Variant& a, const Variant& b) { return a.Type() == b.Type() && !a.IsNullOrEmpty() && a == b; };
  if (single) return !key.IsArray() && same(rs.Value(fields[0]), key);
  if (!key.IsArray() || key.ArraySize() != fields.size()) return false;
  for (size_t i = 0; i < fields.size(); ++i)
    if (!same(rs.Value(fields[i]), key[i])) return false;
  return true;
}

}  // namespace

RecordsetPtr ReadOnlyViewClone(const Recordset& rs, bool withSort) {
  RecordsetPtr c = rs.Clone(true);
  if (!rs.Filter().empty()) c->SetFilter(rs.Filter());
  if (rs.HasRowFilter()) c->SetRowFilter(rs.RowFilter());
  if (withSort && !rs.Sort().empty()) c->SetSort(rs.Sort());
  return c;
}

bool TBaseListFrame::IsTickColumn(const TColumnEh* c) const { return c && c->FieldName() == kSelectField; }

bool TBaseListFrame::IsSerialColumn(const TColumnEh* c) const {
  return c && c->FieldName().compare(kSerialField, Qt::CaseInsensitive) == 0;
}

int TBaseListFrame::ColumnPosition(const QString& fieldName) const {
  TColumnEh* c = DBGridEh1->Columns()->FindColumnByFieldName(fieldName);
  return c ? c->Index() : -1;
}

void TBaseListFrame::RaiseFrozen() {
  if (DBGridEh1->FrozenCols() >= 0) DBGridEh1->SetFrozenCols(DBGridEh1->FrozenCols() + 1);
}

void TBaseListFrame::LowerFrozen() {
  if (DBGridEh1->FrozenCols() > 0) DBGridEh1->SetFrozenCols(DBGridEh1->FrozenCols() - 1);
}

void TBaseListFrame::FreeColumn(const QString& fieldName) {
  if (TColumnEh* c = DBGridEh1->Columns()->FindColumnByFieldName(fieldName)) c->Free();
}

bool TBaseListFrame::AskCanSelect(const Variant& key) {
  bool can = true;
  if (OnCanSelect) OnCanSelect(key, can);
  return can;
}

void TBaseListFrame::ToggleKey(const Variant& key) {
  int i = SelectedList->IndexOf(key);
  if (i >= 0) SelectedList->Delete(i);
  else SelectedList->Add(key);
}

void TBaseListFrame::SetMultiSelect(bool v) {
  if (v == MultiSelect()) return;
  ClearAnchor();
  if (v) {
    SelectedList = std::make_unique<TVariantList>();
    TColumnEh* c = FindColumn(kSelectField, true);
    int serial = ColumnPosition(kSerialField);
    int n = serial >= 0 ? serial + 1 : 0;
    ApplyColumnSpec(c, QStringLiteral("Width=30;Title=选择;Checkbox=true;Index=") + QString::number(n));
    c->OnGetCellParams = {this, &TBaseListFrame::SelectCellParams};
    DBGridEh1->OnTitleClick = {this, &TBaseListFrame::GridTitleClick};
    DBGridEh1->OnMouseDown = {this, &TBaseListFrame::GridMouseDown};
    RaiseFrozen();
    Variant key = GetCurrentNodeID();
    if (!key.IsNullOrEmpty()) SelectedList->Add(key);
  } else {
    SelectedList.reset();
    if (DBGridEh1->OnTitleClick.BoundTo(this)) DBGridEh1->OnTitleClick.Clear();
    if (DBGridEh1->OnMouseDown.BoundTo(this)) DBGridEh1->OnMouseDown.Clear();
    FreeColumn(kSelectField);
    LowerFrozen();
  }
  DBGridEh1->Invalidate();
}

// The grid presents the painted row as the current record, so the key read is the painted row's.
void TBaseListFrame::SelectCellParams(QObject*, bool, TColCellParamsEh& Params) {
  if (!SelectedList) return;
  Params.CheckState = SelectedList->Count() > 0 && SelectedList->Contains(GetCurrentNodeID()) ? cbChecked : cbUnchecked;
}

void TBaseListFrame::GridMouseDown(QObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!HasRows() || !SelectedList) return;
  TGridCoord cell = DBGridEh1->MouseCoord(X, Y);
  int o = DBGridEh1->Options().Contains(dgIndicator) ? 1 : 0;
  if (cell.X < o || cell.Y <= 0) return;
  TColumnEh* column = DBGridEh1->Columns()->Items(cell.X - o);
  if (!column) return;
  TDataSet* ds = dsData->DataSet();
  int R = ds->RecNo();

  bool shift = Shift.Contains(ssShift), ctrl = Shift.Contains(ssCtrl), alt = Shift.Contains(ssAlt);
  bool tickColumn = IsTickColumn(column);
  bool left = Button == mbLeft;
  // Other held buttons: the shift state carries them beside the one that went down.
  bool otherButton = (Button != mbRight && Shift.Contains(ssRight)) || (Button != mbMiddle && Shift.Contains(ssMiddle));

  if (tickColumn || (left && ctrl && !shift && !alt && !otherButton)) {
    Variant key = GetCurrentNodeID();
    if (!tickColumn) SetAnchor(R, key);
    if (!AskCanSelect(key)) return;
    ToggleKey(key);
    DBGridEh1->Invalidate();
  } else if (left && shift) {
    // The rows shown between the anchor row, wherever a sort or reload has put it, and this one.
    int anchor = AnchorRecNo();
    if (anchor < 0) {
      SetAnchor(R, GetCurrentNodeID());
      return;
    }
    SelectedList->Clear();
    TickRange(std::min(anchor, R), std::max(anchor, R));
    DBGridEh1->Invalidate();
  } else if (!left) {
    ClearAnchor();
    // The menu this right click opens acts on this row, unless it is among the ticked ones.
    if (Button == mbRight) {
      Variant key = GetCurrentNodeID();
      FMenuRowKey = SelectedList->Count() > 0 && SelectedList->Contains(key) ? Variant::Null() : key;
    }
  } else {
    Variant key = GetCurrentNodeID();
    SetAnchor(R, key);
    if (!AskCanSelect(key)) return;
    if (FMultiSelectEx) {
      ToggleKey(key);
    } else {
      SelectedList->Clear();
      SelectedList->Add(key);
    }
    DBGridEh1->Invalidate();
  }
}

// The anchor is the row's key, so that a sort or a reload cannot move it onto another row.
void TBaseListFrame::SetAnchor(int recNo, const Variant& key) {
  SelectAnchor = FAnchorRecNo = recNo;
  FAnchorKey = key;
}

void TBaseListFrame::ClearAnchor() {
  SelectAnchor = FAnchorRecNo = -1;
  FAnchorKey = Variant::Null();
}

// The record number the anchor row has now; -1 when there is none or its row is gone. An anchor
// that was given as a record number from outside stays one.
int TBaseListFrame::AnchorRecNo() {
  if (SelectAnchor < 0) return -1;
  if (SelectAnchor != FAnchorRecNo) return SelectAnchor;
  int rec = RecNoOfKey(FAnchorKey);
  if (rec < 0) {
    ClearAnchor();
    return -1;
  }
  SelectAnchor = FAnchorRecNo = rec;
  return rec;
}

// The record number of the row with exactly this key, found without moving the current row.
int TBaseListFrame::RecNoOfKey(const Variant& key) {
  TDataSet* ds = dsData->DataSet();
  if (!ds || !ds->Active() || ds->IsEmpty() || FLookField.isEmpty()) return -1;
  WalkGuard guard(ds);
  if (!ds->Locate(FLookFieldUtf8, key, TLocateOptions{})) return -1;
  return ds->RecNo();
}

// The recordset positions of the key fields, looked up once for a walk over many records.
std::vector<int> TBaseListFrame::KeyFieldIndexes(const Recordset& rs) const {
  std::vector<int> out;
  auto add = [&](const std::string& name) {
    int i = rs.FieldIndex(name);
    if (i < 0) throw RecordsetError("Field '" + name + "' not found");
    out.push_back(i);
  };
  if (KeyFieldList->Count() == 1) add(FLookFieldUtf8);
  else
    for (int i = 0; i < KeyFieldList->Count(); ++i) add((*KeyFieldList)[i]);
  return out;
}

// ReadNodeID of a recordset with the positions of KeyFieldIndexes.
Variant TBaseListFrame::ReadNodeIDAt(const Recordset& rs, const std::vector<int>& fields) const {
  if (KeyFieldList->Count() == 1) return TzxADOData::GetFieldValue(rs, fields[0]);
  std::vector<Variant> values;
  values.reserve(fields.size());
  for (int f : fields) values.push_back(TzxADOData::GetFieldValue(rs, f));
  return Variant(std::move(values));
}

// The ticks of one walk over many rows, added as one batch (also those before a step that
// fails); one by one while a veto handler is asked, which may look at the ticks so far.
class TBaseListFrame::TickBatch {
 public:
  TickBatch(TBaseListFrame& f, size_t rows) : list_(*f.SelectedList), batch_(list_), oneByOne_(bool(f.OnCanSelect)) {
    if (!oneByOne_) batch_.Reserve(rows);
  }
  void Add(Variant key) {
    if (oneByOne_) list_.Add(std::move(key));
    else batch_.Add(std::move(key));
  }
  void Done() { batch_.Commit(); }

 private:
  TVariantList& list_;
  TVariantList::Batch batch_;
  bool oneByOne_;
};

// Ticks records lo..hi (record numbers of the dataset) unless OnCanSelect vetoes them.
void TBaseListFrame::TickRange(int lo, int hi) {
  TDataSet* ds = dsData->DataSet();
  if (auto* ado = dynamic_cast<TADODataSet*>(ds)) {
    RecordsetPtr rs = ado->Recordset();
    if (!rs) return;
    // Walk a read-only clone so the grid's current row does not move and nothing repaints.
    RecordsetPtr clone = ReadOnlyViewClone(*rs, true);
    if (lo < 1) lo = 1;
    if (lo > clone->RecordCount()) return;
    clone->SetAbsolutePosition(lo);
    const std::vector<int> fields = KeyFieldIndexes(*clone);
    TickBatch batch(*this, size_t(std::max(0L, std::min<long>(hi, clone->RecordCount()) - lo + 1)));
    while (!clone->Eof()) {
      long pos = clone->AbsolutePosition();
      if (pos < 0 || pos > hi) break;
      Variant key = ReadNodeIDAt(*clone, fields);
      if (AskCanSelect(key)) batch.Add(std::move(key));
      clone->MoveNext();
    }
    batch.Done();
    return;
  }
  WalkGuard guard(ds);
  ds->SetRecNo(lo);
  while (!ds->Eof() && ds->RecNo() <= hi) {
    Variant key = ReadNodeID(ds);
    if (AskCanSelect(key)) SelectedList->Add(key);
    ds->Next();
  }
}

void TBaseListFrame::TickAll() {
  TDataSet* ds = dsData->DataSet();
  if (!ds || !ds->Active()) return;
  if (auto* ado = dynamic_cast<TADODataSet*>(ds)) {
    RecordsetPtr rs = ado->Recordset();
    if (!rs) return;
    // In the order shown, so the first tick is the first row the operator sees.
    RecordsetPtr clone = ReadOnlyViewClone(*rs, true);
    if (clone->RecordCount() <= 0) return;
    const std::vector<int> fields = KeyFieldIndexes(*clone);
    TickBatch batch(*this, size_t(clone->RecordCount()));
    for (clone->MoveFirst(); !clone->Eof(); clone->MoveNext()) {
      Variant key = ReadNodeIDAt(*clone, fields);
      if (AskCanSelect(key)) batch.Add(std::move(key));
    }
    batch.Done();
    return;
  }
  if (ds->IsEmpty()) return;
  WalkGuard guard(ds);
  for (ds->First(); !ds->Eof(); ds->Next()) {
    Variant key = ReadNodeID(ds);
    if (AskCanSelect(key)) SelectedList->Add(key);
  }
}

void TBaseListFrame::GridTitleClick(TColumnEh* Column) {
  if (!SelectedList || !IsTickColumn(Column)) return;
  ClearAnchor();
  if (SelectedList->Count() > 0) SelectedList->Clear();
  else TickAll();
  DBGridEh1->Invalidate();
}

// Drops the ticks whose rows are gone or that OnCanSelect now vetoes; a tick that finds its row
// only ignoring letter case takes the row's own key, so it is drawn and acted on as that row.
// Ticks mostly follow the rows' order (ticked all, or a range): each tick is first compared with
// the row before the last one found, read in order from a clone, and only otherwise located; Locate
// answers from a hash index built once per pass, so this is O(rows + ticks) either way, and reads
// no table at random while the guess holds. The current row is kept where the reload left it.
void TBaseListFrame::ValidateSelection() {
  FDroppedTicks.clear();
  if (!SelectedList) return;
  TDataSet* ds = dsData->DataSet();
  if (!ds || !ds->Active() || FLookField.isEmpty()) {
    FDroppedTicks = SelectedList->Items();
    SelectedList->Clear();
    return;
  }
  if (SelectedList->Count() == 0) return;
  const int n = SelectedList->Count();
  std::vector<char> keep(size_t(n), 0);
  std::vector<Variant> respelled(static_cast<size_t>(n));
  std::vector<int> missed;
  bool changed = false;
  // The rows as the dataset shows them, to confirm ticks in order without a look-up.
  RecordsetPtr view;
  std::vector<int> fields;
  if (auto* ado = dynamic_cast<TADODataSet*>(ds); ado && ado->Recordset()) {
    try {
      view = ReadOnlyViewClone(*ado->Recordset(), true);
      fields = KeyFieldIndexes(*view);
    } catch (const RecordsetError&) {
      view.reset();  // a key field missing: Locate reports it
    }
  }
  const bool single = KeyFieldList->Count() == 1;
  {
    WalkGuard guard(ds);
    if (view) view->MoveLast();
    for (int i = n - 1; i >= 0; --i) {
      const Variant& key = SelectedList->Get(i);
      if (view && !view->Bof() && !view->Eof() && HasKey(*view, fields, single, key)) {
        view->MovePrevious();
      } else if (ds->Locate(FLookFieldUtf8, key, TLocateOptions{})) {
        if (view) {
          view->SetBookmark(static_cast<Recordset::Bookmark>(ds->GetBookmark().id));
          view->MovePrevious();
        }
      } else {
        missed.push_back(i);
        continue;
      }
      keep[size_t(i)] = AskCanSelect(key);
      changed = changed || !keep[size_t(i)];
    }
    // After the exact pass, not mixed with it: each pass keeps one index.
    for (int i : missed) {
      changed = true;
      if (!LocateKey(ds, SelectedList->Get(i))) continue;
      Variant now = GetCurrentNodeID();
      keep[size_t(i)] = AskCanSelect(now);
      respelled[size_t(i)] = std::move(now);
    }
  }
  if (!changed) return;
  // One rebuild instead of a removal per dropped tick.
  std::vector<Variant> kept, gone;  // gone: the ticks that may be missing afterwards, as they were
  kept.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const bool respell = !respelled[size_t(i)].IsEmpty();
    if (!keep[size_t(i)] || respell) gone.push_back(SelectedList->Get(i));
    if (keep[size_t(i)]) kept.push_back(respell ? std::move(respelled[size_t(i)]) : SelectedList->Get(i));
  }
  SelectedList->Clear();
  for (Variant& k : kept)
    if (!SelectedList->Contains(k)) SelectedList->Add(std::move(k));
  for (Variant& k : gone)
    if (!SelectedList->Contains(k)) FDroppedTicks.push_back(std::move(k));
}
