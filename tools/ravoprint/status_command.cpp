// ravoprint status URI: the four real-time status answers (DLE EOT 1 to 4), decoded, in words or JSON.

#include <cstdio>
#include <memory>
#include <string>

#include <ravo/ravo.h>

#include "commands.h"
#include "json_text.h"
#include "outcome.h"
#include "printer_uri.h"

namespace ravo::cli {

namespace {

// Pairs a JSON key with the field it reads through a pointer to member. as_json and ready walk the
// same table, so one row adds a field to both.
struct Flag {
  const char* name;
  int ravo_status::*field;
  // Set where a true field means not ready. It is false for online, whose sense is the opposite
  // and which ready tests by itself.
  bool stops_printing;
};

// Every decoded field; the ones that keep the printer from printing make the exit code 3.
constexpr Flag status_flags[] = {
    {"online", &ravo_status::online, false},
    {"cover_open", &ravo_status::cover_open, true},
    {"feed_button", &ravo_status::feed_button, false},
    {"paper_near_end", &ravo_status::paper_near_end, false},
    {"paper_out", &ravo_status::paper_out, true},
    {"drawer_high", &ravo_status::drawer_high, false},
    {"error", &ravo_status::error, true},
    {"cutter_error", &ravo_status::cutter_error, true},
    {"unrecoverable_error", &ravo_status::unrecoverable_error, true},
    {"auto_recoverable_error", &ravo_status::auto_recoverable_error, true},
};

// Warnings do not count: an online printer with only paper_near_end set is still ready.
bool ready(const ravo_status& s) {
  if (!s.online) return false;
  for (const Flag& f : status_flags)
    if (f.stops_printing && s.*f.field) return false;
  return true;
}

std::string as_json(const ravo_status& s, const std::string& words) {
  std::string json = "{";
  // Each entry can end in a comma because raw, ready and text follow.
  for (const Flag& f : status_flags)
    json += "\"" + std::string(f.name) + "\": " + (s.*f.field ? "true" : "false") + ", ";
  char raw[64];
  // Even four ten-digit numbers take 57 characters and a terminator, which fits in 64.
  std::snprintf(raw, sizeof raw, "\"raw\": [%u, %u, %u, %u], ", s.raw[0], s.raw[1], s.raw[2], s.raw[3]);
  json += raw;
  json += "\"ready\": " + std::string(ready(s) ? "true" : "false") + ", \"text\": " + json_string(words) + "}";
  return json;
}

}  // namespace

Subcommand add_status(CLI::App& program) {
  CLI::App* app = program.add_subcommand(
      "status", "Ask the printer for its status (DLE EOT 1-4) and say it in words; exit code 3 when it is not ready");
  auto uri = std::make_shared<std::string>();
  auto timeout = std::make_shared<int>(2000);
  auto json = std::make_shared<bool>(false);
  app->add_option("URI", *uri, "The printer")->required()->check(printer_uri());
  app->add_option("--timeout", *timeout, "Milliseconds for the connection and for the answers")
      ->check(CLI::Range(0, 3600000))
      ->capture_default_str();
  app->add_flag("--json", *json, "Every field and the raw answers as JSON");
  app->footer(
      "Exit code: 0 online and without error, 3 when the printer answers but cannot print (paper out, cover "
      "open, an error), 1 when it does not answer.");
  return {app, [uri, timeout, json]() {
            PrinterHandle printer;
            if (const int opened = open_printer(*uri, *timeout, printer); opened != exit_ok) return opened;
            ravo_status status{};
            const int result = ravo_query_status(printer.get(), *timeout, &status);
            // A failed query returns here, so exit_not_ready is left for a printer that did
            // answer.
            if (result < 0) return transfer_failed(*uri, printer.get(), result);
            char words[256];
            // Without a text the words become an empty string; the fields still decide the exit
            // code.
            if (ravo_status_text(&status, words, sizeof words) < 0) words[0] = '\0';
            // The temporary string from as_json lives until printf returns, so its c_str() stays
            // valid for the call.
            std::printf("%s\n", *json ? as_json(status, words).c_str() : words);
            return ready(status) ? exit_ok : exit_not_ready;
          }};
}

}  // namespace ravo::cli
