// test_file_mode.cpp - outputs get 0666 less the umask, and no writer ever changes the umask to learn
// it: while it is changed, every file and folder another thread creates gets 0666 or 0777. This
// binary has a umask() of its own in front of the C library's, counting the calls of the code it
// links.
#include "input_record.h"
#include "output_files.h"
#include "sqlite_database.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

std::atomic<int> umask_calls{0};

mode_t set_umask_uncounted(mode_t mask) { return static_cast<mode_t>(::syscall(SYS_umask, mask)); }

}  // namespace

extern "C" mode_t umask(mode_t mask) noexcept {
    ++umask_calls;
    return set_umask_uncounted(mask);
}

namespace sc5view {
namespace {

namespace fs = std::filesystem;

struct Writer {
    const char* name;
    std::function<void(const fs::path&)> write;
};

const Writer kWriters[] = {
    {"output file",
     [](const fs::path& p) {
         OutputFiles files;
         std::fputs("text\n", files.create(p));
         files.commit();
     }},
    {"manifest", [](const fs::path& p) { write_manifest(p.string(), {InputRecord{}}); }},
    {"sqlite database",
     [](const fs::path& p) {
         SqliteDatabase db(p.string(), {"book.cal"}, false);
         db.finish();
     }},
};

class FileMode : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sc5view-file-mode-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        saved_ = set_umask_uncounted(022);
    }
    void TearDown() override {
        set_umask_uncounted(saved_);
        fs::remove_all(dir_);
    }
    fs::path dir_;
    mode_t saved_ = 022;
};

TEST_F(FileMode, EveryWriterFollowsTheUmaskWithoutChangingIt) {
    // The umask is read afresh: a program may set another between two outputs.
    for (const mode_t mask : {mode_t{027}, mode_t{077}, mode_t{002}}) {
        set_umask_uncounted(mask);
        for (const Writer& w : kWriters) {
            const fs::path target = dir_ / (std::string(w.name) + "-" + std::to_string(mask));
            umask_calls = 0;
            w.write(target);
            EXPECT_EQ(umask_calls.load(), 0) << w.name << " changed the umask to read it";
            struct stat st {};
            ASSERT_EQ(::stat(target.c_str(), &st), 0) << w.name;
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << w.name << " under umask 0" << std::oct << mask;
        }
    }
}

}  // namespace
}  // namespace sc5view
