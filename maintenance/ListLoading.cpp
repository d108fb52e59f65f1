/*
 * Sends business calls to the server and turns each XML answer into a recordset, whose rows end up
 * in a grid column's lookup, a dataset or lines of text. A negative return code means the call
 * failed. FillAccountLookup hands that failure to its caller, LoadRows shows it in a box, and
 * HoldersNow reduces it to an empty string, which UnsettledText words as a store that can't be
 * read.
 */
#include "maintenance/ListLoading.h"

#include <QString>
#include <QStringList>

#include "platform/data/DataSet.h"
#include "platform/data/Variant.h"
#include "platform/grid/ColumnEh.h"
#include "services/core/ADOData.h"
#include "services/core/XmlOperator.h"
#include "services/dataaccess/DataAccess.h"
#include "services/ui/MsgBox.h"

bool FillAccountLookup(TColumnEh* column, std::string& error) {
  Variant result;
  error.clear();
  if (BussinessMethod("Get_fundinfo_ztfzr", "", result, error) < 0) return false;
  RecordsetPtr rs = XmlToRecordSet(result.ToString());
  // An unreadable or empty answer still returns true and leaves both lists as they were.
  if (!rs || rs->RecordCount() <= 0) return true;
  column->KeyList().BeginUpdate();
  column->PickList().BeginUpdate();
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
    // Key and caption are added in pairs, because an account set's number and its name are matched
    // by position in the two lists.
    column->KeyList().Add(TzxADOData::GetFieldValue(*rs, "l_ztbh").ToString());
    column->PickList().Add(TzxADOData::GetFieldValue(*rs, "vc_name").ToString());
  }
  column->PickList().EndUpdate();
  column->KeyList().EndUpdate();
  return true;
}

bool LoadRows(const std::string& method, const std::string& params, TADODataSet& into, const QString& caption) {
  Variant result;
  std::string error;
  if (BussinessMethod(method, params, result, error) < 0) {
    qvMsgBox(QString::fromStdString(error), caption, MB_ICONSTOP);
  } else if (RecordsetPtr rs = XmlToRecordSet(result.TextView())) {
    result = Variant();  // a long list's answer text goes before the dataset opens
    into.SetRecordset(rs);
    return true;
  } else {
    // An answer that is not a recordset keeps the rows shown instead of emptying the list silently.
    qvMsgBox(QString("服务器返回的数据无法读取"), caption, MB_ICONSTOP);
  }
  return false;
}

// The map is cleared first and filled only at the end, so an empty return always comes with empty
// holders.
QString HoldersNow(const std::vector<int32_t>& ids, std::map<int32_t, std::string>* holders) {
  if (holders) holders->clear();
  if (ids.empty()) return {};
  std::string list;
  // Ids 5 and 7 give "5,7": the list is still empty at the first id, so no comma leads.
  for (int32_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
  TXMLOperator ask("<Param/>");
  ask.SetElement("", {"FundID"}, {Variant(list)});
  Variant result;
  std::string error;
  if (BussinessMethod("Get_Ztfzrwh_List", ask.XmlText(), result, error) < 0) return {};
  RecordsetPtr rs = XmlToRecordSet(result.TextView());
  if (!rs) return {};
  std::map<int32_t, std::string> held;
  // Each id asked for starts with an empty person, so one without a row in the answer still gets
  // its line, as nobody's.
  for (int32_t id : ids) held[id];
  const int zt = rs->FieldIndex("L_ZTBH"), fzr = rs->FieldIndex("VC_FZR");
  // Without this check a missing column could not be told from account sets that have no person.
  if (zt < 0 || fzr < 0) return {};
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
    held[static_cast<int32_t>(rs->Value(zt).ToInt())] = rs->Value(fzr).ToString();
  // The names as the window shows them; the lists are the ones kept for the dialogs.
  std::map<std::string, std::string> accounts, people;
  // From here on a failed call only costs names: the lines fall back to bare numbers and codes.
  if (BussinessMethod("Get_fundinfo_ztfzr", "", result, error) >= 0)
    if (RecordsetPtr names = XmlToRecordSet(result.ToString()))
      for (names->MoveFirst(); !names->Eof(); names->MoveNext())
        accounts[TzxADOData::GetFieldValue(*names, "l_ztbh").ToString()] =
            TzxADOData::GetFieldValue(*names, "vc_name").ToString();
  std::vector<std::pair<std::string, std::string>> users;
  if (DataAccessDictionary("用户列表", users) >= 0)
    for (auto& [code, name] : users) people[code] = name;
  QStringList lines;
  for (const auto& [id, person] : held) {
    const std::string code = std::to_string(id);
    QString line = QString::fromStdString("账套" + code);
    if (auto a = accounts.find(code); a != accounts.end() && !a->second.empty())
      line += " " + QString::fromStdString(a->second);
    if (person.empty()) {
      line += QStringLiteral("：无负责人");
    } else {
      // Code u2 without a known name is shown as "u2" alone.
      auto p = people.find(person);
      line += "：" + QString::fromStdString(p != people.end() && !p->second.empty() ? p->second + "（" + person + "）"
                                                                                    : person);
    }
    lines << line;
  }
  // Moved only now, since the loop above reads it.
  if (holders) *holders = std::move(held);
  return lines.join("\n");
}

QString UnsettledText(const QString& holdersNow) {
  return holdersNow.isEmpty()
             ? QStringLiteral(
                   "保存时与数据库的连接中断，不能确定是否已保存，数据库也读不到；请稍后刷新查看，不要重复保存")
             : QStringLiteral("保存时与数据库的连接中断，未重复发送。数据库中现在是：\n") + holdersNow;
}
