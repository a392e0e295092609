/* Compiled as C89 with -pedantic-errors: the header must stay usable from the oldest C callers. */
#include <ravo/ravo.h>

int ravo_c89_header_check(void);

int ravo_c89_header_check(void) {
  ravo_job* job = 0;
  ravo_status status;
  char text[64];
  ravo_network_printer found;
  int (*discover)(int, ravo_network_printer*, int) = ravo_discover;
  int (*set_network)(const char*, const char*, const char*, const char*, int) = ravo_set_network;
  found.port = 9100;
  status.online = found.port == 9100;
  (void)discover;
  (void)set_network;
  if (ravo_job_new(0, &job) != RAVO_OK) return 1;
  /* the generated members of the command table too */
  if (ravo_job_selectPrintModel(job, 0x38) != RAVO_OK || ravo_job_TwobarCodes(job, "1", 4, 1, 0) != RAVO_OK) return 1;
  ravo_job_free(job);
  return ravo_status_text(&status, text, sizeof text) < 0;
}
