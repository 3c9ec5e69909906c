/*
 * tvo: the block codec. A block of up to the state's block size is coded in
 * place in the caller's buffer: CRC-32C of the block, an optional run-length
 * stage, an optional LZP stage, the Burrows-Wheeler transform and an order-2
 * context-mixing model driving a binary range coder. Blocks under 64 bytes
 * are stored unchanged behind an 8-byte header.
 *
 * Every buffer that holds a block, the caller's as well as the state's own,
 * holds tvo_block_buffer_size(block size) bytes: the room beyond the block is
 * what the encoder may grow into.
 *
 * Block functions return -1 on failure and leave the reason in the state
 * (tvo_error_code, tvo_error_text); a successful call leaves TVO_NO_ERROR.
 * The library keeps no global mutable state: a state serves one thread at a
 * time, different states may be used on different threads at once.
 */
#ifndef TVO_H
#define TVO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Outcome of the last block operation of a state. */
typedef int8_t tvo_error;

#define TVO_NO_ERROR ((tvo_error)0)
#define TVO_ERR_INDEX_RANGE ((tvo_error)-1)
#define TVO_ERR_TRANSFORM ((tvo_error)-2)
#define TVO_ERR_CHECKSUM ((tvo_error)-3)
#define TVO_ERR_HEADER ((tvo_error)-4)
#define TVO_ERR_TRUNCATED ((tvo_error)-5)
#define TVO_ERR_TOO_MUCH_DATA ((tvo_error)-6)
#define TVO_ERR_SETUP ((tvo_error)-7)
#define TVO_ERR_BUFFER_TOO_SMALL ((tvo_error)-8)

/* Smallest and largest block size a state accepts (65 KiB, 511 MiB). */
#define TVO_MIN_BLOCK_SIZE 66560
#define TVO_MAX_BLOCK_SIZE 535822336

/* Codec state for one block size: the second block buffer, the transform's
 * work array, the LZP table, the coder's tables and the last error code. */
typedef struct tvo_state tvo_state;

/* Creates a state for blocks of up to block_size bytes (TVO_MIN_BLOCK_SIZE to
 * TVO_MAX_BLOCK_SIZE). Returns null for a size outside that range or when
 * memory cannot be obtained; nothing is left allocated then. */
tvo_state *tvo_state_create(int32_t block_size);

/* Releases a state made by tvo_state_create. */
void tvo_state_destroy(tvo_state *state);

/* The outcome of the state's last block operation. */
tvo_error tvo_error_code(const tvo_state *state);

/* Static text of the state's last error code ("Unknown error" for a code
 * without a text of its own). */
const char *tvo_error_text(const tvo_state *state);

/* Size of a block buffer for n bytes: n + n/50 + 32. */
uint64_t tvo_block_buffer_size(uint64_t n);

/* The library's version text, "20250510". */
const char *tvo_version_string(void);

/* Bytes that tvo_state_create allocates for block_size; 0 for a block size
 * outside the accepted range. */
uint64_t tvo_state_memory(int32_t block_size);

/* Encodes the first size bytes of buffer (which holds
 * tvo_block_buffer_size(block size) bytes) in place. Returns the encoded
 * size, the encoded block standing at the start of buffer, or -1:
 * TVO_ERR_TOO_MUCH_DATA for a size above the block size (or output that
 * would overrun the buffer's room), TVO_ERR_INDEX_RANGE for a negative size,
 * TVO_ERR_TRANSFORM when the forward transform fails. */
int32_t tvo_encode_block(tvo_state *state, uint8_t *buffer, int32_t size);

/* Decodes the encoded block of encoded_size bytes at the start of buffer
 * (buffer_size bytes in all) in place. original_size is the block's length
 * before encoding, as recorded beside the block. Returns the decoded size,
 * which equals original_size, or -1 with TVO_ERR_BUFFER_TOO_SMALL,
 * TVO_ERR_HEADER, TVO_ERR_TRANSFORM or TVO_ERR_CHECKSUM in the state for a
 * block that is damaged, or TVO_ERR_SETUP when the inverse transform could
 * not obtain its tables: that failure is a lack of memory and says nothing
 * about the block, which may well be sound. A buffer_size of
 * tvo_block_buffer_size(block size) passes every room check for a
 * well-formed block. The decoder reads and writes nothing outside the
 * buffer and the state, whatever the input. */
int32_t tvo_decode_block(tvo_state *state, uint8_t *buffer, uint64_t buffer_size,
                         int32_t encoded_size, int32_t original_size);

/* Reads the header of an encoded block of size bytes and tells whether a
 * buffer of exactly original_size bytes passes the decoder's room check for
 * the stage sizes: 1 yes, 0 no, -1 when the block is too short for its
 * header. original_size must not be negative. */
int32_t tvo_decode_fits_in_place(const uint8_t *block, uint64_t size, int32_t original_size);

#if defined(TRELVO_WORKERS) && TRELVO_WORKERS
/* Encodes n blocks at once, one thread per block. Block i is in buffers[i],
 * coded with states[i]; sizes[i] holds its input length on entry and, on
 * return, what tvo_encode_block returned for it (-1 with the reason in
 * states[i]). States and buffers must be distinct. */
void tvo_encode_parallel(tvo_state *const *states, uint8_t *const *buffers, int32_t *sizes,
                         int32_t n);

/* Decodes n blocks at once, one thread per block, each as tvo_decode_block
 * (states[i], buffers[i], buffer_sizes[i], encoded_sizes[i],
 * original_sizes[i]). The outcome of block i is the error code of states[i];
 * a decoded block has original_sizes[i] bytes. */
void tvo_decode_parallel(tvo_state *const *states, uint8_t *const *buffers,
                         const uint64_t *buffer_sizes, const int32_t *encoded_sizes,
                         const int32_t *original_sizes, int32_t n);
#endif

/* ---- Whole-buffer frame ------------------------------------------------
 * A frame holds a whole buffer: 13 header bytes (the magic "TVOv1", the block
 * size and the number of records, unsigned 32-bit little-endian), then that
 * many records (encoded size, original size, signed 32-bit, and the encoded
 * block). Each call makes its own state and work buffer and codes the
 * blocks one after the other on the calling thread. Both return 0 or a
 * negative tvo_error; *output_size is the output's capacity on entry and the
 * bytes written on return, left unchanged when the call fails before its
 * state exists (TVO_ERR_SETUP, and a frame refused by its header). A null
 * output_size, or a null buffer with a nonzero size, gives TVO_ERR_SETUP. */

/* Compresses input_size bytes of input into a frame at output. An input
 * shorter than block_size becomes one block, the frame then recording
 * tvo_block_buffer_size(input_size) as its block size (TVO_MAX_BLOCK_SIZE
 * when that is larger but the input is not); a block size below
 * TVO_MIN_BLOCK_SIZE is raised to it, one above TVO_MAX_BLOCK_SIZE gives
 * TVO_ERR_SETUP. A capacity below tvo_block_buffer_size(input_size) gives
 * TVO_ERR_TOO_MUCH_DATA before anything is written; a record that does not
 * fit in the rest gives the same code. That size is not always enough (a
 * short incompressible input outgrows it by the frame's own header and
 * record sizes): a capacity of tvo_compress_buffer_bound(block_size,
 * input_size) is. */
tvo_error tvo_compress_buffer(uint32_t block_size, const uint8_t *input, uint8_t *output,
                              uint64_t input_size, uint64_t *output_size);

/* A capacity with which tvo_compress_buffer(block_size, ..., input_size, ...)
 * never fails for want of room. It counts the 13-byte frame header and, for
 * each block of the frame, the 8 bytes of its record's sizes and the largest
 * encoded block the encoder returns for the block's length L: L + 8 for a
 * stored block (L below 64); else the smaller of 32 L + 21 (a block header of
 * at most 17 bytes, and at most 32 coder bytes per byte and 4 more) and
 * tvo_block_buffer_size of the frame's block size (the encoder's own room,
 * which it never passes). The result is never below
 * tvo_block_buffer_size(input_size). Most inputs need much less, but no
 * smaller capacity is promised for every input. Returns 0 when no capacity
 * makes the call succeed: a frame block size above TVO_MAX_BLOCK_SIZE
 * (TVO_ERR_SETUP) or more than UINT32_MAX blocks. */
uint64_t tvo_compress_buffer_bound(uint32_t block_size, uint64_t input_size);

/* Decompresses the frame of frame_size bytes into output. TVO_ERR_HEADER for
 * a frame under 13 bytes, a wrong magic, a counted record without its 8 size
 * bytes or a size out of range (encoded 8 to, and original 0 to,
 * tvo_block_buffer_size(block size)); TVO_ERR_SETUP for a block size a state
 * does not accept; TVO_ERR_TRUNCATED for a block running past the frame;
 * TVO_ERR_TOO_MUCH_DATA when the output would pass its capacity; a block
 * that fails to decode gives its own code (TVO_ERR_SETUP too, when a block's
 * inverse transform cannot obtain its tables). On failure *output_size counts
 * the bytes of the blocks before the failing one. Bytes after the last
 * counted record are ignored. */
tvo_error tvo_decompress_buffer(const uint8_t *frame, uint8_t *output, uint64_t frame_size,
                                uint64_t *output_size);

#ifdef __cplusplus
}
#endif

#endif /* TVO_H */
