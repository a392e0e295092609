/* A program built against an installed RavoPrinterDll, as a user builds one: with pkg-config or with CMake's
 * find_package. It prints one line through each library on the printer at 127.0.0.1:PORT.
 *
 *   consumer PORT */
#include <RavoPrinterDll.h>
#include <ravo/ravo.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fail(const char* what, int result) {
  fprintf(stderr, "consumer: %s: %d (%s)\n", what, result, ravo_strerror(result));
  return 1;
}

int main(int argc, char** argv) {
  char uri[64], text[] = "through RavoPrinterDll\n";
  ravo_printer* printer;
  ravo_job* job;
  ravo_status status;
  char words[128];
  int result, port;
  if (argc != 2) return 2;
  snprintf(uri, sizeof uri, "tcp://127.0.0.1:%s", argv[1]);

  if ((result = ravo_open(uri, 3000, &printer)) != RAVO_OK) return fail("ravo_open", result);
  if ((result = ravo_query_status(printer, 3000, &status)) != RAVO_OK) return fail("ravo_query_status", result);
  ravo_status_text(&status, words, sizeof words);
  if ((result = ravo_job_new("80mm", &job)) != RAVO_OK) return fail("ravo_job_new", result);
  ravo_job_text(job, "through libravo\n");
  ravo_job_cut(job, 0);
  if ((result = ravo_send(printer, job, 3000)) != RAVO_OK) return fail("ravo_send", result);
  ravo_job_free(job);
  ravo_close(printer);

  /* The compatibility library's network family, on a connection of its own. */
  if (InitNetSev() != 1) return fail("InitNetSev", 0);
  port = ConnectNetPortByIp("127.0.0.1", atoi(argv[1]), 3000);
  if (port < 1) return fail("ConnectNetPortByIp", port);
  if (WriteToNetPort(port, text, (int)strlen(text)) != (int)strlen(text)) return fail("WriteToNetPort", 0);
  CloseNetPor(port);
  CloseNetServ();
  printf("printer %s; libravo %s\n", words, ravo_version());
  return 0;
}
