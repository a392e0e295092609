/* The example of the README's "For applications" section, compiled and run as a test: keep the two
 * the same. */
#include <ravo/ravo.h>
#include <stdio.h>

int main(void) {
  static const unsigned char logo[2 * 2 * 4] = {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255};
  ravo_job* job;
  const unsigned char* bytes;
  size_t length;
  FILE* out;
  int result = ravo_job_new("80mm", &job);
  if (result != RAVO_OK) {
    fprintf(stderr, "ravo_job_new: %s\n", ravo_strerror(result));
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

  /* The receipt in one piece: here into a file, for a printer on a spooler or a device node. */
  bytes = ravo_job_bytes(job, &length);
  out = fopen("receipt.bin", "wb");
  if (out == NULL || fwrite(bytes, 1, length, out) != length) return 1;
  fclose(out);
  printf("%lu bytes, libravo %s\n", (unsigned long)length, ravo_version());
  ravo_job_free(job);
  return 0;
}
