// A file that shrank or grew between the two passes: the second pass trusts
// the counts of the first, reads what is there and never reads past it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "input/record_reading.h"
#include "input/sample_file_reader.h"
#include "input_fixture.h"
#include "numeric/zeroed_array.h"

namespace optcomb {
namespace {

struct ChangedCase {
    const char* label;
    const char* contents;
    std::int32_t n;  // what the first pass counted
    std::int32_t m;
    std::int64_t records;  // records begun in the file as it is now
};

class ChangedBetweenPasses : public ::testing::TestWithParam<ChangedCase> {};

TEST_P(ChangedBetweenPasses, ReadsOnlyWhatIsThere) {
    const ChangedCase& c = GetParam();
    testing::ScratchDir dir;
    const std::string path = dir.write("c.txt", c.contents);
    SampleSet s;
    ASSERT_EQ(create_zeroed_array(&s.stamp_store, c.n), 0);
    ASSERT_EQ(create_zeroed_array(&s.x_re, c.n, c.m), 0);
    ASSERT_EQ(create_zeroed_array(&s.x_im, c.n, c.m), 0);
    s.sample_count = c.n;
    s.channel_count = c.m;
    InputTextFile file;
    ASSERT_EQ(open_text_input(file, path), 0);
    EXPECT_EQ(read_sample_records(file, c.n, c.m, 0.0, s), c.records);
    close_text_input(file);
    std::free(s.stamp_store);
    std::free(s.x_re);
    std::free(s.x_im);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangedBetweenPasses,
    ::testing::Values(ChangedCase{"ShrankToNothing", "", 5, 2, 0},
                      ChangedCase{"ShrankToOneLine", "0 1 2 3 4\n", 100, 2, 1},
                      ChangedCase{"GrewMoreLines", "0 1 2\n1 2 3\n2 3 4\n3 4 5\n", 2, 1, 2},
                      ChangedCase{"GrewWiderLines", "0 1 2 3 4 5 6\n1 2 3 4 5 6 7\n", 2, 1, 2},
                      ChangedCase{"NowNarrowerLines", "0 1\n2 3\n4 5\n", 3, 4, 1}),
    [](const ::testing::TestParamInfo<ChangedCase>& info) {
        return std::string(info.param.label);
    });

}  // namespace
}  // namespace optcomb
