# Read by cpack as it makes the package. Its files are stamped with the release's time
# (debian_build.cmake), unless SOURCE_DATE_EPOCH says otherwise, so that every build of one
# release gives a package of the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND DEFINED CPACK_KORVIX_SOURCE_DATE_EPOCH)
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_KORVIX_SOURCE_DATE_EPOCH})
endif()
