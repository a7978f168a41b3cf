// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Reading Morse back from samples, as a listener's stand-in: the clean
// decoder fits the tone and finds exact half-amplitude crossings; the noisy
// one demodulates the tone through a narrow filter and tells elements and
// gaps apart by their lengths. Both know the code only through MorseCode's
// table, never through a renderer's timing.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "core/Morse.h"

namespace keyquill::test {

inline double Sine(std::int64_t n, int hz, int rate, double phase) {
    // The phase from the integer product, so that long sounds stay exact.
    const auto cycles = static_cast<double>(n * hz % rate) / rate;
    return std::sin(2 * std::numbers::pi * cycles + phase);
}

struct Decoded {
    double amplitude = 0, phase = 0;
    double steadyError = 0;     // largest difference from the fitted tone on steady parts
    std::vector<double> edges;  // half-amplitude crossings, on, off, ...
    bool alternates = true;
};

// Fits the tone on the steady parts of the elements, divides it out where
// it is far from zero, and finds where the envelope crosses one half.
inline Decoded Decode(const std::vector<std::int16_t>& x, int hz, int rate, double riseSamples) {
    Decoded d;
    double peak = 0;
    for (auto v : x) peak = std::max(peak, std::abs(static_cast<double>(v)));
    const auto period = static_cast<std::int64_t>(std::ceil(static_cast<double>(rate) / hz));
    const auto margin = static_cast<std::int64_t>(std::ceil(riseSamples)) + period;

    // Rough elements: runs of loud samples; their insides are steady.
    std::vector<std::pair<std::int64_t, std::int64_t>> steady;
    std::int64_t runStart = -1, last = -1;
    const auto size = static_cast<std::int64_t>(x.size());
    for (std::int64_t n = 0; n <= size; ++n) {
        const bool loud = n < size && std::abs(x[static_cast<std::size_t>(n)]) > peak / 2;
        if (n == size || (loud && last >= 0 && n - last > period + 1)) {
            if (runStart >= 0 && last - margin > runStart + margin) {
                steady.emplace_back(runStart + margin, last - margin);
            }
            runStart = -1;
        }
        if (loud) {
            if (runStart < 0) runStart = n;
            last = n;
        }
    }

    // Least squares x = a sin + b cos over the steady samples.
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (auto [from, to] : steady) {
        for (std::int64_t n = from; n <= to; ++n) {
            const double s = Sine(n, hz, rate, 0), c = Sine(n, hz, rate, std::numbers::pi / 2);
            const double v = x[static_cast<std::size_t>(n)];
            ss += s * s, sc += s * c, cc += c * c, xs += v * s, xc += v * c;
        }
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    d.amplitude = std::hypot(a, b);
    d.phase = std::atan2(b, a);
    for (auto [from, to] : steady) {
        for (std::int64_t n = from; n <= to; ++n) {
            const double fit = d.amplitude * Sine(n, hz, rate, d.phase);
            d.steadyError =
                std::max(d.steadyError, std::abs(x[static_cast<std::size_t>(n)] - fit));
        }
    }

    bool on = false;
    double prevN = 0, prevE = 0;
    for (std::int64_t n = 0; n < size; ++n) {
        const double s = Sine(n, hz, rate, d.phase);
        if (std::abs(s) < 0.5) continue;
        const double e = x[static_cast<std::size_t>(n)] / (d.amplitude * s);
        const bool above = e >= 0.5;
        if (above != on) {
            const double n0 = prevN, n1 = static_cast<double>(n);
            d.edges.push_back(n0 + (0.5 - prevE) / (e - prevE) * (n1 - n0));
            on = above;
        }
        prevN = static_cast<double>(n);
        prevE = e;
    }
    d.alternates = !on;
    return d;
}

inline void Fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / static_cast<double>(len);
        for (std::size_t k = 0; k < len / 2; ++k) {
            const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
            for (std::size_t i = k; i < n; i += len) {
                const auto u = a[i], v = a[i + len / 2] * w;
                a[i] = u + v;
                a[i + len / 2] = u - v;
            }
        }
    }
}

// Power per bin from 0 to half the sample rate.
inline std::vector<double> PowerSpectrum(const std::vector<double>& x) {
    std::size_t n = 1;
    while (n < x.size()) n <<= 1;
    std::vector<std::complex<double>> a(n);
    std::copy(x.begin(), x.end(), a.begin());
    Fft(a);
    std::vector<double> p(n / 2 + 1);
    for (std::size_t k = 0; k < p.size(); ++k) p[k] = std::norm(a[k]);
    return p;
}

inline double PeakFrequency(const std::vector<double>& power, int rate) {
    const auto k = static_cast<std::size_t>(
        std::max_element(power.begin() + 1, power.end() - 1) - power.begin());
    const double l = std::sqrt(power[k - 1]), m = std::sqrt(power[k]), r = std::sqrt(power[k + 1]);
    const double shift = 0.5 * (l - r) / (l - 2 * m + r);
    return (static_cast<double>(k) + shift) * rate / (2.0 * static_cast<double>(power.size() - 1));
}

// ------------------------------------------------------ through noise

// The complex envelope of the tone at hz: the samples turned down by the
// tone (phase from the absolute index, as the renderers make it) and
// smoothed twice by a moving average of `window` samples, so that other
// stations more than about rate / window Hz away fall out. Times two, so
// that a steady tone of amplitude A reads A.
inline std::vector<std::complex<double>> ToneEnvelope(const std::vector<std::int16_t>& x, int hz, int rate,
                                                      std::size_t window) {
    const std::size_t n = x.size();
    std::vector<std::complex<double>> z(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double cycles = static_cast<double>(static_cast<std::int64_t>(k) * hz % rate) / rate;
        z[k] = 2.0 * x[k] * std::polar(1.0, -2 * std::numbers::pi * cycles);
    }
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::complex<double>> sums(n + 1), out(n);
        for (std::size_t k = 0; k < n; ++k) sums[k + 1] = sums[k] + z[k];
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t lo = k >= window / 2 ? k - window / 2 : 0;
            const std::size_t hi = std::min(n, lo + window);
            out[k] = (sums[hi] - sums[lo]) / static_cast<double>(hi - lo);
        }
        z = std::move(out);
    }
    return z;
}

// Key-down stretches [on, off) where the envelope's magnitude is above half
// of `level`, with a little hysteresis against noise on the threshold.
struct Span {
    std::int64_t On, Off;
};
inline std::vector<Span> KeyDowns(const std::vector<std::complex<double>>& envelope, double level) {
    std::vector<Span> spans;
    bool on = false;
    for (std::size_t k = 0; k < envelope.size(); ++k) {
        const double m = std::abs(envelope[k]);
        if (!on && m > 0.55 * level) {
            spans.push_back({static_cast<std::int64_t>(k), -1});
            on = true;
        } else if (on && m < 0.45 * level) {
            spans.back().Off = static_cast<std::int64_t>(k);
            on = false;
        }
    }
    if (on) spans.back().Off = static_cast<std::int64_t>(envelope.size());
    return spans;
}

// The text the stretches spell, for a sender whose dot lasts about `dot`
// samples: a stretch over two dots is a dash; a gap over two dots ends a
// character, over five a word (one space however long). Letters, digits,
// . / ? and Cyrillic as Windows-1251; '#' for a pattern with no character.
inline std::string ReadMorse(const std::vector<Span>& spans, double dot) {
    std::map<std::string, char> letters;
    for (int b = 255; b > 32; --b) {  // Latin upper case over lower case, Cyrillic too
        const std::string_view code = MorseCode(static_cast<unsigned char>(b));
        if (!code.empty() && !(b >= 'a' && b <= 'z') && !(b >= 0xE0) && b != 0xA8 && b != 0xB8)
            letters[std::string(code)] = static_cast<char>(b);
    }
    for (char c : std::string_view("0123456789./?ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        letters[std::string(MorseCode(static_cast<unsigned char>(c)))] = c;
    std::string text, code;
    const auto flush = [&] {
        if (code.empty()) return;
        const auto found = letters.find(code);
        text += found == letters.end() ? '#' : found->second;
        code.clear();
    };
    for (std::size_t k = 0; k < spans.size(); ++k) {
        if (k > 0) {
            const auto gap = static_cast<double>(spans[k].On - spans[k - 1].Off);
            if (gap > 2 * dot) flush();
            if (gap > 5 * dot) text += ' ';
        }
        code += static_cast<double>(spans[k].Off - spans[k].On) > 2 * dot ? '-' : '.';
    }
    flush();
    return text;
}

// A text as heard: each run of spaces one space, none at either end.
inline std::string Heard(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace keyquill::test
