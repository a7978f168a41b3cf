// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The SNR test: short blocks heard through noise at an SNR that falls from
// block to block, each copy scored, and from the accuracies at each SNR the
// one figure a learner compares over time: the SNR at which copy falls
// below 90 %. Plain C++, no Qt.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <vector>

namespace keyquill {

// The run: from +10 dB down to -10 dB in steps of 2, three groups a block.
inline constexpr double kSnrTestFromDb = 10;
inline constexpr double kSnrTestToDb = -10;
inline constexpr double kSnrTestStepDb = 2;
inline constexpr int kSnrTestGroups = 3;
// The most one block adds to the test's time (keyquill::PracticeTime): a
// slow block heard twice and copied with care, not a learner who went away.
inline constexpr std::chrono::seconds kSnrTestBlockMostTime{120};
// Copy at or above this accuracy, in per cent, counts as solid.
inline constexpr double kSnrTestSolidPercent = 90;

// The SNR of each block, highest first.
std::vector<double> SnrTestSteps();

// One block's result.
struct SnrPoint {
    double SnrDb = 0;
    double Accuracy = 0;  // per cent, as scored
};

// Where copy falls below the threshold.
struct SnrThreshold {
    enum class Kind {
        Crossed,      // between two points: Db is interpolated between them
        NeverSolid,   // below the threshold already at the highest SNR (Db)
        NeverFell,    // at or above it down to the lowest SNR (Db)
    };
    Kind Where = Kind::Crossed;
    double Db = 0;
    bool operator==(const SnrThreshold&) const = default;
};

// Walking down from the highest SNR, the first fall below the threshold:
// the SNR where the straight line between the last point at or above it
// and the first point below it meets the threshold. Points may come in any
// order; of two at one SNR the later counts. Nothing without points.
std::optional<SnrThreshold> FindSnrThreshold(std::span<const SnrPoint> points,
                                             double threshold = kSnrTestSolidPercent);

}  // namespace keyquill
