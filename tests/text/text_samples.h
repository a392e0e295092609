/*
 * Holds one compile-time table of short UTF-8 strings, which callers walk in order, either
 * encoding each sample from a fresh state or carrying one state through them all, so that
 * reordering entries can change the bytes of the second kind.
 */
#pragma once
// Sample strings in about twenty scripts, encoded over every profile by the text tests of both builds.

#include <string_view>

namespace ravo::testing {

// The script name is also a lookup key in the page-switching test and a column of the transcript,
// so it should stay unique.
struct TextSample {
  const char* script;
  std::string_view utf8;
};

// A hex escape takes in every hex digit after it; the space behind \x7F and \x85 ends it.
inline constexpr TextSample text_samples[] = {
    {"English", "Total due: $12.50 (VAT 20%) #42 @ 10:30\n"},
    {"French", "Café crème, façade, œuvre à 3,50 €\n"},
    {"German", "Größe: Straße, Äpfel, Öl, Übung\n"},
    {"Spanish", "¿Dónde está el niño? ¡Mañana!\n"},
    {"Portuguese", "Ação, pão, irmã, você, avô\n"},
    {"Nordic", "Æble, øl, Åse; Þórður, Ðóra\n"},
    {"Polish", "Zażółć gęślą jaźń\n"},
    {"Czech", "Příliš žluťoučký kůň úpěl ďábelské ódy\n"},
    {"Hungarian", "Árvíztűrő tükörfúrógép\n"},
    {"Turkish", "Iğdır'da şöför çay içti: İstanbul\n"},
    {"Greek", "Καλημέρα κόσμε, ΑΒΓΔ ΐΰ\n"},
    {"Russian", "Съешь же ещё этих мягких французских булок\n"},
    {"Ukrainian", "Ґанок, їжак, єнот, і\n"},
    {"Serbian", "Ђорђе, Љубав, Његош, Џеп\n"},
    {"Baltic", "Ąžuolas, ėriukas; Ģimene, ķēde, ļoti, ņemt\n"},
    {"Hebrew", "שלום עולם ₪5\n"},
    {"Arabic", "مرحبا بالعالم ٣٤٥\n"},
    {"Vietnamese", "Tiếng Việt: đường phố, ơn, ư\n"},
    {"Chinese", "收据 合计：¥38.00 谢谢\n"},
    {"Japanese", "レシート ありがとう 東京\n"},
    {"Korean", "영수증 감사합니다\n"},
    {"Thai", "ขอบคุณ\n"},
    {"Symbols", "┌─┐│└┘ ░▒▓ ½ ° ± µ ™ … • 😀\n"},
    {"Controls", "tab\there\rcr \x7F del \xC2\x85 nel\n"},
};

}  // namespace ravo::testing
