# qvgallery: one form with each control of the UI layer; --screenshot FILE renders it offscreen.
# The gallery's user combo reads the data store, which the module's own controls never do.
add_executable(qvgallery ${CMAKE_CURRENT_LIST_DIR}/qvgallery.cpp ${CMAKE_CURRENT_LIST_DIR}/GalleryUserCombo.cpp)
target_link_libraries(qvgallery PRIVATE qvcontrols qvdataaccess qvservicesui qvui qvdata)
