# Runs one example as the tests do: on the null driver (ZAVEV=null), ending by itself after
# SECONDS (ZNGFX_EXAMPLE_SECONDS), in a folder of its own. Then checks the exit status, the
# last line printed against EXPECT (a regular expression) and, when PICTURE is given, the
# SHA-256 of the picture it saved.
#   cmake -DPROGRAM=<exe> -DWORKDIR=<dir> -DSECONDS=<s> -DEXPECT=<regex>
#         [-DPICTURE=<file> -DSHA256=<hex>] [-DRUNNER=<wine wrapper>] -P check_example.cmake
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ZAVEV=null ZNGFX_EXAMPLE_SECONDS=${SECONDS}
                        ${RUNNER} ${PROGRAM}
                WORKING_DIRECTORY "${WORKDIR}" RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ended with ${rc}")
endif()
string(STRIP "${out}" out)
string(REGEX REPLACE ".*\n" "" last "${out}")
if(NOT last MATCHES "${EXPECT}")
    message(FATAL_ERROR "last line '${last}' does not match '${EXPECT}'")
endif()
if(PICTURE)
    if(NOT EXISTS "${WORKDIR}/${PICTURE}")
        message(FATAL_ERROR "${PICTURE} was not saved")
    endif()
    file(SHA256 "${WORKDIR}/${PICTURE}" got)
    if(NOT got STREQUAL SHA256)
        message(FATAL_ERROR "${PICTURE}: SHA-256 ${got}, expected ${SHA256}; if the new "
                            "picture is right, put ${got} in examples/CMakeLists.txt")
    endif()
endif()
