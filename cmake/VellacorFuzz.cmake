# Flags of the fuzz build (preset "fuzz", clang 14): libFuzzer's coverage hooks in every object of
# the libraries under fuzz; the programs in fuzz/ link the fuzzing engine itself.
include_guard(GLOBAL)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The fuzz build needs clang with libFuzzer: configure it with the preset fuzz")
endif()
add_compile_options(-fsanitize=fuzzer-no-link)
# UBSan's function-type check puts a signature word before each function; clang 14's coverage
# pass then makes coroutine clones whose prologue refers across sections, which its assembler
# cannot encode ("Cannot represent a difference across sections", seen on engine/io's
# ReadAllBytesAsync). The rest of UndefinedBehaviorSanitizer stays on.
if(VELLACOR_SANITIZE MATCHES "undefined")
  add_compile_options(-fno-sanitize=function)
endif()
