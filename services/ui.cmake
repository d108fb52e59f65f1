# qvservicesui: the shared control library's user-interface pieces (message box, wait window,
# value combo, account-set picker, date pickers).
add_library(qvservicesui SHARED
  ${CMAKE_CURRENT_LIST_DIR}/MsgBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaitForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qvComboBoxValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qvComboBook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qvkDateTimePicker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Pinyin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OperatorLayout.cpp
)
target_include_directories(qvservicesui PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qvservicesui PUBLIC qvui qvdata PRIVATE qvservices qvdataaccess ICU::uc ICU::i18n)
