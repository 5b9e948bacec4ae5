# A tree built as Debian builds its packages (the release preset), for the tests and benchmarks
# to run on the program as the package has it: the compiler's and the linker's flags of
# dpkg-buildflags with every hardening feature on (the stack protector, fortified C library calls,
# read-only relocations bound at start, relro and bindnow), with source paths written relative to
# the source folder, and the changelog's date for every time stamp. Asked of dpkg-buildflags
# rather than copied, so that the tree follows Debian's defaults and a packager's
# DEB_*FLAGS_APPEND. The package itself is built by debian/rules, where debhelper gives the
# compiler the same flags. Included before any target is made.
find_program(KORVIX_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

# Returns the flags of one kind (CPPFLAGS, CXXFLAGS, LDFLAGS) as a list. Run in the source
# folder, which is the one dpkg-buildflags maps to "." in the debug information. A packager's
# own DEB_BUILD_MAINT_OPTIONS come after ours, and win.
function(korvix_debian_flags result kind)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env
                "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
                ${KORVIX_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE flags
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${result} ${flags} PARENT_SCOPE)
endfunction()

korvix_debian_flags(preprocessor_flags CPPFLAGS)
korvix_debian_flags(compiler_flags CXXFLAGS)
korvix_debian_flags(linker_flags LDFLAGS)
add_compile_options(${preprocessor_flags} ${compiler_flags})
add_link_options(${linker_flags})
message(STATUS "Korvix: Debian's flags: ${preprocessor_flags} ${compiler_flags} ${linker_flags}")

# The release's time, for every time stamp that would otherwise come from the clock or from a
# file's age: SOURCE_DATE_EPOCH as the builder gives it, or else the date of the changelog's
# latest entry, as dpkg-buildpackage takes it. The build's own commands run with it: rcc stamps
# every picture it compiles into the program with a time. A new changelog entry configures the
# tree anew (packaging/CMakeLists.txt).
set(korvix_changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(KORVIX_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    find_program(KORVIX_DPKG_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
    execute_process(
        COMMAND ${KORVIX_DPKG_PARSECHANGELOG} -l ${korvix_changelog} -S Timestamp
        OUTPUT_VARIABLE KORVIX_SOURCE_DATE_EPOCH
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
endif()
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM
             "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${KORVIX_SOURCE_DATE_EPOCH}")
message(STATUS "Korvix: time stamps of ${KORVIX_SOURCE_DATE_EPOCH} (SOURCE_DATE_EPOCH)")
