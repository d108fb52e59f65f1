# qvservices: the non-UI services of the data-access and shared control libraries (no Qt).
add_library(qvservices SHARED
  ${CMAKE_CURRENT_SOURCE_DIR}/VariantList.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/XmlOperator.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ADOData.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Utils.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/IniFile.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SheetFile.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/AssignmentImport.cpp
)
target_link_libraries(qvservices PUBLIC qvdata pugixml::pugixml PRIVATE qvos PkgConfig::LIBZIP ${XLSXWRITER_LIB})
