# tl_add_test_suite(NAME DIR LIBS...): one GoogleTest executable from every
# *_test.cpp directly inside DIR, registered with CTest. Under the address
# checker a leak fails the suite (the widget's suites, which run Qt, do not
# check for leaks).
function(tl_add_test_suite name dir)
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  if(NOT sources OR NOT TL_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "TL_SOURCE_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1")
endfunction()

# tl_library_sources(OUT DIR...): every .cpp below the DIRs except tests.
function(tl_library_sources out)
  set(all "")
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND all ${found})
  endforeach()
  list(FILTER all EXCLUDE REGEX "_test\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# tl_install_pkgconfig(NAME): installs cmake/NAME.pc.in as NAME.pc under
# LIBDIR/pkgconfig, with the prefix found from the file's own place so that
# the installed tree can move (cmake --install --prefix, DESTDIR).
function(tl_install_pkgconfig name)
  file(RELATIVE_PATH TL_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${name}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
