# The version the programs print with --version: the project's version and, when the sources are a
# git checkout of their own, the description of the commit they were configured from. A source
# tree without git (an unpacked archive, a package build) prints the project's version alone.
set(ORVEL_VERSION_TEXT "${PROJECT_VERSION}")

find_package(Git QUIET)
if(GIT_FOUND)
  # An unpacked archive inside some other checkout must not take that checkout's description.
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE orvel_git_top RESULT_VARIABLE orvel_git_result
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(orvel_git_result EQUAL 0)
    file(REAL_PATH "${orvel_git_top}" orvel_git_top)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" orvel_source_top)
  endif()
  if(orvel_git_result EQUAL 0 AND orvel_git_top STREQUAL orvel_source_top)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --always --dirty
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE orvel_git_describe RESULT_VARIABLE orvel_git_result
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(orvel_git_result EQUAL 0 AND NOT orvel_git_describe STREQUAL "")
      string(APPEND ORVEL_VERSION_TEXT " (git ${orvel_git_describe})")
    endif()
    # A commit or a checkout moves HEAD's log: the next build configures again, so the printed
    # description follows the sources without anyone having to remember it.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path logs/HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE orvel_git_head_log RESULT_VARIABLE orvel_git_result
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(orvel_git_result EQUAL 0 AND EXISTS "${orvel_git_head_log}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${orvel_git_head_log}")
    endif()
  endif()
endif()
message(STATUS "Orvel version: ${ORVEL_VERSION_TEXT}")
