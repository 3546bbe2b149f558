# The fuzz targets and the files that hold them, for the libFuzzer build
# (tests/fuzz) and the replay tests of every build (tests/).
set(QUILLORY_FUZZ_TARGETS
  layout layout_json text dbase xls xlsx lotus paradox html rtf docx metafile embedded album_picture field_items card_design card_transfer template)
set(QUILLORY_FUZZ_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FuzzTarget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayoutFuzz.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DriverFuzz.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WordFuzz.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureFuzz.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FieldItemsFuzz.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardDesignFuzz.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TemplateFuzz.cpp
  ${PROJECT_SOURCE_DIR}/src/app/cli/LayoutJson.cpp)
