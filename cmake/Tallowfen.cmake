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
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  # The properties are set after discovery: gtest_discover_tests flattens list values,
  # which would turn a second label or variable into a property name.
  set(script "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS [==[${T_LABELS}]==]")
  if(T_ENVIRONMENT)
    string(APPEND script " ENVIRONMENT [==[${T_ENVIRONMENT}]==]")
  endif()
  string(APPEND script ")\nendif()\n")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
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
  # libFuzzer writes what it finds into the first folder: a build folder, so the seeds
  # in the source tree stay as they are.
  set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${found})
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${TALLOWFEN_FUZZ_SECONDS} -timeout=10
                                -rss_limit_mb=2048 ${found} ${F_CORPUS})
  set_tests_properties(${name} PROPERTIES LABELS "${F_LABELS};fuzz")
endfunction()

# tallowfen_embed_resources(TARGET target NAMES name1 file1 name2 file2 ...) — embeds the
# files' bytes into the target, found at run time with FindResourceData(name). The
# generated source joins the target's own sources, so the registration that runs at
# start is never dropped by the linker; for a static library it goes into an object
# library that every target linking the library links directly.
set(TALLOWFEN_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../src/platform/EmbedResources.cmake)
function(tallowfen_embed_resources)
  cmake_parse_arguments(R "" "TARGET" "NAMES" ${ARGN})
  list(LENGTH R_NAMES count)
  math(EXPR odd "${count} % 2")
  if(NOT R_TARGET OR count EQUAL 0 OR odd)
    message(FATAL_ERROR "tallowfen_embed_resources(TARGET target NAMES name file ...)")
  endif()
  set(entries)
  set(files)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET R_NAMES ${i} name)
    list(GET R_NAMES ${j} file)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    if(name MATCHES "[|;\n]")
      message(FATAL_ERROR "Resource name '${name}' may not hold '|', ';' or a line break")
    endif()
    list(APPEND entries "${name}|${file}")
    list(APPEND files ${file})
  endforeach()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${R_TARGET}_resources.cpp)
  set(entriesFile ${CMAKE_CURRENT_BINARY_DIR}/${R_TARGET}_resources.txt)
  list(JOIN entries "\n" entriesText)
  file(WRITE ${entriesFile} "${entriesText}\n")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DENTRIES_FILE=${entriesFile} -P ${TALLOWFEN_EMBED_SCRIPT}
    DEPENDS ${files} ${entriesFile} ${TALLOWFEN_EMBED_SCRIPT}
    COMMENT "Embedding resources into ${R_TARGET}"
    VERBATIM)
  get_target_property(type ${R_TARGET} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    add_library(${R_TARGET}_resources OBJECT ${output})
    target_link_libraries(${R_TARGET} INTERFACE $<TARGET_OBJECTS:${R_TARGET}_resources>)
    add_dependencies(${R_TARGET} ${R_TARGET}_resources)
  else()
    target_sources(${R_TARGET} PRIVATE ${output})
  endif()
endfunction()
