// The registry template and the records, from inside the library.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "RavoPrinterDll.h"
#include "base/registry.h"
#include "ports/registries.h"
#include "pseudo_terminal.h"

namespace {

using ravo::base::LowSixteenBitIds;
using ravo::base::WholeIntIds;

// Plain numbers hold nothing that a close could free.
struct NothingHeld {
  static void retain(int) {}
  static void release(int) {}
};

template <class Ids>
using Registry = ravo::base::Registry<int, Ids, NothingHeld>;

// A registry must be told how its entries live: without a lifetime, or with one that lacks a hook, the
// type cannot be named, so no list of devices can be made that a close could pull out from under a call.
struct OnlyRetains {
  static void retain(int) {}
};
template <class... Parameters>
concept registry_type = requires {
  typename ravo::base::Registry<Parameters...>;
};
static_assert(registry_type<int, WholeIntIds, NothingHeld>);
static_assert(!registry_type<int, WholeIntIds>, "the lifetime has no default");
static_assert(!registry_type<int, WholeIntIds, OnlyRetains>, "both hooks are required");
static_assert(!registry_type<ravo::ports::SerialRecord, LowSixteenBitIds, ravo::ports::UsbPortUse>,
              "a lifetime is for its own records");

template <class Rule>
void add_three_entries(Registry<Rule>& registry) {
  EXPECT_EQ(registry.append(10), 1);
  EXPECT_EQ(registry.append(20), 2);
  EXPECT_EQ(registry.append(30), 3);
}

struct IdCase {
  int id;
  int sixteen_bit;  // value found with the serial and parallel rule, 0 for none
  int whole_int;    // value found with the USB, network and unified rule
};

TEST(Registry, ResolvesIdsByEachRule) {
  const IdCase cases[] = {
      {1, 10, 10},     {3, 30, 30}, {0, 30, 30},  // 0 is the most recent entry
      {4, 0, 0},                                  // beyond the count
      {65537, 10, 0},                             // the low 16 bits of 65537 are 1
      {65536, 30, 0},                             // ... of 65536 are 0
      {-1, 0, 0},                                 // 65535 with 16 bits; negative with the whole int
      {-65535, 10, 0},
  };
  Registry<LowSixteenBitIds> narrow;
  Registry<WholeIntIds> whole;
  add_three_entries(narrow);
  add_three_entries(whole);
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(narrow.find(c.id).value_or(0), c.sixteen_bit);
    EXPECT_EQ(whole.find(c.id).value_or(0), c.whole_int);
    EXPECT_EQ(whole.with_entry(c.id, 0, [](int value) { return value + 1; }), c.whole_int ? c.whole_int + 1 : 0);
  }
}

TEST(Registry, RemovingMovesLaterEntriesDown) {
  Registry<WholeIntIds> registry;
  add_three_entries(registry);
  EXPECT_EQ(registry.remove(1).value_or(0), 10);
  EXPECT_EQ(registry.find(1).value_or(0), 20);
  EXPECT_EQ(registry.find(2).value_or(0), 30);
  EXPECT_FALSE(registry.find(3).has_value());
  EXPECT_EQ(registry.remove(0).value_or(0), 30) << "0 removes the last entry";
  EXPECT_EQ(registry.count(), 1);
  EXPECT_FALSE(registry.remove(2).has_value());
  EXPECT_EQ(registry.append(40), 2) << "an id is the new count";
}

TEST(Registry, AnEmptyRegistryResolvesNothing) {
  Registry<LowSixteenBitIds> registry;
  for (int id : {0, 1, -1, 65536}) EXPECT_FALSE(registry.find(id).has_value());
  EXPECT_FALSE(registry.remove(0).has_value());
}

TEST(PortRecords, KeepTheFirstTenCharactersOfTheName) {
  ravo::testing::PseudoTerminal pty;
  char folder[] = "/tmp/ravo-name-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string link = std::string(folder) + "/printer-with-a-long-name";
  ASSERT_EQ(::symlink(pty.device().c_str(), link.c_str()), 0);

  ASSERT_EQ(OpenComA(const_cast<char*>(link.c_str()), 9600), 1) << "the whole name is opened";
  EXPECT_EQ(std::string(ravo::ports::serial_ports.find(1)->name), link.substr(0, 10));
  ASSERT_EQ(OpenLptA(const_cast<char*>(pty.device().c_str())), -1) << "in use as a serial port";
  EXPECT_EQ(CloseCom(1), 1);
  ASSERT_EQ(OpenLptA(const_cast<char*>(link.c_str())), 1);
  EXPECT_EQ(std::string(ravo::ports::parallel_ports.find(1)->name), link.substr(0, 10));
  EXPECT_EQ(CloseLpt(1), 1);

  ::unlink(link.c_str());
  ::rmdir(folder);
}

}  // namespace
