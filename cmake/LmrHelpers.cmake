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
