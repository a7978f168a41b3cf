// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SnrTest.h"

#include <algorithm>
#include <cmath>

namespace keyquill {

std::vector<double> SnrTestSteps() {
    std::vector<double> steps;
    // Counted in whole steps, so that no rounding drifts the last one away.
    const int count = static_cast<int>(std::lround((kSnrTestFromDb - kSnrTestToDb) / kSnrTestStepDb));
    for (int i = 0; i <= count; ++i) steps.push_back(kSnrTestFromDb - i * kSnrTestStepDb);
    return steps;
}

std::optional<SnrThreshold> FindSnrThreshold(std::span<const SnrPoint> points, double threshold) {
    if (points.empty()) return std::nullopt;
    // Highest SNR first; at one SNR the point that came later wins.
    std::vector<SnrPoint> sorted;
    for (auto p = points.rbegin(); p != points.rend(); ++p) {
        if (std::none_of(sorted.begin(), sorted.end(), [&](const SnrPoint& s) { return s.SnrDb == p->SnrDb; }))
            sorted.push_back(*p);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SnrPoint& a, const SnrPoint& b) { return a.SnrDb > b.SnrDb; });
    if (sorted.front().Accuracy < threshold) return SnrThreshold{SnrThreshold::Kind::NeverSolid, sorted.front().SnrDb};
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const SnrPoint& above = sorted[i - 1];
        const SnrPoint& below = sorted[i];
        if (below.Accuracy < threshold) {
            const double t = (above.Accuracy - threshold) / (above.Accuracy - below.Accuracy);
            return SnrThreshold{SnrThreshold::Kind::Crossed, above.SnrDb + t * (below.SnrDb - above.SnrDb)};
        }
    }
    return SnrThreshold{SnrThreshold::Kind::NeverFell, sorted.back().SnrDb};
}

}  // namespace keyquill
