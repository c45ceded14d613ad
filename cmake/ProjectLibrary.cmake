# Every folder of the system is one library whose sources are all .cpp/.h files in it,
# so adding a unit never needs a CMake edit.
#
# Layer order: a library sees only its own headers and those of the libraries it links,
# and it may link only libraries that were defined before it. The top CMakeLists.txt adds
# the folders bottom-up (platform < foundation < database, services < tenants < app), so an
# include or a link upward fails to build.
#
# Headers are included by layer and unit name ("platform/IBCQuery.h"), whichever subfolder
# of the layer holds them: each library gets an include root of its own in the build tree
# (build/include/<library>/<layer>/<Unit>.h, links to the sources).
#
# To add a library: a folder (or a subfolder of a layer) with a CMakeLists.txt of one line,
#   project_library(<name> DEPENDS <libraries below it> <external targets such as Qt6::Widgets>)
# and add_subdirectory(<folder>) in the parent, after every library it depends on.
# INCLUDE_AS <prefix> overrides the include prefix (default: the layer, the first folder).
# Makes <root>/<prefix>/<Unit>.h a link to each of the headers.
function(project_include_root root prefix headers)
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${prefix})
  foreach(_header ${headers})
    get_filename_component(_file ${_header} NAME)
    file(CREATE_LINK ${_header} ${root}/${prefix}/${_file} SYMBOLIC)
  endforeach()
endfunction()

function(project_library name)
  cmake_parse_arguments(ARG "" "INCLUDE_AS" "DEPENDS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)

  set(_prefix "${ARG_INCLUDE_AS}")
  if(NOT _prefix)
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "/.*" "" _prefix "${_rel}")
  endif()
  set(_root ${CMAKE_BINARY_DIR}/include/${name})
  project_include_root(${_root} ${_prefix} "${_headers}")

  set_property(GLOBAL APPEND PROPERTY PROJECT_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY PROJECT_LIBRARY_DEPENDS_${name} ${ARG_DEPENDS})

  add_library(${name} STATIC ${_sources})
  # Moc must run again when a unit is added or removed; its own check only notices
  # changes to files it already knows.
  set(_known "")
  if(EXISTS ${_root}.sources)
    file(READ ${_root}.sources _known)
  endif()
  if(NOT _known STREQUAL "${_sources}")
    file(WRITE ${_root}.sources "${_sources}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
  endif()
  target_include_directories(${name} PUBLIC ${_root})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# Once every folder is read: no library links one of the project's libraries added after it.
function(project_check_layers)
  get_property(_libraries GLOBAL PROPERTY PROJECT_LIBRARIES)
  foreach(_library ${_libraries})
    list(FIND _libraries ${_library} _own)
    get_property(_deps GLOBAL PROPERTY PROJECT_LIBRARY_DEPENDS_${_library})
    foreach(_dep ${_deps})
      list(FIND _libraries ${_dep} _other)
      if(_other GREATER_EQUAL _own)
        message(FATAL_ERROR "Library ${_library} links ${_dep}, which is not below it: "
                            "a library may link only libraries added before it.")
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL project_check_layers)

# One test program per test source file (tests/<folder>/<Unit>Test.cpp), so a unit's
# tests build and fail on their own; ctest lists every single case.
include(GoogleTest)
function(project_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  # Helpers of one test folder (tests/<folder>/<Helper>.h) are seen by its programs only.
  file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(_root ${CMAKE_BINARY_DIR}/include/tests_${folder})
  project_include_root(${_root} tests/${folder} "${_headers}")
  foreach(_src ${_tests})
    get_filename_component(_unit ${_src} NAME_WE)
    set(_target ${folder}_${_unit})
    add_executable(${_target} ${_src})
    target_link_libraries(${_target} PRIVATE testsupport ${ARG_DEPENDS})
    target_include_directories(${_target} PRIVATE ${_root})
    target_compile_options(${_target} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/common/TestPrelude.h)
    gtest_discover_tests(${_target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  endforeach()
endfunction()
