# Writes vendrix_version.h with the four-part version; the build number is the commit count.
set(build 0)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
    WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE result ERROR_QUIET)
  if(result EQUAL 0 AND count MATCHES "^[0-9]+$")
    set(build ${count})
  endif()
endif()
if(NOT VERSION_REVISION)
  set(VERSION_REVISION 0)
endif()
set(text "#pragma once\n// Generated at build time; do not edit.\n#define VENDRIX_VERSION_MAJOR ${VERSION_MAJOR}\n#define VENDRIX_VERSION_MINOR ${VERSION_MINOR}\n#define VENDRIX_VERSION_BUILD ${build}\n#define VENDRIX_VERSION_REVISION ${VERSION_REVISION}\n")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
