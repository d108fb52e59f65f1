# qvgallery: one form with each control of the UI layer; --screenshot FILE renders it offscreen.
add_executable(qvgallery ${CMAKE_CURRENT_LIST_DIR}/qvgallery.cpp)
target_link_libraries(qvgallery PRIVATE qvgallerycombo qvservicesui qvui qvdata)
