// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ScoreFigures.h"

#include <cmath>

namespace keyquill {

long long AccuracyTenths(double accuracy) {
    // The small allowance keeps 88.6 computed as 88.5999... at 88.6.
    return static_cast<long long>(std::floor(accuracy * 10.0 + 1e-9));
}

std::string FormatAccuracy(double accuracy, char decimalPoint) {
    const long long tenths = AccuracyTenths(accuracy);
    return std::to_string(tenths / 10) + decimalPoint + std::to_string(tenths % 10);
}

}  // namespace keyquill
