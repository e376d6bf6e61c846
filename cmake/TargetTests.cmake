# Registers the target tree's on-board test programs with this (host) tree's
# CTest: the target tree lists them in board_tests.cmake (cmake/BoardTest.cmake)
# with ${VBOARD} for the simulator, which is set here to this tree's vboard.
set(TARGET_BUILD_DIR "" CACHE PATH "Build tree of the firmware and its on-board tests")

if(TARGET_BUILD_DIR AND TARGET vboard)
  cmake_path(ABSOLUTE_PATH TARGET_BUILD_DIR BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE target_tree)
  set(target_tests_wrapper "${CMAKE_BINARY_DIR}/target_tests.cmake")
  file(GENERATE OUTPUT "${target_tests_wrapper}" CONTENT
    "set(VBOARD [==[$<TARGET_FILE:vboard>]==])\ninclude([==[${target_tree}/board_tests.cmake]==] OPTIONAL)\n")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY TEST_INCLUDE_FILES "${target_tests_wrapper}")
  if(NOT EXISTS "${target_tree}/board_tests.cmake")
    message(STATUS "No on-board tests registered yet: configure ${target_tree} first")
  endif()
endif()
