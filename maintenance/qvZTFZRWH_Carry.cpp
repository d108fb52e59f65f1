/*
 * Counts how many account sets each person holds and how many changes were made on each of the
 * last 30 days, and shows both as clickable charts that can be exported and printed.
 * CountAssignments and CountChanges work without the window and fill one TCarryFigures; Redraw
 * feeds them from the loaded list and one history call, then hands the result to the charts.
 * Clicks, the unassigned list, the table, the export and the print read those shared figures by
 * position, so whatever shows them must keep their order. Watch ties a list's data events to a
 * queued Redraw, and Unwatch must release that tie before the window goes.
 */
#include "maintenance/qvZTFZRWH_Carry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <xlsxwriter.h>

#include "controls/qvComboBoxValueEn.h"
#include "maintenance/qvZTFZRWH_Chart.h"
#include "maintenance/WindowToolBar.h"
#include "maintenance/qvZTFZRWH_Container.h"
#include "maintenance/qvZTFZRWH_Edit.h"
#include "maintenance/qvZTFZRWH_History.h"
#include "maintenance/qvZTFZRWH_List.h"
#include "platform/data/DataSet.h"
#include "platform/data/RightsLevel.h"
#include "platform/grid/ColumnEh.h"
#include "platform/grid/DBGridEh.h"
#include "platform/os/PrivateFiles.h"
#include "platform/ui/Images.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/ToolButton.h"
#include "pubutils/qvPubUtils.h"
#include "services/core/ADOData.h"
#include "services/core/XmlOperator.h"
#include "services/dataaccess/DataAccess.h"
#include "services/reports/RepActions.h"
#include "services/ui/MsgBox.h"
#include "services/ui/OperatorLayout.h"
#include "services/ui/Pinyin.h"

// The position of a kind here is its column in TCarryFigures::days, its colour in kKindColors and
// its heading in Table, so all of them change together. CountChanges compares these texts exactly
// with the history's VC_CZLX.
const std::array<const char*, 6> kCarryKinds = {"新增", "修改", "删除", "导入", "移交", "撤销"};
std::function<QString()> TFrmZTFZRWH_Carry::PdfPathHook;

namespace {

const QString kLayoutName = QStringLiteral("ZTFZRWH_Carry");
const QString kUnassigned = QStringLiteral("未分配");
const QColor kUnassignedColor(0xE0, 0x8A, 0x1E);
const std::array<QColor, 6> kKindColors = {QColor(0x3B, 0x7D, 0xD8), QColor(0x4C, 0xAF, 0x50),
                                           QColor(0xD9, 0x48, 0x3B), QColor(0x8E, 0x5B, 0xC2),
                                           QColor(0xE0, 0x8A, 0x1E), QColor(0x7F, 0x7F, 0x7F)};

// An OLE date counts days from 1899-12-30 with the time of day as the fraction, which floor drops:
// 45292.75 is 18:00 on 2024-01-01 and gives that day.
QDate DayOf(double oleDate) { return QDate(1899, 12, 30).addDays(qint64(std::floor(oleDate))); }

}  // namespace

// ---- the counting ----

void CountAssignments(const std::vector<TAccountSet>& books, const QStringList& chosen, const Recordset* rows,
                      const TStringList& codes, const TStringList& names, TCarryFigures& into) {
  // Only the parts this function fills are reset, since Redraw reuses one TCarryFigures; firstDay
  // and days belong to CountChanges.
  into.people.clear();
  into.unassigned.clear();
  // An empty choice means all account sets, hence the isEmpty test before the lookup.
  const QSet<QString> wanted(chosen.begin(), chosen.end());
  std::unordered_map<int64_t, size_t> position;  // account-set number -> index into counted
  std::vector<const TAccountSet*> counted;
  counted.reserve(books.size());
  position.reserve(books.size());
  for (const TAccountSet& b : books) {
    if (!wanted.isEmpty() && !wanted.contains(b.first)) continue;
    bool ok = false;
    const int64_t id = b.first.toLongLong(&ok);
    // A number that does not parse or came before is left out of the total as well: "1", "2", "2",
    // "x" count as two. The size before push_back is the index the new entry is about to get.
    if (!ok || !position.emplace(id, counted.size()).second) continue;
    counted.push_back(&b);
  }
  into.total = int(counted.size());
  std::vector<char> held(counted.size(), 0);
  std::unordered_map<std::string, int> perPerson;
  if (rows) {
    RecordsetPtr walk = rows->Clone();  // a clone has no filter: the person filter does not count
    const int zt = walk->FieldIndex("L_ZTBH"), fzr = walk->FieldIndex("VC_FZR");
    if (zt >= 0 && fzr >= 0)
      for (walk->MoveFirst(); !walk->Eof(); walk->MoveNext()) {
        // Rows for account sets outside the choice have no position and are passed over, so the
        // counts stay within the same sets as the total.
        auto it = position.find(walk->Value(zt).ToInt());
        // The first row that names a person decides who holds the account set. Later rows for it
        // are ignored, so the persons' counts and the unassigned sets add up to the total.
        if (it == position.end() || held[it->second]) continue;
        std::string code = walk->Value(fzr).ToString();
        // A row without a person does not mark the set as held; a later row may still name one,
        // otherwise the set ends up unassigned.
        if (code.empty()) continue;
        held[it->second] = 1;
        ++perPerson[code];
      }
  }
  // Every user, also those who hold none; a code the user list lacks stands under itself.
  QStringList shown;
  for (int i = 0; i < codes.Count(); ++i) {
    const std::string& code = codes[i];
    auto it = perPerson.find(code);
    const int n = it == perPerson.end() ? 0 : it->second;
    // Codes found in the user list are taken out, so what remains in perPerson afterwards are the
    // holders that list lacks. A code listed twice gets its count the first time and 0 the second.
    if (it != perPerson.end()) perPerson.erase(it);
    into.people.push_back(
        {QString::fromStdString(code), QString::fromStdString(i < names.Count() ? names[i] : code), n});
  }
  // The map yields these in no fixed order; the sorting below settles their place.
  for (const auto& [code, n] : perPerson)
    into.people.push_back({QString::fromStdString(code), QString::fromStdString(code), n});
  // shown must run parallel to people, because PinyinOrder's answer is used as indexes into
  // people.
  for (const auto& p : into.people) shown << p.name;
  std::vector<TCarryFigures::Person> ordered;
  ordered.reserve(into.people.size());
  for (int i : PinyinOrder(shown)) ordered.push_back(into.people[size_t(i)]);
  // The sort has to be stable to keep the pinyin order among equal counts: in pinyin order A 2, B
  // 5, C 2 becomes B, A, C.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
  into.people = std::move(ordered);
  for (size_t i = 0; i < counted.size(); ++i)
    if (!held[i]) into.unassigned.push_back(*counted[i]);
  // Compared as numbers, so 9 comes before 10, which a text comparison would reverse. Each of
  // these numbers already parsed when it was counted.
  std::sort(into.unassigned.begin(), into.unassigned.end(),
            [](const TAccountSet& a, const TAccountSet& b) { return a.first.toLongLong() < b.first.toLongLong(); });
}

void CountChanges(const Recordset* history, const QDate& firstDay, TCarryFigures& into) {
  into.firstDay = firstDay;
  // All days exist with zeros before anything can return early, so a missing or unreadable history
  // gives an empty chart of full length and not the figures of the previous call.
  into.days.assign(kCarryDays, {});
  if (!history) return;
  RecordsetPtr walk = history->Clone();
  // L_COUNT may be absent. Its index is then negative and each row counts as one change; with it,
  // a row adds as many changes as it states.
  const int at = walk->FieldIndex("D_XGSJ"), kind = walk->FieldIndex("VC_CZLX"), count = walk->FieldIndex("L_COUNT");
  if (at < 0 || kind < 0) return;
  for (walk->MoveFirst(); !walk->Eof(); walk->MoveNext()) {
    const Variant when = walk->Value(at);
    if (when.IsNullOrEmpty()) continue;
    // The index is the distance in whole days from firstDay: with firstDay 2024-01-01, a change at
    // noon on 2024-01-03 falls into days[2]. Changes before the first or after the last day are
    // dropped.
    const qint64 d = firstDay.daysTo(DayOf(when.ToDouble()));
    if (d < 0 || d >= kCarryDays) continue;
    const std::string k = walk->Value(kind).ToString();
    // A kind that is not in kCarryKinds matches no column and is not counted, so a day's sum
    // covers the six known kinds.
    for (size_t j = 0; j < kCarryKinds.size(); ++j)
      if (k == kCarryKinds[j]) into.days[size_t(d)][j] += count < 0 ? 1 : int(walk->Value(count).ToInt64());
  }
}

// ---- the window ----

// A window of the maintenance window (a child window, not an owned component): it goes with it
// and is found by it.
TFrmZTFZRWH_Carry::TFrmZTFZRWH_Carry(TFrmZTFZRWH_Container* AWindow) : TForm(nullptr), FWindow(AWindow) {
  if (AWindow) setParent(AWindow, Qt::Window);
  setObjectName("FrmZTFZRWH_Carry");
  SetCaption("负责情况");
  setFont(AWindow ? AWindow->font() : VclFont("宋体", 13));
  SetBounds(Left(), Top(), 820, 640);

  ToolBar1 = MakeWindowToolBar(this, ToolImages(this), 43);
  auto button = [&](const char* name, const char* caption, int image, void (TFrmZTFZRWH_Carry::*click)(QObject*)) {
    return AddToolButton(ToolBar1, name, caption, image, {this, click});
  };
  btnPrint = button("btnPrint", "打印", tiPrint, &TFrmZTFZRWH_Carry::PrintClick);
  btnExcel = button("btnExcel", "导出", tiExport, &TFrmZTFZRWH_Carry::ExportClick);
  btnClose = new TToolButton(ToolBar1);
  btnClose->SetName("btnClose");
  btnClose->SetCaption("关闭");
  btnClose->SetImageIndex(tiClose);
  btnClose->SetAccelerator(WindowAltKey("关闭"));
  btnClose->OnClick = {this, [this](QObject*) { Close(); }};

  auto* body = new TPanel(this);
  body->SetName("pnlBody");
  body->SetAlign(alClient);
  body->SetBevelOuter(bvNone);
  body->SetCaption("");
  auto* v = new QVBoxLayout(body);
  lblScope = new QLabel(body);
  lblScope->setObjectName("lblScope");
  v->addWidget(lblScope);
  // The bars take the grid's font and colours, so the window reads like the list it counts.
  const TDBGridEh* grid = List() ? List()->DBGridEh1 : nullptr;
  // Created without a parent because setWidget below hands it to the scroll area, which then owns
  // it.
  chBars = new TBarChart;
  chBars->setObjectName("chBars");
  if (grid) {
    chBars->setFont(grid->font());
    chBars->setPalette(grid->palette());
  }
  chBars->OnBarClick = [this](int i) { BarClick(i); };
  sbBars = new QScrollArea(body);
  sbBars->setObjectName("sbBars");
  sbBars->setWidgetResizable(true);
  sbBars->setWidget(chBars);
  v->addWidget(sbBars, 3);

  pnlUnassigned = new QWidget(body);
  pnlUnassigned->setObjectName("pnlUnassigned");
  auto* u = new QVBoxLayout(pnlUnassigned);
  u->setContentsMargins(0, 0, 0, 0);
  auto* uh = new QHBoxLayout;
  lblUnassigned = new QLabel(pnlUnassigned);
  lblUnassigned->setObjectName("lblUnassigned");
  btnAddUnassigned = new QPushButton("新建", pnlUnassigned);
  btnAddUnassigned->setObjectName("btnAddUnassigned");
  btnAddUnassigned->setToolTip("为这些账套（或其中选中的）指定负责人");
  connect(btnAddUnassigned, &QPushButton::clicked, this, [this] { AddUnassignedClick(); });
  uh->addWidget(lblUnassigned, 1);
  uh->addWidget(btnAddUnassigned);
  u->addLayout(uh);
  lstUnassigned = new QListWidget(pnlUnassigned);
  lstUnassigned->setObjectName("lstUnassigned");
  lstUnassigned->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstUnassigned->setUniformItemSizes(true);
  u->addWidget(lstUnassigned);
  // Hidden until the bar of the unassigned sets is clicked; ShowUnassigned both fills and shows
  // it.
  pnlUnassigned->setVisible(false);
  v->addWidget(pnlUnassigned, 2);

  lblDays = new QLabel(body);
  lblDays->setObjectName("lblDays");
  v->addWidget(lblDays);
  chDays = new TStackChart(body);
  chDays->setObjectName("chDays");
  if (grid) {
    chDays->setFont(grid->font());
    chDays->setPalette(grid->palette());
  }
  std::array<QString, 6> kinds;
  for (size_t k = 0; k < kinds.size(); ++k) kinds[k] = kCarryKinds[k];
  chDays->SetKinds(kinds, kKindColors);
  chDays->OnDayClick = [this](int i) { DayClick(i); };
  v->addWidget(chDays, 2);

  DoCreate();
  if (!layout::RestoreWindow(this, kLayoutName)) resize(820, 640);
  // The first Redraw also attaches the listener to the list, so a newly made window needs no
  // further call to follow it.
  Redraw();
}

TFrmZTFZRWH_Carry::~TFrmZTFZRWH_Carry() {
  // Saved here as well as on closing, since a window destroyed along with its parent gets no close
  // event.
  layout::SaveWindow(this, kLayoutName);
  // The listener captures this window, so it must not outlive it.
  Unwatch();
}

void TFrmZTFZRWH_Carry::closeEvent(QCloseEvent* e) {
  layout::SaveWindow(this, kLayoutName);
  TForm::closeEvent(e);
}

TFram_ZTFZRWH_List* TFrmZTFZRWH_Carry::List() const {
  // Null when the maintenance window is gone or currently shows a frame of another kind; callers
  // have to allow for both.
  return FWindow ? dynamic_cast<TFram_ZTFZRWH_List*>(FWindow->CurrentFrame()) : nullptr;
}

// Every load of the list (the live view, a refresh, another choice in the picker) redraws once the
// events of the load are through; a sort or a filter of the same rows recounts without a round trip.
void TFrmZTFZRWH_Carry::Watch(TFram_ZTFZRWH_List* list) {
  // Redraw calls this each time, so the same list must not get a second listener.
  if (list == FWatched.data()) return;
  Unwatch();
  if (!list) return;
  FWatched = list;
  FListener = list->dsData->AddListener([this](TDataEvent e) {
    if (e != deDataSetChange && e != deUpdateState) return;
    // A load raises several events. The first sets the flag and queues one redraw, and the rest
    // return here until Redraw clears the flag.
    if (FRedrawPending) return;
    FRedrawPending = true;
    // The zero delay lets the current events finish first. With this window as context, the
    // timer's call is dropped if the window is destroyed meanwhile, and the inner test skips it if
    // a direct Redraw came first.
    QTimer::singleShot(0, this, [this] {
      if (FRedrawPending) Redraw();
    });
  });
}

void TFrmZTFZRWH_Carry::Unwatch() {
  // FWatched turns null by itself when the list is destroyed, and then there is nothing left to
  // remove the listener from.
  if (FWatched && FListener) FWatched->dsData->RemoveListener(FListener);
  FWatched = nullptr;
  FListener = 0;
}

QStringList TFrmZTFZRWH_Carry::Chosen() const { return FWindow ? FWindow->cbztbh->ChosenCodes() : QStringList(); }

void TFrmZTFZRWH_Carry::Redraw() {
  // Cleared first, so that a redraw already queued finds nothing to do.
  FRedrawPending = false;
  TFram_ZTFZRWH_List* list = List();
  // The maintenance window may have changed its frame since the last redraw, so the listener moves
  // to the current list before the counting.
  Watch(list);
  const QStringList chosen = Chosen();
  static const std::vector<TAccountSet> kNone;
  const std::vector<TAccountSet>& books = FWindow ? FWindow->cbztbh->Books() : kNone;
  // Without a list or an open data set there are no rows, and every counted account set shows as
  // unassigned.
  RecordsetPtr rows = list && list->ADODataSet1->Active() ? list->ADODataSet1->Recordset() : nullptr;
  // The list's person column supplies the users: its keys are the codes and its pick list the
  // names at the same positions. Without the column, persons appear under their codes and users
  // who hold nothing are missing.
  TColumnEh* fzr = list ? list->FindColumn("VC_FZR", false) : nullptr;
  const TStringList none;
  CountAssignments(books, chosen, rows.get(), fzr ? fzr->KeyList() : none, fzr ? fzr->PickList() : none, FFigures);

  std::vector<TChartBar> bars;
  bars.reserve(FFigures.people.size() + 1);
  const QColor barColor = chBars->palette().color(QPalette::Highlight);
  for (const auto& p : FFigures.people) bars.push_back({p.code, p.name, p.count, barColor});
  // This bar must stay last: BarClick recognises it by its index being the number of people, and
  // it has no person code.
  bars.push_back({QString(), kUnassigned, int(FFigures.unassigned.size()), kUnassignedColor});
  chBars->SetBars(std::move(bars), FFigures.total);
  lblScope->setText(QStringLiteral("%1：%2个账套，%3个已分配，%4个未分配（单击负责人只显示其负责的账套）")
                        .arg(chosen.isEmpty() ? QStringLiteral("全部账套") : QStringLiteral("选定账套"))
                        .arg(FFigures.total)
                        .arg(FFigures.total - int(FFigures.unassigned.size()))
                        .arg(FFigures.unassigned.size()));
  // ShowUnassigned would open the panel, so it is called only to refill one that is already
  // showing.
  if (pnlUnassigned->isVisible()) ShowUnassigned();

  // The last 30 days by the store's clock, in one call that answers the counts per day and action.
  const QDate last = DayOf(DatabaseDate()), first = last.addDays(1 - kCarryDays);
  TXMLOperator xml("<param/>");
  xml.SetElement("", {"FundID", "DateFrom", "DateTo", "Group"},
                 {Variant(chosen.join(',').toStdString()), Variant(first.toString("yyyy-MM-dd").toStdString()),
                  Variant(last.toString("yyyy-MM-dd").toStdString()), Variant(std::string("day"))});
  Variant result;
  std::string error;
  RecordsetPtr history;
  QString daysText = QStringLiteral("最近%1天（%2 至 %3）每天的变更（单击某天查看当天的历史）")
                         .arg(kCarryDays)
                         .arg(first.toString("yyyy-MM-dd"), last.toString("yyyy-MM-dd"));
  // A failed call or an unreadable answer leaves history null. The label then gives the reason and
  // CountChanges sets all days to zero, while the bars above keep their fresh counts.
  if (BussinessMethod("Get_Ztfzrwh_History", xml.XmlText(), result, error) < 0)
    daysText = QStringLiteral("无法读取变更历史：%1").arg(QString::fromStdString(error));
  else if (!(history = XmlToRecordSet(result.TextView())))
    daysText = QStringLiteral("无法读取变更历史：服务器返回的数据无法读取");
  CountChanges(history.get(), first, FFigures);
  lblDays->setText(daysText);
  std::vector<QDate> days;
  for (int i = 0; i < kCarryDays; ++i) days.push_back(first.addDays(i));
  chDays->SetDays(std::move(days), {FFigures.days.begin(), FFigures.days.end()});
}

void TFrmZTFZRWH_Carry::BarClick(int bar) {
  // One past the last person is the bar of the unassigned sets that Redraw appends.
  if (bar == int(FFigures.people.size())) {
    ShowUnassigned();
    return;
  }
  if (bar < 0 || bar >= int(FFigures.people.size()) || !FWindow) return;
  const QString code = FFigures.people[size_t(bar)].code;
  FWindow->cbFZR->SetValue(code);  // the filter's box shows whom the list shows
  // Filtering the list to this person leaves the bars as they are, because CountAssignments counts
  // a clone without the filter.
  FWindow->SetPersonFilter(code);
}

void TFrmZTFZRWH_Carry::ShowUnassigned() {
  const int n = int(FFigures.unassigned.size());
  lblUnassigned->setText(QStringLiteral("未分配负责人的账套：%1个").arg(n));
  lstUnassigned->setUpdatesEnabled(false);
  lstUnassigned->clear();
  QStringList lines;
  lines.reserve(n);
  // Line i of the list stands for FFigures.unassigned[i]; AddUnassignedClick relies on this, so
  // the list must not be sorted or thinned out on its own.
  for (const TAccountSet& b : FFigures.unassigned) lines << b.first + " " + b.second;
  lstUnassigned->addItems(lines);
  lstUnassigned->setUpdatesEnabled(true);
  btnAddUnassigned->setEnabled(n > 0 && FWindow && FWindow->FFormGrant >= RightsLevel::Change);
  if (!(FWindow && FWindow->FFormGrant >= RightsLevel::Change))
    btnAddUnassigned->setToolTip(QStringLiteral("没有新增账套负责人的权限"));
  pnlUnassigned->setVisible(true);
}

void TFrmZTFZRWH_Carry::AddUnassignedClick() {
  // The same conditions that enable the button, tested again because this method is public and can
  // be called without it.
  if (!FWindow || FWindow->FFormGrant < RightsLevel::Change || FFigures.unassigned.empty()) return;
  QStringList codes;
  for (int i = 0; i < lstUnassigned->count(); ++i)
    if (lstUnassigned->item(i)->isSelected() && i < int(FFigures.unassigned.size()))
      codes << FFigures.unassigned[size_t(i)].first;
  // With nothing selected, the new assignment is offered for all unassigned sets.
  if (codes.isEmpty())
    for (const TAccountSet& b : FFigures.unassigned) codes << b.first;
  Variant node = Variant::Null();
  bool reload = false;
  QString outcome;
  const bool added = AddZTFZR(codes.join(',').toStdString(), node, &reload, &outcome);
  if (!outcome.isEmpty()) Status(outcome);
  // A refused entry can still ask for a reload, so the method stops only when nothing was added
  // and no reload is wanted.
  if (!added && !reload) return;
  if (TFram_ZTFZRWH_List* list = List()) list->ReloadKeepingPlace();
  // Redrawing directly clears the pending flag, so a redraw queued by the reload does not read the
  // history a second time.
  Redraw();
}

void TFrmZTFZRWH_Carry::DayClick(int day) {
  if (day < 0 || day >= kCarryDays) return;
  const std::string chosen = Chosen().join(',').toStdString();
  const std::string date = FFigures.firstDay.addDays(day).toString("yyyy-MM-dd").toStdString();
  // Used in two places: as the callback handed to the history window, and after that call when it
  // answers true.
  auto reload = [this] {
    if (TFram_ZTFZRWH_List* list = List()) list->ReloadKeepingPlace();
  };
  if (ShowZTFZRHistoryOfDay(chosen, date, [reload](int64_t, int) { reload(); })) reload();
  // Redrawn whatever the answer, which also reads the history counts again.
  Redraw();
}

void TFrmZTFZRWH_Carry::Status(const QString& text, const QString& file) {
  if (FWindow) FWindow->ShowStatusMessage(text, file);
}

// ---- picture, table, export, print ----

QImage TFrmZTFZRWH_Carry::Picture(qreal ratio) const {
  // The height comes from the chart's size hint and not from the scroll area, so the picture also
  // holds bars that are scrolled out of sight.
  const int width = 820, barsHeight = chBars->sizeHint().height(), daysHeight = 240;
  // The image has ratio times as many pixels while painting stays in logical units: at ratio 2,
  // the 820 units of width become 1640 pixels.
  QImage img(QSize(width, barsHeight + daysHeight) * ratio, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(ratio);
  // A new QImage holds undefined pixels, so it is filled before the charts are painted.
  img.fill(chBars->palette().color(QPalette::Base));
  QPainter p(&img);
  p.setRenderHint(QPainter::TextAntialiasing);
  chBars->Paint(p, QRect(0, 0, width, barsHeight));
  chDays->Paint(p, QRect(0, barsHeight, width, daysHeight));
  return img;
}

// The figures as rows of texts: the persons with their counts and shares, then the days.
std::vector<std::vector<QString>> TFrmZTFZRWH_Carry::Table() const {
  std::vector<std::vector<QString>> t;
  auto share = [&](int n) {
    // 3 of 8 gives "37.5%". With no account sets the share is an empty text, which avoids dividing
    // by zero. Each share is rounded by itself, so they need not add up to exactly 100.
    return FFigures.total > 0 ? QString::number(100.0 * n / FFigures.total, 'f', 1) + "%" : QString();
  };
  t.push_back({"负责人", "账套数", "占比"});
  for (const auto& p : FFigures.people) t.push_back({p.name, QString::number(p.count), share(p.count)});
  t.push_back({kUnassigned, QString::number(FFigures.unassigned.size()), share(int(FFigures.unassigned.size()))});
  t.push_back({"合计", QString::number(FFigures.total), FFigures.total > 0 ? "100.0%" : ""});
  // The empty row parts the two blocks, and ExportTo takes the row after it as a heading.
  t.push_back({});
  std::vector<QString> head = {"日期"};
  for (const char* k : kCarryKinds) head.push_back(k);
  head.push_back("合计");
  t.push_back(head);
  for (int d = 0; d < int(FFigures.days.size()); ++d) {
    // A day's row has eight cells, the date, six kinds and the sum, which is the column count
    // PrintTo divides the page by.
    std::vector<QString> row = {FFigures.firstDay.addDays(d).toString("yyyy-MM-dd")};
    int sum = 0;
    for (int n : FFigures.days[size_t(d)]) {
      row.push_back(QString::number(n));
      sum += n;
    }
    row.push_back(QString::number(sum));
    t.push_back(row);
  }
  return t;
}

bool TFrmZTFZRWH_Carry::ExportTo(const QString& xlsxPath) {
  FLastError.clear();
  const QString target = QFileInfo(xlsxPath).absoluteFilePath();
  // completeBaseName cuts only the last suffix, so "a.b.xlsx" gets the picture "a.b.png".
  const QString png = QFileInfo(target).path() + "/" + QFileInfo(target).completeBaseName() + ".png";
  if (!QFileInfo(QFileInfo(target).absolutePath()).isDir()) {
    FLastError = QStringLiteral("导出失败：文件夹“%1”不存在或不是文件夹。")
                     .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath()));
    return false;
  }
  // Both files are written privately beside their targets and only then take their names.
  TStagedFile sheet(QFile::encodeName(target).toStdString()), picture(QFile::encodeName(png).toStdString());
  // Both files are checked before any content is produced, so an unwritable picture path stops the
  // export early.
  for (TStagedFile* s : {&sheet, &picture})
    if (!s->Ok()) {
      FLastError = QStringLiteral("导出失败：无法写入文件（%1）。").arg(QString::fromLocal8Bit(s->Error().c_str()));
      return false;
    }
  lxw_workbook* wb = workbook_new(sheet.WritePath().c_str());
  if (!wb) {
    FLastError = QStringLiteral("导出失败：无法创建文件“%1”。").arg(QDir::toNativeSeparators(target));
    return false;
  }
  lxw_worksheet* ws = workbook_add_worksheet(wb, "负责情况");
  lxw_format* head = workbook_add_format(wb);
  format_set_bold(head);
  const auto table = Table();
  bool heading = true;
  for (size_t r = 0; r < table.size(); ++r) {
    // The row number still advances here, which leaves a blank line in the sheet.
    if (table[r].empty()) {
      heading = true;
      continue;
    }
    for (size_t c = 0; c < table[r].size(); ++c) {
      const QString& cell = table[r][c];
      bool number = false;
      const double v = cell.toDouble(&number);
      // Counts become real numbers that a spreadsheet can sum. Headings and the first column stay
      // text, so a person named with digits is not turned into a number; shares stay text because
      // the percent sign keeps them from parsing.
      if (number && !heading && c > 0) worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v, nullptr);
      else worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), cell.toStdString().c_str(), heading ? head : nullptr);
    }
    heading = false;
  }
  worksheet_set_column(ws, 0, 0, 16, nullptr);
  // Closing is what writes the file, so write errors surface here. It also frees the workbook,
  // which must not be used afterwards.
  if (workbook_close(wb) != LXW_NO_ERROR) {
    FLastError = QStringLiteral("导出失败：无法写入文件“%1”。").arg(QDir::toNativeSeparators(target));
    return false;
  }
  if (!Picture().save(QString::fromLocal8Bit(picture.WritePath().c_str()), "PNG")) {
    FLastError = QStringLiteral("导出失败：无法写入图片“%1”。").arg(QDir::toNativeSeparators(png));
    return false;
  }
  if (!sheet.Commit() || !picture.Commit()) {
    QFile::remove(target);
    FLastError = QStringLiteral("导出失败：无法写入文件“%1”。").arg(QDir::toNativeSeparators(target));
    return false;
  }
  return true;
}

void TFrmZTFZRWH_Carry::ExportClick(QObject*) {
  TRepExportExcel naming(this);  // the same suggested folder as the list's export
  naming.SetFileTitle("账套负责情况_" + QDate::currentDate().toString("yyyyMMdd"));
  const QString suggested = naming.SuggestedPath();
  QString chosen = TRepExportExcel::SaveDialogHook
                       ? TRepExportExcel::SaveDialogHook(suggested)
                       : QFileDialog::getSaveFileName(this, "导出", suggested, "Excel 工作簿 (*.xlsx)");
  if (chosen.isEmpty()) return;
  // Any other ending is kept and extended: "a.xls" becomes "a.xls.xlsx".
  if (!chosen.endsWith(".xlsx", Qt::CaseInsensitive)) chosen += ".xlsx";
  if (ExportTo(chosen)) {
    // The folder is remembered only after a successful export.
    TRepExportExcel::LastFolder = QFileInfo(chosen).absolutePath();
    Status(QStringLiteral("已导出到 %1（图表另存为同名的 .png）").arg(QDir::toNativeSeparators(chosen)), chosen);
  } else {
    // The status line gets the first line of the reason, the message box all of it.
    Status(FLastError.section('\n', 0, 0));
    qvMsgBox(FLastError, "导出", MB_ICONSTOP);
  }
}

// Page one: the title, the bars and the days; then the figures as a table, as many pages as
// they take. Drawn in a fixed logical width scaled to the page, so every printer gets one layout.
bool TFrmZTFZRWH_Carry::PrintTo(QPrinter& printer) {
  FLastError.clear();
  QPainter p;
  if (!p.begin(&printer)) {
    FLastError = QStringLiteral("打印失败：无法在打印机上绘图。");
    return false;
  }
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  constexpr int kWidth = 820;
  // A printable area of 4100 by 5900 pixels gives a scale of 5 and a logical height of 1180. All
  // positions and font sizes below are in these logical units.
  const double scale = double(page.width()) / kWidth;
  const int height = int(page.height() / scale);
  p.scale(scale, scale);
  QFont f = TRepPrintAction::PrintFont(font());
  f.setPixelSize(13);
  QFont bold = f;
  bold.setBold(true);
  bold.setPixelSize(16);
  p.setFont(bold);
  p.drawText(QRect(0, 0, kWidth, 28), Qt::AlignHCenter | Qt::AlignVCenter, "账套负责情况");
  p.setFont(f);
  p.drawText(QRect(0, 28, kWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, lblScope->text());
  // The charts measure and paint with their own widget font, so they borrow the print font here
  // and must get the screen font back after painting.
  const QFont barsFont = chBars->font(), daysFont = chDays->font();
  chBars->setFont(f);
  chDays->setFont(f);
  const int daysHeight = 240;
  // The bars take what the title, the labels and the day chart leave. At height 1180 that is at
  // most 854, so the day chart ends at 78 + 854 + 240 = 1172, still on the page.
  const int barsHeight = std::min(chBars->sizeHint().height(), height - 56 - daysHeight - 30);
  chBars->Paint(p, QRect(0, 52, kWidth, barsHeight));
  p.drawText(QRect(0, 56 + barsHeight, kWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, lblDays->text());
  chDays->Paint(p, QRect(0, 78 + barsHeight, kWidth, daysHeight));
  chBars->setFont(barsFont);
  chDays->setFont(daysFont);
  const auto table = Table();
  const int rowHeight = 20, columns = 8, cell = kWidth / columns;
  int y = height;  // the table starts on a page of its own
  for (const auto& row : table) {
    // A row that would cross the lower edge starts a new page; at height 1180 a page takes 59
    // rows. The empty row draws no cells but still uses its height.
    if (y + rowHeight > height) {
      printer.newPage();
      y = 0;
    }
    for (size_t c = 0; c < row.size(); ++c) {
      const QRect r(int(c) * cell, y, cell, rowHeight);
      p.drawRect(r.adjusted(0, 0, -1, -1));
      p.drawText(r.adjusted(4, 0, -4, 0), (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, row[c]);
    }
    y += rowHeight;
  }
  return p.end();
}

void TFrmZTFZRWH_Carry::PrintClick(QObject*) {
  if (PdfPathHook) {
    const QString path = PdfPathHook();
    if (path.isEmpty()) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    if (PrintTo(printer)) Status(QStringLiteral("已打印到 %1").arg(QDir::toNativeSeparators(path)), path);
    else Status(FLastError);
    return;
  }
  // The preview keeps a pointer to the printer, so the printer is declared first and thereby
  // destroyed last.
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, this);
  preview.setWindowTitle("打印预览 — 账套负责情况");
  // The preview may request painting repeatedly, for instance after a change of page setup, so
  // PrintTo works out its layout anew from the printer it is given.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* pr) { PrintTo(*pr); });
  if (TRepPrintAction::PreviewHook) TRepPrintAction::PreviewHook(preview);
  else preview.exec();
}

// ---- opening ----

TFrmZTFZRWH_Carry* ShowZTFZRCarry(QWidget* from) {
  TFrmZTFZRWH_Container* window = nullptr;
  // from may be any object inside the maintenance window; the walk up its parents ends at the
  // first container, and without one nothing opens.
  for (QObject* o = from; o && !window; o = o->parent()) window = qobject_cast<TFrmZTFZRWH_Container*>(o);
  if (!window) return nullptr;
  // Searching the direct children keeps it to one such window per maintenance window. An existing
  // one is redrawn, while a new one has already done so in its constructor.
  auto* carry = window->findChild<TFrmZTFZRWH_Carry*>(QString(), Qt::FindDirectChildrenOnly);
  if (!carry) carry = new TFrmZTFZRWH_Carry(window);
  else carry->Redraw();
  carry->show();
  carry->raise();
  carry->activateWindow();
  return carry;
}
