# The Python tests (tests/e2e, tests/package) run under pytest, with Debian's own python3, which
# has the test packages: pytest, xcffib, Pillow, psutil and python3-debian
# (scripts/install-deps.sh test).
include_guard(GLOBAL)
find_program(KORVIX_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
if(NOT KORVIX_PYTHON_HAS_TEST_PACKAGES)
    execute_process(COMMAND ${KORVIX_PYTHON} -c "import pytest, xcffib, PIL, psutil, debian"
                    RESULT_VARIABLE result ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${KORVIX_PYTHON} lacks a test package "
                            "(scripts/install-deps.sh test):\n${error}")
    endif()
    set(KORVIX_PYTHON_HAS_TEST_PACKAGES ON CACHE INTERNAL "")
endif()

# korvix_pytest(<prefix> <file> [EACH] [NAME <name>] [ARGS <pytest arguments>...])
# Adds the tests of a pytest file to CTest: with EACH one entry for every test pytest collects,
# named <prefix>.<test without "test_">, with a parametrized test's id after a dot
# (e2e.damaged.no_sound_files), so that they run side by side under ctest -j; otherwise one
# entry, <prefix>.<name>, for the whole file. The file is collected again (at the next build's
# configure) whenever it or tests/conftest.py changes.
# Options in ARGS take their values after "=": pytest reads a separate value as a path before it
# knows the option.
function(korvix_pytest prefix file)
    cmake_parse_arguments(PARSE_ARGV 2 arg "EACH" "NAME" "ARGS")
    set(conftest ${PROJECT_SOURCE_DIR}/tests/conftest.py)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file} ${conftest})
    set(pytest ${KORVIX_PYTHON} -m pytest ${arg_ARGS})
    if(NOT arg_EACH)
        set(tests ${prefix}.${arg_NAME})
        add_test(NAME ${tests} COMMAND ${pytest} ${file}
                 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    else()
        # Collected once for each version of the file and of the fixtures.
        file(SHA256 ${file} file_hash)
        file(SHA256 ${conftest} conftest_hash)
        string(MAKE_C_IDENTIFIER "KORVIX_PYTEST_${file}" key)
        if(NOT "${${key}_HASH}" STREQUAL "${file_hash}${conftest_hash}")
            execute_process(COMMAND ${KORVIX_PYTHON} -m pytest --collect-only -q ${file}
                            OUTPUT_VARIABLE listed ERROR_VARIABLE listed RESULT_VARIABLE result)
            if(NOT result EQUAL 0)
                message(FATAL_ERROR "pytest cannot collect ${file}:\n${listed}")
            endif()
            string(REGEX MATCHALL "::[^\n]+" ids "${listed}")
            set(${key}_IDS "${ids}" CACHE INTERNAL "")
            set(${key}_HASH "${file_hash}${conftest_hash}" CACHE INTERNAL "")
        endif()
        set(ids "${${key}_IDS}")
        set(tests)
        foreach(id IN LISTS ids)
            string(REGEX REPLACE "^::test_" "" name "${id}")
            string(REGEX REPLACE "\\[(.*)\\]$" ".\\1" name "${name}")
            add_test(NAME ${prefix}.${name} COMMAND ${pytest} ${file}${id}
                     WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
            list(APPEND tests ${prefix}.${name})
        endforeach()
    endif()
    # An entry whose tests pytest all skips (a tool missing) shows as skipped, not passed; the
    # summary reads "= 1 skipped in 0.1s =" then, and names a failure or a pass first otherwise.
    set_tests_properties(${tests} PROPERTIES
        SKIP_REGULAR_EXPRESSION "= [0-9]+ skipped in "
        ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
endfunction()
