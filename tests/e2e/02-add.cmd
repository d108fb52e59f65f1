# Adding: one free account set; then several, some of which already have a person (answered No,
# then Yes); then account sets that already have this very person.
select :TFrmZTFZRWH_Container/cbztbh 3
click :TFrmZTFZRWH_Container/btnAdd
get @modal Caption
get @modal/cbZT ComboValue
select @modal/cbbFZR lina
click @modal/BBtnOK
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
select :TFrmZTFZRWH_Container/cbztbh 1,2,6
click :TFrmZTFZRWH_Container/btnAdd
select @modal/cbbFZR zhangwei
answer 7
click @modal/BBtnOK
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
click :TFrmZTFZRWH_Container/btnAdd
select @modal/cbbFZR wangfang
answer 6
click @modal/BBtnOK
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
click :TFrmZTFZRWH_Container/btnAdd
select @modal/cbbFZR wangfang
answer 6
click @modal/BBtnOK
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
# A required person left empty keeps the dialog open with the prompt.
click :TFrmZTFZRWH_Container/btnAdd
click @modal/BBtnOK
click @modal/BBtnCancel
quit
