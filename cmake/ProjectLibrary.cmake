# Every folder of the system is one library whose sources are all .cpp/.h files in it,
# so adding a unit never needs a CMake edit.
function(project_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# One test program per test source file (tests/<folder>/<Unit>Test.cpp), so a unit's
# tests build and fail on their own; ctest lists every single case.
include(GoogleTest)
function(project_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  foreach(_src ${_tests})
    get_filename_component(_unit ${_src} NAME_WE)
    set(_target ${folder}_${_unit})
    add_executable(${_target} ${_src})
    target_link_libraries(${_target} PRIVATE testsupport ${ARG_DEPENDS})
    target_compile_options(${_target} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/common/TestPrelude.h)
    gtest_discover_tests(${_target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  endforeach()
endfunction()
