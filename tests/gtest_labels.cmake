# korvix_gtest_labels(<target> LABELS <label>... [FAST_UNLESS <regex>] [DIRECTORY <dir>])
# Labels the GoogleTest cases of <target>, which gtest_discover_tests adds to CTest once the
# target is built: every case gets <label>..., and "fast" too unless its name matches
# FAST_UNLESS (write a dot as [.]: the regex is copied into a script as it is). The discovery
# itself gives every case the same properties, and a list of labels does not survive its way
# there, hence a script of our own that CTest reads after the discovered cases. Call it after
# gtest_discover_tests, in the same folder or naming that folder as DIRECTORY.
include_guard(GLOBAL)
function(korvix_gtest_labels target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "FAST_UNLESS;DIRECTORY" "LABELS")
    if(NOT arg_DIRECTORY)
        set(arg_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    if(NOT arg_FAST_UNLESS)
        set(arg_FAST_UNLESS "^$")  # no case is named so
    endif()
    set(script ${PROJECT_BINARY_DIR}/gtest_labels/${target}.cmake)
    file(CONFIGURE OUTPUT ${script} @ONLY CONTENT [==[
# The labels of @target@'s cases (tests/gtest_labels.cmake).
foreach(test IN LISTS @target@_TESTS)
    if(NOT test MATCHES "@arg_FAST_UNLESS@")
        set_tests_properties("${test}" PROPERTIES LABELS "@arg_LABELS@;fast")
    else()
        set_tests_properties("${test}" PROPERTIES LABELS "@arg_LABELS@")
    endif()
endforeach()
]==])
    set_property(DIRECTORY ${arg_DIRECTORY} APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
