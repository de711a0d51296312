// test_reader.cpp - the worksheet reader's 512-byte buffer over the host file: numbers assembled in file
// order, one host Read per 512 bytes, steps back that stay inside the buffer cost no host call, the end of
// the file stays the end, and a host that misreports or fails is survived. Host calls are counted through
// the memory file's log; the reading position is what VwStreamTell records.
#include <filter_session.h>

#include <gtest/gtest.h>

#include <functional>

namespace sc5::test {
namespace {

using namespace sc5::build;

using GetInt = int16_t (*)(Sc5Proc*);
using GetLong = int32_t (*)(Sc5Proc*);
using GetRecLen = int16_t (*)(Sc5Proc*);
using XbSeek = int32_t (*)(int32_t, int16_t, Sc5Proc*);

// Bytes whose every value is below 0x80, so that get_rec_len takes exactly one of them.
Bytes pattern(size_t n) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((i * 7 + 3) % 0x7F);
    return out;
}

// The reader of a fresh instance over `bytes`, put at `pos` the way a host returns to a save point
// (VwSetData, VwStreamSeek). The file's log starts empty after that.
class Reader {
public:
    explicit Reader(Bytes bytes, int32_t pos = 0) : s_(std::move(bytes), true) {
        go_to(pos);
        s_.file.clear_log();
    }

    // Returns to `pos` through a save block; the result of VwStreamSeek.
    int32_t go_to(int32_t pos) {
        Sc5Save block{};
        block.save_pos = pos;
        s_.inst.restore(block);
        return s_.inst.seek();
    }
    int32_t position() {
        s_.inst.tell();
        return s_.inst.save().save_pos;
    }
    // One byte: get_rec_len takes a single byte below 0x80 and returns it.
    int byte() { return rec_len(); }
    int16_t rec_len() { return get_rec_len_(proc()); }
    int16_t get_int() { return get_int_(proc()); }
    int32_t get_long() { return get_long_(proc()); }
    int32_t seek(int32_t pos, int16_t mode) { return xbseek_(pos, mode, proc()); }

    TestFile& file() { return s_.file; }
    Session& session() { return s_; }

private:
    Sc5Proc* proc() { return s_.inst.proc(); }
    Session s_;
    GetInt get_int_ = exported<GetInt>("get_int");
    GetLong get_long_ = exported<GetLong>("get_long");
    GetRecLen get_rec_len_ = exported<GetRecLen>("get_rec_len");
    XbSeek xbseek_ = exported<XbSeek>("xbseek");
};

// The log in a compact form: "S<offset>" for a Seek from the start, "R<wanted>:<reported>" for a Read.
std::string calls(const TestFile& file) {
    std::string out;
    for (const FileCall& c : file.log()) {
        if (!out.empty()) out += ' ';
        if (c.op == FileOp::Seek) out += (c.a == 0 ? "S" : "S?") + std::to_string(c.b);
        else if (c.op == FileOp::Read) out += "R" + std::to_string(c.a) + ":" + std::to_string(c.b);
        else out += "?";
    }
    return out;
}

TEST(ReaderNumbers, AssembledFromTheFileOrderOfTheirBytes) {
    struct Case {
        Bytes bytes;
        char op;  // i get_int, l get_long, r get_rec_len
        int32_t value;
        int32_t advance;
    } cases[] = {
        {{0x34, 0x12}, 'i', 0x1234, 2},        {{0xFE, 0xFF}, 'i', -2, 2},
        {{0x00, 0x80}, 'i', -32768, 2},        {{0xFF, 0x7F}, 'i', 32767, 2},
        {{0x10, 0, 0, 0}, 'l', 16, 4},         {{0, 0, 0, 0x01}, 'l', 1 << 24, 4},
        {{0x78, 0x56, 0x34, 0x12}, 'l', 0x12345678, 4},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 'l', -1, 4}, {{0, 0, 0, 0x80}, 'l', INT32_MIN, 4},
        {{0x05}, 'r', 5, 1},                   {{0x7F}, 'r', 127, 1},
        {{0x80, 0x80}, 'r', 128, 2},           {{0x81, 0x00}, 'r', 256, 2},
        {{0x80, 0x05}, 'r', 5, 2},             {{0x80, 0x00}, 'r', 0, 2},
        {{0xFF, 0xFF}, 'r', 32767, 2},
    };
    for (const Case& c : cases) {
        Bytes file = c.bytes;
        append(file, Bytes{0x11, 0x22});  // something after, so the end of the file plays no part
        Reader r(file);
        const int32_t value = c.op == 'i' ? r.get_int() : c.op == 'l' ? r.get_long() : r.rec_len();
        EXPECT_EQ(value, c.value) << c.op << " case " << (&c - cases);
        EXPECT_EQ(r.position(), c.advance) << c.op << " case " << (&c - cases);
    }
}

TEST(ReaderNumbers, MissingBytesAtTheEndReadAs0xFF) {
    EXPECT_EQ(Reader({0x34}).get_int(), static_cast<int16_t>(0xFF34));
    EXPECT_EQ(Reader({0x01, 0x02}).get_long(), static_cast<int32_t>(0xFFFF0201u));
    EXPECT_EQ(Reader({}).rec_len(), 32767);
    EXPECT_EQ(Reader({0x85}).rec_len(), 0x05FF);
}

TEST(ReaderBuffer, OneHostReadPer512Bytes) {
    const Bytes bytes = pattern(1300);
    Reader r(bytes);
    for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(r.byte(), bytes[i]) << "byte " << i;
    EXPECT_EQ(calls(r.file()), "S0 R512:512 S512 R512:512 S1024 R512:276");
    EXPECT_EQ(r.position(), 1300);
    r.file().clear_log();
    EXPECT_EQ(r.get_int(), -1);
    EXPECT_EQ(calls(r.file()), "S1300 R512:0 S1300 R512:0") << "every fetch at the end tries again, at the end";
}

TEST(ReaderBuffer, OpenReadsFromPositionZeroAndASmallFileOnce) {
    Workbook wb;
    wb.sheets.resize(2);
    wb.sheets[0].settings = record(kDefaults, defaults_body(12, 1, 3));
    const Bytes bytes = wb.build();
    ASSERT_LT(bytes.size(), 512u);
    Session s(bytes, true);
    ASSERT_EQ(s.inst.open(), 0);
    EXPECT_EQ(calls(s.file), "S0 R512:" + std::to_string(bytes.size()));
}

TEST(ReaderEnd, TheEndStaysTheEndWithoutWrappingAndAnEarlierPositionReadsAgain) {
    const Bytes bytes = pattern(600);
    Reader r(bytes);
    r.file().set_logging(false);
    for (size_t i = 0; i < bytes.size(); i += 2) ASSERT_EQ(r.get_int(), static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    EXPECT_EQ(r.get_int(), -1);
    const int32_t at_end = r.position();
    EXPECT_GE(at_end, 600);

    // Far more fetches than a 16-bit counter holds: each is the end again, and the position stays put.
    const uint64_t reads_before = r.file().calls(FileOp::Read);
    for (int i = 0; i < 40000; ++i) ASSERT_EQ(r.get_int(), -1) << "fetch pair " << i;
    EXPECT_EQ(r.position(), at_end);
    EXPECT_EQ(r.file().calls(FileOp::Read) - reads_before, 80000u) << "one read attempt per fetch";

    EXPECT_EQ(r.go_to(100), 0);
    EXPECT_EQ(r.get_int(), static_cast<int16_t>(bytes[100] | bytes[101] << 8));
}

TEST(ReaderSteps, BackOverAHeaderInsideTheBufferCostsNoHostCall) {
    Bytes bytes = pattern(1000);
    bytes[100] = kCell;
    bytes[101] = 0x80;  // two-byte length 5
    bytes[102] = 0x05;
    Reader r(bytes);
    EXPECT_EQ(r.byte(), bytes[0]);  // the buffer now holds bytes 0 to 511
    EXPECT_EQ(r.seek(100, 0), 0);
    r.file().clear_log();
    EXPECT_EQ(r.byte(), kCell);
    EXPECT_EQ(r.rec_len(), 5);
    EXPECT_EQ(r.seek(-3, 1), 0);
    EXPECT_EQ(r.position(), 100);
    EXPECT_EQ(r.byte(), kCell);
    EXPECT_EQ(calls(r.file()), "");
}

TEST(ReaderSteps, BackAcrossTheBufferStartDropsTheBufferAndRefillsFromTheHeader) {
    Bytes bytes = pattern(1300);
    bytes[511] = kCell;  // the last byte of the first buffer
    bytes[512] = 0x81;   // two-byte length 256, in the next buffer
    bytes[513] = 0x00;
    Reader r(bytes);
    EXPECT_EQ(r.byte(), bytes[0]);
    EXPECT_EQ(r.seek(511, 0), 0);
    EXPECT_EQ(r.byte(), kCell);
    r.file().clear_log();
    EXPECT_EQ(r.rec_len(), 256);
    EXPECT_EQ(calls(r.file()), "S512 R512:512");
    r.file().clear_log();
    EXPECT_EQ(r.seek(-3, 1), 0);
    EXPECT_EQ(calls(r.file()), "S511") << "the buffer is dropped and the host file put at the header";
    EXPECT_EQ(r.position(), 511);
    r.file().clear_log();
    EXPECT_EQ(r.byte(), kCell);
    EXPECT_EQ(calls(r.file()), "S511 R512:512");
    EXPECT_EQ(r.rec_len(), 256);
}

TEST(ReaderSteps, OnlyPositionsInsideTheValidBytesStayInTheBuffer) {
    const Bytes bytes = pattern(1300);
    Reader r(bytes);
    EXPECT_EQ(r.byte(), bytes[0]);
    r.file().clear_log();
    EXPECT_EQ(r.seek(511, 0), 0);
    EXPECT_EQ(r.seek(0, 0), 0);
    EXPECT_EQ(calls(r.file()), "");
    EXPECT_EQ(r.seek(512, 0), 0);
    EXPECT_EQ(calls(r.file()), "S512") << "the first byte after the buffer lies outside it";
    EXPECT_EQ(r.byte(), bytes[512]);
    EXPECT_EQ(r.seek(600, 2), 0);
    EXPECT_EQ(r.position(), 600) << "any mode but 1 counts from the start";

    // A short last buffer: its valid part ends at the end of the file.
    EXPECT_EQ(r.seek(1200, 0), 0);
    EXPECT_EQ(r.byte(), bytes[1200]);
    r.file().clear_log();
    EXPECT_EQ(r.seek(1299, 0), 0);
    EXPECT_EQ(calls(r.file()), "");
    EXPECT_EQ(r.seek(1300, 0), 0);
    EXPECT_EQ(calls(r.file()), "S1300");
}

TEST(ReaderSaveAndReturn, SeekReturnsToTheByteAfterTheTell) {
    const Bytes bytes = pattern(2000);
    Reader r(bytes);
    for (int i = 0; i < 300; ++i) r.byte();
    r.session().inst.tell();
    for (int i = 0; i < 700; ++i) r.byte();
    EXPECT_EQ(r.session().inst.seek(), 0);
    EXPECT_EQ(r.byte(), bytes[300]);
    EXPECT_EQ(r.position(), 301);
}

TEST(ReaderSaveAndReturn, EveryRefillPositionsTheHostFileFirst) {
    const Bytes bytes = pattern(1300);
    Reader r(bytes);
    for (int i = 0; i < 510; ++i) r.byte();
    // Somebody else moves the host file.
    BlockFile* handle = r.file().handle();
    ASSERT_EQ(handle->Seek(handle, SC5_SEEK_FROM_START, 1000), 0);
    for (size_t i = 510; i < 520; ++i) EXPECT_EQ(r.byte(), bytes[i]) << "byte " << i;
}

TEST(ReaderHostFaults, AFailedReadIsTheEndUntilTheNextFetchTriesAgain) {
    const Bytes bytes = pattern(100);
    Reader r(bytes);
    r.file().fail_call(FileOp::Read, 1);
    // The low byte meets the failure (0xFF); the high byte is read anew from the same place: byte 0.
    EXPECT_EQ(r.get_int(), static_cast<int16_t>(bytes[0] << 8 | 0xFF));
    EXPECT_EQ(r.byte(), bytes[1]);
}

TEST(ReaderHostFaults, AFailedSeekIsReportedAndTheNextFetchPositionsAgain) {
    const Bytes bytes = pattern(1300);
    Reader r(bytes);
    EXPECT_EQ(r.byte(), bytes[0]);
    r.file().fail_call(FileOp::Seek, 1);
    EXPECT_EQ(r.go_to(700), -1);
    r.file().clear_log();
    EXPECT_EQ(r.byte(), bytes[700]);
    EXPECT_EQ(calls(r.file()), "S700 R512:512");
}

// A host that calls a reader routine from an output routine while the walk sends the empty cells before
// a cell record (whose header the walk has already read) finds the reader on that record's type byte,
// where the reader stands between two records; once it puts the reader back there, the read goes on as
// if nothing had happened.
TEST(ReaderInsideARead, ARoutineCalledBeforeAWaitingCellFindsTheReaderOnItsRecord) {
    Workbook wb;
    wb.rows = 4;
    wb.cols = 8;
    wb.sheets.push_back({{}, {{0, {}, {}, {{3, false, number_body(2.5)}, {5, false, label_body('\'', "ab")}}}}});
    const Bytes bytes = wb.build();
    using Tell = int32_t (*)(CharStream*, Sc5Proc*);
    const Tell tell = exported<Tell>("VwStreamTell");
    const GetInt get_int = exported<GetInt>("get_int");
    const GetLong get_long = exported<GetLong>("get_long");
    const GetRecLen get_rec_len = exported<GetRecLen>("get_rec_len");
    const XbSeek xbseek = exported<XbSeek>("xbseek");
    const auto le = [&](int32_t pos, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | bytes.at(static_cast<size_t>(pos + i));
        return v;
    };
    struct Case {
        const char* what;
        std::function<int32_t(Sc5Proc*)> call;  // what the host's routine calls
        std::function<int32_t(int32_t)> expect; // its answer, from the record's position in the file
    } cases[] = {
        {"get_int", [&](Sc5Proc* p) { return int32_t{get_int(p)}; },
         [&](int32_t pos) { return int32_t{static_cast<int16_t>(le(pos, 2))}; }},
        {"get_long", [&](Sc5Proc* p) { return get_long(p); },
         [&](int32_t pos) { return static_cast<int32_t>(le(pos, 4)); }},
        {"get_rec_len", [&](Sc5Proc* p) { return int32_t{get_rec_len(p)}; },
         [&](int32_t pos) { return static_cast<int32_t>(le(pos, 1)); }},
        {"xbseek 2 ahead, then get_int",
         [&](Sc5Proc* p) { return xbseek(2, 1, p) == 0 ? int32_t{get_int(p)} : -1; },
         [&](int32_t pos) { return int32_t{static_cast<int16_t>(le(pos + 2, 2))}; }},
    };

    Recorder undisturbed;
    {
        TestFile file(bytes);
        Instance inst(filter(), file.handle(), undisturbed);
        ASSERT_EQ(inst.open(), 0);
        read_workbook(inst, 1000);
    }
    for (const Case& c : cases) {
        struct Probing : Recorder {
            std::function<void(const OutputCall&)> probe;
            int32_t on_call(const OutputCall& call) override {
                if (probe) probe(call);
                return Recorder::on_call(call);
            }
        } rec;
        TestFile file(bytes);
        Instance inst(filter(), file.handle(), rec);
        bool probed = false;
        rec.probe = [&](const OutputCall& call) {
            if (probed || call.routine != SC5_SO_DATA_CELL || call.data.cell_kind != SC5_CELL_EMPTY) return;
            probed = true;
            tell(inst.stream(), inst.proc());
            const int32_t pos = inst.save().save_pos;
            ASSERT_EQ(bytes.at(static_cast<size_t>(pos)), 48) << c.what << ": the position is no cell record's";
            EXPECT_EQ(c.call(inst.proc()), c.expect(pos)) << c.what;
            EXPECT_EQ(xbseek(pos, 0, inst.proc()), 0) << c.what;
        };
        ASSERT_EQ(inst.open(), 0);
        read_workbook(inst, 1000);
        EXPECT_TRUE(probed) << c.what;
        EXPECT_EQ(rec.trace(), undisturbed.trace()) << c.what;
    }
}

TEST(ReaderHostFaults, AReadReportingMoreThanAskedCountsAsWhatWasAsked) {
    const Bytes bytes = pattern(1024);
    Reader r(bytes);
    r.file().set_over_report(300);
    for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(r.byte(), bytes[i]) << "byte " << i;
    EXPECT_EQ(r.get_int(), -1);
    EXPECT_EQ(calls(r.file()), "S0 R512:812 S512 R512:812 S1024 R512:0 S1024 R512:0");
}

TEST(ReaderHostFaults, AWorkbookReadsAlikeWhenTheHostOverReports) {
    // The host can only over-report where it filled the whole buffer, so the file is padded to a
    // multiple of 512 bytes with a foreign record after the last sheet.
    Workbook wb = random_workbook(11);
    const size_t pad = (512 - (wb.build().size() + 3) % 512) % 512;
    wb.sheets.back().trailer = record(200, Bytes(pad, 0), LenForm::Long);
    const Bytes bytes = wb.build();
    ASSERT_EQ(bytes.size() % 512, 0u);

    const auto trace = [&](uint32_t extra) {
        Session s(bytes);
        s.file.set_over_report(extra);
        EXPECT_EQ(s.inst.open(), 0);
        read_workbook(s.inst, 100000);
        return s.rec.trace();
    };
    const std::string plain = trace(0);
    EXPECT_GT(plain.size(), 0u);
    EXPECT_EQ(trace(1), plain);
    EXPECT_EQ(trace(40000), plain);
}

}  // namespace
}  // namespace sc5::test
