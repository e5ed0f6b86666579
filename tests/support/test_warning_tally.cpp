// Warnings counted while a file is read come once each, with their count.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/support/WarningTally.h"

TEST(WarningTally, EachTextComesOnceInTheOrderItFirstCameWithItsCount)
{
    CWarningRecorder warnings;
    {
        // The inner block ends the tally's life before the last check, because its destructor
        // reports what is still held.
        CWarningTally tally;
        for (int element = 0; element < 3; ++element) {
            // Counting goes by the finished text, not the format: 'ghost' and 'shade' share a
            // format but are counted apart. A text that came once gets no count.
            tally.add("Reader: '%s' is not defined", "ghost");
            tally.add("Reader: more than %d elements", 2);
        }
        tally.add("Reader: '%s' is not defined", "shade");
        EXPECT_TRUE(warnings.all().empty()) << "held back until the reader is done";
        tally.report();
        EXPECT_EQ(warnings.all(), (std::vector<std::string>{"Reader: 'ghost' is not defined (3 times)",
                                                            "Reader: more than 2 elements (3 times)",
                                                            "Reader: 'shade' is not defined"}));
        // Clearing the recorder first means that anything found after the second report came from
        // that report.
        warnings.clear();
        tally.report();
        EXPECT_TRUE(warnings.all().empty()) << "reported texts are forgotten";
        tally.add("Reader: left over");
    }
    EXPECT_EQ(warnings.all(), std::vector<std::string>{"Reader: left over"}) << "what is left comes at the end";
}
