# qvserver: the application server's command line (init, migrate, call, the bulk commands). The
# bulk commands read spreadsheets and build their previews with the services' import code.
add_executable(qvserver ${CMAKE_CURRENT_LIST_DIR}/qvserver.cpp)
target_link_libraries(qvserver PRIVATE qvserverlib qvservices qvdata)
add_dependencies(qvserver qvpgstore)
