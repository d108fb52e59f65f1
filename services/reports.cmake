# qvreports: the report actions (spreadsheet export, print preview) over the data grid.
add_library(qvreports SHARED
  ${CMAKE_CURRENT_LIST_DIR}/RepActions.h
  ${CMAKE_CURRENT_LIST_DIR}/RepActions.cpp
)
target_include_directories(qvreports PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qvreports PUBLIC qvgrid qvui qvdata Qt6::Widgets Qt6::PrintSupport PRIVATE qvservicesui qvos ${XLSXWRITER_LIB})
