// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The random parts of band conditions: numbers drawn from a seed, a stream
// and an index alone, so that any stretch of sound can be made without
// making what comes before it, and Gaussian noise with a Gaussian-shaped
// spectrum built from them. Used by BandConditions.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace keyquill::band {

// 64 well-mixed bits from the three numbers; the same three give the same
// bits everywhere. Key and Bits(key, index) split the work for many indices
// of one stream.
std::uint64_t Key(std::uint64_t seed, std::uint64_t stream);
std::uint64_t Bits(std::uint64_t key, std::int64_t index);
std::uint64_t Bits(std::uint64_t seed, std::uint64_t stream, std::int64_t index);

// A number from 0 (included) to 1 (excluded) from the bits' upper 53.
double Unit(std::uint64_t bits);

// Two independent standard normal numbers (Box-Muller on the bits' halves),
// each within about ±6.7.
std::pair<double, double> NormalPair(std::uint64_t bits);

// The same for many: out[2k] and out[2k + 1] from bits[k], in single
// precision and with arithmetic alone (no library calls), so that the loop
// runs on vectors and gives the same numbers on every platform. Each within
// ±5.8 (the smallest first half is 2^-24).
void NormalPairs(std::span<const std::uint64_t> bits, std::span<float> out);

// A complex Gaussian process z at `rate` positions a second: E|z|^2 = 1 at
// every position, real and imaginary parts independent with the same power
// spectrum, proportional to exp(-f^2 / (2 sigma^2)).
//
// It is white complex Gaussian numbers on a grid of every Delta-th position,
// each spread by a Gaussian kernel: z(n) = sum_j c_j h(n - j Delta). The grid
// is dense enough for the spectrum (10.5 sigma, where the spectrum has fallen
// by 60 dB), so each position takes about thirteen kernel values, whatever
// sigma and rate are; each phase n mod Delta has its own kernel row, scaled
// so that the variance is the same at every position. A position depends
// only on the grid numbers near it, which come from the seed, the stream
// and their index: Fill gives the same values for a position whatever block
// it is asked for in.
class GaussianProcess {
public:
    // maxBlock: the longest block Fill will be asked for.
    GaussianProcess(std::uint64_t seed, std::uint64_t stream, double rate, double sigmaHz,
                    std::size_t maxBlock);

    // z at start, start + 1, ... into re and im (the same length, at most
    // maxBlock).
    void Fill(std::int64_t start, std::span<float> re, std::span<float> im);

    // The two-sided power spectral density (per Hz) of the process as
    // realised at frequency f: the kernel's own transform, periodic in rate.
    double Density(double f) const;

private:
    std::uint64_t key_;
    double rate_;
    std::int64_t delta_ = 1;      // grid spacing in positions
    std::int64_t tLo_ = 0, taps_ = 0;
    std::vector<float> rows_;     // delta_ rows of taps_: h(t Delta + p) for t = tLo_...
    std::vector<std::uint64_t> bits_;
    std::vector<float> normals_, cRe_, cIm_;
};

}  // namespace keyquill::band
