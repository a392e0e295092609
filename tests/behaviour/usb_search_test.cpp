// The shared USB device search over made-up interface lists, in both test programs: which interface each
// open takes, which it skips, and its codes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ports/usb_search.h"

namespace {

using ravo::platform::interface_active;
using ravo::platform::interface_default;
using ravo::platform::interface_removed;
using ravo::platform::UsbInterface;
using ravo::platform::UsbInterfaceClass;
using namespace ravo::ports;

using List = std::optional<std::vector<UsbInterface>>;

// The prefix before the ids is 8 characters long and a full pair such as vid_0416&pid_5011 is 17,
// so the ids fill indexes 8 to 24, the window that the search reads. The instance can be replaced
// to put a vendor outside that window.
std::string device_path(const std::string& ids, const std::string& instance = "5&1a2b3c&0&1") {
  return "\\\\?\\usb#" + ids + "#" + instance + "#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
}

UsbInterface active(const std::string& path) { return UsbInterface{interface_active, true, path, path}; }
UsbInterface flagged(std::uint32_t flags, const std::string& path) { return UsbInterface{flags, true, path, path}; }
// Stands for an interface whose detail could not be read, hence the empty strings. By default it
// is active, because the search reads the detail of active interfaces only and would otherwise
// pass over it.
UsbInterface unreadable(std::uint32_t flags = interface_active) { return UsbInterface{flags, false, {}, {}}; }

const std::string p0416 = device_path("vid_0416&pid_5011");
// The same ids as p0416 in capitals. It tells the two comparisons apart: the vendor lists miss it,
// while the search by ids lower-cases the window and finds it.
const std::string upper0416 = "\\\\?\\USB#VID_0416&PID_5011#5&1A2B&0&1#{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
const std::string p22a0 = device_path("vid_22a0&pid_0001");
const std::string p2d37 = device_path("vid_2d37&pid_0002");
const std::string p0483 = device_path("vid_0483&pid_7540");
// A vendor that OpenUsb and uniOpenUsb pass over, used as filler in front of a printer.
// uniOpenUsbRead takes it, since that open tests no vendor.
const std::string other = device_path("vid_1234&pid_5678");

std::vector<UsbInterface> others(int count) {
  return std::vector<UsbInterface>(static_cast<std::size_t>(count), active(other));
}

// Works on its own copy of the list. The added interface lands at the index equal to the old
// length: after others(19) it is at index 19, the 20th looked at.
std::vector<UsbInterface> then(std::vector<UsbInterface> list, const UsbInterface& last) {
  list.push_back(last);
  return list;
}

// A code of 0 means an interface was taken, -1 that none was accepted, -2 that a detail could not
// be read and -3 that there was no list at all, which is what an empty optional stands for. The
// index counts skipped interfaces too.
struct Case {
  const char* why;
  UsbQuery query;
  List interfaces;
  int code;
  int found;  // index of the interface taken, -1 for none
};

TEST(UsbSearch, EachOpenTakesTheInterfaceItsRulesAccept) {
  // The rows work in pairs. In row 19 the active unreadable entry ends the search with -2 before
  // the printer behind it is reached; in row 21 the unreadable entry is a removed one, so it is
  // skipped and index 1 is taken. Row 18 shows that skipped interfaces use up the limit of 20 as
  // well: the printer at index 20 is not found although nothing before it was active.
  const Case cases[] = {
      /* 1*/ {"OpenUsb takes a listed vendor", open_usb_query(), std::vector{active(p0416)}, 0, 0},
      /* 2*/ {"the vendor test is case-sensitive", open_usb_query(), std::vector{active(upper0416)}, -1, -1},
      /* 3*/ {"the id test lower-cases the window", by_ids_query(0x0416, 0x5011), std::vector{active(upper0416)}, 0, 0},
      /* 4*/ {"both ids must match", by_ids_query(0x416, 0x5012), std::vector{active(p0416)}, -1, -1},
      /* 5*/ {"ids are four hex digits", by_ids_query(0x22A0, 1), std::vector{active(p0416), active(p22a0)}, 0, 1},
      /* 6*/ {"0x22A0 is not OpenUsb's", open_usb_query(), std::vector{active(p22a0)}, -1, -1},
      /* 7*/ {"0x22A0 is OpenUsbByHandle's", open_usb_by_handle_query(), std::vector{active(p22a0)}, 0, 0},
      /* 8*/ {"0x22A0 is not uniOpenUsb's", uni_open_usb_query(), std::vector{active(p22a0)}, -1, -1},
      /* 9*/ {"0x2D37 is OpenUsb's", open_usb_query(), std::vector{active(p2d37)}, 0, 0},
      /*10*/ {"0x2D37 is OpenUsbByHandle's", open_usb_by_handle_query(), std::vector{active(p2d37)}, 0, 0},
      /*11*/ {"0x2D37 is not uniOpenUsb's", uni_open_usb_query(), std::vector{active(p2d37)}, -1, -1},
      /*12*/
      {"uniOpenUsbRead tests no vendor", uni_open_usb_read_query(), std::vector{active(other), active(p0416)}, 0, 0},
      /*13*/ {"uniOpenUsb takes 0x0483", uni_open_usb_query(), std::vector{active(other), active(p0483)}, 0, 1},
      /*14*/
      {"removed, default and no flags are skipped, alone or beside active", open_usb_query(),
       std::vector{flagged(interface_active | interface_removed, p0416), flagged(interface_removed, p0416),
                   flagged(interface_default, p0416), flagged(interface_active | interface_default, p0416),
                   flagged(0, p0416), active(p0483)},
       0, 5},
      /*15*/
      {"uniOpenUsbRead skips them too", uni_open_usb_read_query(),
       std::vector{flagged(interface_removed, other), active(p2d37)}, 0, 1},
      /*16*/ {"the 20th interface is looked at", open_usb_query(), then(others(19), active(p0416)), 0, 19},
      /*17*/ {"the 21st never is", open_usb_query(), then(others(20), active(p0416)), -1, -1},
      /*18*/
      {"nor by uniOpenUsbRead", uni_open_usb_read_query(),
       then(std::vector<UsbInterface>(20, flagged(interface_removed, other)), active(p0416)), -1, -1},
      /*19*/
      {"an unreadable detail ends the search", open_usb_query(),
       std::vector{active(other), unreadable(), active(p0416)}, -2, -1},
      /*20*/
      {"...even for uniOpenUsbRead", uni_open_usb_read_query(), std::vector{unreadable(), active(other)}, -2, -1},
      /*21*/
      {"an inactive interface's detail is never read", open_usb_query(),
       std::vector{unreadable(interface_removed), active(p0416)}, 0, 1},
      /*22*/
      {"a match before the unreadable one wins", open_usb_query(), std::vector{active(p0416), unreadable()}, 0, 0},
      /*23*/ {"no set of interfaces", open_usb_query(), std::nullopt, -3, -1},
      /*24*/ {"an empty set", uni_open_usb_read_query(), std::vector<UsbInterface>{}, -1, -1},
      /*25*/
      {"only the window counts: a vendor later in the path is not seen", open_usb_query(),
       std::vector{active(device_path("vid_1234&pid_5678", "vid_0416"))}, -1, -1},
      /*26*/
      {"nor a vendor before it", open_usb_query(), std::vector{active("vid_0416usb#vid_1234&pid_5678#x")}, -1, -1},
      /*27*/
      {"a path too short for a window matches nothing", uni_open_usb_query(), std::vector{active("\\\\?\\usb#")}, -1,
       -1},
      /*28*/
      {"vendor 0 is vid_0000", by_ids_query(0, 0xFFFF), std::vector{active(device_path("vid_0000&pid_ffff"))}, 0, 0},
      /*29*/ {"the first of two accepted printers", open_usb_query(), std::vector{active(p0483), active(p0416)}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const UsbSearchResult result = search_usb_interfaces(c.query, c.interfaces);
    EXPECT_EQ(result.code, c.code);
    // This has to be an assertion that stops the test: going on with an unexpected match would
    // index the list with -1, or read a list that is not there.
    ASSERT_EQ(result.found.has_value(), c.found >= 0);
    if (result.found) {
      // The match is recognised by its path. That proves the index only because the expected path
      // occurs once in each row that has a match, which a new row should keep to.
      EXPECT_EQ(result.found->path, (*c.interfaces)[static_cast<std::size_t>(c.found)].path);
    }
  }
}

// A path that ends inside the window gives what there is: 14 characters leave the 6 of vid_04. One
// of 8 characters or fewer gives an empty window instead of failing.
TEST(UsbSearch, TheWindowIsCharacters8To24) {
  EXPECT_EQ(path_window(p0416), "vid_0416&pid_5011");
  EXPECT_EQ(path_window("\\\\?\\usb#vid_04"), "vid_04");
  EXPECT_EQ(path_window("\\\\?\\usb#"), "");
  EXPECT_EQ(path_window(""), "");
}

// find_usb_interface gets its list from a callback, to which it passes the class and the limit.
// The Open functions and the search by ids ask for USB devices, the two uni opens for USB
// printers.
TEST(UsbSearch, EachOpenListsItsClassAndAtMost20) {
  struct Expected {
    UsbQuery query;
    UsbInterfaceClass interface_class;
  };
  const Expected opens[] = {
      {open_usb_query(), UsbInterfaceClass::usb_device},
      {open_usb_by_handle_query(), UsbInterfaceClass::usb_device},
      {by_ids_query(1, 2), UsbInterfaceClass::usb_device},
      {uni_open_usb_query(), UsbInterfaceClass::usb_printer},
      {uni_open_usb_read_query(), UsbInterfaceClass::usb_printer},
  };
  for (const Expected& open : opens) {
    // The checks on class and limit sit inside the callback and would pass unnoticed if it were
    // not called, so the calls are counted.
    int asked = 0;
    const UsbSearchResult result = find_usb_interface(open.query, [&](UsbInterfaceClass which, std::size_t at_most) {
      ++asked;
      EXPECT_EQ(which, open.interface_class);
      EXPECT_EQ(at_most, 20u);
      return List(std::vector{active(p0416)});
    });
    EXPECT_EQ(asked, 1);
    // Vendor 0x0416 suits the four opens without ids. The query for ids 1 and 2 looks for
    // vid_0001&pid_0002 and finds nothing.
    EXPECT_EQ(result.code, open.query.by_ids ? -1 : 0) << "the made-up printer is 0416:5011";
  }
}

// An id must fit the four hex digits of the path, 0 to 0xFFFF. Each pair has one id outside that
// range, so the vendor and the product are both shown to be checked, at either end.
TEST(UsbSearch, IdsOutOfRangeAreRefusedBeforeAnythingIsListed) {
  // The last vendor is the lowest int, written as a subtraction because 0x80000000 would be an
  // unsigned literal.
  const int refused[][2] = {{0x10000, 1}, {-1, 1}, {1, 0x10000}, {1, -1}, {-0x7FFFFFFF - 1, 0}};
  for (const auto& ids : refused) {
    SCOPED_TRACE(std::to_string(ids[0]) + ", " + std::to_string(ids[1]));
    // The callback would return a list with a printer in it, so -4 together with a count of 0
    // shows that the ids were refused before the listing and not by a failed match.
    int asked = 0;
    const UsbSearchResult result =
        find_usb_interface(by_ids_query(ids[0], ids[1]), [&](UsbInterfaceClass, std::size_t) {
          ++asked;
          return List(std::vector{active(p0416)});
        });
    EXPECT_EQ(result.code, -4);
    EXPECT_EQ(asked, 0);
  }
  // Both ends of the range in one query: vendor 65535 becomes vid_ffff and product 0 becomes
  // pid_0000, padded to four digits.
  const UsbSearchResult edge = find_usb_interface(by_ids_query(0xFFFF, 0), [](UsbInterfaceClass, std::size_t) {
    return List(std::vector{active(device_path("vid_ffff&pid_0000"))});
  });
  EXPECT_EQ(edge.code, 0) << "65535 is in range";
}

}  // namespace
