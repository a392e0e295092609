// The demo: a receipt printed through the library's exported functions on a network printer (the Net
// family, by default 127.0.0.1:9100; the uni family with --uni) or a serial one (--serial PATH, the Com
// family), with the printer's status read back and put in words. The logo goes as a picture file: the
// demo writes it as a 1-bit BMP (--logo PATH, by default in the temporary directory) and the library
// stores it in the printer and prints it from there. Against the virtual printer (--listing FILE, its
// --listing-file) it then copies the page to receipt.png and prints the listing of what the printer
// received.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "RavoPrinterDll.h"
#include "receipt.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Arguments {
  std::string host = "127.0.0.1";
  int port = 9100;
  std::string serial;
  bool uni = false;
  std::string listing;
  std::string out = "receipt.png";
  std::string logo;
  double wait_seconds = 10;
};

int usage() {
  std::fprintf(stderr,
               "usage: receipt_demo [--host ADDR] [--port N] [--uni] [--serial PATH] [--logo BMP] [--listing FILE] "
               "[--out PNG] [--wait SECONDS]\n"
               "  --host, --port  the network printer (default 127.0.0.1 9100), through the Net family\n"
               "  --uni           through the uni family instead (uniConnectNetPortByIp)\n"
               "  --serial PATH   a serial printer instead, through the Com family\n"
               "  --logo BMP      where the logo's picture file is written before the printer stores it\n"
               "                  (default receipt-logo.bmp in the temporary directory)\n"
               "  --listing FILE  the virtual printer's --listing-file: wait for it, copy the job's page to\n"
               "                  --out (default receipt.png) and print the listing\n");
  return 2;
}

bool parse(int argc, char** argv, Arguments& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--uni") {
      a.uni = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (option == "--host")
      a.host = value;
    else if (option == "--port")
      a.port = std::atoi(value);
    else if (option == "--serial")
      a.serial = value;
    else if (option == "--logo")
      a.logo = value;
    else if (option == "--listing")
      a.listing = value;
    else if (option == "--out")
      a.out = value;
    else if (option == "--wait")
      a.wait_seconds = std::atof(value);
    else
      return false;
  }
  return true;
}

int write_net(int port, char* data, int length) { return WriteToNetPort(port, data, length); }
int read_net(int port, char* buffer, int size) { return ReadFromNetPort(port, buffer, size); }
// A serial or unified read gives up after a few milliseconds: ask again for up to a second.
template <int (*read)(int, char*, int)>
int read_patiently(int port, char* buffer, int length) {
  const auto end = Clock::now() + std::chrono::seconds(1);
  int got = 0;
  while (got <= 0 && Clock::now() < end) got = read(port, buffer, length);
  return got;
}

void report(const ravo::demo::Outcome& outcome) {
  static const char* const names[] = {"printer", "off line", "errors", "paper"};
  for (int n = 1; n <= 4; ++n) {
    const int answer = outcome.status[n - 1];
    std::printf("status %d (%s): ", n, names[n - 1]);
    if (answer >= 0) std::printf("%02X ", answer);
    std::printf("%s\n", ravo::demo::status_words(n, answer).c_str());
  }
}

// Waits for the printer's listing of the job, copies the job's last page to out and prints the listing.
bool show_job(const Arguments& a) {
  namespace fs = std::filesystem;
  const auto end = Clock::now() + std::chrono::duration<double>(a.wait_seconds);
  std::error_code ec;
  while (!fs::exists(a.listing, ec) && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(a.listing);
  if (!in) {
    std::fprintf(stderr, "the printer wrote no listing to %s within %.0f s\n", a.listing.c_str(), a.wait_seconds);
    return false;
  }
  std::string line, page, listing;
  while (std::getline(in, line)) {
    if (line.rfind("page: ", 0) == 0)
      page = line.substr(6);
    else
      listing += line + "\n";
  }
  std::printf("\nWhat the printer received:\n%s\n", listing.c_str());
  if (page.empty()) {
    std::fprintf(stderr, "the printer wrote no page for the job\n");
    return false;
  }
  fs::copy_file(page, a.out, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::fprintf(stderr, "cannot copy %s to %s: %s\n", page.c_str(), a.out.c_str(), ec.message().c_str());
    return false;
  }
  std::printf("receipt: %s\n", fs::absolute(a.out).string().c_str());
  return true;
}

int print_on_network_uni(const Arguments& a) {
  if (uniInitNetSev() != 1) {
    std::fprintf(stderr, "sockets could not be started\n");
    return 1;
  }
  const int handle = uniConnectNetPortByIp(a.host.c_str(), a.port, 3000);
  if (handle < 1) {
    std::fprintf(stderr, "uniConnectNetPortByIp(%s, %d) failed: %d\n", a.host.c_str(), a.port, handle);
    uniCloseNetServ();
    return 1;
  }
  std::printf("Network printer %s:%d, handle %d (uni family)\n", a.host.c_str(), a.port, handle);
  const ravo::demo::UniFamily uni = RAVO_DEMO_FAMILY(uni, uniWrite, read_patiently<uniRead>);
  const auto outcome = ravo::demo::print_receipt(uni, handle, a.logo);
  uniClose(handle);
  uniCloseNetServ();
  report(outcome);
  if (!outcome.sent) std::fprintf(stderr, "the printer did not take: %s\n", outcome.failed_step.c_str());
  return outcome.sent ? 0 : 1;
}

int print_on_network(const Arguments& a) {
  if (a.uni) return print_on_network_uni(a);
  if (InitNetSev() != 1) {
    std::fprintf(stderr, "sockets could not be started\n");
    return 1;
  }
  const int port = ConnectNetPortByIp(a.host.c_str(), a.port, 3000);
  if (port < 1) {
    std::fprintf(stderr, "ConnectNetPortByIp(%s, %d) failed: %d\n", a.host.c_str(), a.port, port);
    CloseNetServ();
    return 1;
  }
  std::printf("Network printer %s:%d, port %d (Net family)\n", a.host.c_str(), a.port, port);
  const ravo::demo::Family net = RAVO_DEMO_FAMILY(Net, write_net, read_net);
  const auto outcome = ravo::demo::print_receipt(net, port, a.logo);
  CloseNetPor(port);
  CloseNetServ();
  report(outcome);
  if (!outcome.sent) std::fprintf(stderr, "the printer did not take: %s\n", outcome.failed_step.c_str());
  return outcome.sent ? 0 : 1;
}

int print_on_serial(const Arguments& a) {
  std::string name = a.serial;
  const int port = OpenComA(name.data(), 115200);
  if (port < 1) {
    std::fprintf(stderr, "OpenComA(%s) failed: %d\n", a.serial.c_str(), port);
    return 1;
  }
  std::printf("Serial printer %s, port %d (Com family)\n", a.serial.c_str(), port);
  const ravo::demo::Family com = RAVO_DEMO_FAMILY(Com, WriteCom, read_patiently<ReadCom>);
  const auto outcome = ravo::demo::print_receipt(com, port, a.logo);
  CloseCom(port);
  report(outcome);
  if (!outcome.sent) std::fprintf(stderr, "the printer did not take: %s\n", outcome.failed_step.c_str());
  return outcome.sent ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments a;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return usage(), 0;
  if (!parse(argc, argv, a)) return usage();
  if (a.logo.empty()) {
    std::error_code ec;
    const auto temp = std::filesystem::temp_directory_path(ec);
    a.logo = ((ec ? std::filesystem::path() : temp) / "receipt-logo.bmp").string();
  }
  if (!ravo::demo::write_logo_file(a.logo)) {
    std::fprintf(stderr, "cannot write the logo to %s\n", a.logo.c_str());
    return 1;
  }
  std::printf("Logo: %s\n", a.logo.c_str());
  if (!a.listing.empty()) std::filesystem::remove(a.listing);  // the printer writes it when the job ends
  const int result = a.serial.empty() ? print_on_network(a) : print_on_serial(a);
  if (result != 0 || a.listing.empty()) return result;
  return show_job(a) ? 0 : 1;
}
