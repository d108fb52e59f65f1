# qvstress: one operator's random business calls for the concurrency and fault tests.
add_executable(qvstress ${CMAKE_CURRENT_SOURCE_DIR}/qvstress.cpp)
target_link_libraries(qvstress PRIVATE qvserverlib qvdata)
add_dependencies(qvstress qvpgstore)
