// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/BandNoise.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace keyquill::band {
namespace {

// SplitMix64's finaliser: every input bit reaches every output bit.
std::uint64_t Finalise(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return q * b > a ? q - 1 : q;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// Four positions summed at once, in a vector register where there is one
// (a GNU extension that GCC and Clang both take); two of them a step.
using Lanes = float __attribute__((vector_size(4 * sizeof(float))));

// Where the spectrum exp(-f^2 / (2 sigma^2)) is 60 dB down: 5.26 sigma.
constexpr double kSupportSigmas = 5.26;
// The kernel is cut where it is below 4e-6 of its peak: 5 of its own sigmas.
constexpr double kKernelSigmas = 5.0;

}  // namespace

std::uint64_t Key(std::uint64_t seed, std::uint64_t stream) {
    const std::uint64_t z = Finalise(seed + 0x9E3779B97F4A7C15ull);
    return Finalise(z ^ (stream * 0xD6E8FEB86659FD93ull + 0x632BE59BD9B4E019ull));
}

std::uint64_t Bits(std::uint64_t key, std::int64_t index) {
    return Finalise(key ^ static_cast<std::uint64_t>(index));
}

std::uint64_t Bits(std::uint64_t seed, std::uint64_t stream, std::int64_t index) {
    return Bits(Key(seed, stream), index);
}

double Unit(std::uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1.0p-53; }

std::pair<double, double> NormalPair(std::uint64_t bits) {
    // The half-step keeps the logarithm's argument above zero.
    const double u1 = (static_cast<double>(bits >> 32) + 0.5) * 0x1.0p-32;
    const double u2 = static_cast<double>(bits & 0xFFFFFFFFu) * 0x1.0p-32;
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double angle = 2 * std::numbers::pi * u2;
    return {r * std::cos(angle), r * std::sin(angle)};
}

void NormalPairs(std::span<const std::uint64_t> bits, std::span<float> out) {
    // Quadrant centres: the angle is a quarter turn times the quadrant, an
    // eighth turn, and a uniform part of +-1/8 turn, uniform over the circle
    // as a whole.
    static constexpr float kBaseCos[4] = {0.70710678f, -0.70710678f, -0.70710678f, 0.70710678f};
    static constexpr float kBaseSin[4] = {0.70710678f, 0.70710678f, -0.70710678f, -0.70710678f};
    const std::size_t n = bits.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint64_t b = bits[k];
        // Radius: sqrt(-2 ln u), u from 24 bits in (0, 1].
        const float u = static_cast<float>(static_cast<std::uint32_t>(b >> 40) + 1u) * 0x1.0p-24f;
        const std::uint32_t ubits = std::bit_cast<std::uint32_t>(u);
        const float e = static_cast<float>(static_cast<int>(ubits >> 23) - 127);
        const float m = std::bit_cast<float>((ubits & 0x007FFFFFu) | 0x3F800000u);  // [1, 2)
        const float t = (m - 1) / (m + 1), t2 = t * t;                               // |t| < 1/3
        const float lnM = 2 * t * (1 + t2 * (1.0f / 3 + t2 * (1.0f / 5 + t2 * (1.0f / 7 + t2 * (1.0f / 9)))));
        const float ln = e * 0.69314718f + lnM;
        const float r = std::sqrt(std::max(-2 * ln, 0.0f));
        // Angle: 2 bits of quadrant, 22 of the part within it.
        const auto quadrant = static_cast<std::size_t>((b >> 22) & 3u);
        const float phi = (static_cast<float>(b & 0x3FFFFFu) * 0x1.0p-22f - 0.5f) * 1.5707963f;  // +-pi/4
        const float p2 = phi * phi;
        const float sinPhi = phi * (1 - p2 * (1.0f / 6 - p2 * (1.0f / 120 - p2 * (1.0f / 5040))));
        const float cosPhi = 1 - p2 * (0.5f - p2 * (1.0f / 24 - p2 * (1.0f / 720 - p2 * (1.0f / 40320))));
        const float cb = kBaseCos[quadrant], sb = kBaseSin[quadrant];
        out[2 * k] = r * (cb * cosPhi - sb * sinPhi);
        out[2 * k + 1] = r * (sb * cosPhi + cb * sinPhi);
    }
}

GaussianProcess::GaussianProcess(std::uint64_t seed, std::uint64_t stream, double rate,
                                 double sigmaHz, std::size_t maxBlock)
    : key_(Key(seed, stream)), rate_(rate) {
    if (!(rate > 0) || !(sigmaHz > 0)) throw std::invalid_argument("GaussianProcess: bad rate or sigma");
    // A power spectrum exp(-f^2 / (2 sigma^2)) is the square of a kernel
    // response exp(-f^2 / (4 sigma^2)), which is the transform of a Gaussian
    // of 1 / (2 sqrt 2 pi sigma) seconds.
    const double kernelSigma = rate / (2 * std::numbers::sqrt2 * std::numbers::pi * sigmaHz);
    const auto half = static_cast<std::int64_t>(std::ceil(kKernelSigmas * kernelSigma));
    delta_ = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(std::floor(rate / (2 * kSupportSigmas * sigmaHz))));
    tLo_ = -CeilDiv(half, delta_) - 1;
    const std::int64_t tHi = CeilDiv(half, delta_);
    taps_ = tHi - tLo_ + 1;
    rows_.assign(static_cast<std::size_t>(delta_ * taps_), 0.0f);
    for (std::int64_t p = 0; p < delta_; ++p) {
        // Backwards, h at tap tHi first, so that the sums run over the grid
        // numbers in order.
        float* row = rows_.data() + p * taps_;
        double energy = 0;
        for (std::int64_t u = 0; u < taps_; ++u) {
            const auto d = static_cast<double>((tHi - u) * delta_ + p);
            if (std::abs(d) > static_cast<double>(half)) continue;
            const double v = std::exp(-d * d / (2 * kernelSigma * kernelSigma));
            row[u] = static_cast<float>(v);
            energy += v * v;
        }
        // E|z|^2 = sum of the row's squares, since E|c|^2 = 1.
        const double scale = 1 / std::sqrt(energy);
        for (std::int64_t t = 0; t < taps_; ++t) row[t] = static_cast<float>(row[t] * scale);
    }
    const auto grid = static_cast<std::size_t>(CeilDiv(static_cast<std::int64_t>(maxBlock), delta_)) + 2;
    bits_.resize(grid + static_cast<std::size_t>(taps_));
    normals_.resize(2 * bits_.size());
    // The last eight positions of a phase may read up to seven numbers past
    // the last one drawn; their sums are not used.
    cRe_.resize(bits_.size() + 8);
    cIm_.resize(bits_.size() + 8);
}

double GaussianProcess::Density(double f) const {
    double re = 0, im = 0;
    for (std::int64_t p = 0; p < delta_; ++p) {
        for (std::int64_t t = 0; t < taps_; ++t) {
            const auto d = static_cast<double>((tLo_ + taps_ - 1 - t) * delta_ + p);
            const double angle = -2 * std::numbers::pi * f * d / rate_;
            const double h = rows_[static_cast<std::size_t>(p * taps_ + t)];
            re += h * std::cos(angle);
            im += h * std::sin(angle);
        }
    }
    return (re * re + im * im) / (static_cast<double>(delta_) * rate_);
}

void GaussianProcess::Fill(std::int64_t start, std::span<float> re, std::span<float> im) {
    const auto n = static_cast<std::int64_t>(re.size());
    if (n == 0) return;
    const std::int64_t m0 = FloorDiv(start, delta_), m1 = FloorDiv(start + n - 1, delta_);
    const std::int64_t tHi = tLo_ + taps_ - 1;
    // Grid numbers j from m0 - tHi to m1 - tLo_, each a complex normal
    // number with E|c|^2 = 1.
    const std::int64_t jLo = m0 - tHi;
    const auto jCount = static_cast<std::size_t>(m1 - tLo_ - jLo + 1);
    for (std::size_t k = 0; k < jCount; ++k) bits_[k] = Bits(key_, jLo + static_cast<std::int64_t>(k));
    NormalPairs(std::span(bits_.data(), jCount), std::span(normals_.data(), 2 * jCount));
    constexpr float kHalfRoot2 = 0.70710678f;
    for (std::size_t k = 0; k < jCount; ++k) {
        cRe_[k] = normals_[2 * k] * kHalfRoot2;
        cIm_[k] = normals_[2 * k + 1] * kHalfRoot2;
    }
    // z(m Delta + p) = sum_t c_{m-t} h_p(t), eight positions of one phase at
    // a time with their sums in registers. Each position sums its taps in
    // the same order whatever the block.
    constexpr std::int64_t kLanes = 8;
    const auto taps = static_cast<std::size_t>(taps_);
    for (std::int64_t p = 0; p < delta_; ++p) {
        const std::int64_t mA = CeilDiv(start - p, delta_), mB = FloorDiv(start + n - 1 - p, delta_);
        const float* row = rows_.data() + p * taps_;
        for (std::int64_t m = mA; m <= mB; m += kLanes) {
            const std::int64_t lanes = std::min(kLanes, mB - m + 1);
            // c index of m - tHi, the lowest.
            const float* cr = cRe_.data() + (m - tHi - jLo);
            const float* ci = cIm_.data() + (m - tHi - jLo);
            Lanes re0 = {}, re1 = {}, im0 = {}, im1 = {};
            for (std::size_t u = 0; u < taps; ++u) {
                const Lanes h = {row[u], row[u], row[u], row[u]};
                Lanes c0, c1, d0, d1;
                std::memcpy(&c0, cr + u, sizeof c0);
                std::memcpy(&c1, cr + u + 4, sizeof c1);
                std::memcpy(&d0, ci + u, sizeof d0);
                std::memcpy(&d1, ci + u + 4, sizeof d1);
                re0 += c0 * h;
                re1 += c1 * h;
                im0 += d0 * h;
                im1 += d1 * h;
            }
            const float accRe[kLanes] = {re0[0], re0[1], re0[2], re0[3], re1[0], re1[1], re1[2], re1[3]};
            const float accIm[kLanes] = {im0[0], im0[1], im0[2], im0[3], im1[0], im1[1], im1[2], im1[3]};
            for (std::int64_t l = 0; l < lanes; ++l) {
                const auto at = static_cast<std::size_t>((m + l) * delta_ + p - start);
                re[at] = accRe[l];
                im[at] = accIm[l];
            }
        }
    }
}

}  // namespace keyquill::band
