# cmake -DABC2MIDI=<program> -DSCORE=<file.abc> -DOUTPUT=<file.mid> -P make_tune.cmake
#
# Makes one tune with abc2midi. abc2midi reports a slip in a score (a voice a beat short,
# an unknown %%MIDI command) as an "Error" or "Warning" line and still exits with 0,
# writing a tune that sounds wrong; so any such line fails the build here, and the tune
# is written under a temporary name first, so that a failed run leaves no file behind
# that looks up to date.
foreach(variable ABC2MIDI SCORE OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "make_tune.cmake needs -D${variable}=...")
    endif()
endforeach()

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
set(partial "${OUTPUT}.part")
file(REMOVE "${partial}")

execute_process(
    COMMAND "${ABC2MIDI}" "${SCORE}" -o "${partial}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE log
    ERROR_VARIABLE log)

# Leave out the line that names the output file: a build folder may have any name.
string(REGEX REPLACE "writing MIDI file[^\n]*" "" messages "${log}")
string(TOLOWER "${messages}" messages)
if(NOT result EQUAL 0 OR messages MATCHES "error|warning" OR NOT EXISTS "${partial}")
    file(REMOVE "${partial}")
    message(FATAL_ERROR "abc2midi could not make a clean tune from ${SCORE}:\n${log}")
endif()

file(RENAME "${partial}" "${OUTPUT}")
