# Import through the window: the list of two account sets exported, their persons changed behind
# the window, then the exported workbook imported back: the preview, the apply, the list, the
# store and the history.
#= two.xlsx
select :TFrmZTFZRWH_Container/cbztbh 1,2
save-as two.xlsx
click :TFrmZTFZRWH_Container/btnExcel
call Update_Ztfzrwh "<param FundID=\"1,2\" FZR=\"zhangwei\"/>"
open-file two.xlsx
click :TFrmZTFZRWH_Container/btnImport
get @modal/lblCounts Caption
grid @modal/frmRows/DBGridEh1
get @modal/BBtnOK Enabled
click @modal/BBtnOK
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
call View_Ztfzrwh_item "<param FundID=\"1\"/>"
call Get_Ztfzrwh_History "<param FundID=\"1,2\"/>"
open-file no-such-file.xlsx
click :TFrmZTFZRWH_Container/btnImport
click :TFrmZTFZRWH_Container/btnImport
quit
