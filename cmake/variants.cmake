# The three builds of the compressor come from one set of sources. A target is
# stamped as one of these variants:
#   full       OpenMP runtime, workers feature, tuned for AVX2/BMI2/MOVBE
#   noworkers  OpenMP runtime, no workers feature, same tuning
#   baseline   no OpenMP runtime, no workers feature, generic x86-64; the
#              suffix sorter keeps only bwt_forward and bwt_inverse_sampled
# Sources test TRELVO_WORKERS and TRELVO_BASELINE; nothing else differs.
set(TRELVO_TUNE_FLAGS -mavx2 -mbmi2 -mmovbe)

function(trelvo_variant target variant)
  if(variant STREQUAL "full")
    target_compile_definitions(${target} PRIVATE TRELVO_WORKERS=1)
    target_compile_options(${target} PRIVATE ${TRELVO_TUNE_FLAGS})
    target_link_libraries(${target} PRIVATE OpenMP::OpenMP_CXX)
  elseif(variant STREQUAL "noworkers")
    target_compile_options(${target} PRIVATE ${TRELVO_TUNE_FLAGS})
    target_link_libraries(${target} PRIVATE OpenMP::OpenMP_CXX)
  elseif(variant STREQUAL "baseline")
    target_compile_definitions(${target} PRIVATE TRELVO_BASELINE=1)
  else()
    message(FATAL_ERROR "unknown variant ${variant}")
  endif()
endfunction()

# Sanitizer and warning flags apply to every target of the tree.
add_compile_options(-Wall -Wextra)

set(TRELVO_SANITIZE "" CACHE STRING "Comma-separated -fsanitize= list applied to the whole tree")
if(TRELVO_SANITIZE)
  add_compile_options(-fsanitize=${TRELVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TRELVO_SANITIZE})
endif()
