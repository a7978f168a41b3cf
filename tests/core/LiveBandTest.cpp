// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The band that goes on: what is keyed into it is the band's own sound plus
// the text's, sample for sample; the noise keeps its level between texts
// and from one stretch of the band to the next; and the sound depends on
// the seed and where texts were keyed, never on the blocks it is made in.
// Short stretches and a low rate, so that a few stretches pass quickly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/BandConditions.h"
#include "core/LiveBand.h"
#include "core/Morse.h"

using namespace keyquill;

namespace {

constexpr int kRate = 8000;
constexpr double kStretch = 8;  // seconds: the fades fall at 8-11 s and 16-19 s

MorseSettings At(int wpm, int volume = 50) {
    MorseSettings s;
    s.Wpm = s.EffectiveWpm = wpm;
    s.SampleRate = kRate;
    s.VolumePercent = volume;
    s.LeadInMs = 200;
    return s;
}

std::int64_t Seconds(double s) { return std::llround(s * kRate); }

std::vector<std::int16_t> Render(LiveBand& band, std::int64_t start, std::int64_t n) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(n));
    band.Render(start, out);
    return out;
}

std::vector<std::int16_t> Whole(BandRenderer& r) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(r.TotalSamples()));
    r.Render(0, out);
    return out;
}

struct Text {
    std::string Call;
    double AtSeconds;
    int Wpm;
    std::uint64_t Seed;
};

// Calls keyed alone, in the first stretch's fade into the second, and one
// over another.
const Text kTexts[] = {
    {"K1ABC", 1.0, 25, 11},
    {"UA3XYZ/P", 7.6, 30, 12},
    {"W1AW", 8.4, 20, 13},
    {"DL2AA", 15.2, 35, 14},
};

struct BandCase {
    const char* Name;
    BandSettings Band;
    int Volume;
};

std::vector<BandCase> Bands() {
    std::vector<BandCase> cases;
    BandSettings noise;
    noise.SnrDb = 6;
    cases.push_back({"noise", noise, 50});
    BandSettings hand = noise;
    hand.SnrDb = 0;
    hand.FadingKind = Fading::Qsb;
    hand.FadingHz = 1;
    hand.Fist = FistStyle::StraightKey;
    hand.JitterPercent = 10;
    hand.ChirpHz = 30;
    cases.push_back({"noise, QSB, straight key, chirp", hand, 50});
    cases.push_back({"contest", FindBandPreset("contest")->Settings, 50});
    // Loud noise at full volume: the tone turned well down for the bound
    // on the sum, the texts with it.
    BandSettings loud = FindBandPreset("interference")->Settings;
    loud.SnrDb = -10;
    cases.push_back({"interference at full volume", loud, 100});
    return cases;
}

}  // namespace

TEST(LiveBand, KeyedTextIsTheBandPlusItsOwnSound) {
    const std::int64_t total = Seconds(18);
    for (const BandCase& c : Bands()) {
        SCOPED_TRACE(c.Name);
        const MorseSettings s = At(25, c.Volume);
        LiveBand plain(s, c.Band, 42, kStretch);
        LiveBand keyed(s, c.Band, 42, kStretch);
        const std::vector<std::int16_t> background = Render(plain, 0, total);
        ASSERT_TRUE(std::any_of(background.begin(), background.end(), [](std::int16_t v) { return v != 0; }));

        std::vector<std::int32_t> expected(background.begin(), background.end());
        for (const Text& t : kTexts) {
            const MorseSettings ts = At(t.Wpm, c.Volume);
            BandRenderer own = plain.TextRenderer(t.Call, ts, t.Seed, MorseSigns::Extended);
            // The tone is the band's, so the SNR is the one this text has
            // played alone under the same conditions; its fist is its own.
            EXPECT_NEAR(own.ToneAmplitude(), plain.Levels().TonePercent * 327.67, 1e-6);
            const BandRenderer alone(t.Call, ts, c.Band, t.Seed, MorseSigns::Extended);
            EXPECT_NEAR(plain.Levels().NoiseRmsPercent / plain.Levels().TonePercent,
                        alone.Levels().NoiseRmsPercent / alone.Levels().TonePercent, 1e-12);
            const std::vector<MorseElement> ownElements = own.Elements(), aloneElements = alone.Elements();
            EXPECT_TRUE(std::equal(ownElements.begin(), ownElements.end(), aloneElements.begin(), aloneElements.end(),
                                   [](const MorseElement& a, const MorseElement& b) {
                                       return a.On == b.On && a.Off == b.Off;
                                   }));
            const std::vector<std::int16_t> sound = Whole(own);
            const std::int64_t at = Seconds(t.AtSeconds);
            EXPECT_EQ(keyed.Key(at, std::move(own)), at + static_cast<std::int64_t>(sound.size()));
            for (std::size_t i = 0; i < sound.size(); ++i) expected[static_cast<std::size_t>(at) + i] += sound[i];
        }
        const std::vector<std::int16_t> heard = Render(keyed, 0, total);
        for (std::size_t i = 0; i < heard.size(); ++i) {
            ASSERT_EQ(heard[i], std::clamp<std::int32_t>(expected[i], -32767, 32767)) << "sample " << i;
        }
        // Let go once played.
        EXPECT_EQ(keyed.KeyedCount(), 0u);
    }
}

// Between texts and across the fades from one stretch to the next the band
// holds its noise at the level the SNR gives: no window of it falls quiet.
TEST(LiveBand, NoiseGoesOnBetweenTextsAndAcrossStretches) {
    for (const int filterHz : {250, 2400}) {
        BandSettings b;
        b.SnrDb = 3;
        b.FilterHz = filterHz;
        const MorseSettings s = At(25);
        LiveBand band(s, b, 7, kStretch);
        const double noise = band.Levels().NoiseRmsPercent * 327.67;
        ASSERT_GT(noise, 100);
        std::int64_t callEnd = band.Key(Seconds(1), band.TextRenderer("K1ABC", s, 1));
        const std::vector<std::int16_t> out = Render(band, 0, Seconds(20));
        const std::int64_t window = Seconds(0.25);
        double sum = 0;
        std::int64_t counted = 0;
        for (std::int64_t from = callEnd; from + window <= Seconds(20); from += window) {
            double power = 0;
            for (std::int64_t i = from; i < from + window; ++i) power += std::pow(out[static_cast<std::size_t>(i)], 2);
            sum += power;
            counted += window;
            const double rms = std::sqrt(power / static_cast<double>(window));
            EXPECT_NEAR(rms / noise, 1, 0.2) << filterHz << " Hz, window at " << from;
        }
        EXPECT_NEAR(std::sqrt(sum / static_cast<double>(counted)) / noise, 1, 0.05) << filterHz << " Hz";
    }
}

TEST(LiveBand, SameSeedAndKeysGiveTheSameSoundInAnyBlocks) {
    BandSettings b = FindBandPreset("contest")->Settings;
    b.QrnPerMinute = 40;
    const MorseSettings s = At(25);
    const std::int64_t total = Seconds(18);
    const auto keyedBand = [&](std::uint64_t seed, double shift) {
        LiveBand band(s, b, seed, kStretch);
        for (const Text& t : kTexts)
            band.Key(Seconds(t.AtSeconds + shift), band.TextRenderer(t.Call, At(t.Wpm), t.Seed, MorseSigns::Extended));
        return band;
    };
    LiveBand once = keyedBand(5, 0);
    const std::vector<std::int16_t> whole = Render(once, 0, total);

    std::mt19937 rng(3);
    for (const std::int64_t size : {std::int64_t{1}, std::int64_t{441}, std::int64_t{4096}, std::int64_t{10007},
                                    std::int64_t{0}}) {
        LiveBand band = keyedBand(5, 0);
        std::vector<std::int16_t> out(static_cast<std::size_t>(total));
        for (std::int64_t at = 0; at < total;) {
            const std::int64_t n =
                std::min(total - at, size > 0 ? size : std::uniform_int_distribution<std::int64_t>(1, 30000)(rng));
            band.Render(at, std::span(out.data() + at, static_cast<std::size_t>(n)));
            at += n;
        }
        EXPECT_TRUE(out == whole) << "blocks of " << size;
    }
    LiveBand otherSeed = keyedBand(6, 0);
    EXPECT_FALSE(Render(otherSeed, 0, total) == whole);
    LiveBand otherPlace = keyedBand(5, 0.1);
    EXPECT_FALSE(Render(otherPlace, 0, total) == whole);
}

// Taken off the band, a text fades out in a few milliseconds and the band
// goes on; one keyed to start later never sounds, one keyed after is heard.
TEST(LiveBand, UnkeyFadesTheTextOutAndTheBandGoesOn) {
    BandSettings b;
    b.SnrDb = 10;
    const MorseSettings s = At(20);
    LiveBand plain(s, b, 9, kStretch);
    LiveBand band(s, b, 9, kStretch);
    const std::vector<std::int16_t> background = Render(plain, 0, Seconds(6));

    BandRenderer first = band.TextRenderer("TTTTT", s, 1);
    const std::vector<std::int16_t> firstSound = Whole(first);
    const std::int64_t firstAt = Seconds(0.5);
    // The cut falls inside the first dash, where the tone is on.
    const std::int64_t cut = firstAt + first.Elements().front().On + Seconds(0.05);
    band.Key(firstAt, std::move(first));
    band.Key(Seconds(3), band.TextRenderer("EEE", s, 2));
    band.Unkey(cut);
    EXPECT_EQ(band.KeyedCount(), 1u);
    BandRenderer last = band.TextRenderer("M", s, 3);
    const std::vector<std::int16_t> lastSound = Whole(last);
    const std::int64_t lastAt = cut + 10;
    band.Key(lastAt, std::move(last));

    const std::vector<std::int16_t> out = Render(band, 0, Seconds(6));
    const auto fade = std::llround(kUnkeyFadeMs * kRate / 1000);
    for (std::int64_t p = 0; p < Seconds(6); ++p) {
        const auto i = static_cast<std::size_t>(p);
        std::int32_t want = background[i];
        if (p >= lastAt && p - lastAt < static_cast<std::int64_t>(lastSound.size()))
            want += lastSound[static_cast<std::size_t>(p - lastAt)];
        const std::int32_t cutText = p >= firstAt && p - firstAt < static_cast<std::int64_t>(firstSound.size())
                                         ? firstSound[static_cast<std::size_t>(p - firstAt)]
                                         : 0;
        if (p < cut) {
            ASSERT_EQ(out[i], want + cutText) << p;
        } else if (p < cut + fade) {
            // Between the text at full and none of it.
            ASSERT_LE(std::abs(out[i] - want), std::abs(cutText) + 1) << p;
        } else {
            ASSERT_EQ(out[i], want) << p;
        }
    }
    EXPECT_EQ(band.KeyedCount(), 0u);
}

TEST(LiveBand, RefusesWhatItCannotPlay) {
    const BandSettings b = FindBandPreset("weak")->Settings;
    EXPECT_THROW(LiveBand(At(25), b, 1, 5), std::invalid_argument);
    EXPECT_THROW(LiveBand(At(500), b, 1), std::invalid_argument);
    BandSettings bad = b;
    bad.SnrDb = 99;
    EXPECT_THROW(LiveBand(At(25), bad, 1), std::invalid_argument);
    LiveBand band(At(25), b, 1, kStretch);
    MorseSettings other = At(25);
    other.SampleRate = 48000;
    EXPECT_THROW(band.Key(0, band.TextRenderer("K", other, 1)), std::invalid_argument);
    EXPECT_THROW(band.TextRenderer("K\x01", At(25), 1), MorseCharError);
    EXPECT_TRUE(HasBackground(b));
    BandSettings fadingOnly;
    fadingOnly.FadingKind = Fading::Qsb;
    EXPECT_FALSE(HasBackground(fadingOnly));
    EXPECT_FALSE(HasBackground(FindBandPreset("clean")->Settings));
}
