#! --user wangfang
# Rights level 2 (wangfang): the tool bar's enabling, and the server's own check of direct calls.
select :TFrmZTFZRWH_Container/cbztbh 1,2,4
update
get :TFrmZTFZRWH_Container/btnAdd Enabled
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 1 1
update
get :TFrmZTFZRWH_Container/btnEdit Enabled
get :TFrmZTFZRWH_Container/btnDel Enabled
get :TFrmZTFZRWH_Container/BtnOpen Enabled
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 2 1 left ctrl
update
get :TFrmZTFZRWH_Container/btnEdit Enabled
get :TFrmZTFZRWH_Container/btnDel Enabled
get :TFrmZTFZRWH_Container/BtnOpen Enabled
get :TFrmZTFZRWH_Container/btnRefresh Enabled
get :TFrmZTFZRWH_Container/btnExcel Enabled
call Add_Ztfzrwh "<param FundID=\"3\" FZR=\"lina\"/>"
call Update_Ztfzrwh "<param FundID=\"1\" FZR=\"lina\"/>"
call delete_Ztfzrwh_item "<param FundID=\"2\"/>"
quit
