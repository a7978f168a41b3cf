// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/LiveBand.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace keyquill {
namespace {

std::size_t Z(std::int64_t v) { return static_cast<std::size_t>(v); }

std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Each stretch draws its noise, crashes and stations from a seed of its own.
std::uint64_t StretchSeed(std::uint64_t seed, std::int64_t index) {
    return Mix(seed ^ Mix(static_cast<std::uint64_t>(index)));
}

std::int16_t Clamp16(double v) {
    return static_cast<std::int16_t>(std::clamp<long>(std::lround(v), -32767, 32767));
}

// How many stretches are kept made: the one playing and the one it fades
// from, and one more so that a block at a fade never makes one twice.
constexpr std::size_t kKeptStretches = 3;

}  // namespace

bool HasBackground(const BandSettings& band) {
    return band.SnrDb.has_value() || band.QrnPerMinute > 0 || band.QrmStations > 0;
}

BandRenderer KeyedTextRenderer(std::string_view text, const MorseSettings& settings, const BandSettings& band,
                               std::uint64_t seed, double tonePercent, MorseSigns signs) {
    // The band's own sound is there already; what the signal goes through
    // on its way (fading) and what the sender does (fist, chirp) stay.
    BandSettings keyed = band;
    keyed.SnrDb.reset();
    keyed.QrnPerMinute = 0;
    keyed.QrmStations = 0;
    return BandRenderer(text, settings, keyed, seed, signs, tonePercent);
}

LiveBand::LiveBand(const MorseSettings& settings, const BandSettings& band, std::uint64_t seed,
                   double stretchSeconds)
    : settings_(settings), band_(band), seed_(seed) {
    if (const auto problem = ValidateMorseSettings(settings)) throw std::invalid_argument(problem->Message);
    if (const auto problem = ValidateBandSettings(band)) throw std::invalid_argument(problem->Message);
    const double rate = settings.SampleRate;
    fade_ = std::max<std::int64_t>(1, std::llround(kLiveFadeSeconds * rate));
    stretch_ = std::isfinite(stretchSeconds) ? std::llround(std::min(stretchSeconds, 1e7) * rate) : 0;
    if (stretch_ < 2 * fade_)
        throw std::invalid_argument("a stretch of the band must last at least two fades");
    unkeyFade_ = std::max<std::int64_t>(1, std::llround(kUnkeyFadeMs * rate / 1000));
    // Enough spaces for a stretch and the fade into the next; the levels
    // do not depend on the text, so the last try gives them.
    const std::int64_t needed = stretch_ + fade_;
    spaces_ = 64;
    for (;;) {
        const BandRenderer probe(std::string(spaces_, ' '), settings_, band_, StretchSeed(seed_, 0));
        if (probe.TotalSamples() >= needed) {
            levels_ = probe.Levels();
            break;
        }
        const double scale = static_cast<double>(needed) / static_cast<double>(probe.TotalSamples());
        spaces_ = std::max(2 * spaces_, static_cast<std::size_t>(static_cast<double>(spaces_) * scale) + 1);
    }
}

BandRenderer LiveBand::TextRenderer(std::string_view text, const MorseSettings& settings, std::uint64_t seed,
                                    MorseSigns signs) const {
    return KeyedTextRenderer(text, settings, band_, seed, levels_.TonePercent, signs);
}

std::int64_t LiveBand::Key(std::int64_t at, BandRenderer renderer) {
    if (renderer.SampleRate() != settings_.SampleRate)
        throw std::invalid_argument("a text keyed into the band must have the band's sample rate");
    const std::int64_t end = at + renderer.TotalSamples();
    keyed_.push_back({at, end, end, std::move(renderer)});
    return end;
}

void LiveBand::Unkey(std::int64_t at) {
    for (Keyed& k : keyed_) {
        if (at < k.CutAt) {
            k.CutAt = at;
            k.End = std::min(k.End, at + unkeyFade_);
        }
    }
    std::erase_if(keyed_, [](const Keyed& k) { return k.CutAt <= k.At; });
}

BandRenderer& LiveBand::Stretch(std::int64_t index) {
    for (auto& [i, renderer] : stretches_)
        if (i == index) return renderer;
    if (stretches_.size() >= kKeptStretches) {
        // The one furthest back goes; rendering goes forwards.
        const auto oldest = std::min_element(stretches_.begin(), stretches_.end(),
                                             [](const auto& a, const auto& b) { return a.first < b.first; });
        stretches_.erase(oldest);
    }
    // Every stretch at the same tone, whatever its own stations would let
    // it have: the bound on the sum is far above what the sum reaches, and
    // the sum is held within full scale all the same.
    stretches_.emplace_back(index, BandRenderer(std::string(spaces_, ' '), settings_, band_,
                                                StretchSeed(seed_, index), MorseSigns::Basic,
                                                levels_.TonePercent));
    return stretches_.back().second;
}

void LiveBand::Background(std::int64_t start, std::span<std::int16_t> out) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    const std::int64_t end = start + static_cast<std::int64_t>(out.size());
    for (std::int64_t p = std::max<std::int64_t>(start, 0); p < end;) {
        const std::int64_t k = p / stretch_;
        const std::int64_t local = p - k * stretch_;
        std::int16_t* to = out.data() + (p - start);
        if (k > 0 && local < fade_) {
            // The last stretch fades out as this one fades in, at equal
            // power: two independent noises keep the level between them.
            const std::int64_t n = std::min(end, k * stretch_ + fade_) - p;
            other_.resize(Z(n));
            block_.resize(Z(n));
            Stretch(k - 1).Render(local + stretch_, other_);
            Stretch(k).Render(local, block_);
            for (std::int64_t i = 0; i < n; ++i) {
                const double angle =
                    std::numbers::pi / 2 * (static_cast<double>(local + i) + 0.5) / static_cast<double>(fade_);
                to[i] = Clamp16(other_[Z(i)] * std::cos(angle) + block_[Z(i)] * std::sin(angle));
            }
            p += n;
        } else {
            const std::int64_t n = std::min(end, (k + 1) * stretch_) - p;
            Stretch(k).Render(local, std::span(to, Z(n)));
            p += n;
        }
    }
}

void LiveBand::Render(std::int64_t start, std::span<std::int16_t> out) {
    Background(start, out);
    const std::int64_t end = start + static_cast<std::int64_t>(out.size());
    bool any = false;
    for (Keyed& k : keyed_) {
        const std::int64_t from = std::max(start, k.At), to = std::min(end, k.End);
        if (from >= to) continue;
        if (!any) {
            sum_.assign(out.begin(), out.end());
            any = true;
        }
        block_.resize(Z(to - from));
        k.Renderer.Render(from - k.At, block_);
        std::int32_t* sum = sum_.data() + (from - start);
        const std::int16_t* text = block_.data();
        const std::int64_t steady = std::clamp(k.CutAt, from, to) - from;
        for (std::int64_t i = 0; i < steady; ++i) sum[i] += text[i];
        for (std::int64_t i = steady; i < to - from; ++i) {
            const double gain = 0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(from + i - k.CutAt) /
                                                     static_cast<double>(unkeyFade_));
            sum[i] += static_cast<std::int32_t>(std::lround(text[i] * gain));
        }
    }
    std::erase_if(keyed_, [end](const Keyed& k) { return k.End <= end; });
    if (!any) return;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(sum_[i], -32767, 32767));
}

}  // namespace keyquill
