// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Pearson's chi-square for draws that should follow given weights.
#pragma once

#include <cstddef>
#include <map>
#include <stdexcept>
#include <vector>

// sum over the categories of (observed - expected)^2 / expected, where
// expected is the share of the weight of all the draws.
inline double ChiSquare(const std::vector<long long>& observed, const std::vector<double>& weights) {
    long long draws = 0;
    double total = 0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
        draws += observed[i];
        total += weights[i];
    }
    double chi = 0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
        const double expected = static_cast<double>(draws) * weights[i] / total;
        const double diff = static_cast<double>(observed[i]) - expected;
        chi += diff * diff / expected;
    }
    return chi;
}

// The value that a chi-square of df degrees of freedom exceeds with a
// chance of 1 %, from the regularized incomplete gamma function.
inline double ChiSquareCritical1Percent(std::size_t df) {
    static const std::map<std::size_t, double> table = {
        {1, 6.635}, {3, 11.345}, {10, 23.209}, {12, 26.217}, {45, 69.957},
    };
    const auto it = table.find(df);
    if (it == table.end()) throw std::out_of_range("no critical value for this df");
    return it->second;
}
