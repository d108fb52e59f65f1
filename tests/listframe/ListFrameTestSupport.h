#pragma once
// The list under test, shared by the list frame's test files: a frame as a subclass would make it
// (data columns, a two-field key, a reload over recordset XML or a memory dataset), the host's
// colours and the fixtures that click, type and read back.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "listframe/Base_ListFrame.h"
#include "pubutils/qvPubUtils.h"
#include "platform/data/DataSet.h"
#include "platform/data/RecordsetXml.h"
#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Color.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopupMenu.h"
#include "services/core/VariantList.h"

struct Row {
  int ztbh;
  std::string fzr;
  std::string name;
  int state;
};

inline std::vector<Row> DefaultRows() {
  std::vector<Row> rows;
  const char* names[] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛"};
  for (int i = 1; i <= 8; ++i) rows.push_back({i, "u" + std::to_string(i), std::string("账套") + names[i - 1], i % 6});
  return rows;
}

// The answer of a list call as the server writes it: the recordset XML format.
inline std::string RowsXml(const std::vector<Row>& rows) {
  std::string x =
      "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'"
      " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\n"
      "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>\n"
      "<s:AttributeType name='L_ZTBH' rs:number='1'><s:datatype dt:type='int' dt:maxLength='4'/></s:AttributeType>\n"
      "<s:AttributeType name='VC_FZR' rs:number='2'><s:datatype dt:type='string' dt:maxLength='20'/></s:AttributeType>\n"
      "<s:AttributeType name='VC_NAME' rs:number='3'><s:datatype dt:type='string' dt:maxLength='40'/></s:AttributeType>\n"
      "<s:AttributeType name='state' rs:number='4'><s:datatype dt:type='int' dt:maxLength='4'/></s:AttributeType>\n"
      "<s:extends type='rs:rowbase'/></s:ElementType></s:Schema>\n<rs:data>\n";
  for (const Row& r : rows)
    x += "<z:row L_ZTBH='" + std::to_string(r.ztbh) + "' VC_FZR='" + r.fzr + "' VC_NAME='" + r.name + "' state='" +
         std::to_string(r.state) + "'/>\n";
  x += "</rs:data></xml>\n";
  return x;
}

inline Variant Key(int ztbh, const std::string& fzr) { return Variant(std::vector<Variant>{Variant(ztbh), Variant(fzr)}); }

// The host's colours: ordinary, alternate, selected rows, state font.
inline TGlobalMemoryVariant HostBlock() {
  TGlobalMemoryVariant b{};
  b.GridRowColor = 0x00FFFFFF;
  b.GridAltRowColor = 0x00D0F0D0;
  b.GridSelectedColor = 0x00FFC080;
  b.GridStateFontColor = 0x000000C0;
  return b;
}
inline TGlobalMemoryVariant gBlock = HostBlock();

// A list as a subclass would make it: data columns, a two-field key and a reload handler.
class TestFrame : public TBaseListFrame {
 public:
  explicit TestFrame(bool memory) : memory_(memory) {
    for (auto [field, spec] : {std::pair{"L_ZTBH", "width=60;title=编号;align=left"},
                               std::pair{"VC_FZR", "width=80;title=负责人;align=left"},
                               std::pair{"VC_NAME", "width=120;title=名称;align=left"}})
      ApplyColumnSpec(FindColumn(field, true), QString::fromUtf8(spec));
    SetLookField("L_ZTBH;VC_FZR");
    OnRefresh = {this, &TestFrame::DoRefresh};
    rows = DefaultRows();
    resize(700, 420);
  }

  std::vector<Row> rows;
  int refreshes = 0;
  bool failRefresh = false;
  TADODataSet ado;
  TMemDataSet mem{{{"L_ZTBH", ftInteger}, {"VC_FZR", ftWideString}, {"VC_NAME", ftWideString}, {"state", ftInteger}}};

  TDataSet* Data() { return dsData->DataSet(); }

 private:
  void DoRefresh(TDataSet*& ds) {
    ++refreshes;
    if (failRefresh) throw std::runtime_error("the list call failed");
    if (memory_) {
      mem.EmptyDataSet();
      for (const Row& r : rows) mem.AppendRecord({Variant(r.ztbh), Variant(r.fzr), Variant(r.name), Variant(r.state)});
      mem.First();
      ds = &mem;
    } else {
      std::string err;
      RecordsetPtr rs = ReadRecordsetXml(RowsXml(rows), &err);
      if (!rs) throw std::runtime_error(err);
      ado.SetRecordset(rs);
      ds = &ado;
    }
  }
  bool memory_;
};

// Record numbers of the ticked rows, in list order ("3,4,5").
inline std::string Ticks(TBaseListFrame& f) {
  std::string s;
  if (!f.SelectedList) return "off";
  for (int i = 0; i < f.SelectedList->Count(); ++i) {
    if (i) s += ',';
    s += f.SelectedList->Get(i)[0].ToString();
  }
  return s;
}

struct ListFrameTest : ::testing::Test {
  std::unique_ptr<TestFrame> f;
  void Make(bool memory = false) {
    GlobalMemoryVariant = &gBlock;
    f = std::make_unique<TestFrame>(memory);
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
  }
  void TearDown() override { f.reset(); }
  TDBGridEh* G() { return f->DBGridEh1; }
  int Col(const char* field) {
    TColumnEh* c = f->FindColumn(field, false);
    return c ? c->Index() : -1;
  }
  // A real mouse click on a data cell (record number, column index) or, with row 0, on a title.
  void Click(int recNo, int col, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
    QApplication::processEvents();
    QRect r = G()->CellRect(col + G()->IndicatorOffset(), recNo);
    ASSERT_FALSE(r.isEmpty()) << "cell " << col << "," << recNo << " is not on screen";
    QPoint gp = r.center();
    QWidget* w = G()->childAt(gp);
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, b, m, w->mapFrom(G(), gp));
    QApplication::processEvents();
  }
  void ClickIndicator(int recNo) {
    QApplication::processEvents();
    QPoint gp = G()->CellRect(0, recNo).center();
    QWidget* w = G()->childAt(gp);
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->mapFrom(G(), gp));
  }
  void DoubleClick(int acol, int arow) {
    QApplication::processEvents();
    QPoint gp = G()->CellRect(acol, arow).center();
    QWidget* w = G()->childAt(gp);
    ASSERT_NE(w, nullptr);
    QCursor::setPos(G()->mapToGlobal(gp));
    QTest::mouseDClick(w, Qt::LeftButton, {}, w->mapFrom(G(), gp));
    QApplication::processEvents();
  }
};

// "3:u3,5:u5": the ticked keys in list order.
inline std::string TickedKeys(TBaseListFrame& f) {
  std::string s;
  for (int i = 0; i < f.SelectedList->Count(); ++i) {
    const Variant& k = f.SelectedList->Get(i);
    s += (i ? "," : "") + k[0].ToString() + ":" + k[1].ToString();
  }
  return s;
}

struct ShownRowsTest : ListFrameTest {
  void Ready(int rows = 8) {
    Make();
    f->rows.clear();
    for (int i = 1; i <= rows; ++i) f->rows.push_back({i, "u" + std::to_string(i), "账套" + std::to_string(i), i % 6});
    f->SetSortEnabled(true);
    f->SetMultiSelect(true);
    f->RefreshList();
    f->SelectedList->Clear();
  }
  void Key(int key, Qt::KeyboardModifiers m = {}) {
    QTest::keyClick(G(), Qt::Key(key), m);
    QApplication::processEvents();
  }
  int Name() { return Col("VC_NAME"); }
};

// Dark pixels inside the 13-pixel box of a check-box cell, its border left out: the tick mark.
inline int MarkPixels(const QImage& img, const QRect& cell) {
  QRect box(cell.left() + cell.width() / 2 - 6, cell.top() + cell.height() / 2 - 6, 13, 13);
  int n = 0;
  for (int y = box.top() + 3; y <= box.bottom() - 3; ++y)
    for (int x = box.left() + 3; x <= box.right() - 3; ++x) n += img.pixelColor(x, y).lightness() < 100;
  return n;
}

struct Seen {
  TColor background = -1;
  TColor font = -1;
  bool bold = false;
  QString text;
};

// Records, while the grid paints, what the frame's cell events chose per (record, field), and
// returns the painted image.
struct PaintProbe {
  std::map<std::pair<int, QString>, Seen> cells;
  QImage image;
  void Run(TestFrame& f) {
    TDBGridEh* g = f.DBGridEh1;
    g->OnGetCellParams = TGetCellEhParamsEvent(
        &f,
                [this, &f](QObject* s, TColumnEh* c, TCellFont& font, TColor& bg, TGridDrawState st) {
                  f.DBGridEh1GetCellParams(s, c, font, bg, st);
                  Seen& x = cells[{f.dsData->DataSet()->RecNo(), c->FieldName()}];
                  x.background = bg;
                  x.font = font.Color;
                  x.bold = font.Bold();
                });
    g->OnDrawColumnCell = TDrawColumnEhCellEvent(
        &f,
                [this, &f, g](QObject* s, const QRect& r, int dc, TColumnEh* c, TGridDrawState st) {
                  f.DBGridEh1DrawColumnCell(s, r, dc, c, st);
                  int rec = f.dsData->DataSet()->RecNo();
                  cells[{rec, c->FieldName()}].text =
                      c->FieldName() == "_SerialNO" ? QString::number(g->SumList()->RecNo()) : f.CellParams->Text;
                });
    cells.clear();
    QApplication::processEvents();
    image = g->grab().toImage();
    TBaseListFrame* base = &f;
    g->OnGetCellParams = {base, &TBaseListFrame::DBGridEh1GetCellParams};
    g->OnDrawColumnCell = {base, &TBaseListFrame::DBGridEh1DrawColumnCell};
  }
  // The pixel near the right end of a cell, where left-aligned text does not reach.
  QColor Pixel(TDBGridEh* g, int acol, int arow) const {
    QRect r = g->CellRect(acol, arow);
    return image.pixelColor(r.right() - 4, r.top() + 4);
  }
};
