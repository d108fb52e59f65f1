# qvdataaccess: the data-access library (business calls, library lookup, rights); no Qt.
add_library(qvdataaccess SHARED ${CMAKE_CURRENT_SOURCE_DIR}/DataAccess.cpp)
target_link_libraries(qvdataaccess PUBLIC qvserverlib qvdata PRIVATE qvos dl)
