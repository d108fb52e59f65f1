// Verification columns and actions, the cell colours taken from the host's settings block, the
// frame's own drawing of text and check-box cells, and the serial-number column.

#include "listframe/Base_ListFrame.h"

#include <QPainter>

#include "listframe/Base_ListFrame_Internal.h"
#include "pubutils/qvPubUtils.h"
#include "platform/ui/Action.h"
#include "platform/ui/Color.h"
#include "services/core/VariantList.h"

namespace {

const QString kSelectField = QStringLiteral("_Select");
const QString kSerialField = QStringLiteral("_SerialNO");
const QString kStateField = QStringLiteral("state");
const QString kModifierField = QStringLiteral("VC_LLR");
const QString kVerifierField = QStringLiteral("VC_FHR");

constexpr const char* kStateCodes = "0,1,2,3,4,5";
constexpr const char* kStateCaptions = "未复核,复核,新增,修改,删除,作废";

}  // namespace

// ---- verification ----

void TBaseListFrame::SetVerifyEnabled(bool v) {
  if (v == FVerifyEnabled) return;
  const bool was = FVerifyEnabled;
  FVerifyEnabled = v && !FVerifyModes.Empty();
  if (FVerifyEnabled == was) {
    // Asked on with no modes: nothing was added, so nothing is taken away (the frozen count least).
  } else if (FVerifyEnabled) {
    int n = 0;
    if (MultiSelect()) {
      int p = ColumnPosition(kSelectField);
      n = p >= 0 ? p + 1 : 0;
    } else if (FbShowSerialNO) {
      int p = ColumnPosition(kSerialField);
      n = p >= 0 ? p + 1 : 0;
    }
    TColumnEh* state = FindColumn(kStateField, true);
    ApplyColumnSpec(state, QStringLiteral("Width=30;Title=状态;align=center;Index=") + QString::number(n));
    state->KeyList().SetCommaText(kStateCodes);
    state->PickList().SetCommaText(kStateCaptions);
    TColumnEh* modifier = FindColumn(kModifierField, true);
    ApplyColumnSpec(modifier, QStringLiteral("Width=60;Title=修改人"));
    FillDictionaryLists("用户列表", &modifier->KeyList(), &modifier->PickList());
    TColumnEh* verifier = FindColumn(kVerifierField, true);
    ApplyColumnSpec(verifier, QStringLiteral("Width=60;Title=复核人"));
    FillDictionaryLists("用户列表", &verifier->KeyList(), &verifier->PickList());
    RaiseFrozen();
  } else {
    FreeColumn(kStateField);
    FreeColumn(kModifierField);
    FreeColumn(kVerifierField);
    LowerFrozen();
  }
  acVerify->SetVisible(FVerifyEnabled);
  acUndo->SetVisible(FVerifyEnabled && FVerifyModes.Contains(vmUndo));
  acUnVerify->SetVisible(FVerifyEnabled && FVerifyModes.Contains(vmUnVerify));
}

// Counts only while verification is on: an owner sets VerifyEnabled first.
void TBaseListFrame::SetVerifyModes(TVerifyModes v) {
  if (!FVerifyEnabled || v == FVerifyModes) return;
  FVerifyModes = v;
  if (v.Empty()) {
    SetVerifyEnabled(false);
    return;
  }
  acUndo->SetVisible(v.Contains(vmUndo));
  acUnVerify->SetVisible(v.Contains(vmUnVerify));
}

// ---- serial numbers ----

void TBaseListFrame::SetbShowSerialNO(bool v) {
  if (v == FbShowSerialNO) return;
  FbShowSerialNO = v;
  ClearAnchor();
  if (v) {
    TColumnEh* c = FindColumn(kSerialField, true);
    ApplyColumnSpec(c, QStringLiteral("Width=30;Title=序号;Index=0"));
    c->SetMinWidth(30);
    c->SetMaxWidth(30);
    RaiseFrozen();
    if (DBGridEh1->Options().Contains(dgIndicator)) DBGridEh1->SetOptions(DBGridEh1->Options() - dgIndicator);
    c->SetAlignment(taCenter);
    // Title sorting stops here; SortEnabled keeps its value.
    SetTitleButtons(false);
    DBGridEh1->OnTitleBtnClick.Clear();
  } else {
    FreeColumn(kSerialField);
    LowerFrozen();
  }
}

// ---- cell colours ----

// Background and font of a data cell: the host's row, alternate-row and selected colours, a bold
// serial number in highlighted rows, and the state font colour of rows not yet verified.
void TBaseListFrame::DBGridEh1GetCellParams(QObject*, TColumnEh* Column, TCellFont& AFont, TColor& Background,
                                            TGridDrawState State) {
  TDataSet* ds = DBGridEh1->DataSet();
  bool open = ds && ds->Active();
  bool H;
  if (SelectedList) H = SelectedList->Count() > 0 && SelectedList->Contains(GetCurrentNodeID());
  else H = State.Contains(gdSelected) && open && !ds->IsEmpty();

  // The block is the host's; without it the grid's own colours stay.
  const TGlobalMemoryVariant* g = GlobalMemoryVariant;
  if (g) Background = g->GridRowColor;
  if (H) {
    if (g) Background = g->GridSelectedColor;
    if (IsSerialColumn(Column)) AFont.SetBold(true);
  } else if (open && ds->RecNo() % 2 == 0) {
    if (g) Background = g->GridAltRowColor;
  }
  AFont.Color = clBlack;
  if (FVerifyEnabled && open) {
    if (TField* f = ds->FindField("state")) {
      int s = f->AsInteger();
      if (g && (s == 0 || s == 2 || s == 3 || s == 4 || s == 5)) AFont.Color = g->GridStateFontColor;
    }
  }
}

// ---- cell drawing ----

// The cells DBGridEh1DrawColumnCell fills and draws whole: text and check-box columns, unless the
// 3-D look leaves a border of the grid's drawing around them.
bool TBaseListFrame::DrawColumnCellPaintsWholeCell(const TColumnEh* Column) const {
  if (!Column || DBGridEh1->OptionsEh().Contains(dghData3D)) return false;
  switch (Column->GetColumnType()) {
    case ctCommon:
    case ctPickList:
    case ctLookup:
    case ctKeyPickList:
    case ctCheckboxes: return true;
    default: return false;
  }
}

void TBaseListFrame::DBGridEh1DrawColumnCell(QObject*, const QRect& Rect, int, TColumnEh* Column, TGridDrawState) {
  if (!Column) return;
  TGridCanvas* canvas = DBGridEh1->Canvas();
  QRect rect = Rect;
  int X;
  if (DBGridEh1->OptionsEh().Contains(dghData3D)) {
    rect.adjust(1, 1, -1, -1);
    X = 1;
  } else {
    X = 2;
  }
  int Y = DBGridEh1->Flat() ? X - 1 : X;

  switch (Column->GetColumnType()) {
    case ctCommon:
    case ctPickList:
    case ctLookup:
    case ctKeyPickList: {
      *CellParams = TColCellParamsEh();
      Column->FillColCellParams(*CellParams);
      Column->GetColCellParams(false, *CellParams);
      QString text;
      if (IsSerialColumn(Column)) {
        int n = DBGridEh1->SumList()->RecNo();
        if (n != -1) text = QString::number(n);
      } else {
        text = CellParams->Text;
      }
      int flags;
      switch (Column->Alignment()) {
        case taRightJustify: flags = Qt::AlignRight; break;
        case taCenter: flags = Qt::AlignHCenter; break;
        default: flags = Qt::AlignLeft; break;
      }
      canvas->FillRect(rect);
      QRect inner = rect.adjusted(X, Y, -X, -Y);
      if (Column->WordWrap()) flags |= Qt::TextWordWrap | Qt::AlignTop;
      else flags |= Qt::TextSingleLine | Qt::AlignVCenter;
      canvas->DrawText(inner, text, flags);
      break;
    }
    case ctCheckboxes: {
      canvas->FillRect(rect);
      QRect box;
      int w = rect.width(), h = rect.height();
      if (w < 13) {
        box.setLeft(rect.left());
        box.setWidth(w);
      } else {
        box.setLeft(rect.left() + w / 2 - 6);
        box.setWidth(13);
      }
      if (h < 13) {
        box.setTop(rect.top());
        box.setHeight(h);
      } else {
        box.setTop(rect.top() + h / 2 - 6);
        box.setHeight(13);
      }
      TDBGridEh::UseButtonsBitmapCache = false;
      bool canSelect = true;
      if (SelectedList && OnCanSelect && Column->FieldName() == kSelectField) OnCanSelect(GetCurrentNodeID(), canSelect);
      if (canSelect) {
        TColCellParamsEh p;
        Column->FillColCellParams(p);
        Column->GetColCellParams(false, p);
        PaintButtonControlEh(canvas->Painter(), box, canvas->BrushColor(), DBGridEh1->Flat(), true, p.CheckState);
      } else {
        PaintButtonControlEh(canvas->Painter(), box, canvas->BrushColor(), DBGridEh1->Flat(), false, cbUnchecked);
      }
      break;
    }
    default:
      break;
  }
}
