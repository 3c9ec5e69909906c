// The sorter's entries as weak references: a benchmark program links even
// while an entry is not built yet, and reports it as missing. The program
// links the sorter's library whole, so every entry that exists is present.
#ifndef TRELVO_BENCH_SORTER_ENTRIES_H
#define TRELVO_BENCH_SORTER_ENTRIES_H

#include "suffix_sort.h"

#pragma weak bwt_forward
#pragma weak bwt_forward_threads
#pragma weak bwt_inverse
#pragma weak bwt_inverse_threads
#pragma weak bwt_inverse_sampled
#pragma weak suffix_array_int32_threads

#ifdef TRELVO_BENCH_HAVE_DIVSUFSORT
#include <divsufsort.h>
#endif

namespace bench {

template <typename F>
inline bool present(F *f) {
  return f != nullptr;
}

}  // namespace bench

#endif
