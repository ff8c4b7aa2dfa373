# Every library is one folder: all its sources are picked up, so adding a module
# means adding its files, not editing build scripts.
function(bdk_library name)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB _cpp CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _cpp)
    # A library whose modules are not written yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
    return()
  endif()
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()

# One GoogleTest executable per library; every *.cpp in the folder is a test source.
# GUI: the main starts a QApplication (offscreen unless a platform is set).
function(bdk_test_executable name)
  cmake_parse_arguments(ARG "GUI" "" "LINK" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE ${ARG_LINK} bdk_gui_test_main GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LINK} bdk_test_main GTest::gtest GTest::gmock)
  endif()
  # Each test's timeout only ends a hang: a test may take several times its
  # usual time on a loaded machine (the spreadsheet read-backs through
  # LibreOffice take close to a minute there) and must not fail for it.
  gtest_discover_tests(${name}
    PROPERTIES TIMEOUT 300
    DISCOVERY_TIMEOUT 300
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# One QtTest executable and one CTest test of the same name:
#   bdk_qtest(NAME <name> SOURCES <files...> LINK <targets...> [TIMEOUT <seconds>])
# The test runs with QT_QPA_PLATFORM=offscreen and without any proxy variable,
# so it reaches nothing but what it starts itself.
function(bdk_qtest)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "SOURCES;LINK" ${ARGN})
  # The timeout only ends a hang, as above; a whole QtTest class gets at
  # least ten minutes.
  if(NOT ARG_TIMEOUT OR ARG_TIMEOUT LESS 600)
    set(ARG_TIMEOUT 600)
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LINK} Qt6::Test)
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set(_unset)
  foreach(_var http_proxy https_proxy ftp_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY FTP_PROXY ALL_PROXY NO_PROXY)
    list(APPEND _unset "${_var}=unset:")
  endforeach()
  set_tests_properties(${ARG_NAME} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=900000"
    ENVIRONMENT_MODIFICATION "${_unset}")
endfunction()
