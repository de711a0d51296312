// xlsx_text.h - a text as the content of an xlsx string element (<t>), so that a reader gets the same
// characters back.
//
// Besides XML's own escapes, xlsx readers take _xHHHH_ (four hex digits) in a string for the character
// U+HHHH; it is how the format holds the control characters XML cannot (byte 1 as _x0001_). A text
// that holds such a sequence literally gets its underscore written as _x005F_, so it reads back as
// written. A carriage return is a character reference, which XML readers keep (a raw one would be read
// as a line feed).
#pragma once

#include <string>
#include <string_view>

namespace sc5view {

// Appends the escaped UTF-8 text to `out`.
void append_xlsx_text(std::string_view utf8, std::string& out);

// Whether a reader must be told to keep the text's spaces as they are (xml:space="preserve"): it
// begins or ends with white space, or holds a tab, a line break or two spaces in a row.
bool xlsx_text_needs_preserve(std::string_view utf8);

}  // namespace sc5view
