// Ctrl+C in the responsible-person list: the ticked rows, else the current row, as the grid shows
// them (names, not codes), with the column titles; tab-separated text for editors and an HTML
// table for spreadsheets and mail, so a paste gives one row per account set.

#include <QStringList>

#include "maintenance/qvZTFZRWH_List.h"
#include "platform/data/DataSet.h"
#include "platform/grid/ColumnEh.h"
#include "platform/grid/DBGridEh.h"
#include "platform/ui/Clipboard.h"

namespace {

// A cell for tab-separated text: one holding a tab, a line break or a quote goes in quotes with
// its quotes doubled, as spreadsheets read it.
QString TsvCell(QString s) {
  if (!s.contains('\t') && !s.contains('\n') && !s.contains('\r') && !s.contains('"')) return s;
  s.replace('"', QStringLiteral("\"\""));
  return '"' + s + '"';
}

}  // namespace

QString RowsAsTsv(const QStringList& titles, const std::vector<QStringList>& rows) {
  QStringList lines;
  auto line = [](const QStringList& cells) {
    QStringList out;
    for (const QString& c : cells) out << TsvCell(c);
    return out.join('\t');
  };
  lines << line(titles);
  for (const QStringList& r : rows) lines << line(r);
  return lines.join('\n') + '\n';
}

QString RowsAsHtml(const QStringList& titles, const std::vector<QStringList>& rows) {
  QString html = QStringLiteral("<table><tr>");
  for (const QString& t : titles) html += "<th>" + t.toHtmlEscaped() + "</th>";
  html += "</tr>";
  for (const QStringList& r : rows) {
    html += "<tr>";
    for (const QString& c : r) html += "<td>" + c.toHtmlEscaped() + "</td>";
    html += "</tr>";
  }
  return html + "</table>";
}

void TFram_ZTFZRWH_List::CopyToClipboard() {
  TDataSet* ds = dsData->DataSet();
  if (!ds || !ds->Active() || ds->IsEmpty()) return;
  std::vector<TColumnEh*> columns;
  QStringList titles;
  TColumnsEh* all = DBGridEh1->Columns();
  for (int i = 0; i < all->Count(); ++i) {
    TColumnEh* c = all->Items(i);
    if (!c->Visible() || c->FieldName().isEmpty() || !ds->FindField(c->FieldName().toStdString())) continue;
    columns.push_back(c);
    titles << c->Title()->Caption();
  }
  const bool ticked = SelectedList && SelectedList->Count() > 0;
  const int current = ds->RecNo();
  std::vector<QStringList> rows;
  // Each record in the grid's order is presented as the current one (as painting does); the grid's
  // row does not move.
  for (int rec = ticked ? 1 : current; rec <= (ticked ? ds->RecordCount() : current); ++rec) {
    ds->PresentRecord(rec);
    if (ticked && !SelectedList->Contains(GetCurrentNodeID())) continue;
    QStringList cells;
    for (TColumnEh* c : columns) cells << c->DisplayText();
    rows.push_back(cells);
  }
  ds->PresentRecord(current);
  Clipboard()->SetAsTextAndHtml(RowsAsTsv(titles, rows), RowsAsHtml(titles, rows));
  Status(QStringLiteral("已复制%1行").arg(rows.size()));
}
