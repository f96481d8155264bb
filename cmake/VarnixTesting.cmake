# varnix_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
#
# One Qt Test executable per test class. Test executables go to
# build/tests; every test runs on the offscreen platform so that CI needs
# no display. The sources are recorded for varnix_check_test_registration.
function(varnix_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE
        VARNIX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        VARNIX_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    add_test(NAME ${name} COMMAND ${name})
    # A sanitizer build adds its runtime options (cmake/VarnixSanitizers.cmake).
    set(environment QT_QPA_PLATFORM=offscreen ${VARNIX_TEST_ENVIRONMENT})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${environment}"
        TIMEOUT 600)
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
    set_property(GLOBAL APPEND PROPERTY VARNIX_REGISTERED_TEST_SOURCES ${ARG_SOURCES})
endfunction()

# Stops the configuration when a tests/**/tst_*.cpp is not registered with
# varnix_add_test, since a test that is never built is never noticed. The
# folder is globbed again before every build, so a new file is checked too.
function(varnix_check_test_registration)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
        ${PROJECT_SOURCE_DIR}/tests/tst_*.cpp)
    get_property(registered GLOBAL PROPERTY VARNIX_REGISTERED_TEST_SOURCES)
    list(TRANSFORM registered REPLACE "^${PROJECT_SOURCE_DIR}/" "")
    set(unregistered)
    foreach(source ${sources})
        if(NOT source IN_LIST registered)
            list(APPEND unregistered ${source})
        endif()
    endforeach()
    if(unregistered)
        list(JOIN unregistered "\n  " names)
        message(FATAL_ERROR "Test sources that no varnix_add_test registers:\n  ${names}\n"
            "Register each in the CMakeLists.txt of its folder.")
    endif()
endfunction()

# varnix_add_pytest(<name> <file> [ENVIRONMENT <VAR=value...>] [LABELS <labels...>])
#
# One CTest test per pytest file, run by the system's python3 (the one the
# Python module is built for). Without python3-pytest the tests are left
# out, with a note.
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import pytest"
    RESULT_VARIABLE VARNIX_PYTEST_MISSING OUTPUT_QUIET ERROR_QUIET)
if(VARNIX_PYTEST_MISSING)
    message(STATUS "pytest tests: not run; they need python3-pytest")
endif()

function(varnix_add_pytest name file)
    cmake_parse_arguments(ARG "" "" "ENVIRONMENT;LABELS" ${ARGN})
    if(VARNIX_PYTEST_MISSING)
        return()
    endif()
    add_test(NAME ${name}
        COMMAND ${Python3_EXECUTABLE} -m pytest -p no:cacheprovider -q ${file})
    set(environment PYTHONDONTWRITEBYTECODE=1 ${ARG_ENVIRONMENT})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${environment}"
        LABELS "${ARG_LABELS}"
        TIMEOUT 600)
endfunction()
