# Export to a spreadsheet file and print preview.
#= 账套负责人维护_1华夏成长混合.xlsx
#= two.xlsx
select :TFrmZTFZRWH_Container/cbztbh 1
save-as 账套负责人维护_1华夏成长混合.xlsx
click :TFrmZTFZRWH_Container/btnExcel
click :TFrmZTFZRWH_Container/btnPrint
select :TFrmZTFZRWH_Container/cbztbh 1,2
save-as two.xlsx
click :TFrmZTFZRWH_Container/btnExcel
quit
