// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// A band that goes on: the noise, the crashes and the other stations of
// band conditions for as long as anyone listens, with texts keyed into it
// at chosen samples. A run of calls heard through it gives nothing away
// between them: the band sounds the same whether a call is about to come
// or not.
//
// The band's own sound is a band renderer of a text of spaces, a stretch
// at a time, each stretch from a seed of its own drawn from the band's
// seed and fading into the next; a text keyed in is its own band renderer
// without noise, crashes or stations (its fading, fist and chirp stay),
// its tone at the band's tone amplitude, so the SNR is the one a text
// played alone under the same settings has. Everything is a function of
// the sample's position: the same seed and the same texts keyed at the
// same samples give the same sound, whatever blocks it is rendered in.
// Plain C++, no sound library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/BandConditions.h"
#include "core/Morse.h"

namespace keyquill {

// Whether the band makes a sound of its own with nothing keyed: noise,
// crashes or other stations.
bool HasBackground(const BandSettings& band);

// How long each stretch of the band's own sound is made for, and how long
// one takes to fade into the next. Over the fade the two are mixed at equal
// power, so that the noise keeps its level; the other stations of one
// stretch fade out as those of the next come in.
inline constexpr double kLiveStretchSeconds = 300;
inline constexpr double kLiveFadeSeconds = 3;
// A text taken off the band before its end fades out over this long.
inline constexpr double kUnkeyFadeMs = 5;

// The renderer of a text to key into a band: band without its noise, its
// crashes and its other stations, the tone at tonePercent of full scale.
// Throws what BandRenderer throws.
BandRenderer KeyedTextRenderer(std::string_view cp1251Text, const MorseSettings& settings, const BandSettings& band,
                               std::uint64_t seed, double tonePercent, MorseSigns signs = MorseSigns::Basic);

class LiveBand {
public:
    // settings: the sound's (rate, tone, volume; the speed only shapes the
    // stretches' text of spaces). Throws std::invalid_argument for settings
    // out of range, or a stretch shorter than two fades.
    LiveBand(const MorseSettings& settings, const BandSettings& band, std::uint64_t seed,
             double stretchSeconds = kLiveStretchSeconds);

    const MorseSettings& Settings() const { return settings_; }
    const BandSettings& Band() const { return band_; }
    int SampleRate() const { return settings_.SampleRate; }
    // The levels a text rendered alone under these settings would have:
    // the tone's amplitude is turned down for the bound on the sum just as
    // it would be. Texts keyed in and every stretch have this tone.
    const BandLevels& Levels() const { return levels_; }

    // KeyedTextRenderer for this band. Reads only what never changes: any
    // thread may call it while another renders.
    BandRenderer TextRenderer(std::string_view cp1251Text, const MorseSettings& settings, std::uint64_t seed,
                              MorseSigns signs = MorseSigns::Basic) const;

    // Keys renderer's sound into the band, its sample 0 at sample at of
    // the band; returns the sample after its last. Throws
    // std::invalid_argument for a renderer at another sample rate.
    std::int64_t Key(std::int64_t at, BandRenderer renderer);
    // What has been keyed so far fades out from sample at on (over
    // kUnkeyFadeMs) and is gone; a text that would only start later never
    // sounds. What is keyed after this call is not touched.
    void Unkey(std::int64_t at);

    // The band from sample start on, the keyed texts summed in and the sum
    // held within full scale; samples before 0 are silence. A keyed text
    // is let go once a block reaches its end: render forwards, and any
    // block equals the same range of the whole.
    void Render(std::int64_t start, std::span<std::int16_t> out);

    // Texts still held.
    std::size_t KeyedCount() const { return keyed_.size(); }

private:
    struct Keyed {
        std::int64_t At;
        std::int64_t End;
        std::int64_t CutAt;  // the fade starts here; End when never cut
        BandRenderer Renderer;
    };

    BandRenderer& Stretch(std::int64_t index);
    void Background(std::int64_t start, std::span<std::int16_t> out);

    MorseSettings settings_;
    BandSettings band_;
    std::uint64_t seed_;
    BandLevels levels_;
    std::int64_t stretch_;  // samples a stretch
    std::int64_t fade_;     // samples of the fade from one to the next
    std::int64_t unkeyFade_;
    std::size_t spaces_;    // the length of a stretch's text
    std::vector<std::pair<std::int64_t, BandRenderer>> stretches_;  // the latest made, by index
    std::vector<Keyed> keyed_;
    std::vector<std::int16_t> block_, other_;
    std::vector<std::int32_t> sum_;
};

}  // namespace keyquill
