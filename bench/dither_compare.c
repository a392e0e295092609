/* Dithering and encoding a 576 x 2000 photograph through libravo, end to end: RGBA pixels in, the job's
 * ESC/POS bytes out (ravo_job_new, ravo_job_image_rgba, ravo_job_bytes, ravo_job_free). Run by
 * bench/node_dither_compare.sh beside the same work in Node; the picture is made here by the same
 * formula as there (bench/node_dither_compare.mjs), and its hash printed so that the script can tell.
 *
 *   ravo_dither_compare floydsteinberg|atkinson|threshold|bayer [RUNS]
 *
 * Prints "picture HASH", "bytes N" and "ms T", T the median of RUNS runs after one warm-up run. */
#define _POSIX_C_SOURCE 199309L
#include <ravo/ravo.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "compare_picture.h"

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

/* One run: the bytes of the job, or 0 when the picture was refused. */
static size_t encode(const unsigned char* rgba, int dither) {
  ravo_job* job = NULL;
  size_t length = 0;
  if (ravo_job_new("80mm", &job) != RAVO_OK) return 0;
  if (ravo_job_image_rgba(job, rgba, COMPARE_WIDTH, COMPARE_HEIGHT, COMPARE_WIDTH * 4, dither) == RAVO_OK)
    ravo_job_bytes(job, &length);
  ravo_job_free(job);
  return length;
}

int main(int argc, char** argv) {
  static const struct {
    const char* name;
    int dither;
  } dithers[] = {{"threshold", RAVO_DITHER_THRESHOLD},
                 {"floydsteinberg", RAVO_DITHER_FLOYD_STEINBERG},
                 {"atkinson", RAVO_DITHER_ATKINSON},
                 {"bayer", RAVO_DITHER_BAYER}};
  int dither = -1, runs = argc > 2 ? atoi(argv[2]) : 5, i;
  unsigned char* rgba = malloc((size_t)COMPARE_WIDTH * COMPARE_HEIGHT * 4);
  double* times;
  size_t length = 0;
  for (i = 0; argc > 1 && i < (int)(sizeof dithers / sizeof dithers[0]); ++i)
    if (strcmp(argv[1], dithers[i].name) == 0) dither = dithers[i].dither;
  if (dither < 0 || runs < 1 || runs > 1000 || rgba == NULL) {
    fprintf(stderr, "usage: ravo_dither_compare floydsteinberg|atkinson|threshold|bayer [RUNS]\n");
    return 2;
  }
  times = malloc(sizeof(double) * (size_t)runs);
  if (times == NULL) return 2;
  compare_picture(rgba);
  if (encode(rgba, dither) == 0) {
    fprintf(stderr, "the picture was refused\n");
    return 1;
  }
  for (i = 0; i < runs; ++i) {
    const double start = now_ms();
    length = encode(rgba, dither);
    times[i] = now_ms() - start;
  }
  qsort(times, (size_t)runs, sizeof times[0], by_value);
  printf("picture %08lx\nbytes %lu\nms %.2f\n", compare_picture_hash(rgba), (unsigned long)length, times[runs / 2]);
  free(times);
  free(rgba);
  return 0;
}
