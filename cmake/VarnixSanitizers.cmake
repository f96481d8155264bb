# Checked builds, each in a build folder of its own and meant for clang
# (`make test-asan`, `make test-tsan` and `make fuzz` set them up):
#
#   VARNIX_SANITIZE_ADDRESS  AddressSanitizer with LeakSanitizer, and
#                            UndefinedBehaviorSanitizer; the whole suite.
#   VARNIX_SANITIZE_THREAD   ThreadSanitizer; only the kernel's and the engine's
#                            tests, whose threads are our own (varnix_tsan_tests).
#   VARNIX_FUZZ              the libFuzzer target in fuzz/, with address and
#                            undefined-behaviour checks; no tests.
#
# Every report ends the process with a non-zero exit code, so a test that
# triggers one fails. The runtime options, with the suppression files in
# sanitizers/, go to every test through VARNIX_TEST_ENVIRONMENT
# (cmake/VarnixTesting.cmake); child processes the tests start inherit them.
option(VARNIX_SANITIZE_ADDRESS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VARNIX_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
option(VARNIX_FUZZ "Build the libFuzzer target (clang) instead of the tests" OFF)

set(VARNIX_TEST_ENVIRONMENT "")
set(_varnix_suppressions ${PROJECT_SOURCE_DIR}/sanitizers)

if((VARNIX_SANITIZE_ADDRESS AND VARNIX_SANITIZE_THREAD)
   OR (VARNIX_FUZZ AND (VARNIX_SANITIZE_ADDRESS OR VARNIX_SANITIZE_THREAD)))
    message(FATAL_ERROR "Choose one of VARNIX_SANITIZE_ADDRESS, VARNIX_SANITIZE_THREAD and "
                        "VARNIX_FUZZ per build folder")
endif()
if((VARNIX_SANITIZE_ADDRESS OR VARNIX_SANITIZE_THREAD OR VARNIX_FUZZ)
   AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The checked builds need clang: configure with "
                        "-DCMAKE_CXX_COMPILER=clang++")
endif()

# UndefinedBehaviorSanitizer reports, with a stack, and stops at the first.
set(_varnix_ubsan_options "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

if(VARNIX_SANITIZE_ADDRESS)
    set(_varnix_flags -fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
    add_compile_options(${_varnix_flags})
    add_link_options(${_varnix_flags})
    add_compile_definitions(VARNIX_SANITIZED_BUILD)
    set(VARNIX_TEST_ENVIRONMENT
        "ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1"
        "LSAN_OPTIONS=suppressions=${_varnix_suppressions}/lsan.supp:print_suppressions=0"
        "${_varnix_ubsan_options}")
endif()

if(VARNIX_SANITIZE_THREAD)
    set(_varnix_flags -fsanitize=thread -fno-omit-frame-pointer)
    add_compile_options(${_varnix_flags})
    add_link_options(${_varnix_flags})
    add_compile_definitions(VARNIX_SANITIZED_BUILD)
    set(VARNIX_TEST_ENVIRONMENT
        "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${_varnix_suppressions}/tsan.supp:print_suppressions=0")
endif()

if(VARNIX_FUZZ)
    # Coverage for the fuzzer in all the libraries it reaches; the target
    # itself links libFuzzer's main (fuzz/CMakeLists.txt).
    set(_varnix_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
    add_compile_options(${_varnix_flags})
    add_link_options(-fsanitize=address,undefined)
    add_compile_definitions(VARNIX_SANITIZED_BUILD)
endif()

# After the tests are defined: the ThreadSanitizer build makes only what its
# tests need, the kernel and engine tests.
function(varnix_add_sanitizer_targets)
    if(VARNIX_SANITIZE_THREAD AND BUILD_TESTING)
        get_property(_kernel_tests DIRECTORY ${PROJECT_SOURCE_DIR}/tests/kernel PROPERTY TESTS)
        get_property(_engine_tests DIRECTORY ${PROJECT_SOURCE_DIR}/tests/engine PROPERTY TESTS)
        set(_tests ${_kernel_tests} ${_engine_tests})
        add_custom_target(varnix_tsan_tests DEPENDS ${_tests})
    endif()
endfunction()
