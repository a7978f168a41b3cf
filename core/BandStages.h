// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The band renderer's stages, in the order a frame goes through them, as a
// channel model chains its effects: the fist places the edges on the text's
// timeline; the keying makes the key's complex envelope (its rise, or a
// step with hard keying, turned by the chirp); the fading multiplies it by
// the signal's gain; the carrier puts it on the tone, the first thing in
// the frame's sum; the noise, the crashes and the other stations are added
// to the sum; and the sum is rounded once. Each stage is made from the band
// settings it uses (BandDescriptors names them) and knows nothing of the
// others, so that a new effect is a stage here and its descriptors.
//
// A stage that adds to the sum says what it can add at most per unit of the
// tone's amplitude (AddPeak), and is then given the amplitude (Scale). Used
// by BandConditions.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/BandConditions.h"
#include "core/BandNoise.h"
#include "core/Morse.h"
#include "core/MorseTimeline.h"

namespace keyquill::band {

// Samples a frame: made whole, always at multiples of it.
inline constexpr std::int64_t kFrame = 4096;

// The fading gain is held under this (+9.5 dB over its mean power): the
// Rayleigh tail is above it 0.012 % of the time, and the headroom it takes
// is the price of never clipping.
inline constexpr double kFadingCap = 3.0;

// Streams of the seed: each random thing draws from its own.
enum Stream : std::uint64_t {
    kNoiseStream = 1,
    kCrashNoiseStream = 2,
    kCrashStream = 3,
    kCrashShapeStream = 4,
    kFistStream = 5,
    kQrmDrawStream = 6,
    kFadingStream = 16,  // + 1 for each other station
};

std::int64_t FloorDiv(std::int64_t a, std::int64_t b);

// Whether the fist changes the clean timing.
bool FistActive(const BandSettings& s);

// One period of the tone, sine and cosine, indexed by the sample's position
// modulo its length: the phase comes from the absolute sample index.
class Oscillator {
public:
    Oscillator(int toneHz, int rate);
    std::int64_t Period() const { return static_cast<std::int64_t>(sine_.size()); }
    const float* Sine() const { return sine_.data(); }
    const float* Cosine() const { return cosine_.data(); }

private:
    std::vector<float> sine_, cosine_;
};

// The fist: the clean edges exactly when it is a plain keyer, otherwise the
// nominal time of its element and gap lengths plus each hand-made edge's own
// displacement, drawn from the seed by the element's index.
class FistTiming {
public:
    FistTiming(std::string_view text, const MorseSettings& s, const BandSettings& b, std::uint64_t seed,
               MorseSigns signs);
    std::int64_t Total() const { return total_; }
    bool First(MorseCursor& cur) const { return timeline_.First(cur); }
    bool Next(MorseCursor& cur) const { return timeline_.Next(cur); }
    MorseElement At(const MorseCursor& cur) const;

private:
    double Nominal(const MorseCounts& k) const;
    double Displacement(std::int64_t edge) const;

    MorseTimeline timeline_;
    std::uint64_t seed_;
    FistStyle style_;
    bool exact_ = true;
    std::int64_t total_ = 0;
    double dot_ = 0, dash_ = 0, intra_ = 0, charGap_ = 0, wordGap_ = 0, sigma_ = 0, limit_ = 0;
};

// The key's envelope over the fist's elements: the clean renderer's raised
// cosine edges, or steps with hard keying, turned by the chirp where there
// is one: re + i im.
class Keying {
public:
    Keying(const FistTiming& timing, const MorseSettings& s, const BandSettings& b);
    void Fill(const FistTiming& timing, std::int64_t start, std::int64_t n, float* re, float* im);

private:
    bool hard_;
    std::int64_t rampHalf_ = 0;
    std::vector<float> ramp_;            // 2 rampHalf_ + 3 values: 0, the rising edge, 1
    std::vector<float> chirpRe_, chirpIm_;  // the key-down's phase turn, sample by sample
    float chirpEndRe_ = 1, chirpEndIm_ = 0;
    MorseCursor cursor_;
    bool hasElements_ = false;
    std::int64_t cursorFrame_ = 0;
};

// The fading gain, complex, at control points every `step` samples and
// straight between them: 64 points for each Doppler bandwidth's second.
class FadingGain {
public:
    FadingGain(std::uint64_t seed, std::uint64_t stream, const BandSettings& b, int rate);
    // The gain over [start, start + n), n <= kFrame: complex into gRe and
    // gIm, or (gIm null) its magnitude into gRe, for an amplitude alone.
    void Fill(std::int64_t start, std::int64_t n, float* gRe, float* gIm);

private:
    double depth_;
    std::int64_t step_;
    GaussianProcess process_;
    std::vector<float> re_, im_;
};

// The signal's fading: the envelope times its gain.
class Fading {
public:
    Fading(std::uint64_t seed, const BandSettings& b, int rate);
    void Apply(std::int64_t start, std::int64_t n, float* re, float* im);

private:
    FadingGain gain_;
    std::vector<float> gainRe_, gainIm_;
};

// The envelope on the tone at its amplitude: A Im{envelope e^(i w n)},
// written into the sum.
void Carrier(const Oscillator& tone, float amplitude, std::int64_t start, std::int64_t n, const float* re,
             const float* im, float* sum);

// Gaussian noise through the receiver filter at the set SNR.
class Noise {
public:
    Noise(std::uint64_t seed, const BandSettings& b, int toneHz, int rate);
    // Its RMS per unit of the tone's amplitude.
    double Rms() const { return rms_; }
    void AddPeak(double& peak) const;
    void Scale(double amplitude);
    void Apply(const Oscillator& tone, std::int64_t start, std::int64_t n, float* sum);

private:
    GaussianProcess process_;
    double scale_ = 0;  // of Re{z e^(i w n)}
    double rms_ = 0, limit_ = 0;
    std::vector<float> re_, im_;
};

// Static crashes: bursts of filtered noise at random slots, softly limited.
class Crashes {
public:
    Crashes(std::uint64_t seed, const BandSettings& b, int rate);
    void AddPeak(double& peak) const;
    void Scale(double amplitude);
    void Apply(const Oscillator& tone, std::int64_t start, std::int64_t n, float* sum);

private:
    std::uint64_t seed_;
    double rate_;
    GaussianProcess process_;
    double scale_ = 0, limit_ = 0;
    std::int64_t slot_ = 0;
    double chance_ = 0;
    std::vector<float> env_, re_, im_;
};

// The other stations, drawn from the seed, each its own clean renderer at
// its level, through the filter and faded as the signal is.
class Stations {
public:
    Stations(std::uint64_t seed, const BandSettings& b, const MorseSettings& s, double seconds);
    const std::vector<QrmStation>& Drawn() const { return drawn_; }
    void AddPeak(double& peak) const;
    void Scale(double amplitude);
    void Apply(std::int64_t start, std::int64_t n, float* sum);

private:
    bool faded_;
    std::vector<QrmStation> drawn_;
    std::vector<MorseRenderer> renderers_;
    std::vector<double> gains_;  // per 16-bit unit of the station's own full-scale render
    std::vector<FadingGain> fading_;
    std::vector<std::int16_t> samples_;
    std::vector<float> gain_;
};

// The sum rounded half away from zero into 16-bit samples; it never
// reaches full scale, the bound only guards the conversion.
void Round(const float* sum, std::int64_t n, std::int32_t* scratch, std::int16_t* out);

}  // namespace keyquill::band
