/* A C program built against the installed header and library: restores a
 * text from its transform. */
#include <stdio.h>
#include <string.h>

#include <suffix_sort.h>

int main(void) {
  const uint8_t bwt[] = "annbaa";
  uint8_t output[6];
  uint32_t work[7] = {0};
  const sort_status status = bwt_inverse(bwt, output, work, 6, NULL, 4);
  if (status != SORT_OK || memcmp(output, "banana", 6) != 0) {
    fprintf(stderr, "bwt_inverse gave %d\n", (int)status);
    return 1;
  }
  const int32_t samples[] = {4, 6, 5};
  memset(output, 0, sizeof output);
  if (bwt_inverse_sampled(bwt, output, work, 6, NULL, 2, samples) != SORT_OK ||
      memcmp(output, "banana", 6) != 0)
    return 1;
  puts("banana");
  return 0;
}
