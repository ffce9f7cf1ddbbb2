// The "Saved" figure of the size report: signed, truncated toward zero, without overflow.
#include "zibvox_run.h"

#include <gtest/gtest.h>

using namespace zib;

namespace {

TEST(SavedPercentage, TruncatesTowardZero) {
    struct Case {
        int64_t input_size, output_size, saved;
    } cases[] = {
        {1000, 600, 40},
        {1000, 667, 34}, // not 33
        {100, 150, -50},
        {300, 401, -33}, // not -34
        {100, 100, 0},
        {100, 0, 100},
        {0, 44, 0}, // an empty input
        {0, 0, 0},
        // Beyond 21,474,836 bytes 100 * output_size leaves the 32-bit range.
        {2147483647, 1073741824, 50},
        {2147483647, 2147483647, 0},
        {30000000, 45000000, -50},
        {1000000000, 3000000044, -200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input_size << ", " << c.output_size);
        EXPECT_EQ(saved_percentage(c.input_size, c.output_size), c.saved);
    }
}

} // namespace
