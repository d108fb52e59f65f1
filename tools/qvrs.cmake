# qvrs: prints a recordset file (the answer format) as tab-separated text.
add_executable(qvrs ${CMAKE_CURRENT_SOURCE_DIR}/qvrs.cpp)
target_link_libraries(qvrs PRIVATE qvdata)
