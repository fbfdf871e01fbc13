# rigwatch_add_subfolders([<folders...>])
# Adds each of the named sub-folders of the current source folder, in the
# order given, that holds a CMakeLists.txt; with no names, every such
# sub-folder in sorted order.
function(rigwatch_add_subfolders)
    set(folders ${ARGN})
    if(NOT folders)
        file(GLOB folders LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
             ${CMAKE_CURRENT_SOURCE_DIR}/*)
        list(SORT folders)
    endif()
    foreach(folder ${folders})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
            add_subdirectory(${folder})
        endif()
    endforeach()
endfunction()
