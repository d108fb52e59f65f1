# The window as the operator first meets it: the tree's one module, the tool bar, the list of
# every assignment, and the picker narrowing it to the chosen account sets.
get :TFrmZTFZRWH_Container Caption
get :TFrmZTFZRWH_Container/Label1 Caption
get :TFrmZTFZRWH_Container/btnAdd Caption
actions :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List
select :TFrmZTFZRWH_Container/cbztbh 1
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
select :TFrmZTFZRWH_Container/cbztbh 1,2,4
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
get :TFrmZTFZRWH_Container/cbztbh ComboValue
select :TFrmZTFZRWH_Container/cbztbh 3
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
# Unknown account-set codes are ignored by the picker.
select :TFrmZTFZRWH_Container/cbztbh 2,99999
get :TFrmZTFZRWH_Container/cbztbh ComboValue
message :TFrmZTFZRWH_Container 0x63A 9999 4
get :TFrmZTFZRWH_Container/cbztbh ComboValue
message :TFrmZTFZRWH_Container 0x63A 9998 5
get :TFrmZTFZRWH_Container/cbztbh ComboValue
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
quit
