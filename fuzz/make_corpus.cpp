// make_corpus.cpp - writes seed inputs for the fuzz targets from the worksheet builder:
//
//   make_corpus DIR [WORKBOOK...]   writes DIR/workbook/* (host header + worksheet), DIR/host_file/*
//                                   (scripts + worksheet) and DIR/render/* (render header + worksheet,
//                                   the WORKBOOKs given too)
//
// The seeds cover the builder's random workbooks, a dense one, and a few shapes that reach the walk's
// limits (the last row, 256 columns, a file that ends inside a sheet), each under several host
// behaviours. The committed corpus is these seeds merged with what fuzzing found, minimised.
#include "workbook_header.h"
#include "worksheet_builder.h"

#include <sc5filter.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace b = sc5::build;
using b::Bytes;

// A value attribute with a variant of 9 to 13 in its low bits.
uint8_t kValueAttr(int v) { return static_cast<uint8_t>(b::kValueAttr | (9 + v % 5)); }

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    if (!b::write_file(path.string(), bytes)) throw std::runtime_error("cannot write " + path.string());
}

using Host = fuzz::WorkbookHeader;

std::vector<Host> host_behaviours() {
    std::vector<Host> hosts;
    hosts.push_back({});                                       // whole range, no stops
    hosts.push_back({1, 3, 0x01 | 0x02 | 0x80, 3, 2, 0, {}});  // narrow range, stops, returns
    hosts.push_back({0, 0xFFFF, 0x02 | 0x08, 1, 1, 0, {}});    // stop after every cell, no query routine
    Host foreign{2, 9, 0x01 | 0x04 | 0x10, 4, 0, 0, {}};       // scrolling, then a foreign save block
    foreign.foreign.sheet = 1;
    foreign.foreign.row = 5;
    foreign.foreign.rec_row = -1;
    foreign.foreign.save_pos = 40;
    hosts.push_back(foreign);
    hosts.push_back({5, 2, 0x01 | 0x20 | 0x40 | 0x02, 0, 0, 0, {}});  // empty range, save after open
    hosts.push_back({0, 0xFFFF, 0x01 | 0x02, 5, 1, 7, {}});           // short reads, returns
    return hosts;
}

std::vector<std::pair<std::string, Bytes>> worksheets() {
    std::vector<std::pair<std::string, Bytes>> out;
    b::RandomShape small;
    small.sheets_max = 3;
    small.rows_max = 8;
    small.cells_per_row_max = 6;
    small.cols_max = 8;
    for (uint64_t seed = 1; seed <= 10; ++seed)
        out.emplace_back("random" + std::to_string(seed), b::random_workbook(seed, small).build());
    out.emplace_back("dense", b::dense_workbook(48, 6).build());

    // The walk's last row: a cell at row 32767 of a three-column sheet.
    b::Workbook last_row;
    last_row.rows = 32767;
    last_row.cols = 3;
    b::SheetSpec s;
    b::RowSpec r;
    r.row = 32767;
    r.cells.push_back({1, false, b::number_body(2.5), b::LenForm::Auto, {}});
    s.rows.push_back(r);
    last_row.sheets.push_back(s);
    out.emplace_back("last-row", last_row.build());

    // 256 columns, cells in the first and the last.
    b::Workbook wide;
    wide.rows = 2;
    wide.cols = 256;
    b::SheetSpec ws;
    b::RowSpec wr;
    wr.row = 1;
    wr.cells.push_back({0, false, b::label_body('\'', "left"), b::LenForm::Auto, {}});
    wr.cells.push_back({255, false, b::short_text_body("right"), b::LenForm::Long, {}});
    ws.rows.push_back(wr);
    wide.sheets.push_back(ws);
    out.emplace_back("wide", wide.build());

    // Numbers shown in every variant of the date-and-time class (attribute bytes 0x49 to 0x4D) and in
    // every group of both codings.
    b::Workbook formats;
    formats.rows = 40;
    formats.cols = 8;
    b::SheetSpec fs;
    for (int v = 0; v < 5; ++v) {
        b::RowSpec row;
        row.row = static_cast<int16_t>(v);
        row.cells.push_back({0, false, b::number_class11_body(36526.25, {static_cast<uint8_t>(0x49 + v), 0, 0}), b::LenForm::Auto, {}});
        for (uint8_t c = 1; c < 8; ++c) {
            const uint8_t code = static_cast<uint8_t>((c * 0x13 + v * 0x31) & 0xFF);
            row.cells.push_back({c, true, b::number_body(-12.345, {kValueAttr(v), code, static_cast<uint8_t>(c % 2 ? 16 : 0)}), b::LenForm::Auto, {}});
        }
        fs.rows.push_back(row);
    }
    formats.sheets.push_back(fs);
    out.emplace_back("formats", formats.build());

    // Long strings at the edges of the text: more further characters than the text holds, more than the
    // record holds, and a NUL among the first five.
    b::Workbook strings;
    strings.rows = 4;
    strings.cols = 3;
    b::SheetSpec ss;
    b::RowSpec sr;
    sr.row = 0;
    sr.cells.push_back({0, false, b::long_string_body("ABCDE", std::string(300, 'x'), {b::kValueAttr, 0, 0}, 255), b::LenForm::Auto, {}});
    sr.cells.push_back({1, true, b::long_string_body("ABCDE", std::string(20, 'y'), {b::kValueAttr, 0, 0}, 200), b::LenForm::Auto, {}});
    sr.cells.push_back({2, true, b::long_string_body(std::string("AB\0DE", 5), "tail", {b::kValueAttr, 0, 0}), b::LenForm::Auto, {}});
    ss.rows.push_back(sr);
    strings.sheets.push_back(ss);
    out.emplace_back("long-strings", strings.build());

    // A file that ends inside its second sheet, without a sheet-end record.
    b::Workbook cut = b::random_workbook(77, small);
    if (cut.sheets.size() < 2) cut.sheets.push_back(cut.sheets.front());
    cut.sheets.back().end_record = false;
    Bytes cut_bytes = cut.build();
    cut_bytes.resize(cut_bytes.size() - 3);
    out.emplace_back("cut", cut_bytes);
    return out;
}

// Scripts for fuzz_host_file: answer bytes, then operation bytes.
struct Script {
    std::string name;
    Bytes answers;
    Bytes ops;
};

std::vector<Script> host_scripts() {
    std::vector<Script> scripts;
    scripts.push_back({"honest-reader", {}, {9, 0}});
    // Fetch, seek inside and outside the buffer, tell, refill, from-end seeks.
    scripts.push_back({"stream", {}, {0, 200, 1, 2, 10, 0, 0, 0, 20, 2, 0xF6, 0xFF, 1, 0, 5, 3, 1, 2, 0, 0, 2, 0, 50}});
    // Failing, short and over-reported reads, a lying Tell, failed seeks, under the reader.
    scripts.push_back({"faults", {0x0D, 0x05, 0x06, 0x03, 0x02, 0x0B, 0x04, 0x1E, 0x07}, {0, 40, 2, 0, 3, 0, 9, 1}});
    // Block wrappers and opening further files, with names that need the bare-name request.
    scripts.push_back({"blocks", {0x02, 0x00, 0x02, 0x02}, {4, 16, 0, 5, 3, 0, 0, 6, 7, 0x08, 0x13, 0, 7, 0x44, 1, 8, 0x05, 0x21}});
    scripts.push_back({"short-reads", {0x2D, 0x15, 0x0D, 0x35, 0x1D, 0x2D, 0x0D}, {9, 3}});
    return scripts;
}

Bytes concat(const Bytes& a, const Bytes& c) {
    Bytes out = a;
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && !in) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

// fuzz_render's header: stop every byte 0 + 1 cells, flags (0x01 CSV guard, 0x02 column pages, 0x04 the
// columns of bytes 2 to 3, 0x08 info as text), first and last column.
std::vector<Bytes> render_headers() { return {{0, 0, 0, 0}, {2, 0x01 | 0x02, 0, 0}, {6, 0x04 | 0x08, 1, 3}}; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [WORKBOOK...]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const auto wb_dir = root / "workbook";
    const auto hf_dir = root / "host_file";
    std::filesystem::create_directories(wb_dir);
    std::filesystem::create_directories(hf_dir);
    const auto render_dir = root / "render";
    std::filesystem::create_directories(render_dir);

    const auto sheets = worksheets();
    const auto hosts = host_behaviours();
    int n = 0;
    for (size_t i = 0; i < sheets.size(); ++i) {
        // Every worksheet read whole by the plain host, and under two other behaviours in rotation.
        for (size_t k = 0; k < 3; ++k) {
            const Host& h = k == 0 ? hosts[0] : hosts[1 + (i + (k - 1) * 2) % (hosts.size() - 1)];
            write_file(wb_dir / ("seed-" + sheets[i].first + "-" + std::to_string(k)), concat(h.encode(), sheets[i].second));
            ++n;
        }
    }
    for (const Script& s : host_scripts()) {
        for (size_t i = 0; i < sheets.size(); i += 4) {
            Bytes in = {static_cast<uint8_t>(s.answers.size()), static_cast<uint8_t>(s.ops.size())};
            in = concat(concat(concat(in, s.answers), s.ops), sheets[i].second);
            write_file(hf_dir / ("seed-" + s.name + "-" + sheets[i].first), in);
            ++n;
        }
    }
    // Every worksheet under one of the render headers in rotation; each given workbook under all.
    const std::vector<Bytes> renders = render_headers();
    for (size_t i = 0; i < sheets.size(); ++i) {
        write_file(render_dir / ("seed-" + sheets[i].first), concat(renders[i % renders.size()], sheets[i].second));
        ++n;
    }
    for (int a = 2; a < argc; ++a) {
        const Bytes workbook = read_file(argv[a]);
        const std::string stem = std::filesystem::path(argv[a]).stem().string();
        for (size_t k = 0; k < renders.size(); ++k) {
            write_file(render_dir / ("seed-" + stem + "-" + std::to_string(k)), concat(renders[k], workbook));
            ++n;
        }
    }
    std::printf("%d seeds in %s\n", n, root.c_str());
    return 0;
}
