// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "core/ScoreFigures.h"

using namespace keyquill;

// One rule everywhere: cut down to tenths, so that 31 of 35 reads 88.5 in
// the window, the history and the command line alike, and only a perfect
// copy reads 100.0.
TEST(ScoreFigures, AccuracyIsCutDownToTenths) {
    const struct {
        double accuracy;
        char point;
        std::string shown;
    } cases[] = {
        {100.0 * 31 / 35, '.', "88.5"},  // 88.571...
        {100.0 * 31 / 35, ',', "88,5"},
        {100.0 * 443 / 500, '.', "88.6"},  // 88.6 is 88.59999... in binary
        {100.0 * 9999 / 10000, '.', "99.9"},
        {100.0, '.', "100.0"},
        {0.0, ',', "0,0"},
        {100.0 * 1 / 3, '.', "33.3"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatAccuracy(c.accuracy, c.point), c.shown) << c.accuracy;
}
