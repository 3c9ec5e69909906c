// Several independent blocks coded at once, one POSIX thread per block. Each
// block brings its own state and buffer, so the threads share nothing and no
// lock is taken; the jobs live in this call frame until every thread is
// joined. Only the build with the workers feature has these functions.
#include "tvo.h"

#if defined(TRELVO_WORKERS) && TRELVO_WORKERS

#include <pthread.h>

namespace {

struct encode_block_job {
  tvo_state *state;
  uint8_t *buffer;
  int32_t size;  // input length on entry, encoded size or -1 on exit
};

struct decode_block_job {
  tvo_state *state;
  uint8_t *buffer;
  uint64_t buffer_size;
  int32_t size;  // encoded size
  int32_t original_size;
};

void *encode_block_thread(void *argument) {
  auto *job = static_cast<encode_block_job *>(argument);
  job->size = tvo_encode_block(job->state, job->buffer, job->size);
  return nullptr;
}

void *decode_block_thread(void *argument) {
  auto *job = static_cast<decode_block_job *>(argument);
  tvo_decode_block(job->state, job->buffer, job->buffer_size, job->size, job->original_size);
  return nullptr;
}

// The command codes at most 64 blocks at once; a larger call runs in rounds
// of this many threads, so that the jobs always fit in the call frame.
constexpr int32_t round_size = 64;

// Starts one thread per job, codes on the calling thread every job whose
// thread could not be started (such a thread is never joined), then joins
// the started threads in the order they were started.
template <typename Job>
void run_round(Job *jobs, int32_t count, void *(*routine)(void *)) {
  pthread_t threads[round_size];
  bool started[round_size];
  for (int32_t i = 0; i < count; ++i) {
    started[i] = pthread_create(&threads[i], nullptr, routine, &jobs[i]) == 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!started[i]) routine(&jobs[i]);
  }
  for (int32_t i = 0; i < count; ++i) {
    if (started[i]) pthread_join(threads[i], nullptr);
  }
}

}  // namespace

extern "C" {

void tvo_encode_parallel(tvo_state *const *states, uint8_t *const *buffers, int32_t *sizes,
                         int32_t n) {
  for (int32_t first = 0; first < n; first += round_size) {
    const int32_t count = n - first < round_size ? n - first : round_size;
    encode_block_job jobs[round_size];
    for (int32_t i = 0; i < count; ++i) jobs[i] = {states[first + i], buffers[first + i], sizes[first + i]};
    run_round(jobs, count, encode_block_thread);
    for (int32_t i = 0; i < count; ++i) sizes[first + i] = jobs[i].size;
  }
}

void tvo_decode_parallel(tvo_state *const *states, uint8_t *const *buffers,
                         const uint64_t *buffer_sizes, const int32_t *encoded_sizes,
                         const int32_t *original_sizes, int32_t n) {
  for (int32_t first = 0; first < n; first += round_size) {
    const int32_t count = n - first < round_size ? n - first : round_size;
    decode_block_job jobs[round_size];
    for (int32_t i = 0; i < count; ++i) {
      const int32_t b = first + i;
      jobs[i] = {states[b], buffers[b], buffer_sizes[b], encoded_sizes[b], original_sizes[b]};
    }
    run_round(jobs, count, decode_block_thread);
  }
}

}  // extern "C"

#endif
