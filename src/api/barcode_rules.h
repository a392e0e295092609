#pragma once
// A job's one-dimensional barcode: the caller's data checked against the rules of its symbology, then
// the printer's GS k command in the form that carries a length byte (1D 6B m n d1...dn, m = 65...73).
// Data that the printer would refuse, print as something else, or read partly as commands is refused
// here, with nothing added.
//
// What each symbology takes:
// - UPC-A: 11 digits (the printer adds the check digit) or 12 (the last is the check digit, verified).
// - UPC-E: 6 digits (the zero-suppressed body; number system 0 and the check digit added by the
//   printer), 7 digits (number system '0' and the body) or 8 (number system '0', the body and the check
//   digit, verified against the UPC-A number the body stands for). Number system 1 and the 11- or
//   12-digit UPC-A forms that some printers convert are not taken.
// - EAN-13: 12 digits or 13 (check digit verified). EAN-8: 7 digits or 8 (check digit verified).
// - CODE39: one or more of 0-9 A-Z space - . $ / + %. The start/stop character '*' may stand at both
//   ends or at neither; it is not sent, since the printer adds its own either way (given ones would print
//   twice on some). A '*' anywhere else, or at one end only, is refused; so are lower-case letters.
// - ITF: an even number of digits, at least 2.
// - CODABAR: a start character A-D (or a-d), at least one of 0-9 - $ : / . +, a stop character A-D
//   (or a-d); start and stop may differ. Sent as given.
// - CODE93: one or more bytes 00-7F.
// - CODE128: bytes 00-7F in the printer's notation. The data start with a code set, {A, {B or {C; when
//   they do not, {B is put in front. '{' begins a special character: {A {B {C switch the code set,
//   {1 is FNC1, {2 {3 {4 FNC2-4 and {S a shift (these in sets A and B), {{ a '{' (set B). Set A holds
//   00-5F, set B 20-7F, set C pairs of digits (an odd digit before a switch or the end is refused). A
//   shift is followed by one plain character of the other set. At least one character or function
//   after the first code set.
// Every symbology: at most 255 bytes sent (what the length byte counts), code set prefix included.

#include <cstdint>
#include <vector>

namespace ravo::api {

// The symbologies in the order of the printer's m (65 + the value): the values of the plain-C API's
// RAVO_BARCODE_UPCA (0) ... RAVO_BARCODE_CODE128 (8).
enum class Symbology : int { upca, upce, ean13, ean8, code39, itf, codabar, code93, code128 };

inline constexpr int symbology_count = 9;

// Results of append_barcode (0 is RAVO_OK, -1 RAVO_ERR_ARGUMENT).
inline constexpr int barcode_appended = 0;
inline constexpr int barcode_refused = -1;

// Appends GS k m n and the data to send for `data` (NUL-terminated) in `symbology` (a Symbology value as
// an int, as the C API passes it) and returns barcode_appended. An unknown symbology, null data, or data
// the symbology does not take return barcode_refused and leave `out` as it was. Allocation failure
// (std::bad_alloc) is passed on, also with `out` as it was.
int append_barcode(int symbology, const char* data, std::vector<std::uint8_t>& out);

}  // namespace ravo::api
