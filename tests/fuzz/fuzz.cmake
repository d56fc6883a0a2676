# The fuzz harnesses. Each lives in tests/fuzz/NAME/: its *.cpp files (one of
# them defines LLVMFuzzerTestOneInput), corpus/ (seeds and the inputs fuzzing
# found) and crashes/ (every input that once crashed it). Adding one is one
# line at the end of this file:
#   morva_fuzz_harness(NAME LINK <the libraries its code needs>)
#
# In the fuzzing build (MORVA_FUZZ=ON, clang: `cmake --preset fuzz`) each is
# the libFuzzer program morva_fuzz_NAME. In every other build it is
# morva_fuzz_replay_NAME, the same entry function behind a small main that
# runs it over every file of corpus/ and crashes/, and the CTest test
# fuzz.replay.NAME runs that: the release and sanitizer test stages replay
# the corpora with g++, no clang needed.
set(MORVA_FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)
add_library(morva_fuzz_support STATIC ${MORVA_FUZZ_DIR}/support/fuzz_game.cpp)
target_link_libraries(morva_fuzz_support PUBLIC morva_app)
set_target_properties(morva_fuzz_support PROPERTIES EXCLUDE_FROM_ALL ON)
if(MORVA_FUZZ)
  add_custom_target(morva_fuzzers)
endif()

function(morva_fuzz_harness name)
  cmake_parse_arguments(F "" "" "LINK" ${ARGN})
  set(dir ${MORVA_FUZZ_DIR}/${name})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(MORVA_FUZZ)
    set(target morva_fuzz_${name})
    add_executable(${target} ${sources})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    add_dependencies(morva_fuzzers ${target})
  else()
    set(target morva_fuzz_replay_${name})
    add_executable(${target} ${sources} ${MORVA_FUZZ_DIR}/support/replay_main.cpp)
    add_test(NAME fuzz.replay.${name} COMMAND ${target} ${dir}/corpus ${dir}/crashes)
    set_tests_properties(fuzz.replay.${name} PROPERTIES TIMEOUT 300)
    # The ThreadSanitizer build runs no replay (its test preset selects the
    # threaded parts); morva_tests builds them everywhere else.
    if(NOT MORVA_TSAN)
      add_dependencies(morva_tests ${target})
    endif()
  endif()
  target_link_libraries(${target} PRIVATE morva_flags ${F_LINK})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

morva_fuzz_harness(driver LINK morva_fuzz_support)
morva_fuzz_harness(scene LINK morva_fuzz_support)
morva_fuzz_harness(settings LINK morva_services morva_sim morva_formats)
morva_fuzz_harness(remote LINK morva_formats)
morva_fuzz_harness(remote_flow LINK morva_fuzz_support)
morva_fuzz_harness(catalogue LINK morva_formats)
morva_fuzz_harness(image LINK morva_services)
morva_fuzz_harness(png_rows LINK morva_services PkgConfig::SPNG PkgConfig::DEFLATE)
