# bench_network: the window's actions on PostgreSQL through a relay on loopback that delays every
# piece of data (no delay and a 50 ms round trip), and the live view's fetch of one changed row
# among 100,000 (bench/run starts it after the PostgreSQL load).
add_executable(bench_network ${CMAKE_CURRENT_SOURCE_DIR}/bench_network.cpp)
target_link_libraries(bench_network PRIVATE qvmaintenance qvlistframe qvdialogs qvcontrols qvservicesui qvreports qvgrid
  qvservices qvdataaccess qvpubutils qvui qvdata qvserverlib Qt6::Widgets Qt6::Test)
add_dependencies(bench_network qvpgstore)
