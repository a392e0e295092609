/* The example of the README's "For applications" section, compiled and run as a test: keep the two
 * the same. */
#include <ravo/ravo.h>
#include <stdio.h>

int main(int argc, char** argv) {
  static const unsigned char logo[2 * 2 * 4] = {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255};
  const char* uri = argc > 1 ? argv[1] : "file:receipt.bin"; /* or "tcp://192.0.2.10", "serial:COM3" ... */
  ravo_printer* printer;
  ravo_job* job;
  ravo_status status;
  char words[256];
  int result = ravo_open(uri, 3000, &printer);
  if (result != RAVO_OK) {
    fprintf(stderr, "%s: %s\n", uri, ravo_strerror(result));
    return 1;
  }
  result = ravo_job_new("80mm", &job);
  if (result != RAVO_OK) {
    fprintf(stderr, "ravo_job_new: %s\n", ravo_strerror(result));
    ravo_close(printer);
    return 1;
  }
  ravo_job_align(job, RAVO_ALIGN_CENTER);
  ravo_job_image_rgba(job, logo, 2, 2, 2 * 4, RAVO_DITHER_FLOYD_STEINBERG);
  ravo_job_style(job, RAVO_STYLE_BOLD | RAVO_STYLE_DOUBLE_WIDTH);
  ravo_job_text(job, "Café crème\n");
  ravo_job_style(job, 0);
  ravo_job_align(job, RAVO_ALIGN_LEFT);
  ravo_job_text(job, "1 x Croissant      1,20 €\n");
  ravo_job_barcode(job, RAVO_BARCODE_EAN13, "400638133393");
  ravo_job_qr(job, "https://example.com/receipt/42", 6, RAVO_QR_M);
  ravo_job_cut(job, 1);
  ravo_job_drawer(job, 0);

  /* The whole receipt in one write, then the printer's four status answers in words. */
  result = ravo_send(printer, job, 5000);
  ravo_job_free(job);
  if (result == RAVO_OK) result = ravo_query_status(printer, 2000, &status);
  if (result == RAVO_OK && ravo_status_text(&status, words, sizeof words) >= 0) {
    printf("status: %s\n", words);
  } else if (result == RAVO_ERR_UNSUPPORTED) {
    printf("status: none, %s is a file\n", uri); /* the bytes are there all the same */
    result = RAVO_OK;
  }
  if (result != RAVO_OK) fprintf(stderr, "%s: %s\n", uri, ravo_strerror(result));
  ravo_close(printer);
  printf("libravo %s\n", ravo_version());
  return result == RAVO_OK ? 0 : 1;
}
