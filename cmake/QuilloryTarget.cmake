# Settings shared by every target of our own.
function(quillory_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_compile_definitions(${target} PRIVATE QT_USE_QSTRINGBUILDER)
endfunction()

# A GoogleTest executable registered with ctest under a time limit.
function(quillory_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  quillory_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  # Each test program keeps its temporary files (working copies) in a folder
  # of its own, so that programs running side by side never see each other's.
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/testtmp/${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "TMPDIR=${PROJECT_BINARY_DIR}/testtmp/${name};QT_QPA_PLATFORM=offscreen;QUILLORY_TESTDATA=${PROJECT_SOURCE_DIR}/../shared/testdata;QUILLORY_TEST_SOURCE=${PROJECT_SOURCE_DIR}/tests")
endfunction()
