// ods_styles.cpp - column, data and cell styles of the OpenDocument writer.
#include "ods_styles.h"

#include "number_text.h"
#include "ods_page_styles.h"
#include "ods_xml.h"
#include "sheet.h"

#include <cmath>
#include <cstdio>

namespace sc5view {

namespace {

// A width in characters as spreadsheet programs lay it out: seven pixels a character and five of
// padding, at 72 pixels to the inch, which is what a spreadsheet program makes of the same width in
// the xlsx output, so both files show the same columns.
std::string column_width(uint32_t chars) {
    // A width of 9 gives 9 * 7 + 5 = 68 pixels, written as 0.9444in. A width of 0 gets no padding
    // either and gives 0.0000in.
    const double pixels = chars >= 1 ? std::floor(chars * 7.0 + 0.5) + 5 : 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4fin", pixels / 72.0);
    return buf;
}

// Two formats with the same key share one data style, so every field that changes what
// write_data_style() writes has to be part of it. Date and time layouts count for the other styles
// too, which at worst gives two equal styles under different names.
std::string data_style_key(const NumberFormat& f) {
    std::string key = style_name(f.style);
    key += '/' + std::to_string(f.decimals) + (f.thousands ? "/t" : "/-") + (f.parentheses ? "/p" : "/-");
    key += '/' + std::to_string(static_cast<int>(f.date)) + '/' + std::to_string(static_cast<int>(f.time));
    return key;
}

void number_element(XmlOut& x, const NumberFormat& f) {
    const std::string d = std::to_string(f.decimals);
    // The minimum equals the number of places, so trailing zeros stay: with two places 1.5 shows
    // as 1.50.
    x.start("number:number").attr("number:decimal-places", d).attr("number:min-decimal-places", d);
    x.attr("number:min-integer-digits", "1");
    if (f.thousands) x.attr("number:grouping", "true");
    x.end();
}

// The body of a fixed or currency style: the sign, the number, and around them the parentheses of the
// negative part.
void fixed_body(XmlOut& x, const NumberFormat& f, bool negative_part) {
    // For a currency the text before the number is "$", or "($" in the negative part; a plain
    // fixed format outside the negative part has none, and then no empty text element is written.
    const std::string before = std::string(negative_part ? "(" : "") + (f.style == NumberStyle::Currency ? "$" : "");
    if (!before.empty()) x.element("number:text", before);
    number_element(x, f);
    if (negative_part) x.element("number:text", ")");
}

// Fixed and currency; with parentheses a positive style "<name>P0" and the named style for the
// negatives, which maps to the positive one every value above the greatest it shows in parentheses
// (negative_section_bound), so that a negative that rounds to zero shows without them.
void write_fixed(XmlOut& x, const std::string& name, const NumberFormat& f) {
    if (f.parentheses) {
        // No cell style names the P0 style, only the map below does; volatile asks the reader to
        // keep it although it looks unused.
        x.start("number:number-style").attr("style:name", name + "P0").attr("style:volatile", "true");
        fixed_body(x, f, false);
        x.end();
    }
    x.start("number:number-style").attr("style:name", name);
    // Without parentheses this one style serves all values; with them it is the negative part, and
    // the map sends the other values to P0.
    fixed_body(x, f, f.parentheses);
    if (f.parentheses)
        x.start("style:map").attr("style:condition", "value()>" + *negative_section_bound(f))
            .attr("style:apply-style-name", name + "P0").end();
    x.end();
}

// The long form gives a day or month two digits and a year four; the short year has two. A textual
// month in the short form is an abbreviated name, such as Mar.
void date_part(XmlOut& x, const char* element, bool long_form, bool textual = false) {
    x.start(element);
    if (long_form) x.attr("number:style", "long");
    if (textual) x.attr("number:textual", "true");
    x.end();
}

void write_date(XmlOut& x, const std::string& name, DateLayout layout) {
    // Month names in English, as the text view shows them, whatever the reader's language.
    x.start("number:date-style").attr("style:name", name).attr("number:language", "en").attr("number:country", "US");
    // For 5 March 2024 the layouts give 05-Mar-24, 05-Mar, Mar-24, 03/05/24, 03/05 and 2024-03-05,
    // in the order of the cases below.
    switch (layout) {
    case DateLayout::DayMonthYear:
    case DateLayout::DayMonth:
        date_part(x, "number:day", true);
        x.element("number:text", "-");
        date_part(x, "number:month", false, true);
        if (layout == DateLayout::DayMonthYear) {
            x.element("number:text", "-");
            date_part(x, "number:year", false);
        }
        break;
    case DateLayout::MonthYear:
        date_part(x, "number:month", false, true);
        x.element("number:text", "-");
        date_part(x, "number:year", false);
        break;
    case DateLayout::NumericMonthDayYear:
    case DateLayout::NumericMonthDay:
        date_part(x, "number:month", true);
        x.element("number:text", "/");
        date_part(x, "number:day", true);
        if (layout == DateLayout::NumericMonthDayYear) {
            x.element("number:text", "/");
            date_part(x, "number:year", false);
        }
        break;
    case DateLayout::Iso:
        date_part(x, "number:year", true);
        x.element("number:text", "-");
        date_part(x, "number:month", true);
        x.element("number:text", "-");
        date_part(x, "number:day", true);
        break;
    }
    x.end();
}

void write_time(XmlOut& x, const std::string& name, TimeLayout layout) {
    // Hours of the day: the time style folds whole days away, as the text view does.
    x.start("number:time-style").attr("style:name", name);
    date_part(x, "number:hours", true);
    x.element("number:text", ":");
    date_part(x, "number:minutes", true);
    // Five past eight and nine seconds shows as 08:05:09 with this layout, and as 08:05 with any
    // other.
    if (layout == TimeLayout::HoursMinutesSeconds) {
        x.element("number:text", ":");
        date_part(x, "number:seconds", true);
    }
    x.end();
}

// Writes the definition behind a name that data_style() gave out. The kind of element has to suit
// the value type that ods_value_kind() gives for the same format.
void write_data_style(XmlOut& x, const std::string& name, const NumberFormat& f) {
    const std::string d = std::to_string(f.decimals);
    switch (f.style) {
    // General has no data style: data_style() gives it an empty name and never stores it, so
    // write() does not come here with one.
    case NumberStyle::General: return;
    case NumberStyle::Currency:
    case NumberStyle::Fixed: write_fixed(x, name, f); return;
    case NumberStyle::Percent:
        x.start("number:percentage-style").attr("style:name", name);
        number_element(x, f);
        x.element("number:text", "%").end();
        return;
    case NumberStyle::Scientific:
        x.start("number:number-style").attr("style:name", name);
        x.start("number:scientific-number").attr("number:decimal-places", d).attr("number:min-decimal-places", d);
        // At least two exponent digits: 1500 with two places shows as 1.50E+03.
        x.attr("number:min-integer-digits", "1").attr("number:min-exponent-digits", "2").end();
        x.end();
        return;
    case NumberStyle::Date: write_date(x, name, f.date); return;
    case NumberStyle::Time: write_time(x, name, f.time); return;
    }
}

const char* text_align(uint16_t alignment) {
    switch (alignment) {
    case kAlignRight: return "end";
    case kAlignCentre: return "center";
    // Repeated text starts at the left as well; write() adds the repetition as a property of its
    // own.
    default: return "start";
    }
}

}  // namespace

// Times are dates here too, and their time style picks out the hours of the day. A currency is a
// plain float, since its "$" is only text within the data style.
OdsValueKind ods_value_kind(const NumberFormat& f) {
    switch (f.style) {
    case NumberStyle::Percent: return OdsValueKind::Percentage;
    case NumberStyle::Date:
    case NumberStyle::Time: return OdsValueKind::Date;
    default: return OdsValueKind::Float;
    }
}

std::string OdsStyles::column(uint32_t width) {
    auto it = columns_.find(width);
    // The name comes from the width itself, so equal widths share a style: every column of width 9
    // uses co9.
    if (it == columns_.end()) it = columns_.emplace(width, "co" + std::to_string(width)).first;
    return it->second;
}

std::string OdsStyles::data_style(const NumberFormat& f) {
    if (f.style == NumberStyle::General) return {};
    const std::string key = data_style_key(f);
    auto it = data_.find(key);
    // Numbered in order of first use: N1, N2 and so on. The format is stored beside the name
    // because write() needs it to write the definition.
    if (it == data_.end()) it = data_.emplace(key, std::make_pair("N" + std::to_string(data_.size() + 1), f)).first;
    return it->second.first;
}

// The text becomes a data style that consists of nothing else, so the cell shows it whatever its
// value is. The prefix T keeps these names apart from the N names, as both kinds go into the same
// cells_ keys.
std::string OdsStyles::fixed_text_cell(const std::string& text, uint16_t alignment) {
    auto it = fixed_texts_.find(text);
    if (it == fixed_texts_.end()) it = fixed_texts_.emplace(text, "T" + std::to_string(fixed_texts_.size() + 1)).first;
    return cell_of_data_style(it->second, alignment);
}

namespace {

// Packs a format and alignment into one number without building a string. The alignment takes bits
// 0 to 15, bit 16 says that there is a format, the style starts at 17, the two flags are 25 and
// 26, date starts at 27, time at 35 and decimals at 43. A field that grows beyond its bits would
// make different formats share a key.
uint64_t packed(const NumberFormat* f, uint16_t alignment) {
    uint64_t key = alignment;
    if (!f) return key;
    key |= uint64_t{1} << 16;
    key |= uint64_t{static_cast<uint8_t>(f->style)} << 17 | uint64_t{f->thousands} << 25 | uint64_t{f->parentheses} << 26;
    key |= uint64_t{static_cast<uint8_t>(f->date)} << 27 | uint64_t{static_cast<uint8_t>(f->time)} << 35;
    return key | uint64_t{f->decimals} << 43;
}

}  // namespace

// Looks the style up by number first, so the string keys of data_style() and cell_of_data_style()
// are built only for a combination not met before. No format and General have different keys here
// but end in the same cell style, as both have an empty data style name.
const std::string& OdsStyles::cell(const NumberFormat* format, uint16_t alignment) {
    const uint64_t key = packed(format, alignment);
    auto it = found_.find(key);
    if (it == found_.end())
        it = found_.emplace(key, cell_of_data_style(format ? data_style(*format) : std::string(), alignment)).first;
    return it->second;
}

std::string OdsStyles::cell_of_data_style(const std::string& data, uint16_t alignment) {
    auto key = std::make_pair(data, alignment);
    auto it = cells_.find(key);
    // One cell style for each pair of data style and alignment: N1 aligned left and N1 aligned
    // right become two styles.
    if (it == cells_.end()) it = cells_.emplace(key, "ce" + std::to_string(cells_.size() + 1)).first;
    return it->second;
}

// Adds a table with a default page setup and returns its name, ta1 for the first. Call it once for
// each table, as every call adds another style.
std::string OdsStyles::table() {
    tables_.emplace_back();
    return "ta" + std::to_string(tables_.size());
}

// Applies to the table added last, so table() has to come first, and the page has to be set before
// the next table is added.
void OdsStyles::set_table_page(const PageSetup& page) { tables_.back() = page; }

// Writes the definitions of all the names given out so far, so it has to run after the last style
// was asked for: a name given out later would have no definition in this output.
bool OdsStyles::write(xmlTextWriterPtr w) const {
    XmlOut x(w);
    x.start("office:automatic-styles");
    for (size_t i = 0; i < tables_.size(); ++i) {
        // The name is rebuilt from the position, so it has to follow the same numbering as
        // table().
        x.start("style:style").attr("style:name", "ta" + std::to_string(i + 1)).attr("style:family", "table");
        // Only a reference: the master page itself is defined by ods_page_styles(), which has to
        // be given the same page setups.
        x.attr("style:master-page-name", ods_master_page(tables_[i])).end();
    }
    for (const auto& [width, name] : columns_) {
        x.start("style:style").attr("style:name", name).attr("style:family", "table-column");
        x.start("style:table-column-properties").attr("style:column-width", column_width(width)).end();
        x.end();
    }
    for (const auto& [key, named] : data_) write_data_style(x, named.first, named.second);
    for (const auto& [text, name] : fixed_texts_) {
        x.start("number:number-style").attr("style:name", name);
        x.element("number:text", text).end();
    }
    for (const auto& [key, name] : cells_) {
        const auto& [data, alignment] = key;
        x.start("style:style").attr("style:name", name).attr("style:family", "table-cell");
        // An empty name stands for General or no format; the attribute is then left out rather
        // than naming a style that does not exist.
        if (!data.empty()) x.attr("style:data-style-name", data);
        // Makes the reader use the alignment given below instead of choosing one by the type of
        // the value, which would put numbers on the right.
        x.start("style:table-cell-properties").attr("style:text-align-source", "fix");
        if (alignment == kAlignRepeat) x.attr("style:repeat-content", "true");
        x.end();
        x.start("style:paragraph-properties").attr("fo:text-align", text_align(alignment)).end();
        x.end();
    }
    x.end();
    return x.ok();
}

}  // namespace sc5view
