/*
 * Keeps the state of grid columns and works out what their cells show. A setter that alters what
 * is shown reports through Changed, with a code that tells the grid whether to repaint, lay out
 * again or refresh a title. For a cell, Field finds the dataset field, GetColumnType picks the
 * kind of column, and KeyIndexOf turns the value into a list position for the caption, tick or
 * image. The collection owns the columns and alters its vector before it tells the grid, because
 * the grid's handlers read the new order from it.
 */
#include "platform/grid/ColumnEh.h"

#include <algorithm>

#include "platform/data/AsciiCase.h"
#include "platform/data/DataSet.h"
#include "platform/grid/DBGridEh.h"

namespace {

// What a change asks of the grid (TDBGridEh::ColumnChanged).
enum ColumnChange { kRepaint = 0, kLayout = 1, kTitle = 2 };

}  // namespace

// ---- title ----

void TColumnTitleEh::SetCaption(const QString& caption) {
  // Set before the comparison, so a caption equal to the present one still counts as assigned and
  // a later SetFieldName leaves it alone.
  captionAssigned_ = true;
  if (caption == caption_) return;
  caption_ = caption;
  column_->Changed(kTitle);
}

void TColumnTitleEh::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  column_->Changed(kTitle);
}

void TColumnTitleEh::SetSortMarker(TSortMarkerEh m) {
  if (m == sortMarker_) return;
  sortMarker_ = m;
  column_->Changed(kTitle);
}

void TColumnTitleEh::SetTitleButton(bool on) {
  if (on == titleButton_) return;
  titleButton_ = on;
  column_->Changed(kTitle);
}

// ---- column ----

TColumnEh::TColumnEh(TColumnsEh* collection) : collection_(collection) {
  // The key index stores positions of keys, so a change to the key list must drop it, while a
  // change to the pick list needs a repaint and nothing more.
  keyList_.OnChange = [this](TStringList&) { InvalidateKeyIndex(); };
  pickList_.OnChange = [this](TStringList&) { Changed(kRepaint); };
}

TColumnEh::~TColumnEh() = default;

TDBGridEh* TColumnEh::Grid() const { return collection_ ? collection_->Grid() : nullptr; }

void TColumnEh::Changed(int what) const {
  // A column without a collection has no grid, so its changes are reported to nobody.
  if (TDBGridEh* g = Grid()) g->ColumnChanged(const_cast<TColumnEh*>(this), what);
}

void TColumnEh::SetFieldName(const QString& name) {
  if (name == fieldName_) return;
  fieldName_ = name;
  // Kept beside the QString so that Field, which runs during painting, needs no conversion per
  // call.
  fieldNameUtf8_ = name.toStdString();
  // A column without its own caption shows its field name.
  if (!title_.captionAssigned_) title_.caption_ = name;
  // Field compares the cached field with the name it had when found, not with fieldName_, so
  // without this the column would go on returning the field of its old name.
  InvalidateFieldCache();
  Changed(kTitle);
}

// Resolves the field once and then only checks that the cached field is still the one of that
// name: painting calls this for every cell.
TField* TColumnEh::Field() const {
  TDBGridEh* g = Grid();
  TDataSet* ds = g ? g->DataSet() : nullptr;
  if (!ds || fieldNameUtf8_.empty() || !ds->Active()) return nullptr;
  int count = ds->FieldCount();
  // The cached answer holds while the dataset and its field count are the same. That includes the
  // answer "no such field" (-2), which saves a fresh search for each painted cell.
  if (cachedDataSet_ == ds && cachedFieldCount_ == count) {
    if (cachedFieldIndex_ == -2) return nullptr;
    if (cachedFieldIndex_ >= 0 && cachedFieldIndex_ < count) {
      TField* f = ds->Fields(cachedFieldIndex_);
      // The index alone is not enough: with an unchanged count another field may now stand at that
      // position, and then the search below runs again.
      if (f && f->FieldName() == cachedFieldName_) return f;
    }
  }
  TField* f = ds->FindField(fieldNameUtf8_);
  cachedDataSet_ = ds;
  cachedFieldCount_ = count;
  cachedFieldIndex_ = f ? f->Index() : -2;
  cachedFieldName_ = f ? f->FieldName() : std::string();
  return f;
}

void TColumnEh::SetWidth(int w) {
  if (w < 0) w = 0;
  if (w == width_) return;
  width_ = w;
  Changed(kLayout);
}

void TColumnEh::SetMinWidth(int w) {
  minWidth_ = std::max(0, w);
  // Raising the minimum above the present width widens the column: width 64 with a new minimum of
  // 80 becomes 80 and causes a layout.
  if (width_ < minWidth_) SetWidth(minWidth_);
}

void TColumnEh::SetMaxWidth(int w) {
  maxWidth_ = std::max(0, w);
  if (maxWidth_ > 0 && width_ > maxWidth_) SetWidth(maxWidth_);
}

TAlignment TColumnEh::Alignment() const {
  if (alignmentAssigned_) return alignment_;
  // Numbers stand to the right, unless the column shows captions for them.
  if (keyList_.Count() > 0 && pickList_.Count() > 0) return taLeftJustify;
  if (TField* f = Field(); f && IsNumericFieldType(f->DataType())) return taRightJustify;
  return taLeftJustify;
}

void TColumnEh::SetAlignment(TAlignment a) {
  alignmentAssigned_ = true;
  if (a == alignment_) return;
  alignment_ = a;
  Changed(kRepaint);
}

void TColumnEh::SetWordWrap(bool on) {
  if (on == wordWrap_) return;
  wordWrap_ = on;
  Changed(kRepaint);
}

void TColumnEh::SetCheckboxes(bool on) {
  if (on == checkboxes_) return;
  checkboxes_ = on;
  Changed(kRepaint);
}

void TColumnEh::SetAutoFitColWidth(bool on) {
  if (on == autoFit_) return;
  autoFit_ = on;
  Changed(kLayout);
}

void TColumnEh::SetVisible(bool on) {
  if (on == visible_) return;
  visible_ = on;
  Changed(kLayout);
}

void TColumnEh::SetColor(TColor c) {
  if (c == color_) return;
  color_ = c;
  Changed(kRepaint);
}

void TColumnEh::SetImageList(const QList<QPixmap>& images) {
  images_ = images;
  Changed(kRepaint);
}

int TColumnEh::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

void TColumnEh::SetIndex(int index) {
  if (!collection_) return;
  collection_->Move(Index(), index);
}

// The order of the tests decides when several settings apply. Check boxes win over the lists, and
// a column with keys, captions and images is an image column. A key list alone leaves the column
// common.
TColumnEhType TColumnEh::GetColumnType() const {
  if (checkboxes_) return ctCheckboxes;
  if (keyList_.Count() > 0 && !images_.isEmpty()) return ctKeyImageList;
  if (keyList_.Count() > 0 && pickList_.Count() > 0) return ctKeyPickList;
  if (pickList_.Count() > 0) return ctPickList;
  return ctCommon;
}

void TColumnEh::InvalidateKeyIndex() {
  keyIndexValid_ = false;
  keyIndex_.clear();
  keyFirst_.clear();
  Changed(kRepaint);
}

int TColumnEh::KeyIndexOf(const std::string& value) const {
  const int count = keyList_.Count();
  if (!keyIndexValid_) {
    keyIndex_.clear();
    keyIndex_.reserve(size_t(count));
    // For the keys "A", "b", "a" the hash gets a=0 and b=1, and keyFirst_ becomes 1, 1, 0, which
    // marks the third key as a duplicate.
    keyFirst_.assign(size_t(count), 0);
    for (int i = 0; i < count; ++i)
      if (keyIndex_.emplace(AsciiLower(keyList_[i]), i).second) keyFirst_[size_t(i)] = 1;  // first wins
    // Makes entry 0 the first guess after a rebuild. A position from the old list would have no
    // meaning here.
    keyLast_ = -1;
    keyIndexValid_ = true;
  }
  // Rows in the key list's own order (a list sorted by the code it looks up, as an export walks
  // it) ask for the key after the last one, or the same again: tried before the hash, whose
  // table over a million keys no longer stays in the caches.
  for (int i : {keyLast_ + 1, keyLast_})
    if (i >= 0 && i < count && keyFirst_[size_t(i)] && AsciiEqualsNoCase(keyList_[i], value)) {
      // The keyFirst_ test above keeps the shortcut in step with the hash: a later duplicate is
      // passed over, so the result is the first position of that text on either path.
      keyLast_ = i;
      return i;
    }
  auto it = keyIndex_.find(AsciiLower(value));
  if (it == keyIndex_.end()) return -1;
  keyLast_ = it->second;
  return it->second;
}

// The check state a field value stands for: with a key list, its first entry is the ticked value
// and its second the unticked one; without, true and non-zero numbers tick the box.
static TCheckBoxState CheckStateOf(const TColumnEh& c, TField* f) {
  if (!f) return cbUnchecked;
  Variant v = f->Value();
  if (c.KeyList().Count() > 0) {
    // With the keys "Y" and "N", the value "y" ticks the box and "N" clears it. A null or empty
    // value that is not in the list also clears it, and another value such as "X" gives the grayed
    // state.
    int i = c.KeyIndexOf(f->AsString());
    if (i == 0) return cbChecked;
    if (i == 1 || v.IsNullOrEmpty()) return cbUnchecked;
    return cbGrayed;
  }
  if (v.IsNullOrEmpty()) return cbUnchecked;
  if (v.Type() == VarType::Bool) return v.ToBool() ? cbChecked : cbUnchecked;
  if (v.IsNumeric()) {
    try {
      // A numeric value that can't be converted leaves the box unticked, so the exception doesn't
      // reach the painting code.
      return v.ToDouble() != 0 ? cbChecked : cbUnchecked;
    } catch (const ConversionError&) {
      return cbUnchecked;
    }
  }
  std::string t = AsciiLower(v.ToString());
  return (t == "true" || t == "1" || t == "yes") ? cbChecked : cbUnchecked;
}

QString TColumnEh::DisplayText() const { return QString::fromStdString(DisplayTextUtf8()); }

std::string TColumnEh::PickTextOf(const std::string& value) const {
  const int i = KeyIndexOf(value);
  return i >= 0 && i < pickList_.Count() ? pickList_[i] : value;
}

std::string TColumnEh::DisplayTextUtf8() const {
  TField* f = Field();
  if (!f) return std::string();
  switch (GetColumnType()) {
    case ctKeyPickList: {
      int i = KeyIndexOf(f->AsString());
      // A value without a key, or a key without a caption at its position, shows as blank here,
      // whereas PickTextOf falls back to the value itself.
      return (i >= 0 && i < pickList_.Count()) ? pickList_[i] : std::string();
    }
    case ctCheckboxes:
    case ctKeyImageList:
      return std::string();
    default:
      return f->DisplayText();
  }
}

void TColumnEh::FillColCellParams(TColCellParamsEh& params) const {
  TDBGridEh* g = Grid();
  params.Col = Index();
  // The column's own colour comes first, then the grid's. If that is still clDefault, the next
  // line settles on the window colour.
  params.Background = color_ != clDefault ? color_ : (g ? g->Color() : clWindow);
  if (params.Background == clDefault) params.Background = clWindow;
  if (g) params.Font = g->font();
  params.FontColor = clWindowText;
  params.Alignment = Alignment();
  params.ReadOnly = !g || g->ReadOnly();
  TDataSet* ds = g ? g->DataSet() : nullptr;
  params.Row = ds && ds->Active() ? ds->RecNo() : -1;
  TField* f = Field();
  params.CheckState = cbUnchecked;
  params.ImageIndex = -1;
  switch (GetColumnType()) {
    case ctCheckboxes:
      params.Text.clear();
      params.CheckState = CheckStateOf(*this, f);
      break;
    case ctKeyImageList:
      params.Text.clear();
      params.ImageIndex = f ? KeyIndexOf(f->AsString()) : -1;
      break;
    default:
      params.Text = DisplayText();
      break;
  }
}

void TColumnEh::GetColCellParams(bool editMode, TColCellParamsEh& params) {
  if (OnGetCellParams) OnGetCellParams(this, editMode, params);
}

void TColumnEh::Free() {
  // Delete destroys this object, so no member may be touched after the call.
  if (collection_) collection_->Delete(Index());
  else delete this;
}

// ---- collection ----

TColumnsEh::~TColumnsEh() {
  // Columns go without telling a grid that is being destroyed.
  for (auto& c : items_) c->collection_ = nullptr;
  items_.clear();
}

TColumnEh* TColumnsEh::Items(int i) const {
  return (i >= 0 && i < Count()) ? items_[size_t(i)].get() : nullptr;
}

int TColumnsEh::IndexOf(const TColumnEh* c) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[size_t(i)].get() == c) return i;
  return -1;
}

TColumnEh* TColumnsEh::Add() { return Insert(Count()); }

TColumnEh* TColumnsEh::Insert(int index) {
  // An index beyond either end is pulled in: with three columns, 9 becomes 3 and the new column
  // goes last.
  index = std::clamp(index, 0, Count());
  auto* c = new TColumnEh(this);
  items_.insert(items_.begin() + index, std::unique_ptr<TColumnEh>(c));
  if (grid_) grid_->ColumnsInserted(index);
  return c;
}

void TColumnsEh::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  // Held here until the function ends, so the column is destroyed after the grid has dropped its
  // section. With collection_ cleared, nothing it does on the way out reaches the grid.
  std::unique_ptr<TColumnEh> gone = std::move(items_[size_t(index)]);
  items_.erase(items_.begin() + index);
  gone->collection_ = nullptr;
  if (grid_) grid_->ColumnsRemoved(index);
}

void TColumnsEh::Clear() {
  while (Count() > 0) Delete(Count() - 1);
}

void TColumnsEh::Move(int from, int to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
  // The target counts positions after the removal. Moving 0 to 2 in A B C D leaves B C D, then
  // gives B C A D, with A at index 2.
  std::unique_ptr<TColumnEh> c = std::move(items_[size_t(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(c));
  if (grid_) grid_->ColumnMoved(from, to);
}

TColumnEh* TColumnsEh::FindColumnByFieldName(const QString& name) const {
  for (const auto& c : items_)
    if (c->FieldName().compare(name, Qt::CaseInsensitive) == 0) return c.get();
  return nullptr;
}
