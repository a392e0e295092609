/*
 * Builds the filter's settings in two passes over one table, first with the PPD's defaults and
 * then with the job's options, so the job's choice wins. Each row of option_rows joins an option's
 * keyword to its choices and to a function that stores the chosen value, and choose does the
 * matching for both passes. An unknown choice or an unreadable PPD adds a warning and leaves the
 * settings as they were. The head's width comes from the PPD alone.
 */
#include "filter_settings.h"

#include <cups/cups.h>
#include <cups/ppd.h>

#include <cctype>
#include <cstdlib>
#include <span>

namespace ravo::cups {

namespace {

struct Choice {
  const char* keyword;
  int value;
};

struct OptionRow {
  const char* keyword;
  std::span<const Choice> choices;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*apply)(ReceiptSettings&, int);
};

// The numbers of dithers, cuts and drawers are cast straight to the enums image::Dither, CutAfter
// and Drawer, so they must stay in step with those enumerators.
constexpr Choice dithers[] = {{"Threshold", 0}, {"FloydSteinberg", 1}, {"Atkinson", 2}, {"Bayer", 3}};
constexpr Choice darkness[] = {{"Lightest", -2}, {"Lighter", -1}, {"Normal", 0}, {"Darker", 1}, {"Darkest", 2}};
constexpr Choice blank_rows[] = {{"Trim", 0}, {"Keep", 1}};
constexpr Choice cuts[] = {{"Never", 0}, {"Page", 1}, {"Job", 2}};
constexpr Choice drawers[] = {{"Never", 0}, {"BeforeJob", 1}, {"AfterJob", 2}};
constexpr Choice drawer_pins[] = {{"Pin2", 0}, {"Pin5", 1}};

const OptionRow option_rows[] = {
    {"Dither", dithers, [](ReceiptSettings& s, int v) { s.dither = static_cast<image::Dither>(v); }},
    {"Darkness", darkness, [](ReceiptSettings& s, int v) { s.darkness = v; }},
    {"BlankRows", blank_rows, [](ReceiptSettings& s, int v) { s.keep_blank_rows = v == 1; }},
    {"CutAfter", cuts, [](ReceiptSettings& s, int v) { s.cut = static_cast<CutAfter>(v); }},
    {"CashDrawer", drawers, [](ReceiptSettings& s, int v) { s.drawer = static_cast<Drawer>(v); }},
    {"DrawerPin", drawer_pins, [](ReceiptSettings& s, int v) { s.drawer_pin = v; }},
};

// The attribute of the PPDs that gives the print head's width in dots.
constexpr const char* head_dots_attribute = "RavoHeadDots";

// Keywords compared as CUPS compares option names, without regard to case.
bool same_keyword(const char* a, const char* b) {
  // tolower is undefined for negative values, so each char goes through unsigned char first.
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  // The loop stops at the end of the shorter text, and the two match only if both ended there.
  // "Cut" against "CutAfter" stops with a zero against 'A' and is no match.
  return *a == *b;
}

void choose(FilterSettings& settings, const OptionRow& row, const char* choice) {
  for (const Choice& c : row.choices)
    if (same_keyword(c.keyword, choice)) {
      row.apply(settings.receipt, c.value);
      return;
    }
  settings.warnings.push_back(std::string("unknown choice ") + choice + " for " + row.keyword);
}

}  // namespace

FilterSettings read_settings(const char* ppd_path, const char* options) {
  FilterSettings settings;
  if (ppd_path != nullptr && *ppd_path != '\0') {
    if (ppd_file_t* ppd = ppdOpenFile(ppd_path)) {
      for (const OptionRow& row : option_rows)
        if (ppd_option_t* option = ppdFindOption(ppd, row.keyword)) choose(settings, row, option->defchoice);
      // A value that does not start with a number reads as 0, which means the raster's whole width
      // is printed.
      if (ppd_attr_t* attr = ppdFindAttr(ppd, head_dots_attribute, nullptr); attr != nullptr && attr->value)
        settings.head_dots = static_cast<std::uint32_t>(std::strtoul(attr->value, nullptr, 10));
      // The choices were turned into numbers and the warnings hold their own copies of the text,
      // so nothing in the settings points into the PPD once it is closed.
      ppdClose(ppd);
    } else {
      settings.warnings.push_back(std::string("cannot read the PPD ") + ppd_path);
    }
  }
  // cupsParseOptions allocates the array, so it starts as null with a count of 0 and must be freed
  // with the count returned.
  cups_option_t* parsed = nullptr;
  const int count = cupsParseOptions(options != nullptr ? options : "", 0, &parsed);
  for (const OptionRow& row : option_rows)
    if (const char* choice = cupsGetOption(row.keyword, count, parsed)) choose(settings, row, choice);
  cupsFreeOptions(count, parsed);
  return settings;
}

}  // namespace ravo::cups
