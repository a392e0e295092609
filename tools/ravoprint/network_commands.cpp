// ravoprint discover and set-network: the printers of the local segment, found and given new settings by
// broadcast.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <ravo/ravo.h>

#include "commands.h"
#include "json_text.h"
#include "outcome.h"

namespace ravo::cli {

namespace {

// More than a segment holds; a discovery counts every printer that answered, so more would be reported.
constexpr int most_printers = 1024;

// The address fields go through json_string for quotes and escapes, while port and setting are
// written as bare JSON numbers.
std::string as_json(const ravo_network_printer& p) {
  return "{\"ip\": " + json_string(p.ip) + ", \"mac\": " + json_string(p.mac) + ", \"mask\": " + json_string(p.mask) +
         ", \"gateway\": " + json_string(p.gateway) + ", \"port\": " + std::to_string(p.port) +
         ", \"setting\": " + std::to_string(p.setting) + "}";
}

}  // namespace

Subcommand add_discover(CLI::App& program) {
  CLI::App* app = program.add_subcommand(
      "discover", "List the network printers of the local segment that answer (IP, MAC, mask, gateway)");
  // Shared ownership, because CLI11 writes these values during the parse and the returned function
  // reads them later, both after add_discover has returned.
  auto wait = std::make_shared<int>(1000);
  auto json = std::make_shared<bool>(false);
  app->add_option("--wait", *wait, "Milliseconds to collect answers")
      ->check(CLI::Range(0, 60000))
      ->capture_default_str();
  app->add_flag("--json", *json, "A JSON array of the printers, with their port and setting byte");
  return {app, [wait, json]() {
            std::vector<ravo_network_printer> found(most_printers);
            // The count may be larger than the buffer. If 1030 printers answer, the note says so
            // and the list is cut to the 1024 entries that were filled; if 3 answer, the 1021
            // unused entries are dropped.
            const int count = ravo_discover(*wait, found.data(), most_printers);
            if (count < 0) return call_failed("discovery", count);
            if (count > most_printers)
              note(std::to_string(count) + " printers answered; the first " + std::to_string(most_printers) +
                   " are listed");
            found.resize(static_cast<std::size_t>(std::min(count, most_printers)));
            if (*json) {
              std::string array = "[";
              // The separator goes before every entry but the first, so no printers at all give
              // the valid empty array "[]".
              for (std::size_t i = 0; i < found.size(); ++i) array += (i ? ",\n " : "") + as_json(found[i]);
              std::printf("%s]\n", array.c_str());
            } else {
              for (const auto& p : found) std::printf("%-15s  %s  %-15s  %s\n", p.ip, p.mac, p.mask, p.gateway);
            }
            return exit_ok;
          }};
}

// The four positional arguments are filled in the order they are added here, so reordering these
// calls would change the meaning of existing command lines.
Subcommand add_set_network(CLI::App& program) {
  CLI::App* app = program.add_subcommand(
      "set-network",
      "Give the printer with this MAC a new address, mask and gateway (a broadcast; discover to see it)");
  struct Arguments {
    std::string mac, ip, mask, gateway;
    int setting = 0;
  };
  // One shared block holds all the values, so the options and the returned function refer to the
  // same strings after this function has ended.
  auto a = std::make_shared<Arguments>();
  app->add_option("MAC", a->mac, "The printer's MAC, 00-11-22-33-44-55")->required();
  app->add_option("IP", a->ip, "Its new IPv4 address")->required();
  app->add_option("MASK", a->mask, "Its new subnet mask")->required();
  app->add_option("GATEWAY", a->gateway, "Its new gateway")->required();
  app->add_option("--setting", a->setting, "The setting byte sent with them")
      ->check(CLI::Range(0, 255))
      ->capture_default_str();
  return {app, [a]() {
            const int result =
                ravo_set_network(a->mac.c_str(), a->ip.c_str(), a->mask.c_str(), a->gateway.c_str(), a->setting);
            // The texts are not checked while parsing; the library judges them here. An argument
            // it refuses is the user's mistake and exits with 2, while other failures exit with 1.
            if (result == RAVO_ERR_ARGUMENT)
              return usage_error("not a MAC, address, mask and gateway: " + a->mac + " " + a->ip + " " + a->mask + " " +
                                 a->gateway);
            if (result < 0) return call_failed("settings broadcast", result);
            // Says "sent" and no more, because no answer from the printer is looked at here.
            // Running discover afterwards shows the settings it then reports.
            std::printf("sent to %s: %s mask %s gateway %s (setting %d)\n", a->mac.c_str(), a->ip.c_str(),
                        a->mask.c_str(), a->gateway.c_str(), a->setting);
            return exit_ok;
          }};
}

}  // namespace ravo::cli
