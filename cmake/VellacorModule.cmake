include_guard(GLOBAL)

set(VELLACOR_WARNINGS -Wall -Wextra -Wpedantic)
if(VELLACOR_WERROR)
  list(APPEND VELLACOR_WARNINGS -Werror)
endif()

# vellacor_module(PUBLIC_DEPS ... PRIVATE_DEPS ...)
# Declares the static library of the calling folder from every .cpp in it (not in its subfolders:
# the sources of detail/ headers stay beside the public ones). The target is named
# after the folder (engine/core -> engine_core, service -> service) with the alias vellacor::NAME.
# Headers are included by their path from the source root: #include "engine/core/log.hpp".
function(vellacor_module)
  cmake_parse_arguments(M "" "" "PUBLIC_DEPS;PRIVATE_DEPS;EXTRA_SOURCES" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name ${rel})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources} ${M_EXTRA_SOURCES})
  add_library(vellacor::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<INSTALL_INTERFACE:include>)
  target_link_libraries(${name} PUBLIC ${M_PUBLIC_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  target_compile_options(${name} PRIVATE ${VELLACOR_WARNINGS})
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${name})
  install(TARGETS ${name} EXPORT VellacorTargets ARCHIVE DESTINATION lib COMPONENT dev)
  # Headers in a folder's detail/ are its own internals: they stay out of the install.
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/ DESTINATION include/${rel} COMPONENT dev
    FILES_MATCHING PATTERN "*.hpp" PATTERN "detail" EXCLUDE)
endfunction()

# Test code is glue around the libraries, which keep their -O3 (-O2 in the sanitizer build): test
# files are two fifths of a build, and at -O1 they compile in about 85 % of the -O3 time (about
# 80 % of the -O2 time with sanitizers), for the same tests.
set(VELLACOR_TEST_OPTIMIZE "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND
   (CMAKE_BUILD_TYPE STREQUAL "Release" OR (CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" AND VELLACOR_SANITIZE)))
  set(VELLACOR_TEST_OPTIMIZE -O1)
endif()

# vellacor_test(LIBS ... [SOURCES ...])
# One GoogleTest executable per test folder (tests/engine/core -> test_engine_core) from every .cpp
# in it; each test case becomes a CTest test.
function(vellacor_test)
  cmake_parse_arguments(T "" "" "LIBS;SOURCES" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name ${rel})
  set(name test_${name})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tests_support GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${VELLACOR_WARNINGS} ${VELLACOR_TEST_OPTIMIZE})
  target_compile_definitions(${name} PRIVATE
    VELLACOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VELLACOR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT
    "SDL_AUDIODRIVER=dummy;VELLACOR_TEST=1;VELLACOR_ASSETS_DIR=${PROJECT_SOURCE_DIR}/assets")
endfunction()

# vellacor_bench(NAME LIBS ... SOURCES ...)
function(vellacor_bench name)
  cmake_parse_arguments(B "" "" "LIBS;SOURCES" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_compile_options(${name} PRIVATE ${VELLACOR_WARNINGS})
endfunction()
