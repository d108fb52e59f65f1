# libqvCommon.so: the dictionary fill and the database date, reached through qvdataaccess.
add_library(qvCommon SHARED ${CMAKE_CURRENT_SOURCE_DIR}/qvCommon.cpp)
target_link_libraries(qvCommon PRIVATE qvdataaccess qvdata)
set_target_properties(qvCommon PROPERTIES OUTPUT_NAME qvCommon PREFIX lib)
