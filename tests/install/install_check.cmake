# Installs the build tree into a fresh prefix, then builds and runs a C
# program against the installed header and static library, once by hand and
# once through find_package.
#   cmake -DBUILD_DIR= -DPREFIX= -DCC= -DCXX= -DSOURCE= -DCONSUMER= -DSANITIZE= -P this
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file include/suffix_sort.h lib/libsuffix_sort.a lib/cmake/trelvo/trelvoConfig.cmake)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "${file} is not installed")
  endif()
endforeach()

set(sanitize_flags "")
if(SANITIZE)
  set(sanitize_flags -fsanitize=${SANITIZE})
endif()

# By hand: the header, the archive, and the runtimes it needs.
set(program ${PREFIX}/inverse_program)
execute_process(COMMAND ${CC} -std=c11 -Wall -Werror ${sanitize_flags} -I${PREFIX}/include
                        ${SOURCE} ${PREFIX}/lib/libsuffix_sort.a -fopenmp -lstdc++ -lm
                        -o ${program}
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "compiling against the installed library failed:\n${errors}")
endif()
execute_process(COMMAND ${program} RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out STREQUAL "banana\n")
  message(FATAL_ERROR "the installed library's program failed (${status}): ${out}")
endif()

# Through the package.
set(consumer_build ${PREFIX}/consumer-build)
string(REPLACE ";" " " flag_text "${sanitize_flags}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER} -B ${consumer_build}
                        -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_C_COMPILER=${CC}
                        -DCMAKE_CXX_COMPILER=${CXX} -DINVERSE_PROGRAM=${SOURCE}
                        "-DCMAKE_C_FLAGS=${flag_text}" "-DCMAKE_EXE_LINKER_FLAGS=${flag_text}"
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "find_package(trelvo) project failed to configure:\n${log}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${consumer_build}
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "find_package(trelvo) project failed to build:\n${log}")
endif()
execute_process(COMMAND ${consumer_build}/inverse_program RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out STREQUAL "banana\n")
  message(FATAL_ERROR "the package's program failed (${status}): ${out}")
endif()
message(STATUS "installed into ${PREFIX}; both programs restored banana")
