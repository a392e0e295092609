/* The test photograph of the side-by-side dither comparison, made by a formula that
 * bench/node_dither_compare.mjs repeats exactly (32-bit integer arithmetic only): gradients, rings and
 * a fine xorshift noise, all shades of grey and colour, opaque. */
#ifndef RAVO_BENCH_COMPARE_PICTURE_H
#define RAVO_BENCH_COMPARE_PICTURE_H

#define COMPARE_WIDTH 576
#define COMPARE_HEIGHT 2000

static unsigned char compare_clamp(long value) { return (unsigned char)(value < 0 ? 0 : value > 255 ? 255 : value); }

static void compare_picture(unsigned char* rgba) {
  unsigned long seed = 0x12345678ul; /* xorshift32, kept to 32 bits */
  int x, y;
  for (y = 0; y < COMPARE_HEIGHT; ++y) {
    for (x = 0; x < COMPARE_WIDTH; ++x) {
      unsigned char* p = rgba + ((long)y * COMPARE_WIDTH + x) * 4;
      const long dx = x - COMPARE_WIDTH / 2, dy = y - COMPARE_HEIGHT / 2;
      long noise;
      seed ^= (seed << 13) & 0xFFFFFFFFul;
      seed ^= seed >> 17;
      seed ^= (seed << 5) & 0xFFFFFFFFul;
      noise = (long)((seed >> 24) & 31) - 16;
      p[0] = compare_clamp(x * 255 / (COMPARE_WIDTH - 1) + noise);
      p[1] = compare_clamp(y * 255 / (COMPARE_HEIGHT - 1) + noise);
      p[2] = compare_clamp((((dx * dx + dy * dy) >> 9) & 255) + noise);
      p[3] = 255;
    }
  }
}

/* FNV-1a over the pixels, 32 bits. */
static unsigned long compare_picture_hash(const unsigned char* rgba) {
  unsigned long hash = 0x811C9DC5ul;
  long i;
  for (i = 0; i < (long)COMPARE_WIDTH * COMPARE_HEIGHT * 4; ++i)
    hash = ((hash ^ rgba[i]) * 0x01000193ul) & 0xFFFFFFFFul;
  return hash;
}

#endif
