add_executable(zeltmake_unit_tests
  ${CMAKE_CURRENT_LIST_DIR}/zeltmake_source_lines_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zeltmake_label_table_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zeltmake_assemble_test.cpp)
target_link_libraries(zeltmake_unit_tests PRIVATE zeltmake_lib GTest::gtest_main)
target_include_directories(zeltmake_unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
gtest_discover_tests(zeltmake_unit_tests)
