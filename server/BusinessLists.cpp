// The account sets and the users in one statement: what a window reads at start besides its list.
#include "platform/data/RecordsetXml.h"
#include "server/BusinessContext.h"
#include "server/BusinessServer.h"

// The account sets come as Get_fundinfo_ztfzr answers them, the users as Dictionary("用户列表").
int BusinessServer::ReadLists(std::string& funds, std::vector<std::pair<std::string, std::string>>& users,
                              std::string* error) {
  funds.clear();
  users.clear();
  RecordsetXmlWriter w(
      {business::Field("l_ztbh", ftInteger, 0, false), business::Field("vc_name", ftWideString, 100, false)});
  try {
    store_->Query(
        "SELECT 0 AS k, l_ztbh AS id, vc_name AS name, CAST(NULL AS TEXT) AS code FROM zt_account "
        "UNION ALL SELECT 1, 0, vc_name, CAST(vc_code AS TEXT)" +
            store_->ByteOrderCollation() + " FROM qv_user ORDER BY k, id, code",
        {}, [&](const SqlRow& r) {
          if (r.Int(0) == 0) {
            w.BeginRow();
            w.AddInt(r.Int(1));
            w.AddText(r.Text(2));
            w.EndRow();
          } else {
            users.emplace_back(std::string(r.Text(3)), std::string(r.Text(2)));
          }
        });
  } catch (const StoreError& e) {
    users.clear();
    if (error) *error = StoreErrorSentence(e);
    return e.StoreUnavailable() ? kStoreUnavailable : -1;
  }
  funds = w.Finish();
  return 0;
}
