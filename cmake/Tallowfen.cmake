# Helpers shared by every folder's CMakeLists.

# The fixed file version, embedded into each executable by the note object below.
set(TALLOWFEN_VERSION_WORDS
    ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
if(NOT PROJECT_VERSION_TWEAK)
  list(POP_BACK TALLOWFEN_VERSION_WORDS)
  list(APPEND TALLOWFEN_VERSION_WORDS 0)
endif()

# tallowfen_executable(NAME SOURCES... ) — an executable that carries the version note.
function(tallowfen_executable name)
  add_executable(${name} ${ARGN} $<TARGET_OBJECTS:tf_version_note>)
endfunction()

# tallowfen_test(NAME SOURCES ... LIBS ... LABELS ...) — one GoogleTest executable whose
# cases ctest discovers; LABELS name the subsystem, plus "core" for tests without Qt
# (run again under AddressSanitizer) and "threaded" for those run under ThreadSanitizer.
function(tallowfen_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  tallowfen_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set(props LABELS "${T_LABELS}")
  if(T_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ${props})
endfunction()

# tallowfen_fuzzer(NAME SOURCES ... LIBS ... LABELS ...) — a libFuzzer target that ctest
# runs for TALLOWFEN_FUZZ_SECONDS on its corpus folder (if any).
function(tallowfen_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT TALLOWFEN_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS} -fsanitize=fuzzer)
  set(corpus)
  if(F_CORPUS)
    set(corpus ${F_CORPUS})
  endif()
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${TALLOWFEN_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 ${corpus})
  set_tests_properties(${name} PROPERTIES LABELS "${F_LABELS};fuzz")
endfunction()
