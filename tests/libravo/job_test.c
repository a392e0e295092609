/* libravo's jobs from C: the exact bytes of each piece of a receipt, refusals that add nothing, a job sent
 * to a file, the result texts and the version. Built as C for Linux and, with mingw, for Windows (run under Wine). */
#include <ravo/ravo.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

#define CHECK(condition)                                                      \
  do {                                                                        \
    if (!(condition)) {                                                       \
      ++failures;                                                             \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
    }                                                                         \
  } while (0)

static void print_bytes(const char* label, const unsigned char* bytes, size_t length) {
  size_t i;
  fprintf(stderr, "  %s (%lu):", label, (unsigned long)length);
  for (i = 0; i < length; ++i) fprintf(stderr, " %02X", bytes[i]);
  fprintf(stderr, "\n");
}

/* The job's bytes after its ESC @ against the expected ones. */
static int job_holds(const ravo_job* job, const unsigned char* expected, size_t expected_length) {
  size_t length = 0;
  const unsigned char* bytes = ravo_job_bytes(job, &length);
  if (bytes == NULL || length < 2 || bytes[0] != 0x1B || bytes[1] != 0x40) return 0;
  if (length - 2 == expected_length && memcmp(bytes + 2, expected, expected_length) == 0) return 1;
  print_bytes("got     ", bytes + 2, length - 2);
  print_bytes("expected", expected, expected_length);
  return 0;
}

/* ---- Pieces: one call (or a few) on a fresh "80mm" job and every byte it adds. ---- */

static const unsigned char rgba_half_black[8 * 2 * 4] = {
    /* each row: four opaque black pixels, then four black but transparent (white on paper) */
    0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

static int build_text(ravo_job* j) {
  return ravo_job_text(j,
                       "Caf\xC3\xA9 \xE2\x82\xAC"
                       "3\n");
}
static int build_text_twice(ravo_job* j) {
  int r = ravo_job_text(j, "\xE2\x82\xAC");
  return r != 0 ? -100 : ravo_job_text(j, "\xC3\xA9");
}
static int build_text_replaced(ravo_job* j) {
  return ravo_job_text(j,
                       "a\xE4\xB8\xAD"
                       "b\xE4\xB8\xAD");
}
static int build_style_a(ravo_job* j) {
  return ravo_job_style(j, RAVO_STYLE_BOLD | RAVO_STYLE_DOUBLE_WIDTH | RAVO_STYLE_UNDERLINE);
}
static int build_style_b(ravo_job* j) {
  return ravo_job_style(j, RAVO_STYLE_FONT_B | RAVO_STYLE_DOUBLE_HEIGHT | RAVO_STYLE_DOUBLE_UNDERLINE |
                               RAVO_STYLE_REVERSE | RAVO_STYLE_UPSIDE_DOWN);
}
static int build_plain(ravo_job* j) { return ravo_job_style(j, 0); }
static int build_align(ravo_job* j) { return ravo_job_align(j, RAVO_ALIGN_RIGHT); }
static int build_feed(ravo_job* j) { return ravo_job_feed(j, 3); }
static int build_centred_barcode(ravo_job* j) {
  if (ravo_job_align(j, RAVO_ALIGN_CENTER) != RAVO_OK || ravo_job_text(j, "x") != 0) return -100;
  return ravo_job_barcode(j, RAVO_BARCODE_EAN13, "400638133393");
}
static int build_barcode_check_digit(ravo_job* j) { return ravo_job_barcode(j, RAVO_BARCODE_EAN13, "4006381333931"); }
static int build_qr(ravo_job* j) { return ravo_job_qr(j, "HI", 4, RAVO_QR_M); }
static int build_pdf417(ravo_job* j) { return ravo_job_pdf417(j, "AB", 3, 2); }
static int build_picture(ravo_job* j) {
  return ravo_job_image_rgba(j, rgba_half_black, 8, 2, 32, RAVO_DITHER_THRESHOLD);
}
static int build_picture_bayer(ravo_job* j) {
  /* mid grey (128 after luminance) against the first row of the 4 x 4 matrix: dots in columns 1 and 3 */
  static const unsigned char grey[8 * 4] = {128, 128, 128, 255, 128, 128, 128, 255, 128, 128, 128,
                                            255, 128, 128, 128, 255, 128, 128, 128, 255, 128, 128,
                                            128, 255, 128, 128, 128, 255, 128, 128, 128, 255};
  return ravo_job_image_rgba(j, grey, 8, 1, 32, RAVO_DITHER_BAYER);
}
static int build_cut_after_text(ravo_job* j) {
  if (ravo_job_text(j, "x") != 0) return -100;
  return ravo_job_cut(j, 0);
}
static int build_partial_cut(ravo_job* j) { return ravo_job_cut(j, 1); }
static int build_drawer_pin2(ravo_job* j) { return ravo_job_drawer(j, 0); }
static int build_drawer_pin5(ravo_job* j) { return ravo_job_drawer(j, 1); }
static int build_raw(ravo_job* j) { return ravo_job_raw(j, "\x10\x04\x01", 3); }
/* Members of the command table, from C: a number's low byte, and caller data read, not written. */
static int build_print_mode(ravo_job* j) { return ravo_job_selectPrintModel(j, 0x138); }
static int build_tabs(ravo_job* j) { return ravo_job_setHorizontalmovementPosition(j, "\x08\x10", 2); }

static const unsigned char text_bytes[] = {0x43, 0x61, 0x66, 0x82, 0x20, 0x1B, 0x74, 0x10, 0x80, 0x33, 0x0A};
static const unsigned char text_twice_bytes[] = {0x1B, 0x74, 0x10, 0x80, 0xE9};
static const unsigned char text_replaced_bytes[] = {0x61, 0x3F, 0x62, 0x3F};
static const unsigned char style_a_bytes[] = {0x1B, 0x21, 0x28, 0x1B, 0x2D, 0x01, 0x1D, 0x42, 0x00, 0x1B, 0x7B, 0x00};
static const unsigned char style_b_bytes[] = {0x1B, 0x21, 0x11, 0x1B, 0x2D, 0x02, 0x1D, 0x42, 0x01, 0x1B, 0x7B, 0x01};
static const unsigned char plain_bytes[] = {0x1B, 0x21, 0x00, 0x1B, 0x2D, 0x00, 0x1D, 0x42, 0x00, 0x1B, 0x7B, 0x00};
static const unsigned char align_bytes[] = {0x1B, 0x61, 0x02};
static const unsigned char feed_bytes[] = {0x1B, 0x64, 0x03};
static const unsigned char centred_barcode_bytes[] = {0x1B, 0x61, 0x01, 0x78, 0x0A, 0x1D, 0x6B, 0x43, 0x0C, '4', '0',
                                                      '0',  '6',  '3',  '8',  '1',  '3',  '3',  '3',  '9',  '3'};
static const unsigned char barcode_check_digit_bytes[] = {0x1D, 0x6B, 0x43, 0x0D, '4', '0', '0', '6', '3',
                                                          '8',  '1',  '3',  '3',  '3', '9', '3', '1'};
static const unsigned char qr_bytes[] = {0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00, /* 165: model 2 */
                                         0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x04,       /* 167: module size 4 */
                                         0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31,       /* 169: level M */
                                         0x1D, 0x28, 0x6B, 0x05, 0x00, 0x31, 0x50, 0x30, 0x48,
                                         0x49,                                               /* 180: store "HI" */
                                         0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30};    /* 181: print */
static const unsigned char pdf417_bytes[] = {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x41, 0x03, /* 065: 3 columns */
                                             0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x42, 0x00, /* 066: rows automatic */
                                             0x1D, 0x28, 0x6B, 0x04, 0x00, 0x30, 0x45, 0x30, 0x32, /* 069: level 2 */
                                             0x1D, 0x28, 0x6B, 0x05, 0x00, 0x30, 0x50, 0x30, 0x41,
                                             0x42,                                            /* 080: store "AB" */
                                             0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x51, 0x30}; /* 081: print */
static const unsigned char picture_bytes[] = {0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x02, 0x00, 0xF0, 0xF0};
static const unsigned char picture_bayer_bytes[] = {0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x01, 0x00, 0x55};
static const unsigned char cut_after_text_bytes[] = {0x78, 0x0A, 0x1D, 0x56, 0x41, 0x00};
static const unsigned char partial_cut_bytes[] = {0x1D, 0x56, 0x42, 0x00};
static const unsigned char drawer_pin2_bytes[] = {0x1B, 0x70, 0x00, 0x19, 0xFA};
static const unsigned char drawer_pin5_bytes[] = {0x1B, 0x70, 0x01, 0x19, 0xFA};
static const unsigned char raw_bytes[] = {0x10, 0x04, 0x01};
static const unsigned char print_mode_bytes[] = {0x1B, 0x21, 0x38};
static const unsigned char tabs_bytes[] = {0x1B, 0x44, 0x08, 0x10, 0x00};

struct piece {
  const char* name;
  int (*build)(ravo_job*);
  int result;
  const unsigned char* bytes;
  size_t length;
};

#define PIECE(name, result, bytes) \
  { #name, name, result, bytes, sizeof bytes }
static const struct piece pieces[] = {
    PIECE(build_text, 0, text_bytes),                   /* é in PC437, € switches to Windows-1252 */
    PIECE(build_text_twice, 0, text_twice_bytes),       /* the page chosen stays: é is then E9 */
    PIECE(build_text_replaced, 2, text_replaced_bytes), /* CJK on a Latin profile: '?', counted */
    PIECE(build_style_a, RAVO_OK, style_a_bytes),
    PIECE(build_style_b, RAVO_OK, style_b_bytes),
    PIECE(build_plain, RAVO_OK, plain_bytes), /* 0 turns every attribute off */
    PIECE(build_align, RAVO_OK, align_bytes),
    PIECE(build_feed, RAVO_OK, feed_bytes),
    PIECE(build_centred_barcode, RAVO_OK, centred_barcode_bytes), /* the started line ends first */
    PIECE(build_barcode_check_digit, RAVO_OK, barcode_check_digit_bytes),
    PIECE(build_qr, RAVO_OK, qr_bytes),
    PIECE(build_pdf417, RAVO_OK, pdf417_bytes),
    PIECE(build_picture, RAVO_OK, picture_bytes), /* transparent over white */
    PIECE(build_picture_bayer, RAVO_OK, picture_bayer_bytes),
    PIECE(build_cut_after_text, RAVO_OK, cut_after_text_bytes),
    PIECE(build_partial_cut, RAVO_OK, partial_cut_bytes),
    PIECE(build_drawer_pin2, RAVO_OK, drawer_pin2_bytes),
    PIECE(build_drawer_pin5, RAVO_OK, drawer_pin5_bytes),
    PIECE(build_raw, RAVO_OK, raw_bytes),
    PIECE(build_print_mode, RAVO_OK, print_mode_bytes),
    PIECE(build_tabs, RAVO_OK, tabs_bytes),
};

static void test_pieces(void) {
  size_t i;
  for (i = 0; i < sizeof pieces / sizeof pieces[0]; ++i) {
    ravo_job* job = NULL;
    int result;
    CHECK(ravo_job_new("80mm", &job) == RAVO_OK);
    if (job == NULL) return;
    result = pieces[i].build(job);
    if (result != pieces[i].result || !job_holds(job, pieces[i].bytes, pieces[i].length)) {
      ++failures;
      fprintf(stderr, "piece %s: result %d, expected %d\n", pieces[i].name, result, pieces[i].result);
    }
    ravo_job_free(job);
  }
}

/* ---- Refusals: each leaves the job as it was, after a started line of text "x". ---- */

static int refuse_invalid_utf8(ravo_job* j) { return ravo_job_text(j, "ok\xC3\x28"); }
static int refuse_surrogate(ravo_job* j) { return ravo_job_text(j, "\xED\xA0\x80"); }
static int refuse_null_text(ravo_job* j) { return ravo_job_text(j, NULL); }
static int refuse_style_bits(ravo_job* j) { return ravo_job_style(j, 0x100u); }
static int refuse_two_underlines(ravo_job* j) {
  return ravo_job_style(j, RAVO_STYLE_UNDERLINE | RAVO_STYLE_DOUBLE_UNDERLINE);
}
static int refuse_align_3(ravo_job* j) { return ravo_job_align(j, 3); }
static int refuse_align_negative(ravo_job* j) { return ravo_job_align(j, -1); }
static int refuse_feed_negative(ravo_job* j) { return ravo_job_feed(j, -1); }
static int refuse_feed_256(ravo_job* j) { return ravo_job_feed(j, 256); }
static int refuse_barcode_short(ravo_job* j) { return ravo_job_barcode(j, RAVO_BARCODE_EAN13, "12345"); }
static int refuse_barcode_check(ravo_job* j) { return ravo_job_barcode(j, RAVO_BARCODE_EAN13, "4006381333932"); }
static int refuse_barcode_letters(ravo_job* j) { return ravo_job_barcode(j, RAVO_BARCODE_ITF, "12A4"); }
static int refuse_barcode_symbology(ravo_job* j) { return ravo_job_barcode(j, 9, "1234"); }
static int refuse_barcode_null(ravo_job* j) { return ravo_job_barcode(j, RAVO_BARCODE_CODE39, NULL); }
static int refuse_qr_empty(ravo_job* j) { return ravo_job_qr(j, "", 4, RAVO_QR_L); }
static int refuse_qr_null(ravo_job* j) { return ravo_job_qr(j, NULL, 4, RAVO_QR_L); }
static int refuse_qr_module(ravo_job* j) { return ravo_job_qr(j, "A", 17, RAVO_QR_L); }
static int refuse_qr_level(ravo_job* j) { return ravo_job_qr(j, "A", 4, 4); }
static int refuse_pdf417_empty(ravo_job* j) { return ravo_job_pdf417(j, "", 0, 1); }
static int refuse_pdf417_columns(ravo_job* j) { return ravo_job_pdf417(j, "A", 31, 1); }
static int refuse_pdf417_level(ravo_job* j) { return ravo_job_pdf417(j, "A", 0, 9); }
static int refuse_picture_null(ravo_job* j) { return ravo_job_image_rgba(j, NULL, 8, 2, 32, 0); }
static int refuse_picture_stride(ravo_job* j) { return ravo_job_image_rgba(j, rgba_half_black, 8, 2, 31, 0); }
static int refuse_picture_width(ravo_job* j) { return ravo_job_image_rgba(j, rgba_half_black, 0, 2, 32, 0); }
static int refuse_picture_dither(ravo_job* j) { return ravo_job_image_rgba(j, rgba_half_black, 8, 2, 32, 4); }
static int refuse_file_missing(ravo_job* j) { return ravo_job_image_file(j, "no-such-picture.png", 0); }
static int refuse_file_null(ravo_job* j) { return ravo_job_image_file(j, NULL, 0); }
static int refuse_cut(ravo_job* j) { return ravo_job_cut(j, 2); }
static int refuse_drawer(ravo_job* j) { return ravo_job_drawer(j, 2); }
static int refuse_raw_null(ravo_job* j) { return ravo_job_raw(j, NULL, 3); }

struct refusal {
  const char* name;
  int (*call)(ravo_job*);
  int result;
};

#define REFUSAL(name, result) \
  { #name, name, result }
static const struct refusal refusals[] = {
    REFUSAL(refuse_invalid_utf8, RAVO_ERR_ARGUMENT), /* the valid start is not kept either */
    REFUSAL(refuse_surrogate, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_null_text, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_style_bits, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_two_underlines, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_align_3, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_align_negative, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_feed_negative, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_feed_256, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_barcode_short, RAVO_ERR_ARGUMENT), /* nor the LF that would end the line */
    REFUSAL(refuse_barcode_check, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_barcode_letters, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_barcode_symbology, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_barcode_null, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_qr_empty, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_qr_null, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_qr_module, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_qr_level, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_pdf417_empty, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_pdf417_columns, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_pdf417_level, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_picture_null, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_picture_stride, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_picture_width, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_picture_dither, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_file_missing, RAVO_ERR_NOT_FOUND),
    REFUSAL(refuse_file_null, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_cut, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_drawer, RAVO_ERR_ARGUMENT),
    REFUSAL(refuse_raw_null, RAVO_ERR_ARGUMENT),
};

static void test_refusals(void) {
  static const unsigned char started[] = {0x78};
  size_t i;
  for (i = 0; i < sizeof refusals / sizeof refusals[0]; ++i) {
    ravo_job* job = NULL;
    int result;
    CHECK(ravo_job_new(NULL, &job) == RAVO_OK);
    if (job == NULL) return;
    CHECK(ravo_job_text(job, "x") == 0);
    result = refusals[i].call(job);
    if (result != refusals[i].result || !job_holds(job, started, sizeof started)) {
      ++failures;
      fprintf(stderr, "refusal %s: result %d, expected %d\n", refusals[i].name, result, refusals[i].result);
    }
    /* the line is still open: a cut ends it first */
    CHECK(ravo_job_cut(job, 0) == RAVO_OK);
    ravo_job_free(job);
  }
}

static void test_null_jobs(void) {
  size_t length = 99;
  ravo_job* job = (ravo_job*)&length; /* must be overwritten */
  CHECK(ravo_job_new("90mm", &job) == RAVO_ERR_ARGUMENT);
  CHECK(job == NULL);
  CHECK(ravo_job_new("80mm", NULL) == RAVO_ERR_ARGUMENT);
  CHECK(ravo_job_text(NULL, "x") == RAVO_ERR_ARGUMENT);
  CHECK(ravo_job_style(NULL, 0) == RAVO_ERR_ARGUMENT);
  CHECK(ravo_job_align(NULL, 0) == RAVO_ERR_ARGUMENT);
  CHECK(ravo_job_feed(NULL, 1) == RAVO_ERR_ARGUMENT);
  CHECK(ravo_job_barcode(NULL, RAVO_BARCODE_EAN8, "1234567") == RAVO_ERR_ARGUMENT);
  CHECK(ravo_job_qr(NULL, "A", 4, RAVO_QR_L) == RAVO_ERR_ARGUMENT);
  CHECK(ravo_job_pdf417(NULL, "A", 0, 1) == RAVO_ERR_ARGUMENT);
  CHECK(ravo_job_image_rgba(NULL, rgba_half_black, 8, 2, 32, 0) == RAVO_ERR_ARGUMENT);
  CHECK(ravo_job_image_file(NULL, "x.png", 0) == RAVO_ERR_ARGUMENT);
  CHECK(ravo_job_cut(NULL, 0) == RAVO_ERR_ARGUMENT);
  CHECK(ravo_job_drawer(NULL, 0) == RAVO_ERR_ARGUMENT);
  CHECK(ravo_job_raw(NULL, "x", 1) == RAVO_ERR_ARGUMENT);
  CHECK(ravo_job_bytes(NULL, &length) == NULL);
  CHECK(length == 0);
  ravo_job_free(NULL);
}

/* ---- Pictures beyond one piece: narrowing to the paper, bands of 255 rows, files. ---- */

static void test_picture_narrowed_and_banded(void) {
  /* 1152 x 300 black: halved to the 576 dots of the paper (150 rows), one band; 8 x 300: two bands */
  const int wide = 1152, rows = 300;
  unsigned char* black = (unsigned char*)calloc((size_t)wide * rows, 4);
  ravo_job* job = NULL;
  size_t length = 0, i;
  const unsigned char* bytes;
  int ok = 1;
  CHECK(black != NULL);
  if (black == NULL) return;
  for (i = 0; i < (size_t)wide * rows; ++i) black[i * 4 + 3] = 255;
  CHECK(ravo_job_new("80mm", &job) == RAVO_OK);
  CHECK(ravo_job_image_rgba(job, black, wide, rows, wide * 4, RAVO_DITHER_FLOYD_STEINBERG) == RAVO_OK);
  bytes = ravo_job_bytes(job, &length);
  CHECK(length == 2 + 8 + 72 * 150);
  if (length == 2 + 8 + 72 * 150) {
    static const unsigned char header[] = {0x1D, 0x76, 0x30, 0x00, 72, 0, 150, 0};
    CHECK(memcmp(bytes + 2, header, 8) == 0);
    for (i = 10; i < length; ++i) ok = ok && bytes[i] == 0xFF;
    CHECK(ok);
  }
  ravo_job_free(job);

  CHECK(ravo_job_new("58mm", &job) == RAVO_OK);
  CHECK(ravo_job_image_rgba(job, black, 8, rows, wide * 4, RAVO_DITHER_ATKINSON) == RAVO_OK);
  bytes = ravo_job_bytes(job, &length);
  CHECK(length == 2 + 8 + 255 + 8 + 45);
  if (length == 2 + 8 + 255 + 8 + 45) {
    static const unsigned char first[] = {0x1D, 0x76, 0x30, 0x00, 1, 0, 255, 0};
    static const unsigned char second[] = {0x1D, 0x76, 0x30, 0x00, 1, 0, 45, 0};
    CHECK(memcmp(bytes + 2, first, 8) == 0);
    CHECK(memcmp(bytes + 2 + 8 + 255, second, 8) == 0);
  }
  ravo_job_free(job);
  free(black);
}

static void put_le(unsigned char* at, unsigned long value, int count) {
  int i;
  for (i = 0; i < count; ++i) at[i] = (unsigned char)(value >> (8 * i));
}

static void test_picture_file(void) {
  /* An 8 x 1 BMP of 24 bits, made here: four black pixels, four white. */
  static const char* path = "libravo_job_test.bmp";
  static const char* not_picture = "libravo_job_test.txt";
  static const unsigned char expected[] = {0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x01, 0x00, 0xF0};
  unsigned char file[54 + 24];
  ravo_job* job = NULL;
  FILE* out;
  int i;
  memset(file, 0, sizeof file);
  file[0] = 'B';
  file[1] = 'M';
  put_le(file + 2, sizeof file, 4);
  put_le(file + 10, 54, 4);
  put_le(file + 14, 40, 4);
  put_le(file + 18, 8, 4);
  put_le(file + 22, 1, 4);
  put_le(file + 26, 1, 2);
  put_le(file + 28, 24, 2);
  put_le(file + 34, 24, 4);
  for (i = 12; i < 24; ++i) file[54 + i] = 0xFF;
  out = fopen(path, "wb");
  CHECK(out != NULL);
  if (out == NULL) return;
  CHECK(fwrite(file, 1, sizeof file, out) == sizeof file);
  fclose(out);
  out = fopen(not_picture, "wb");
  CHECK(out != NULL);
  if (out == NULL) return;
  fputs("not a picture\n", out);
  fclose(out);

  CHECK(ravo_job_new("80mm", &job) == RAVO_OK);
  CHECK(ravo_job_image_file(job, path, RAVO_DITHER_THRESHOLD) == RAVO_OK);
  CHECK(job_holds(job, expected, sizeof expected));
  CHECK(ravo_job_image_file(job, not_picture, RAVO_DITHER_THRESHOLD) == RAVO_ERR_PICTURE);
  CHECK(job_holds(job, expected, sizeof expected));
  ravo_job_free(job);
  remove(path);
  remove(not_picture);
}

/* ---- A whole receipt: the pieces follow each other as built. ---- */

static void test_receipt(void) {
  ravo_job* job = NULL;
  size_t length = 0;
  const unsigned char* bytes;
  CHECK(ravo_job_new(NULL, &job) == RAVO_OK);
  CHECK(ravo_job_align(job, RAVO_ALIGN_CENTER) == RAVO_OK);
  CHECK(ravo_job_style(job, RAVO_STYLE_BOLD) == RAVO_OK);
  CHECK(ravo_job_text(job,
                      "Caf\xC3\xA9 \xE2\x82\xAC"
                      "3\n") == 0);
  CHECK(ravo_job_style(job, 0) == RAVO_OK);
  CHECK(ravo_job_barcode(job, RAVO_BARCODE_EAN8, "1234567") == RAVO_OK);
  CHECK(ravo_job_qr(job, "HI", 4, RAVO_QR_M) == RAVO_OK);
  CHECK(ravo_job_image_rgba(job, rgba_half_black, 8, 2, 32, RAVO_DITHER_THRESHOLD) == RAVO_OK);
  CHECK(ravo_job_cut(job, 1) == RAVO_OK);
  CHECK(ravo_job_drawer(job, 0) == RAVO_OK);
  bytes = ravo_job_bytes(job, &length);
  CHECK(length == 2 + 3 + 12 + sizeof text_bytes + 12 + 4 + 7 + sizeof qr_bytes + sizeof picture_bytes + 4 + 5);
  if (bytes != NULL && length > 30) {
    CHECK(memcmp(bytes + 5 + 12, text_bytes, sizeof text_bytes) == 0);
    CHECK(memcmp(bytes + length - 5, drawer_pin2_bytes, 5) == 0);
    CHECK(memcmp(bytes + length - 9, partial_cut_bytes, 4) == 0);
  }
  /* the bytes can be read without a length */
  CHECK(ravo_job_bytes(job, NULL) == bytes);
  ravo_job_free(job);
}

static void test_profiles(void) {
  /* the CJK profile prints Chinese in GB18030 between FS & and FS . */
  static const unsigned char cjk[] = {0x1C, 0x26, 0xD6, 0xD0, 0x1C, 0x2E, 0x82};
  ravo_job* job = NULL;
  CHECK(ravo_job_new("80mm-cjk", &job) == RAVO_OK);
  CHECK(ravo_job_text(job, "\xE4\xB8\xAD\xC3\xA9") == 0);
  CHECK(job_holds(job, cjk, sizeof cjk));
  ravo_job_free(job);
}

/* ---- Results, status words and the version. ---- */

static void test_strerror(void) {
  int i, j;
  for (i = RAVO_ERR_CANCELLED; i <= RAVO_OK; ++i) {
    const char* text = ravo_strerror(i);
    CHECK(text != NULL && text[0] != '\0');
    for (j = RAVO_ERR_CANCELLED; j < i; ++j) CHECK(strcmp(text, ravo_strerror(j)) != 0);
  }
  CHECK(strcmp(ravo_strerror(RAVO_ERR_TIMEOUT), "timed out") == 0);
  CHECK(strcmp(ravo_strerror(-11), "unknown result") == 0);
  CHECK(ravo_strerror(-2147483647 - 1) != NULL);
  CHECK(strcmp(ravo_strerror(5), ravo_strerror(RAVO_OK)) == 0); /* a count is a success */
}

static void test_status_text(void) {
  ravo_status status;
  char text[64];
  memset(&status, 0, sizeof status);
  status.online = 1;
  status.paper_near_end = 1;
  CHECK(ravo_status_text(&status, text, sizeof text) == (int)strlen("online, paper near end"));
  CHECK(strcmp(text, "online, paper near end") == 0);
  memset(&status, 0, sizeof status);
  status.cover_open = 1;
  CHECK(ravo_status_text(&status, text, sizeof text) > 0);
  CHECK(strcmp(text, "offline, cover open") == 0);
  CHECK(ravo_status_text(&status, text, 5) == RAVO_ERR_ARGUMENT);
  CHECK(text[0] == '\0');
  CHECK(ravo_status_text(NULL, text, sizeof text) == RAVO_ERR_ARGUMENT);
  CHECK(ravo_status_text(&status, NULL, 10) == RAVO_ERR_ARGUMENT);
}

static void test_version(void) {
  const char* version = ravo_version();
  CHECK(version != NULL);
  if (version != NULL) CHECK(strcmp(version, RAVO_EXPECTED_VERSION) == 0);
}

/* A job sent from C to a file: URI arrives byte for byte; a malformed URI opens nothing. */
static void test_send_to_file(void) {
  static const char path[] = "libravo_c_send.bin";
  ravo_printer* printer = NULL;
  ravo_job* job = NULL;
  const unsigned char* bytes;
  unsigned char read_back[256];
  size_t length = 0, got;
  FILE* file;
  CHECK(ravo_open("tcp://", 100, &printer) == RAVO_ERR_ARGUMENT);
  CHECK(printer == NULL);
  CHECK(ravo_open("file:libravo_c_send.bin", 100, &printer) == RAVO_OK);
  CHECK(ravo_job_new(NULL, &job) == RAVO_OK);
  CHECK(ravo_job_text(job, "Total 3.50\n") == 0);
  CHECK(ravo_job_cut(job, 0) == RAVO_OK);
  CHECK(ravo_send(printer, job, 1000) == RAVO_OK);
  ravo_close(printer);
  bytes = ravo_job_bytes(job, &length);
  file = fopen(path, "rb");
  CHECK(file != NULL);
  if (file != NULL) {
    got = fread(read_back, 1, sizeof read_back, file);
    fclose(file);
    CHECK(got == length && length > 0 && memcmp(read_back, bytes, length) == 0);
  }
  remove(path);
  ravo_job_free(job);
}

int main(void) {
  test_pieces();
  test_refusals();
  test_null_jobs();
  test_picture_narrowed_and_banded();
  test_picture_file();
  test_receipt();
  test_profiles();
  test_strerror();
  test_status_text();
  test_version();
  test_send_to_file();
  if (failures != 0) {
    fprintf(stderr, "%d check(s) failed\n", failures);
    return 1;
  }
  printf("libravo job tests passed\n");
  return 0;
}
