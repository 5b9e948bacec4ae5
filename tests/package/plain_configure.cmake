# A packager's configure: plain cmake with no preset on a machine without GoogleTest and Google
# Benchmark (hidden from find_package here), and Korvix inside another project. Both must
# configure, and neither may set up the tests.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -P plain_configure.cmake

file(REMOVE_RECURSE ${WORK_DIR})
set(hidden -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

function(configure what source build)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -G ${GENERATOR} -S ${source} -B ${build} ${ARGN}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed to configure:\n${output}")
    endif()
    if(NOT output MATCHES "Korvix: tests OFF, benchmarks OFF")
        message(FATAL_ERROR "${what} set up the tests or the benchmarks:\n${output}")
    endif()
    message(STATUS "${what}: configured, with neither tests nor benchmarks")
endfunction()

configure("plain cmake without GoogleTest and Google Benchmark"
          ${SOURCE_DIR} ${WORK_DIR}/plain ${hidden})

# As a part of another project the tests are not built even where the libraries are installed.
file(WRITE ${WORK_DIR}/parent/CMakeLists.txt [[
cmake_minimum_required(VERSION 3.25)
project(KorvixParent LANGUAGES CXX)
add_subdirectory(${KORVIX_SOURCE_DIR} korvix)
]])
configure("Korvix inside another project"
          ${WORK_DIR}/parent ${WORK_DIR}/parent/build -DKORVIX_SOURCE_DIR=${SOURCE_DIR})

file(REMOVE_RECURSE ${WORK_DIR})
