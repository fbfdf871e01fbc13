# rigwatch_add_test(<name> SOURCES <files...> [LIBS <targets...>] [QT])
# Adds a test executable and registers it with CTest. Every test runs without
# a display (offscreen Qt platform) and in its own working folder.
function(rigwatch_add_test name)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_QT)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} testsupport Qt5::Test)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} testsupport GTest::gtest_main)
    endif()
    set(workdir ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
    file(MAKE_DIRECTORY ${workdir})
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${workdir})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1"
        TIMEOUT 600)
endfunction()
