/*
 * suffix_sort: suffix arrays by induced sorting, the forward and inverse
 * Burrows-Wheeler transform, and reusable contexts for repeated calls.
 *
 * Every entry returns a sort_status: 0 or a non-negative result on success,
 * SORT_ERR_ARGUMENT for a rejected argument (the arrays are then untouched),
 * SORT_ERR_MEMORY when a table cannot be obtained.
 *
 * The transform of a text of n bytes: take the text followed by an end marker
 * smaller than every byte and sort its n + 1 suffixes into rows 0 .. n (row 0
 * is the end marker alone). Each row contributes the byte before its suffix;
 * the row of the whole text is left out and its number is the primary index
 * (1 .. n). Sampled indexes record the rows of the suffixes starting at text
 * positions 0, r, 2r, ...; entry 0 is the primary index.
 *
 * thread_count: 0 means the OpenMP runtime's default, 1 no parallel work, a
 * negative count is rejected; counts above 256 work as 256. A team smaller
 * than requested (thread limit, nested regions, dynamic adjustment) gives
 * the same result.
 *
 * Threads on a shared machine: a forward _threads call passes through some
 * hundreds of parallel regions and barriers on 16 MiB (the induction scans
 * go to a team run by run), and each of them waits for the slowest member of
 * its team. When other processes keep cores busy, a member often waits for
 * a core while the others spin, and with the runtime's default wait policy
 * a team of all cores then runs many times slower than one thread. A caller
 * on a machine it shares should
 *   - ask for no more threads than the cores it can expect to find free;
 *   - set OMP_WAIT_POLICY=passive in the environment of the process (with
 *     the GNU runtime GOMP_SPINCOUNT=0 does the same), so that waiting
 *     threads sleep instead of spinning;
 *   - or set OMP_DYNAMIC=true, with which the runtime sizes its teams by
 *     the load; the byte-alphabet phases then run on one thread.
 * These are the OpenMP runtime's own settings, read when the process starts;
 * the library neither reads nor sets them.
 *
 * The build without the OpenMP runtime (TRELVO_BASELINE) contains only
 * bwt_forward and bwt_inverse_sampled.
 */
#ifndef SUFFIX_SORT_H
#define SUFFIX_SORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t sort_status;

#define SORT_OK 0
#define SORT_ERR_ARGUMENT (-1)
#define SORT_ERR_MEMORY (-2)

/* Forward transform of text[0 .. n). work_array holds n + extra_space
 * entries of scratch. histogram (256 entries, may be null) receives the byte
 * counts of the text. Returns the primary index (0 for n = 0). */
sort_status bwt_forward(const uint8_t *text, uint8_t *output, int32_t *work_array,
                        int32_t n, int32_t extra_space, int32_t *histogram);

/* Inverse transform of bwt[0 .. n) into output (which may be bwt itself).
 * work_array holds n + 1 entries of scratch; its contents on entry do not
 * matter. sample_interval is a power of two of at least 2, or n;
 * sampled_indexes holds (n - 1) / sample_interval + 1 rows, each in 1 .. n.
 * histogram (may be null) gives the byte counts of bwt, which must be exact.
 * A damaged bwt or wrong rows give wrong bytes, never a read or write
 * outside the arrays. Returns 0. */
sort_status bwt_inverse_sampled(const uint8_t *bwt, uint8_t *output, uint32_t *work_array,
                                int32_t n, const int32_t *histogram, int32_t sample_interval,
                                const int32_t *sampled_indexes);

#ifndef TRELVO_BASELINE

typedef struct sort_context sort_context;
typedef struct bwt_inverse_context bwt_inverse_context;

/* Contexts hold the tables of the forward (sort_context) or inverse
 * (bwt_inverse_context) entries for any number of calls, one at a time.
 * The constructors return null on failure or for a negative count. */
sort_context *sort_context_create(void);
sort_context *sort_context_create_threads(int32_t thread_count);
void sort_context_free(sort_context *context);
bwt_inverse_context *bwt_inverse_context_create(void);
bwt_inverse_context *bwt_inverse_context_create_threads(int32_t thread_count);
void bwt_inverse_context_free(bwt_inverse_context *context);

/* Suffix array of text[0 .. n) into suffix_array[0 .. n); entries from n to
 * n + extra_space - 1 are scratch. Returns 0. */
sort_status suffix_array_bytes(const uint8_t *text, int32_t *suffix_array, int32_t n,
                               int32_t extra_space, int32_t *histogram);
sort_status suffix_array_bytes_ctx(const sort_context *context, const uint8_t *text,
                                   int32_t *suffix_array, int32_t n, int32_t extra_space,
                                   int32_t *histogram);
sort_status suffix_array_bytes_threads(const uint8_t *text, int32_t *suffix_array, int32_t n,
                                       int32_t extra_space, int32_t *histogram,
                                       int32_t thread_count);

/* Suffix array of a text of zero-terminated non-empty strings: the last byte
 * is 0, the text neither begins with 0 nor holds two zeros in a row; every
 * zero sorts below every other byte, zeros ranked by position. */
sort_status suffix_array_multistring(const uint8_t *text, int32_t *suffix_array, int32_t n,
                                     int32_t extra_space, int32_t *histogram);
sort_status suffix_array_multistring_ctx(const sort_context *context, const uint8_t *text,
                                         int32_t *suffix_array, int32_t n, int32_t extra_space,
                                         int32_t *histogram);
sort_status suffix_array_multistring_threads(const uint8_t *text, int32_t *suffix_array,
                                             int32_t n, int32_t extra_space, int32_t *histogram,
                                             int32_t thread_count);

/* Suffix array of a text of 32-bit symbols in 0 .. alphabet_size - 1 (below
 * 2^31). The text is written during the sort and restored before return.
 * An alphabet_size below 1 or a symbol outside that range is refused with
 * SORT_ERR_ARGUMENT before anything is written. */
sort_status suffix_array_int32(int32_t *text, int32_t *suffix_array, int32_t n,
                               int32_t alphabet_size, int32_t extra_space);
sort_status suffix_array_int32_threads(int32_t *text, int32_t *suffix_array, int32_t n,
                                       int32_t alphabet_size, int32_t extra_space,
                                       int32_t thread_count);

sort_status bwt_forward_ctx(const sort_context *context, const uint8_t *text, uint8_t *output,
                            int32_t *work_array, int32_t n, int32_t extra_space,
                            int32_t *histogram);
sort_status bwt_forward_threads(const uint8_t *text, uint8_t *output, int32_t *work_array,
                                int32_t n, int32_t extra_space, int32_t *histogram,
                                int32_t thread_count);

/* Forward transform that also fills sampled_indexes ((n - 1) / sample_interval
 * + 1 entries, sample_interval a power of two of at least 2). Returns 0. */
sort_status bwt_forward_sampled(const uint8_t *text, uint8_t *output, int32_t *work_array,
                                int32_t n, int32_t extra_space, int32_t *histogram,
                                int32_t sample_interval, int32_t *sampled_indexes);
sort_status bwt_forward_sampled_ctx(const sort_context *context, const uint8_t *text,
                                    uint8_t *output, int32_t *work_array, int32_t n,
                                    int32_t extra_space, int32_t *histogram,
                                    int32_t sample_interval, int32_t *sampled_indexes);
sort_status bwt_forward_sampled_threads(const uint8_t *text, uint8_t *output,
                                        int32_t *work_array, int32_t n, int32_t extra_space,
                                        int32_t *histogram, int32_t sample_interval,
                                        int32_t *sampled_indexes, int32_t thread_count);

sort_status bwt_inverse_sampled_ctx(const bwt_inverse_context *context, const uint8_t *bwt,
                                    uint8_t *output, uint32_t *work_array, int32_t n,
                                    const int32_t *histogram, int32_t sample_interval,
                                    const int32_t *sampled_indexes);
sort_status bwt_inverse_sampled_threads(const uint8_t *bwt, uint8_t *output,
                                        uint32_t *work_array, int32_t n,
                                        const int32_t *histogram, int32_t sample_interval,
                                        const int32_t *sampled_indexes, int32_t thread_count);

/* Inverse transform from the primary index alone. */
sort_status bwt_inverse(const uint8_t *bwt, uint8_t *output, uint32_t *work_array, int32_t n,
                        const int32_t *histogram, int32_t primary_index);
sort_status bwt_inverse_ctx(const bwt_inverse_context *context, const uint8_t *bwt,
                            uint8_t *output, uint32_t *work_array, int32_t n,
                            const int32_t *histogram, int32_t primary_index);
sort_status bwt_inverse_threads(const uint8_t *bwt, uint8_t *output, uint32_t *work_array,
                                int32_t n, const int32_t *histogram, int32_t primary_index,
                                int32_t thread_count);

/* ------------------------------------------------------------ LCP arrays
 *
 * Longest-common-prefix arrays of a text whose suffix array the caller has.
 * permuted_lcp[i] is the length of the longest common prefix of the suffix
 * at text position i and the suffix before it in suffix_array order (0 for
 * the first suffix); lcp[r] = permuted_lcp[suffix_array[r]], so lcp[0] = 0.
 * All arrays hold n entries; none is allocated by the entries. permuted_lcp
 * must not overlap text or suffix_array, nor lcp overlap permuted_lcp or
 * suffix_array: overlapping arrays are rejected with SORT_ERR_ARGUMENT.
 *
 * suffix_array must be a permutation of 0 .. n - 1 (normally the result of
 * the matching suffix_array_ entry). An entry outside 0 .. n - 1 is rejected
 * with SORT_ERR_ARGUMENT before anything is written. Whether the array is the
 * text's suffix array, or a permutation at all, is not checked: for any other
 * array of positions the values are meaningless, but no entry reads or writes
 * outside text, suffix_array, permuted_lcp and lcp.
 *
 * Return 0, or SORT_ERR_ARGUMENT for a null pointer, a negative n or
 * thread_count, or a suffix array rejected as above; a rejected call writes
 * nothing. For n = 0 they return 0 and write nothing, whatever thread_count
 * is, except permuted_lcp_multistring_threads, which still rejects a negative
 * thread_count. The _threads forms use thread_count threads (0: the OpenMP
 * runtime's default) from n = 65536 on. */

/* Permuted LCP array of a byte text. */
sort_status permuted_lcp_bytes(const uint8_t *text, const int32_t *suffix_array,
                               int32_t *permuted_lcp, int32_t n);
sort_status permuted_lcp_bytes_threads(const uint8_t *text, const int32_t *suffix_array,
                                       int32_t *permuted_lcp, int32_t n, int32_t thread_count);

/* Permuted LCP array of a multistring text (strings each ended by a zero
 * byte; text[n - 1] must be 0, else SORT_ERR_ARGUMENT): common prefixes end
 * before the first zero byte, which is never counted. */
sort_status permuted_lcp_multistring(const uint8_t *text, const int32_t *suffix_array,
                                     int32_t *permuted_lcp, int32_t n);
sort_status permuted_lcp_multistring_threads(const uint8_t *text, const int32_t *suffix_array,
                                             int32_t *permuted_lcp, int32_t n,
                                             int32_t thread_count);

/* Permuted LCP array of a text of 32-bit symbols (compared for equality
 * only: any values are allowed). */
sort_status permuted_lcp_int32(const int32_t *text, const int32_t *suffix_array,
                               int32_t *permuted_lcp, int32_t n);
sort_status permuted_lcp_int32_threads(const int32_t *text, const int32_t *suffix_array,
                                       int32_t *permuted_lcp, int32_t n, int32_t thread_count);

/* LCP array in suffix-array order from a permuted LCP array. */
sort_status lcp_from_permuted(const int32_t *permuted_lcp, const int32_t *suffix_array,
                              int32_t *lcp, int32_t n);
sort_status lcp_from_permuted_threads(const int32_t *permuted_lcp, const int32_t *suffix_array,
                                      int32_t *lcp, int32_t n, int32_t thread_count);

#endif /* TRELVO_BASELINE */

#ifdef __cplusplus
}
#endif

#endif /* SUFFIX_SORT_H */
