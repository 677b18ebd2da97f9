# Standard, warnings and Qt's strict text defines, carried by one INTERFACE target.
add_library(quiln_options INTERFACE)
target_compile_features(quiln_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(quiln_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor
  $<$<BOOL:${QUILN_WERROR}>:-Werror>)
target_compile_definitions(quiln_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER QT_NO_KEYWORDS
  _FILE_OFFSET_BITS=64)
target_include_directories(quiln_options INTERFACE ${PROJECT_SOURCE_DIR})
# Options that come after the build type's own, so that they win: a CMake list, e.g. "-O1;-g1".
set(QUILN_EXTRA_OPTIONS "" CACHE STRING "Compile options after the build type's (a CMake list)")
target_compile_options(quiln_options INTERFACE ${QUILN_EXTRA_OPTIONS})
# -DQUILN_SANITIZE=ON: AddressSanitizer and UndefinedBehaviorSanitizer in every target. Every
# test (and every program a test starts) runs with leak detection on and the suppressions of
# cmake/sanitizers/lsan.supp, which name only leaks of Qt and the platform's own libraries.
# No test sees the machine's printers (a print server's default queue would take the jobs that
# tests send to the file printer): the print server named is one that is not there.
set(QUILN_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen" "CUPS_SERVER=${PROJECT_BINARY_DIR}/no-print-server")
if(QUILN_SANITIZE)
  target_compile_options(quiln_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  # GCC's flow analysis sees through the instrumentation badly: it reports libstdc++'s own std::regex
  # state as maybe uninitialised. The plain build keeps the warning as an error.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(quiln_options INTERFACE -Wno-maybe-uninitialized)
  endif()
  target_link_options(quiln_options INTERFACE -fsanitize=address,undefined)
  list(APPEND QUILN_TEST_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/sanitizers/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

# quiln_library(name SOURCES ... PUBLIC_LIBS ... PRIVATE_LIBS ...)
function(quiln_library name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_link_libraries(${name} PUBLIC quiln_options ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
endfunction()

# quiln_test(name SOURCES ... LIBS ...): one GoogleTest executable, one CTest entry.
function(quiln_test name)
  if(NOT QUILN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE quiln_options ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QUILN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUILN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${QUILN_TEST_ENVIRONMENT}")
  # The end-to-end tests type through xdotool, which maps a Thai key to a spare keycode for the
  # moment of the press: a program slowed by other tests may read the key after it is mapped back.
  # They run alone, and carry the label scripts/test.sh runs them by.
  if(name MATCHES "_e2e_tests$")
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE LABELS e2e)
  endif()
endfunction()
