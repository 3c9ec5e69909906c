# Installs the build tree into a fresh prefix and checks its layout, then
# builds and runs programs against what was installed: the C codec program
# once by hand, and both programs (the C one on the codec, the C++ one on
# the sorter) through find_package(trelvo).
#   cmake -DBUILD_DIR= -DPREFIX= -DCC= -DCXX= -DCODEC_PROGRAM= -DSORTER_PROGRAM=
#         -DCONSUMER= -DSANITIZE= -P this
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file include/trelvo/suffix_sort.h include/trelvo/tvo.h lib/libsuffix_sort.a lib/libtvo.a
             lib/cmake/trelvo/trelvoConfig.cmake lib/cmake/trelvo/trelvoTargets.cmake
             bin/trelvo bin/trelvo-noworkers bin/trelvo-baseline bin/cmdtimer)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "${file} is not installed")
  endif()
endforeach()
# The headers keep to the project's own folder.
file(GLOB loose_headers ${PREFIX}/include/*.h)
if(loose_headers)
  message(FATAL_ERROR "headers at the root of include/: ${loose_headers}")
endif()

set(sanitize_flags "")
if(SANITIZE)
  set(sanitize_flags -fsanitize=${SANITIZE})
endif()

function(expect_output program expected what)
  execute_process(COMMAND ${program} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "${expected}\n")
    message(FATAL_ERROR "${what} failed (${status}): ${out}${errors}")
  endif()
endfunction()

# By hand: the header, the archives, the define that shows the parallel
# block functions, and the runtimes they need.
set(program ${PREFIX}/codec_program)
execute_process(COMMAND ${CC} -std=c11 -Wall -Werror ${sanitize_flags} -DTRELVO_WORKERS=1
                        -I${PREFIX}/include ${CODEC_PROGRAM} ${PREFIX}/lib/libtvo.a
                        ${PREFIX}/lib/libsuffix_sort.a -fopenmp -pthread -lstdc++ -lm
                        -o ${program}
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "compiling against the installed libraries failed:\n${errors}")
endif()
expect_output(${program} "frame and workers" "the program built by hand")

# Through the package, which carries the define and the runtimes itself.
set(consumer_build ${PREFIX}/consumer-build)
string(REPLACE ";" " " flag_text "${sanitize_flags}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER} -B ${consumer_build}
                        -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_C_COMPILER=${CC}
                        -DCMAKE_CXX_COMPILER=${CXX} -DCODEC_PROGRAM=${CODEC_PROGRAM}
                        -DSORTER_PROGRAM=${SORTER_PROGRAM}
                        "-DCMAKE_C_FLAGS=-Wall -Werror ${flag_text}"
                        "-DCMAKE_CXX_FLAGS=-Wall -Werror ${flag_text}"
                        "-DCMAKE_EXE_LINKER_FLAGS=${flag_text}"
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "find_package(trelvo) project failed to configure:\n${log}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${consumer_build}
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "find_package(trelvo) project failed to build:\n${log}")
endif()
expect_output(${consumer_build}/codec_program "frame and workers" "the package's C program")
expect_output(${consumer_build}/sorter_program "banana" "the package's C++ program")
message(STATUS "installed into ${PREFIX}; every program came back right")
