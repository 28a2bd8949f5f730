# libFuzzer targets (QELT_FUZZ, clang only). Every library of the project gets the fuzzer's
# coverage instrumentation, so a target finds its way into the code it drives, and
# AddressSanitizer with UndefinedBehaviorSanitizer, so any fault there ends the run with a
# report and a reproducer. The same build serves the sanitizer tests: the test code itself
# gets no coverage instrumentation (nothing fuzzes it), and the sanitizer runtime answers the
# instrumented libraries' calls when no fuzzer is linked.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QELT_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()

target_compile_options(qelt_flags INTERFACE
                       $<$<NOT:$<BOOL:$<TARGET_PROPERTY:QELT_TEST_CODE>>>:-fsanitize=fuzzer-no-link>)
if(NOT QELT_SANITIZE)
  target_compile_options(qelt_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                              -fno-sanitize-recover=undefined)
  target_link_options(qelt_flags INTERFACE -fsanitize=address,undefined)
endif()

add_custom_target(qelt_fuzz_targets)

# qelt_fuzz_target(<name> LIBS <targets...>): <name>.cpp of the current folder as a libFuzzer
# executable; fuzz/run finds its seeds in corpus/<name>.
function(qelt_fuzz_target name)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${F_LIBS} qelt_flags)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(qelt_fuzz_targets ${name})
endfunction()
