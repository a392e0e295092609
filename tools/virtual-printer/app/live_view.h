#pragma once
// The live view over HTTP: the page (GET /), the jobs and the printer's condition as JSON (GET /state),
// a stream of change notices (GET /events, server-sent events), each job's pages (GET /page/JOB/N) and the
// condition controls (POST /status with a body such as "paper-out,cover-open" or "online").

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "http.h"
#include "job_log.h"
#include "status.h"

namespace ravo::vprinter {

class LiveView {
 public:
  LiveView(const JobLog& jobs, PrinterStatus& status, const std::atomic<bool>& stopping, int send_timeout_ms);

  // Serves one connection: reads a request, answers it (a stream of events until the client goes or the
  // printer stops), returns. The caller closes the connection.
  void serve(int fd);
  // The answer to one request other than the event stream; changes the condition on POST /status.
  HttpResponse answer(const HttpRequest& request);
  // The jobs and condition as JSON, with the version the event stream reports.
  std::string state_json() const;
  std::uint64_t version() const;

  // Called when the condition was changed from the page (to log it).
  std::function<void(const std::string&)> on_change;

 private:
  void stream_events(int fd);

  const JobLog& jobs_;
  PrinterStatus& status_;
  const std::atomic<bool>& stopping_;
  int send_timeout_ms_;
};

std::string json_string(std::string_view text);

}  // namespace ravo::vprinter
