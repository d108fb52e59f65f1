/*
 * Builds a bottom panel with two labels and a button and keeps them in a row as their texts
 * change. A new message or a changed count sets its caption first and then lays the row out again,
 * since the positions follow from the captions and widths. The count of loaded rows is remembered
 * per recordset and version, so that repeated updates do not count again.
 */
#include "maintenance/qvZTFZRWH_Status.h"

#include <QFontMetrics>

#include "listframe/Base_ListFrame.h"
#include "platform/ui/Accessible.h"
#include "platform/ui/Label.h"
#include "platform/ui/Panel.h"
#include "platform/ui/SpeedButton.h"
#include "services/core/ADOData.h"

TZTFZRWHStatusLine::TZTFZRWHStatusLine(QWidget* owner) {
  Panel = new TPanel(owner);
  Panel->SetName("pnlStatus");
  Panel->SetAlign(alBottom);
  Panel->SetHeight(22);
  Panel->SetBevelOuter(bvNone);
  Panel->SetCaption("");
  Counts = new TLabel(Panel);
  Counts->SetName("lblCounts");
  Counts->SetBounds(8, 5, 10, 13);
  Message = new TLabel(Panel);
  Message->SetName("lblMessage");
  Message->SetBounds(8, 5, 10, 13);
  OpenFile = new TSpeedButton(Panel);
  OpenFile->SetName("btnOpenFile");
  OpenFile->SetCaption("打开");
  OpenFile->SetFlat(true);
  OpenFile->SetBounds(8, 1, 40, 20);
  OpenFile->SetVisible(false);
}

void TZTFZRWHStatusLine::ShowMessage(const QString& text, const QString& file) {
  FText = text;
  FFile = file;
  // A long path keeps its file name: the middle goes.
  const QFontMetrics fm(Message->font());
  // Only the caption is cut, at 480 pixels; the tool tip and MessageText() keep the whole text.
  Message->SetCaption(fm.elidedText(text, Qt::ElideMiddle, 480));
  Message->setToolTip(text);
  // A screen reader hears the new word as it comes.
  AnnounceText(Message, text);
  OpenFile->SetVisible(!file.isEmpty());
  Layout();
}

void TZTFZRWHStatusLine::UpdateCounts(TBaseListFrame* frame) {
  TDataSet* ds = frame ? frame->dsData->DataSet() : nullptr;
  QString text;
  if (ds && ds->Active()) {
    const int shown = ds->RecordCount();
    int loaded = shown;
    // Without a filter the shown rows are all the loaded rows, so the clone is needed only when
    // one is set.
    if (auto* ado = dynamic_cast<TADODataSet*>(ds); ado && (ado->Filtered() || ado->HasRowFilter()) && ado->Recordset()) {
      // A clone has no filter: it counts every loaded row. Counted again only for new or
      // changed rows.
      const RecordsetPtr rs = ado->Recordset();
      const uint64_t version = rs->ViewVersion();
      // The weak pointer does not keep a replaced recordset alive, and it tells a new recordset
      // from the counted one even when their versions are equal.
      if (FLoadedOf.expired() || FLoadedOf.lock() != rs || FLoadedVersion != version) {
        FLoadedRows = int(rs->Clone(true)->RecordCount());
        FLoadedOf = rs;
        FLoadedVersion = version;
      }
      loaded = FLoadedRows;
    }
    const int ticked = frame->SelectedList ? frame->SelectedList->Count() : 0;
    text = QString("显示 %1 / 共 %2 条，已选 %3 条").arg(shown).arg(loaded).arg(ticked);
  }
  if (text == Counts->Caption()) return;
  Counts->SetCaption(text);
  Layout();
}

void TZTFZRWHStatusLine::Layout() {
  // An empty caption takes no room. With Counts at 8 and 100 wide the message starts at 8 + 100 +
  // 24 = 132; if that is 200 wide, the button goes to 132 + 200 + 8 = 340.
  int x = Counts->Left() + (Counts->Caption().isEmpty() ? 0 : Counts->Width() + 24);
  Message->SetLeft(x);
  OpenFile->SetLeft(x + (Message->Caption().isEmpty() ? 0 : Message->Width() + 8));
}
