// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// How a score is put in figures, the same in the window, the history, its
// CSV export and the command line: one rounding rule, and the one sentence
// that says how the accuracy follows from the counts.
#pragma once

#include <string>

namespace keyquill {

// The accuracy in tenths of a per cent, cut down rather than rounded, so
// that an imperfect copy never reads 100.0 and 31 of 35 reads 88.5
// wherever it is shown.
long long AccuracyTenths(double accuracy);

// "88.5" or, with decimalPoint ',', "88,5".
std::string FormatAccuracy(double accuracy, char decimalPoint = '.');

}  // namespace keyquill
