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
  math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${QUILLORY_TEST_TIME_SCALE}")
  add_executable(${name} ${ARG_SOURCES})
  quillory_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # Each test program keeps its temporary files (working copies) in a folder
  # of its own, so that programs running side by side never see each other's.
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/testtmp/${name})
  set(environment "TMPDIR=${PROJECT_BINARY_DIR}/testtmp/${name};QT_QPA_PLATFORM=offscreen;QUILLORY_TESTDATA=${PROJECT_SOURCE_DIR}/../shared/testdata;QUILLORY_TEST_SOURCE=${PROJECT_SOURCE_DIR}/tests")
  if(QUILLORY_SANITIZE_THREAD)
    # Under ThreadSanitizer every test runs in a process of its own. Qt starts
    # other programs (QProcess) from a child that shares the parent's memory
    # until the program runs, and what the sanitizer's runtime does in that
    # child leaves its record of the parent wrong: it then reports races in
    # later tests that have none. The tests of one program still run one at a
    # time, as they do in one process.
    include(GoogleTest)
    # The list of variables goes through three rounds of list expansion on
    # its way to ctest; each takes away one level of escaping.
    string(REPLACE ";" "\\\\\\\\\\\\\\;" environment "${environment}")
    gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST
                         PROPERTIES TIMEOUT ${ARG_TIMEOUT} RESOURCE_LOCK ${name} ENVIRONMENT "${environment}")
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
  endif()
endfunction()
