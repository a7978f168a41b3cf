// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The SNR test's headline figure: where copy falls below 90 %.
#include <gtest/gtest.h>

#include <vector>

#include "core/SnrTest.h"

using namespace keyquill;

namespace {

using Kind = SnrThreshold::Kind;

struct Case {
    const char* Name;
    std::vector<SnrPoint> Points;
    Kind Where;
    double Db;
};

}  // namespace

TEST(SnrTestSteps, RunFromTenDownToMinusTenInTwos) {
    EXPECT_EQ(SnrTestSteps(), (std::vector<double>{10, 8, 6, 4, 2, 0, -2, -4, -6, -8, -10}));
}

TEST(SnrThresholdFigure, InterpolatesTheFirstFallBelowNinety) {
    const Case cases[] = {
        // Halfway between 95 at +2 and 85 at 0: 90 at +1 dB.
        {"between two steps", {{10, 100}, {4, 100}, {2, 95}, {0, 85}, {-2, 40}}, Kind::Crossed, 1},
        // A quarter of the way: 100 at -4 to 60 at -6 crosses 90 at -4.5.
        {"a quarter down", {{-4, 100}, {-6, 60}}, Kind::Crossed, -4.5},
        // Exactly 90 is still solid copy: the fall is after it.
        {"ninety is solid", {{2, 90}, {0, 80}}, Kind::Crossed, 2},
        // The order the blocks came in does not matter.
        {"out of order", {{0, 85}, {10, 100}, {2, 95}}, Kind::Crossed, 1},
        // A lucky block further down does not undo the first fall.
        {"the first fall counts", {{4, 100}, {2, 80}, {0, 100}, {-2, 50}}, Kind::Crossed, 3},
        // A repeated block: the later result stands.
        {"the later of two at one snr", {{2, 50}, {0, 80}, {2, 100}}, Kind::Crossed, 1},
        {"never solid", {{10, 89.9}, {8, 50}}, Kind::NeverSolid, 10},
        {"never fell", {{10, 100}, {0, 95}, {-10, 90}}, Kind::NeverFell, -10},
        {"one point", {{-2, 100}}, Kind::NeverFell, -2},
    };
    for (const Case& c : cases) {
        const auto found = FindSnrThreshold(c.Points);
        ASSERT_TRUE(found.has_value()) << c.Name;
        EXPECT_EQ(found->Where, c.Where) << c.Name;
        EXPECT_NEAR(found->Db, c.Db, 1e-9) << c.Name;
    }
    EXPECT_FALSE(FindSnrThreshold({}).has_value());
    // Another threshold moves the figure.
    const std::vector<SnrPoint> curve = {{4, 100}, {2, 80}};
    EXPECT_NEAR(FindSnrThreshold(curve, 50)->Db, 2, 1e-9);
    EXPECT_EQ(FindSnrThreshold(curve, 50)->Where, Kind::NeverFell);
}
