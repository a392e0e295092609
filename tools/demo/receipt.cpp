#include "receipt.h"

#include "api/status.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace ravo::demo {
namespace {

// Each step of the receipt: a call's result, which is the count of bytes the port took (1 for the jobs).
class Steps {
 public:
  explicit Steps(Outcome& outcome) : outcome_(outcome) {}
  void operator()(const char* step, int result) {
    if (result <= 0 && outcome_.failed_step.empty()) outcome_.failed_step = step;
  }

 private:
  Outcome& outcome_;
};

template <typename Port>
int text(const BasicFamily<Port>& f, int port, const char* line) {
  std::vector<char> bytes(line, line + std::strlen(line));
  return f.write(port, bytes.data(), static_cast<int>(bytes.size()));
}

// A cup on its saucer with two wisps of steam.
bool cup(int x, int y) {
  const auto inside_ellipse = [](int x, int y, int cx, int cy, int rx, int ry) {
    const double dx = double(x - cx) / rx, dy = double(y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
  };
  if (y >= 28 && y < 58 && x >= 56 && x < 118) return true;                                        // the cup's body
  if (inside_ellipse(x, y, 118, 42, 14, 11) && !inside_ellipse(x, y, 118, 42, 8, 5)) return true;  // handle
  if (y >= 60 && y < 66 && x >= 40 && x < 136) return true;                                        // the saucer
  for (int wisp : {72, 100}) {                                                                     // steam, a wavy line
    const int offset = (y / 4) % 4 == 0 ? 0 : (y / 4) % 4 == 2 ? 4 : 2;
    if (y >= 2 && y < 24 && x >= wisp + offset && x < wisp + offset + 4) return true;
  }
  return false;
}

}  // namespace

bool logo_dot(int x, int y) {
  if (x < 0 || y < 0 || x >= logo_width || y >= logo_height) return false;
  if (x < 4 || x >= logo_width - 4 || y < 2 || y >= logo_height - 2)  // a frame round the picture
    return (x < 4 || x >= logo_width - 4) ? (y >= 2 && y < logo_height - 2) : (x >= 4 && x < logo_width - 4);
  return cup(x - 8, y + 2);
}

bool write_logo_file(const std::string& path) {
  // Rows of 1 bit per pixel, padded to 4 bytes, stored from the bottom row up.
  const std::uint32_t row_bytes = (logo_width + 31) / 32 * 4;
  const std::uint32_t pixel_offset = 14 + 40 + 2 * 4;
  const std::uint32_t file_size = pixel_offset + row_bytes * logo_height;
  std::vector<std::uint8_t> bytes;
  const auto put16 = [&bytes](std::uint32_t v) {
    for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const auto put32 = [&bytes](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  bytes.push_back('B');  // the file header
  bytes.push_back('M');
  put32(file_size);
  put32(0);
  put32(pixel_offset);
  put32(40);  // the info header: size, width, height (positive: bottom-up), planes, bits, no compression
  put32(logo_width);
  put32(logo_height);
  put16(1);
  put16(1);
  put32(0);
  put32(row_bytes * logo_height);
  put32(2835);  // 72 dots per inch, in dots per metre
  put32(2835);
  put32(2);  // colours in the palette, all of them important
  put32(2);
  put32(0x00FFFFFF);  // palette: 0 white paper, 1 black dot (B G R 0)
  put32(0x00000000);
  for (int y = logo_height - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(row_bytes, 0);
    for (int x = 0; x < logo_width; ++x)
      if (logo_dot(x, y)) row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    bytes.insert(bytes.end(), row.begin(), row.end());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

template <typename Port>
Outcome print_receipt(const BasicFamily<Port>& f, int port, const std::string& logo_path) {
  Outcome outcome;
  Steps step(outcome);
  const auto p = static_cast<Port>(port);
  step("initialize", f.initialize(p));  // ESC @

  // The logo from its picture file: stored as NV bit image 1, then printed from there, centred.
  std::vector<char> path(logo_path.begin(), logo_path.end());
  path.push_back('\0');
  step("store logo", f.store_logo(p, path.data()));  // FS q 1
  step("centre", f.alignment(p, 1));                 // ESC a 1
  step("logo", f.print_stored_logo(p, 1, 0));        // FS p 1 0: image 1, normal size

  step("header size", f.character_size(p, 0x11));  // GS ! 11: double width and height
  step("header", text(f, port, shop_name));
  step("header end", f.feed_line(p));
  step("normal size", f.character_size(p, 0x00));
  step("address", text(f, port, "12 Harbour Street, Portsmouth\n"));
  step("date", text(f, port, "2026-12-23 07:15   Till 2   #0417\n\n"));
  step("left", f.alignment(p, 0));  // ESC a 0

  // Items on tab stops: quantity at column 30, the price right-aligned in the last six columns.
  char stops[] = {30, 42};
  step("tab stops", f.tab_stops(p, stops, 2));  // ESC D 1E 2A 00
  struct Item {
    const char* name;
    int quantity;
    int cents;
  };
  const Item items[] = {{"Flat white", 2, 680}, {"Croissant", 1, 245}, {"Espresso", 3, 660}, {"Oat milk", 2, 80}};
  int total = 0;
  for (const Item& item : items) {
    char quantity[8], price[16];
    std::snprintf(quantity, sizeof quantity, "x%d", item.quantity);
    std::snprintf(price, sizeof price, "%6d.%02d", item.cents / 100, item.cents % 100);
    total += item.cents;
    step("item", text(f, port, item.name));
    step("tab", f.tab(p));  // HT
    step("quantity", text(f, port, quantity));
    step("tab", f.tab(p));
    step("price", text(f, port, price + std::strlen(price) - 6));
    step("item end", f.feed_line(p));
  }
  step("right", f.alignment(p, 2));  // ESC a 2
  step("tax", text(f, port, "VAT 20% included\n"));
  step("left", f.alignment(p, 0));

  // The whole width reversed: 48 cells of font A.
  char amount[32], total_line[64];
  std::snprintf(amount, sizeof amount, "EUR %d.%02d ", total / 100, total % 100);
  std::snprintf(total_line, sizeof total_line, "%-*s%s", 48 - static_cast<int>(std::strlen(amount)), " TOTAL", amount);
  step("total size", f.character_size(p, 0x01));  // GS ! 01: double height
  step("reverse", f.invert(p, 1));                // GS B 1
  step("total", text(f, port, total_line));
  step("total end", f.feed_line(p));
  step("reverse off", f.invert(p, 0));
  step("normal size", f.character_size(p, 0x00));
  step("centre", f.alignment(p, 1));
  step("bold", f.print_model(p, 0x08));  // ESC ! 08: emphasized
  step("thanks", text(f, port, "\nThank you, see you soon!\n"));
  step("not bold", f.print_model(p, 0x00));

  // EAN-13, module 2, 80 dots high, centred, digits below; the job resets the printer at its end.
  std::vector<char> digits(barcode_digits, barcode_digits + std::strlen(barcode_digits) + 1);
  char trailer[] = "";
  step("barcode", f.barcode_job(p, digits.data(), trailer, 67, 2, 80, 1, 2));
  // QR Code, module 6, level M, no cut: the job feeds past the symbol itself.
  std::vector<char> url(qr_text, qr_text + std::strlen(qr_text) + 1);
  step("qr code", f.qr_job(p, url.data(), 6, 1, 0));

  // Real-time status, each answer read back before the next command (every write first discards
  // what has not been read).
  for (int n = 1; n <= 4; ++n) {
    step("status request", f.realtime_status(p, n));  // DLE EOT n
    char answer = 0;
    if (f.read(port, &answer, 1) == 1) outcome.status[n - 1] = static_cast<unsigned char>(answer);
  }
  step("cut", f.cut(p, 1));  // GS V 1: partial cut
  outcome.sent = outcome.failed_step.empty();
  return outcome;
}

template Outcome print_receipt(const Family&, int, const std::string&);
template Outcome print_receipt(const UniFamily&, int, const std::string&);

std::string status_words(int n, int answer) {
  if (answer < 0) return "no answer";
  api::Status s;
  api::decode_answer(n, static_cast<std::uint8_t>(answer), s);
  std::string words;
  const auto add = [&words](const char* word) { words += (words.empty() ? "" : ", ") + std::string(word); };
  switch (n) {
    case 1:  // printer status
      add(s.online ? "online" : "offline");
      add(s.drawer_high ? "drawer open" : "drawer closed");
      if (s.waiting_for_recovery) add("waiting for recovery");
      break;
    case 2:  // why off line
      add(s.cover_open ? "cover open" : "cover closed");
      if (s.paper_out) add("stopped: paper out");
      if (s.error) add("stopped: error");
      if (!s.cover_open && !s.paper_out && !s.error) add("printing");
      break;
    case 3:  // errors
      if (s.cutter_error) add("cutter error");
      if (s.unrecoverable_error) add("unrecoverable error");
      if (s.auto_recoverable_error) add("recoverable error");
      if (words.empty()) add("no error");
      break;
    default:  // paper sensors
      add(s.paper_out ? "paper out" : s.paper_near_end ? "paper near end" : "paper present");
      break;
  }
  return words;
}

}  // namespace ravo::demo
