/* A C program built against the installed codec: compresses a buffer into a
 * frame and back, then codes two blocks at once on worker threads and
 * decodes them again. Prints "frame and workers" when all came back. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <trelvo/tvo.h>

#define BLOCKS 2

static int frame_round_trip(const uint8_t *input, uint64_t size) {
  const uint64_t capacity = tvo_compress_buffer_bound(TVO_MIN_BLOCK_SIZE, size);
  uint8_t *frame = malloc(capacity);
  uint8_t *back = malloc(size);
  uint64_t frame_size = capacity, back_size = size;
  int ok = frame != NULL && back != NULL &&
           tvo_compress_buffer(TVO_MIN_BLOCK_SIZE, input, frame, size, &frame_size) ==
               TVO_NO_ERROR &&
           frame_size < size &&
           tvo_decompress_buffer(frame, back, frame_size, &back_size) == TVO_NO_ERROR &&
           back_size == size && memcmp(back, input, size) == 0;
  free(frame);
  free(back);
  return ok;
}

static int workers_round_trip(const uint8_t *input, int32_t size) {
  tvo_state *states[BLOCKS] = {NULL};
  uint8_t *buffers[BLOCKS] = {NULL};
  uint64_t buffer_sizes[BLOCKS];
  int32_t sizes[BLOCKS], originals[BLOCKS];
  const uint64_t buffer_size = tvo_block_buffer_size(TVO_MIN_BLOCK_SIZE);
  int ok = 1;
  for (int i = 0; i < BLOCKS; ++i) {
    states[i] = tvo_state_create(TVO_MIN_BLOCK_SIZE);
    buffers[i] = malloc(buffer_size);
    if (states[i] == NULL || buffers[i] == NULL) ok = 0;
  }
  if (ok) {
    for (int i = 0; i < BLOCKS; ++i) {
      /* Block i is the input's second half first for i = 1. */
      for (int32_t k = 0; k < size; ++k) buffers[i][k] = input[(k + i * size / 2) % size];
      sizes[i] = originals[i] = size;
      buffer_sizes[i] = buffer_size;
    }
    tvo_encode_parallel(states, buffers, sizes, BLOCKS);
    for (int i = 0; i < BLOCKS; ++i) ok = ok && sizes[i] > 0 && sizes[i] < size;
  }
  if (ok) {
    tvo_decode_parallel(states, buffers, buffer_sizes, sizes, originals, BLOCKS);
    for (int i = 0; i < BLOCKS; ++i) {
      ok = ok && tvo_error_code(states[i]) == TVO_NO_ERROR;
      for (int32_t k = 0; ok && k < size; ++k) ok = buffers[i][k] == input[(k + i * size / 2) % size];
    }
  }
  for (int i = 0; i < BLOCKS; ++i) {
    if (states[i] != NULL) tvo_state_destroy(states[i]);
    free(buffers[i]);
  }
  return ok;
}

int main(void) {
  enum { size = 50000 };
  static uint8_t input[size];
  for (int i = 0; i < size; ++i) input[i] = (uint8_t)("frame and workers "[i % 18] + i / 1000);
  if (!frame_round_trip(input, size)) {
    fprintf(stderr, "the frame did not come back\n");
    return 1;
  }
  if (!workers_round_trip(input, size)) {
    fprintf(stderr, "the parallel blocks did not come back\n");
    return 1;
  }
  puts("frame and workers");
  return 0;
}
