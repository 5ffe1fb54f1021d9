# Shared build settings for the project's targets.

function(lmr_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                         $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
                         -Wno-missing-field-initializers)
  if(LMR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12's flow warnings report false positives inside the standard
    # library at -O3 (std::string's operator+, vector copies, inlined
    # memcpy); they stay warnings there, printed but not fatal.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
       AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=stringop-overflow
                             -Wno-error=stringop-overread -Wno-error=array-bounds
                             -Wno-error=maybe-uninitialized -Wno-error=dangling-pointer)
    endif()
  endif()
  if(LMR_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

# lmr_core_library(NAME DEPS...) — a static core library from every .cpp in the
# calling folder (not its ui/ subfolder). Headers are included as "sub/File.h".
function(lmr_core_library name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// This subsystem has no compiled code yet.\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
  lmr_warnings(${name})
endfunction()

# lmr_gtest(NAME LIBS...) — a GoogleTest program from every .cpp in the calling folder.
function(lmr_gtest name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} lmr_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  lmr_warnings(${name})
  # Parameterised tests keep the names GoogleTest gives them ("/0", or the name
  # generator's): a printed parameter in the name would make it hundreds of
  # characters long and differ from build to build.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "LMR_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()

# lmr_ui_library(NAME DEPS...) — the Qt widgets of the calling folder (a
# feature's ui/ folder, or src/ui, the bottom every one of them uses) as a
# static library linked to DEPS: lmr_uibase and the other ui libraries it
# uses. Its files may include the core, the bottom UI library, their own
# folder and the ui folders of DEPS (and of what those use); an include of any
# other ui folder — back up into app/ui or sideways into a feature it did not
# declare — fails the build of the library. EXCLUDE names files of the folder
# that are not part of the library (a program's main.cpp).
function(lmr_ui_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCLUDE")
  set(deps ${arg_UNPARSED_ARGUMENTS})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(checked ${srcs})
  foreach(excluded ${arg_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${deps})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  lmr_warnings(${name})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(allowed ${folder})
  foreach(dep ${deps})
    if(TARGET ${dep})
      get_target_property(reach ${dep} LMR_UI_REACH)
      if(reach)
        list(APPEND allowed ${reach})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_target_properties(${name} PROPERTIES LMR_UI_REACH "${allowed}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.includes)
  string(REPLACE ";" "," allowedList "${allowed}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=${name} -DFOLDER=${folder} -DALLOWED=${allowedList}
            -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/CheckUiIncludes.cmake
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/src
    DEPENDS ${checked} ${PROJECT_SOURCE_DIR}/cmake/CheckUiIncludes.cmake
    COMMENT "Checking the includes of ${folder}"
    VERBATIM)
  add_custom_target(${name}_includes DEPENDS ${stamp})
  add_dependencies(${name} ${name}_includes)
endfunction()
