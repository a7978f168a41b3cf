// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Band conditions are judged by measuring the sound: the SNR from the noise
// left when the known signal is taken out, the fading from the tone's
// complex envelope, the fist from half-amplitude crossings, the other
// stations from the spectrum and by decoding them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/BandConditions.h"
#include "core/Cp1251.h"
#include "core/Morse.h"
#include "tests/core/ChiSquare.h"
#include "tests/core/MorseDecode.h"

using namespace keyquill;
using namespace keyquill::test;

namespace {

MorseSettings At(int wpm, int rate, int tone = 600) {
    MorseSettings s;
    s.Wpm = s.EffectiveWpm = wpm;
    s.SampleRate = rate;
    s.ToneHz = tone;
    return s;
}

// Random five-letter groups, Latin and digits.
std::string GroupsText(int groups, std::uint32_t seed) {
    static constexpr std::string_view chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::mt19937 rng(seed);
    std::string text;
    for (int g = 0; g < groups; ++g) {
        for (int i = 0; i < 5; ++i) text += chars[rng() % chars.size()];
        text += ' ';
    }
    return text;
}

template <class Renderer>
std::vector<std::int16_t> Whole(Renderer& r) {
    std::vector<std::int16_t> x(static_cast<std::size_t>(r.TotalSamples()));
    EXPECT_EQ(r.Render(0, x), x.size());
    return x;
}

// Every effect on: what the streaming and clipping checks put through.
BandSettings Everything(bool hard) {
    BandSettings b;
    b.SnrDb = 3;
    b.FilterHz = 2400;
    b.FadingKind = hard ? Fading::Flutter : Fading::Qsb;
    b.FadingHz = hard ? 12 : 1;
    b.FadingDepthPercent = 80;
    b.QrnPerMinute = 60;
    b.QrmStations = 3;
    b.Fist = hard ? FistStyle::Bug : FistStyle::StraightKey;
    b.DashDotRatio = 3.4;
    b.JitterPercent = 12;
    b.WeightPercent = -10;
    b.ChirpHz = 30;
    b.HardKeying = hard;
    return b;
}

// One-sided power spectral density (per Hz) of the n samples whose power
// spectrum (PowerSpectrum) this is, averaged over the bins from lo to hi Hz.
double DensityIn(const std::vector<double>& power, std::size_t n, int rate, double lo, double hi) {
    const std::size_t m = (power.size() - 1) * 2;
    const double binHz = static_cast<double>(rate) / static_cast<double>(m);
    double sum = 0;
    int bins = 0;
    for (std::size_t k = 1; k + 1 < power.size(); ++k) {
        const double f = static_cast<double>(k) * binHz;
        if (f < lo || f > hi) continue;
        sum += power[k];
        ++bins;
    }
    // Parseval with the zero padding: the mean power of the n samples is
    // sum |X|^2 / (n m), two-sided; one side doubles it.
    const double meanPower = 2 * sum / (static_cast<double>(n) * static_cast<double>(m));
    return meanPower / (bins * binHz);
}

}  // namespace

TEST(BandSettingsCheck, NamesTheSettingOutOfRange) {
    struct Case {
        void (*change)(BandSettings&);
        BandSetting setting;
        const char* message;
    };
    const Case cases[] = {
        {[](BandSettings& b) { b.SnrDb = -15.5; }, BandSetting::Snr, "snr must be from -15 to 30 dB, not -15.5"},
        {[](BandSettings& b) { b.SnrDb = 31; }, BandSetting::Snr, "snr must be from -15 to 30 dB, not 31"},
        {[](BandSettings& b) { b.SnrDb = std::nan(""); }, BandSetting::Snr, "snr must be from -15 to 30 dB, not nan"},
        {[](BandSettings& b) { b.FilterHz = 300; }, BandSetting::FilterHz,
         "bandwidth must be 250, 500 or 2400 Hz, not 300"},
        {[](BandSettings& b) { b.FadingKind = Fading::Qsb, b.FadingHz = 0.04; }, BandSetting::FadingHz,
         "qsb must be from 0.05 to 2 Hz, not 0.04"},
        {[](BandSettings& b) { b.FadingKind = Fading::Qsb, b.FadingHz = 3; }, BandSetting::FadingHz,
         "qsb must be from 0.05 to 2 Hz, not 3"},
        {[](BandSettings& b) { b.FadingKind = Fading::Flutter, b.FadingHz = 2; }, BandSetting::FadingHz,
         "flutter must be from 3 to 30 Hz, not 2"},
        {[](BandSettings& b) { b.FadingKind = Fading::Flutter, b.FadingHz = 31; }, BandSetting::FadingHz,
         "flutter must be from 3 to 30 Hz, not 31"},
        {[](BandSettings& b) { b.FadingDepthPercent = 0; }, BandSetting::FadingDepth,
         "fading-depth must be from 1 to 100 %, not 0"},
        {[](BandSettings& b) { b.QrnPerMinute = 121; }, BandSetting::Qrn,
         "qrn must be from 0 to 120 crashes a minute, not 121"},
        {[](BandSettings& b) { b.QrmStations = 4; }, BandSetting::Qrm, "qrm must be from 0 to 3 stations, not 4"},
        {[](BandSettings& b) { b.DashDotRatio = 2.4; }, BandSetting::DashDotRatio,
         "dash-ratio must be from 2.5 to 4.5, not 2.4"},
        {[](BandSettings& b) { b.Fist = FistStyle::Bug, b.JitterPercent = 26; }, BandSetting::Jitter,
         "jitter must be from 0 to 25 %, not 26"},
        {[](BandSettings& b) { b.JitterPercent = 5; }, BandSetting::Jitter,
         "jitter needs a hand-sent fist (a bug or a straight key): a keyer's timing is exact"},
        {[](BandSettings& b) { b.WeightPercent = -31; }, BandSetting::Weight, "weight must be from -30 to 30 %, not -31"},
        {[](BandSettings& b) { b.ChirpHz = 101; }, BandSetting::Chirp, "chirp must be from 0 to 100 Hz, not 101"},
        {[](BandSettings& b) { b.ChirpMs = 9; }, BandSetting::ChirpTime, "chirp-time must be from 10 to 50 ms, not 9"},
    };
    for (const auto& c : cases) {
        BandSettings b;
        c.change(b);
        const auto problem = ValidateBandSettings(b);
        ASSERT_TRUE(problem.has_value()) << c.message;
        EXPECT_EQ(problem->Setting, c.setting);
        EXPECT_EQ(problem->Message, c.message);
        EXPECT_EQ(problem->Message.rfind(BandSettingName(c.setting, b.FadingKind), 0), 0u);
        try {
            BandRenderer r("E", MorseSettings{}, b, 1);
            ADD_FAILURE() << "rendered with " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // The Morse settings are checked first, with their own message.
    MorseSettings slow;
    slow.Wpm = 4;
    EXPECT_THROW(BandRenderer("E", slow, Everything(false), 1), std::invalid_argument);
    EXPECT_THROW(BandRenderer("E#", MorseSettings{}, Everything(false), 1), MorseCharError);
}

TEST(BandSettingsCheck, AcceptsTheLimitsAndThePresets) {
    EXPECT_FALSE(ValidateBandSettings({}).has_value());
    EXPECT_FALSE(HasEffects({}));
    EXPECT_EQ(BandSummary({}), "clean");
    for (const bool hard : {false, true}) EXPECT_FALSE(ValidateBandSettings(Everything(hard)).has_value());
    BandSettings low, high;
    low.SnrDb = -15, low.FilterHz = 250, low.FadingKind = Fading::Qsb, low.FadingHz = 0.05;
    low.FadingDepthPercent = 1, low.Fist = FistStyle::Bug, low.DashDotRatio = 2.5, low.WeightPercent = -30;
    low.ChirpMs = 10;
    high.SnrDb = 30, high.FilterHz = 2400, high.FadingKind = Fading::Flutter, high.FadingHz = 30;
    high.QrnPerMinute = 120, high.QrmStations = 3, high.Fist = FistStyle::StraightKey, high.DashDotRatio = 4.5;
    high.JitterPercent = 25, high.WeightPercent = 30, high.ChirpHz = 100, high.ChirpMs = 50;
    EXPECT_FALSE(ValidateBandSettings(low).has_value());
    EXPECT_FALSE(ValidateBandSettings(high).has_value());

    // The presets, in the window's order and with its Russian names; each
    // valid, found by its id, and recognised from its settings.
    const std::pair<const char*, const char*> expected[] = {
        {"clean", "Чистый сигнал"}, {"weak", "Слабый сигнал"}, {"fading", "Замирания"},
        {"interference", "Помехи"},  {"contest", "Контест"},
    };
    const auto presets = BandPresets();
    ASSERT_EQ(presets.size(), std::size(expected));
    for (std::size_t i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i].Id, expected[i].first);
        EXPECT_EQ(Cp1251ToUtf8(presets[i].Name), expected[i].second);
        EXPECT_FALSE(ValidateBandSettings(presets[i].Settings).has_value()) << presets[i].Id;
        EXPECT_EQ(FindBandPreset(presets[i].Id), &presets[i]);
        EXPECT_EQ(MatchingBandPreset(presets[i].Settings), &presets[i]);
        EXPECT_EQ(HasEffects(presets[i].Settings), i > 0) << presets[i].Id;
    }
    EXPECT_EQ(FindBandPreset("Weak"), nullptr);
    EXPECT_EQ(MatchingBandPreset(Everything(false)), nullptr);
    EXPECT_EQ(BandSummary(*&presets[3].Settings), "SNR 6 dB in 500 Hz, filter 500 Hz, QRN 13 a minute, QRM 2 stations");
}

// Each descriptor reads and writes the field it names: its limits pass,
// one step past them is refused as its own setting, a value it sets is
// written under its name and read back, and it stands for the settings
// when it turns an effect on. A new setting's line in the table is held to
// all of this without a test of its own.
TEST(BandDescriptors, EachReadsChecksAndWritesItsOwnField) {
    BandSettings handSent;
    handSent.Fist = FistStyle::Bug;  // so that jitter's need is met
    for (const BandDescriptor& d : BandDescriptors()) {
        SCOPED_TRACE(std::string(d.Name));
        EXPECT_EQ(FindBandDescriptor(d.Name), &d);
        if (d.Flag() || d.Kind == BandValue::Choice) {
            const double on = d.Flag() ? 1 : d.Choices.back().Value;
            BandSettings s = handSent;
            d.Set(s, on);
            EXPECT_EQ(d.Get(s), on);
            EXPECT_NE(BandSettingsText(s).find(d.Name), std::string::npos);
            EXPECT_EQ(ParseBandSettings(BandSettingsText(s)), s);
            continue;
        }
        const std::vector<double> limits =
            d.Allowed.empty() ? std::vector<double>{d.Min, d.Max}
                              : std::vector<double>(d.Allowed.begin(), d.Allowed.end());
        for (const double v : limits) {
            BandSettings s = handSent;
            d.Set(s, v);
            EXPECT_TRUE(d.AppliesTo(s));
            EXPECT_EQ(d.Get(s), v);
            EXPECT_FALSE(ValidateBandSettings(s).has_value()) << v;
            const auto back = ParseBandSettings(BandSettingsText(s));
            ASSERT_TRUE(back.has_value()) << BandSettingsText(s);
            EXPECT_EQ(*back, s) << BandSettingsText(s);
            if (d.Checked) {
                EXPECT_EQ(BandSettingName(d.Setting, s.FadingKind), d.Name);
            }
            BandSettings alone;
            d.Set(alone, v);
            if (d.On) {
                EXPECT_EQ(HasEffects(alone), d.On(alone)) << v;
            }
        }
        if (!d.Checked) continue;
        const double step = d.Kind == BandValue::Decimal ? 0.01 : 1;
        for (const double v : {limits.front() - step, limits.back() + step}) {
            BandSettings s = handSent;
            d.Set(s, v);
            const auto problem = ValidateBandSettings(s);
            ASSERT_TRUE(problem.has_value()) << v;
            EXPECT_EQ(problem->Setting, d.Setting);
            EXPECT_EQ(problem->Message.rfind(std::string(d.Name) + " must be ", 0), 0u) << problem->Message;
        }
    }
}

// The text a settings file and the history keep: every setting comes back
// as it was, the same settings always read alike, and a word that is not a
// setting is refused rather than half read.
TEST(BandSettingsText, ReadsBackWhatItWrites) {
    BandSettings low, high, offFading;
    low.SnrDb = -15, low.FilterHz = 250, low.FadingKind = Fading::Qsb, low.FadingHz = 0.05;
    low.FadingDepthPercent = 1, low.Fist = FistStyle::Bug, low.DashDotRatio = 2.75, low.WeightPercent = -30;
    low.JitterPercent = 7, low.ChirpMs = 10;
    high.SnrDb = 30, high.FilterHz = 2400, high.FadingKind = Fading::Flutter, high.FadingHz = 12.5;
    high.QrnPerMinute = 0.1, high.QrmStations = 3, high.Fist = FistStyle::StraightKey;
    high.ChirpHz = 100, high.ChirpMs = 50, high.HardKeying = true;
    offFading.FadingHz = 1.5;
    std::vector<BandSettings> all = {low, high, offFading, Everything(false), Everything(true)};
    for (const BandPreset& p : BandPresets()) all.push_back(p.Settings);
    for (const BandSettings& s : all) {
        const std::string text = BandSettingsText(s);
        const auto back = ParseBandSettings(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(*back, s) << text;
        EXPECT_EQ(BandSettingsText(*back), text);
    }
    EXPECT_EQ(BandSettingsText({}), "");
    EXPECT_EQ(BandSettingsText(FindBandPreset("interference")->Settings), "snr=6 qrn=13 qrm=2");
    EXPECT_EQ(BandSettingsText(high), "snr=30 bandwidth=2400 flutter=12.5 qrn=0.1 qrm=3 fist=straight chirp=100 "
                                      "chirp-time=50 hard-keying");

    for (const char* bad : {"snr", "snr=", "snr=6dB", "snr=six", "qrm=1.5", "fist=paddle", "noise=6", "hard-keying=1"})
        EXPECT_FALSE(ParseBandSettings(bad).has_value()) << bad;
    // Out of range is read as it stands, for the validation to name.
    const auto far = ParseBandSettings("snr=40");
    ASSERT_TRUE(far.has_value());
    ASSERT_TRUE(ValidateBandSettings(*far).has_value());
    EXPECT_EQ(ValidateBandSettings(*far)->Setting, BandSetting::Snr);
}

// With every effect off the sound is the clean renderer's, sample for
// sample, whatever the seed; the fist off, the timing is too.
TEST(BandOff, SamplesAreTheCleanRenderersOwn) {
    struct Case {
        std::string text;
        MorseSettings settings;
        MorseSigns signs;
    };
    MorseSettings farnsworth = At(25, 22050, 700);
    farnsworth.EffectiveWpm = 12;
    farnsworth.RiseMs = 3;
    farnsworth.LeadInMs = 0;
    const Case cases[] = {
        {" VVV   VVV  ABCDE .SOFT BY QQ0QQ TU", MorseSettings{}, MorseSigns::Basic},
        {Utf8ToCp1251("ЖЁЛТЫЙ 12345 ?/.\r\nEND").value(), farnsworth, MorseSigns::Basic},
        {"A,B=C", At(60, 8000, 1500), MorseSigns::Extended},
        {"   ", At(5, 96000), MorseSigns::Basic},
    };
    for (const auto& c : cases) {
        MorseRenderer clean(c.text, c.settings, c.signs);
        for (const std::uint64_t seed : {0ull, 12345ull, ~0ull}) {
            BandRenderer band(c.text, c.settings, BandSettings{}, seed, c.signs);
            ASSERT_EQ(band.TotalSamples(), clean.TotalSamples());
            EXPECT_TRUE(Whole(band) == Whole(clean)) << c.text;
            EXPECT_EQ(band.Levels().TonePercent, c.settings.VolumePercent);
            EXPECT_FALSE(band.Levels().Lowered());
        }
        // Noise alone keeps the clean timeline and every edge.
        BandSettings noisy;
        noisy.SnrDb = 10;
        BandRenderer band(c.text, c.settings, noisy, 1, c.signs);
        EXPECT_EQ(band.TotalSamples(), clean.TotalSamples());
        const auto a = band.Elements(), b = clean.Elements();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].On, b[i].On);
            EXPECT_EQ(a[i].Off, b[i].Off);
            EXPECT_EQ(a[i].Offset, b[i].Offset);
        }
    }
}

// Any block, rendered alone by a new renderer or after seeks by one that
// has rendered others, equals the same range of the whole; the seed alone
// decides the sound.
TEST(BandStream, AnyBlockAloneEqualsTheWhole) {
    const std::string text = GroupsText(8, 3);
    const MorseSettings s = At(30, 8000);
    for (const bool hard : {false, true}) {
        BandRenderer whole(text, s, Everything(hard), 77);
        const std::vector<std::int16_t> all = Whole(whole);
        const auto total = whole.TotalSamples();
        BandRenderer seeking(text, s, Everything(hard), 77);
        std::mt19937 rng(hard ? 5 : 6);
        std::vector<std::int16_t> block;
        const auto check = [&](BandRenderer& r, std::int64_t start, std::size_t n) {
            block.assign(n, 12345);
            const std::size_t inside = r.Render(start, block);
            const std::int64_t from = std::max<std::int64_t>(start, 0);
            const std::int64_t to = std::min<std::int64_t>(start + static_cast<std::int64_t>(n), total);
            ASSERT_EQ(inside, static_cast<std::size_t>(std::max<std::int64_t>(0, to - from)));
            for (std::size_t i = 0; i < n; ++i) {
                const std::int64_t p = start + static_cast<std::int64_t>(i);
                const std::int16_t want = p >= 0 && p < total ? all[static_cast<std::size_t>(p)] : 0;
                ASSERT_EQ(block[i], want) << "sample " << p << " of a block from " << start;
            }
        };
        for (int i = 0; i < 40; ++i) {
            const auto start = std::uniform_int_distribution<std::int64_t>(-50, total + 50)(rng);
            const auto n = std::uniform_int_distribution<std::size_t>(1, 9000)(rng);
            BandRenderer alone(text, s, Everything(hard), 77);
            check(alone, start, n);
            check(seeking, start, n);
        }
        check(seeking, total - 1, 1);
        check(seeking, 0, 1);

        BandRenderer other(text, s, Everything(hard), 78);
        EXPECT_FALSE(Whole(other) == all) << "another seed gives the same sound";
    }
}

// The SNR in the output: the known signal (the clean sound's shape, its
// amplitude fitted) taken out, the noise density measured around the tone
// and taken over 500 Hz, against the keyed tone's power.
TEST(BandNoise, SnrMeasuredInTheOutputIsTheSetting) {
    struct Case {
        int filterHz, rate, tone;
    };
    const Case setups[] = {{250, 8000, 600}, {500, 8000, 600}, {2400, 8000, 600}, {2400, 16000, 1000},
                           {500, 48000, 700}};
    const std::string text = GroupsText(14, 11);
    for (const auto& setup : setups) {
        const MorseSettings s = At(25, setup.rate, setup.tone);
        MorseSettings full = s;
        full.VolumePercent = 100;
        MorseRenderer shape(text, full);
        const std::vector<std::int16_t> known = Whole(shape);
        double keyed = 0;  // the shape's power while the key is down
        std::size_t keyedSamples = 0;
        for (const MorseElement& e : shape.Elements()) {
            for (auto n = e.On + 40; n < e.Off - 40; ++n) {
                keyed += std::pow(known[static_cast<std::size_t>(n)] / 32767.0, 2);
                ++keyedSamples;
            }
        }
        keyed /= static_cast<double>(keyedSamples);
        for (const double snr : {-10.0, -5.0, 0.0, 5.0, 10.0, 15.0, 20.0}) {
            if (setup.rate == 48000 && snr != 0) continue;  // one case at the usual rate
            BandSettings b;
            b.SnrDb = snr;
            b.FilterHz = setup.filterHz;
            BandRenderer r(text, s, b, 1000 + static_cast<std::uint64_t>(snr + 20));
            const std::vector<std::int16_t> out = Whole(r);
            ASSERT_EQ(out.size(), known.size());
            double dot = 0, norm = 0;
            for (std::size_t i = 0; i < out.size(); ++i) {
                dot += out[i] * (known[i] / 32767.0);
                norm += std::pow(known[i] / 32767.0, 2);
            }
            const double amplitude = dot / norm;
            const std::string name = std::to_string(setup.filterHz) + " Hz filter, " + std::to_string(setup.rate) +
                                     " Hz, SNR " + std::to_string(snr);
            // The level reported is the tone's in the output.
            EXPECT_NEAR(amplitude / r.ToneAmplitude(), 1.0, 0.01) << name;
            EXPECT_NEAR(r.Levels().TonePercent, r.ToneAmplitude() / 327.67, 1e-9);
            std::vector<double> noise(out.size());
            for (std::size_t i = 0; i < out.size(); ++i) noise[i] = out[i] - amplitude * known[i] / 32767.0;
            const double tonePower = amplitude * amplitude * keyed;
            // The density at the tone: over a tenth of the filter's width (at
            // most 100 Hz), where its response is flat within 0.1 dB.
            const double around = std::min(setup.filterHz / 20.0, 50.0);
            const std::vector<double> power = PowerSpectrum(noise);
            const auto density = [&](double lo, double hi) { return DensityIn(power, noise.size(), setup.rate, lo, hi); };
            const double n0 = density(setup.tone - around, setup.tone + around);
            const double measured = 10 * std::log10(tonePower / (n0 * kSnrReferenceHz));
            EXPECT_NEAR(measured, snr, 0.5) << name;
            RecordProperty("snr_" + std::to_string(setup.filterHz) + "_" + std::to_string(setup.rate) + "_" +
                               std::to_string(static_cast<int>(snr)),
                           std::to_string(measured));
            if (setup.filterHz == 2400) {
                // Within a filter this wide, the noise power in 500 Hz around
                // the tone is the reference itself.
                const double in500 = density(setup.tone - 250.0, setup.tone + 250.0) * 500;
                EXPECT_NEAR(10 * std::log10(tonePower / in500), snr, 0.5) << name;
            }
            // The filter's shape, a Gaussian 6 dB down at half its width,
            // whose part below zero folds over: the noise 280 to 320 Hz off
            // the tone against at it.
            const double off = density(setup.tone + 280.0, setup.tone + 320.0) / n0;
            const double sigma = setup.filterHz / 2.0 / std::sqrt(2 * std::log(4.0));
            const auto response = [&](int from, int to) {
                double sum = 0;
                for (int f = from; f <= to; ++f) {
                    const double below = f - setup.tone, above = f + setup.tone;
                    sum += std::exp(-below * below / (2 * sigma * sigma)) + std::exp(-above * above / (2 * sigma * sigma));
                }
                return sum / (to - from + 1);
            };
            const auto near = static_cast<int>(around);
            EXPECT_NEAR(10 * std::log10(off),
                        10 * std::log10(response(setup.tone + 280, setup.tone + 320) /
                                        response(setup.tone - near, setup.tone + near)),
                        0.5)
                << name;
            // Nothing clips, and the peak stays under the bound reported.
            const auto peak = std::max_element(out.begin(), out.end(), [](auto a, auto c) {
                return std::abs(a) < std::abs(c);
            });
            EXPECT_LT(std::abs(*peak), 32767);
            EXPECT_LE(std::abs(*peak), r.Levels().PeakPercent * 327.67 + 1) << name;
        }
    }
}

// Volume 100 % with everything at its loudest: the parts are turned down
// together, the level says so, and no sample reaches full scale.
TEST(BandNoise, TheLoudestConditionsNeverClip) {
    MorseSettings s = At(25, 8000);
    s.VolumePercent = 100;
    BandSettings b = Everything(false);
    b.SnrDb = -15;
    b.FadingDepthPercent = 100;
    b.QrnPerMinute = 120;
    BandRenderer r(GroupsText(30, 4), s, b, 9);
    const auto out = Whole(r);
    int peak = 0;
    for (auto v : out) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_LT(peak, 32767);
    EXPECT_LE(peak, r.Levels().PeakPercent * 327.67 + 1);
    EXPECT_LE(r.Levels().PeakPercent, 100.0);
    EXPECT_TRUE(r.Levels().Lowered());
    EXPECT_LT(r.Levels().TonePercent, 5.0);
    EXPECT_GT(r.Levels().NoiseRmsPercent, r.Levels().TonePercent);
    // The bound is not slack: the noise alone reaches a good part of it.
    EXPECT_GT(peak, r.Levels().PeakPercent * 327.67 / 4);
}

// Rayleigh fading: the tone's complex envelope, read in short windows inside
// the dashes, has a power spectrum that falls to half at the set Doppler
// bandwidth and a Rayleigh distributed magnitude.
TEST(BandFading, SpectrumFallsOffAtTheDopplerBandwidthAndTheMagnitudeIsRayleigh) {
    struct Case {
        Fading kind;
        double hz;
        double seconds;
        bool fit;  // enough independent readings for the distribution
    };
    const Case cases[] = {
        {Fading::Qsb, 0.5, 300, false}, {Fading::Qsb, 2, 400, true}, {Fading::Flutter, 10, 80, true},
        {Fading::Flutter, 30, 40, true},
    };
    constexpr int kRate = 8000, kTone = 600;
    const MorseSettings s = At(20, kRate, kTone);
    for (const auto& c : cases) {
        // Zeros are five dashes: the key is down three quarters of the time.
        const auto groups = static_cast<std::size_t>(c.seconds / 4.5);
        std::string text;
        for (std::size_t g = 0; g < groups; ++g) text += "00000 ";
        BandSettings b;
        b.FadingKind = c.kind;
        b.FadingHz = c.hz;
        BandRenderer r(text, s, b, 31);
        const auto out = Whole(r);
        MorseRenderer clean(text, s);
        const double amplitude = r.ToneAmplitude();

        // Readings every step, each over 5 ms (3 whole periods, short against
        // the fastest flutter) that lie inside a dash's steady part.
        const double step = std::min(0.005, 0.05 / c.hz);
        const auto stepSamples = static_cast<std::int64_t>(step * kRate);
        const std::int64_t window = kRate / 200;
        const auto grid = static_cast<std::size_t>(r.TotalSamples() / stepSamples);
        std::vector<std::complex<double>> gain(grid);
        std::vector<bool> valid(grid, false);
        for (const MorseElement& e : clean.Elements()) {
            for (std::int64_t k = (e.On + 100 + stepSamples - 1) / stepSamples; k * stepSamples + window < e.Off - 100;
                 ++k) {
                std::complex<double> sum;
                for (std::int64_t n = k * stepSamples; n < k * stepSamples + window; ++n) {
                    const double cycles = static_cast<double>(n * kTone % kRate) / kRate;
                    sum += static_cast<double>(out[static_cast<std::size_t>(n)]) *
                           std::polar(1.0, -2 * std::numbers::pi * cycles);
                }
                // A Im{g e^(i w n)} turned down by the tone leaves A g / 2i.
                gain[static_cast<std::size_t>(k)] = sum / static_cast<double>(window) * 2.0 *
                                                    std::complex<double>(0, 1) / amplitude;
                valid[static_cast<std::size_t>(k)] = true;
            }
        }
        const std::string name = (c.kind == Fading::Qsb ? "QSB " : "flutter ") + std::to_string(c.hz);

        // Autocorrelation over the pairs both read, then its transform.
        const auto lags = static_cast<std::size_t>(2.0 / c.hz / step);
        std::vector<std::complex<double>> correlation(lags + 1);
        for (std::size_t lag = 0; lag <= lags; ++lag) {
            std::complex<double> sum;
            std::size_t pairs = 0;
            for (std::size_t k = 0; k + lag < grid; ++k) {
                if (!valid[k] || !valid[k + lag]) continue;
                sum += gain[k + lag] * std::conj(gain[k]);
                ++pairs;
            }
            ASSERT_GT(pairs, 100u) << name;
            correlation[lag] = sum / static_cast<double>(pairs);
        }
        EXPECT_NEAR(correlation[0].real(), 1.0, 0.15) << name << ": the mean power is the unfaded one";
        const auto spectrum = [&](double f) {
            double v = correlation[0].real();
            for (std::size_t lag = 1; lag <= lags; ++lag)
                v += 2 * (correlation[lag] * std::polar(1.0, -2 * std::numbers::pi * f * static_cast<double>(lag) * step))
                             .real();
            return v;
        };
        const double atZero = spectrum(0);
        double half = 0;
        for (double f = 0; f < 5 * c.hz; f += c.hz / 200) {
            if (spectrum(f) < atZero / 2) {
                half = f;
                break;
            }
        }
        EXPECT_NEAR(half / c.hz, 1.0, 0.2) << name << ": half power at " << half << " Hz";
        RecordProperty("half_power_" + name, std::to_string(half));

        if (!c.fit) continue;
        // Readings a Doppler bandwidth's second apart are all but independent.
        // Eleven bins of equal chance under |g|^2 ~ exponential of mean 1.
        std::vector<long long> observed(11, 0);
        const auto apart = static_cast<std::size_t>(1.0 / c.hz / step);
        std::size_t taken = 0;
        for (std::size_t k = 0; k < grid;) {
            if (!valid[k]) {
                ++k;
                continue;
            }
            const double power = std::norm(gain[k]);
            const double chance = 1 - std::exp(-power);  // its place in the distribution
            ++observed[std::min<std::size_t>(10, static_cast<std::size_t>(chance * 11))];
            ++taken;
            k += apart;
        }
        ASSERT_GT(taken, 300u) << name;
        const double chi = ChiSquare(observed, std::vector<double>(11, 1.0));
        EXPECT_LT(chi, ChiSquareCritical1Percent(10)) << name << " with " << taken << " readings";
        RecordProperty("rayleigh_chi_square_" + name, std::to_string(chi));
    }
}

// The fist measured at the half-amplitude crossings of a long text: the set
// ratio, weight and deviation, the bug's exact dots, and the same fist from
// the same seed.
TEST(BandFist, ElementsAndGapsHaveTheSetRatioWeightAndDeviation) {
    struct Case {
        FistStyle style;
        double ratio;
        int jitter, weight;
    };
    const Case cases[] = {
        {FistStyle::StraightKey, 3.5, 10, 0}, {FistStyle::StraightKey, 2.5, 5, 0}, {FistStyle::Bug, 3.0, 10, 0},
        {FistStyle::Keyer, 4.5, 0, 0},        {FistStyle::Keyer, 3.0, 0, 25},
    };
    constexpr int kRate = 8000;
    const MorseSettings s = At(20, kRate);
    const double unit = 1.2 / 20 * kRate;
    const std::string text = GroupsText(90, 21);
    for (const auto& c : cases) {
        BandSettings b;
        b.Fist = c.style;
        b.DashDotRatio = c.ratio;
        b.JitterPercent = c.jitter;
        b.WeightPercent = c.weight;
        BandRenderer r(text, s, b, 5);
        const auto out = Whole(r);
        const Decoded d = Decode(out, s.ToneHz, kRate, EffectiveRiseMs(s) * kRate / 1000);
        ASSERT_TRUE(d.alternates);
        ASSERT_EQ(d.edges.size(), r.Elements().size() * 2);
        std::vector<double> lengths, gaps;
        for (std::size_t i = 0; i + 1 < d.edges.size(); i += 2) {
            lengths.push_back(d.edges[i + 1] - d.edges[i]);
            if (i + 2 < d.edges.size()) gaps.push_back(d.edges[i + 2] - d.edges[i + 1]);
        }
        std::vector<double> sorted = lengths;
        std::sort(sorted.begin(), sorted.end());
        const double split = (sorted[sorted.size() / 10] + sorted[sorted.size() * 9 / 10]) / 2;
        const auto stats = [](const std::vector<double>& v) {
            double mean = 0, sq = 0;
            for (double x : v) mean += x;
            mean /= static_cast<double>(v.size());
            for (double x : v) sq += (x - mean) * (x - mean);
            return std::pair{mean, std::sqrt(sq / static_cast<double>(v.size() - 1))};
        };
        std::vector<double> dots, dashes, inside;
        for (double l : lengths) (l < split ? dots : dashes).push_back(l);
        // Gaps inside characters, after a dot and before a dot for the bug,
        // whose arm makes those.
        for (std::size_t i = 0; i < gaps.size(); ++i) {
            if (gaps[i] > 2 * unit) continue;
            if (c.style == FistStyle::Bug && (lengths[i] >= split || lengths[i + 1] >= split)) continue;
            inside.push_back(gaps[i]);
        }
        ASSERT_GT(dots.size(), 400u);
        ASSERT_GT(dashes.size(), 400u);
        const auto [dot, dotSd] = stats(dots);
        const auto [dash, dashSd] = stats(dashes);
        const auto [gap, gapSd] = stats(inside);
        const double w = c.weight / 100.0;
        const std::string name = "ratio " + std::to_string(c.ratio) + " jitter " + std::to_string(c.jitter) +
                                 " weight " + std::to_string(c.weight);
        // A dot and the gap after it take two of the fist's units, weight or
        // not; the ratio is of the unweighted lengths.
        const double base = (dot + gap) / 2;
        EXPECT_NEAR((dash - w * base) / (dot - w * base), c.ratio, 0.1 * c.ratio) << name;
        EXPECT_NEAR(dot / base, 1 + w, 0.1 * (1 + w)) << name;
        EXPECT_NEAR(gap / base, 1 - w, 0.1 * (1 - w)) << name;
        const double sd = c.jitter / 100.0 * base;
        const double dotExpected = c.style == FistStyle::Bug ? 0 : sd;
        EXPECT_NEAR(dotSd, dotExpected, std::max(0.1 * dotExpected, 1.0)) << name << ": dots";
        EXPECT_NEAR(dashSd, sd, std::max(0.1 * sd, 1.0)) << name << ": dashes";
        EXPECT_NEAR(gapSd, c.style == FistStyle::Bug ? 0 : sd, std::max(0.1 * sd, 1.0)) << name << ": gaps";
        RecordProperty("fist_" + name, std::to_string(dash / dot) + " " + std::to_string(dashSd / base));

        // A different seed moves the edges, the same one never does.
        if (c.jitter > 0) {
            BandRenderer same(text, s, b, 5), other(text, s, b, 6);
            const auto e = r.Elements(), e1 = same.Elements(), e2 = other.Elements();
            EXPECT_TRUE(std::equal(e.begin(), e.end(), e1.begin(), [](auto x, auto y) {
                return x.On == y.On && x.Off == y.Off;
            }));
            EXPECT_FALSE(std::equal(e.begin(), e.end(), e2.begin(), [](auto x, auto y) {
                return x.On == y.On && x.Off == y.Off;
            }));
        }
    }
}

// The other stations sit at their tones in the spectrum and, each read
// through a narrow filter of its own, spell what they send.
TEST(BandQrm, StationsSitAtTheirOffsetsAndDecodeToTheirText) {
    constexpr int kRate = 8000;
    for (const std::uint64_t seed : {3ull, 4ull}) {
        for (const int filter : {2400, 500}) {
            const MorseSettings s = At(20, kRate, seed == 3 ? 600 : 1300);
            BandSettings b;
            b.QrmStations = 3;
            b.FilterHz = filter;
            // The signal itself says nothing for half a minute.
            BandRenderer r(std::string(80, ' '), s, b, seed);
            ASSERT_EQ(r.Qrm().size(), 3u);
            const auto out = Whole(r);
            const std::vector<double> samples(out.begin(), out.end());
            const std::vector<double> power = PowerSpectrum(samples);
            const double binHz = static_cast<double>(kRate) / (2.0 * static_cast<double>(power.size() - 1));
            for (const QrmStation& q : r.Qrm()) {
                const int offset = std::abs(q.ToneHz - s.ToneHz);
                EXPECT_GE(offset, 50);
                EXPECT_LE(offset, 400);
                EXPECT_GE(q.Wpm, 15);
                EXPECT_LE(q.Wpm, 40);
                // The strongest bin within 30 Hz of the station is its tone.
                const auto lo = static_cast<std::size_t>((q.ToneHz - 30) / binHz);
                const auto hi = static_cast<std::size_t>((q.ToneHz + 30) / binHz);
                const auto top = static_cast<std::size_t>(
                    std::max_element(power.begin() + static_cast<std::ptrdiff_t>(lo),
                                     power.begin() + static_cast<std::ptrdiff_t>(hi)) - power.begin());
                EXPECT_NEAR(static_cast<double>(top) * binHz, q.ToneHz, 2 * binHz) << "station at " << q.ToneHz;
                // The filter takes a station down by its response there.
                const double sigma = filter / 2.0 / std::sqrt(2 * std::log(4.0));
                EXPECT_NEAR(q.FilterGainDb, -10 * std::log10(std::exp(1.0)) * offset * offset / (2 * sigma * sigma),
                            0.01);
                if (q.LevelDb + q.FilterGainDb < -25) continue;  // filtered out: nothing to read

                const double level = r.ToneAmplitude() * std::pow(10.0, (q.LevelDb + q.FilterGainDb) / 20);
                const auto envelope = ToneEnvelope(out, q.ToneHz, kRate, kRate / 50);
                const std::string heard = Heard(ReadMorse(KeyDowns(envelope, level), 1.2 / q.Wpm * kRate));
                // What the station finished sending before the sound ends.
                MorseSettings own = At(q.Wpm, kRate, q.ToneHz);
                own.LeadInMs = 0;
                std::size_t sent = 0;
                for (const MorseElement& e : MorseRenderer(q.Text, own).Elements())
                    if (e.Off < r.TotalSamples() - kRate / 10) sent = e.Offset + 1;
                const std::string expected = Heard(q.Text.substr(0, sent));
                ASSERT_GT(expected.size(), 20u);
                EXPECT_EQ(heard.substr(0, expected.size()), expected)
                    << "station at " << q.ToneHz << " Hz, " << q.Wpm << " WPM, filter " << filter;
                EXPECT_LE(heard.size(), expected.size() + 2);
            }
        }
    }
}

// Through noise at +20 dB and a hand-sent fist of 10 % jitter, the test's
// listener still reads the text.
TEST(BandListen, TextReadsThroughNoiseAndAHandSentFist) {
    struct Case {
        FistStyle style;
        int filterHz;
        Fading fading;
    };
    const Case cases[] = {
        {FistStyle::StraightKey, 500, Fading::Off},
        {FistStyle::Bug, 2400, Fading::Off},
        {FistStyle::StraightKey, 250, Fading::Off},
    };
    constexpr int kRate = 8000;
    const MorseSettings s = At(20, kRate);
    const std::string text = GroupsText(40, 8);
    for (const auto& c : cases) {
        BandSettings b;
        b.SnrDb = 20;
        b.FilterHz = c.filterHz;
        b.Fist = c.style;
        b.JitterPercent = 10;
        BandRenderer r(text, s, b, 17);
        const auto out = Whole(r);
        const auto envelope = ToneEnvelope(out, s.ToneHz, kRate, kRate / 60);
        const std::string heard = Heard(ReadMorse(KeyDowns(envelope, r.ToneAmplitude()), 1.2 / 20 * kRate));
        EXPECT_EQ(heard, Heard(text)) << c.filterHz << " Hz filter";
    }
}

// Static crashes: bursts at the set rate on average, none longer than a
// second, their levels spread over tens of dB, none above the limit.
TEST(BandQrn, CrashesComeAtTheSetRate) {
    constexpr int kRate = 8000;
    const MorseSettings s = At(20, kRate);
    for (const double rate : {6.0, 20.0}) {
        BandSettings b;
        b.QrnPerMinute = rate;
        // Ten minutes of a silent signal: the crashes alone are not zero.
        BandRenderer r(std::string(1430, ' '), s, b, 23);
        const auto out = Whole(r);
        const double minutes = static_cast<double>(out.size()) / kRate / 60;
        std::vector<std::pair<std::size_t, std::size_t>> bursts;
        std::size_t lastLoud = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (out[i] == 0) continue;
            if (bursts.empty() || i - lastLoud > kRate / 20) bursts.emplace_back(i, i);
            bursts.back().second = i;
            lastLoud = i;
        }
        const double expected = rate * minutes;
        // Crashes that overlap are counted as one.
        EXPECT_GT(static_cast<double>(bursts.size()), 0.7 * expected) << rate;
        EXPECT_LT(static_cast<double>(bursts.size()), 1.25 * expected) << rate;
        double loudest = 0, quietest = 1e9;
        for (auto [from, to] : bursts) {
            double peak = 0;
            for (std::size_t i = from; i <= to; ++i) peak = std::max(peak, std::abs(static_cast<double>(out[i])));
            loudest = std::max(loudest, peak);
            quietest = std::min(quietest, peak);
        }
        EXPECT_LE(loudest, 4 * r.ToneAmplitude());
        EXPECT_GT(20 * std::log10(loudest / std::max(quietest, 1.0)), 20) << rate;
        RecordProperty("crashes_" + std::to_string(static_cast<int>(rate)), std::to_string(bursts.size()));
    }
}

// Chirp: at each key-down the tone starts off by the set frequency and comes
// back with the set time constant. Hard keying: the tone at full amplitude
// from the first sample of an element to the last, silence around it.
TEST(BandKeying, ChirpDecaysAndHardKeyingSteps) {
    constexpr int kRate = 48000, kTone = 600;
    const MorseSettings s = At(10, kRate, kTone);
    for (const auto& [hz, ms] : {std::pair{40, 20}, std::pair{20, 10}, std::pair{90, 45}}) {
        BandSettings b;
        b.ChirpHz = hz;
        b.ChirpMs = ms;
        BandRenderer r("TT", s, b, 1);
        const auto out = Whole(r);
        const auto e = r.Elements().front();
        const auto riseHalf = static_cast<std::int64_t>(EffectiveRiseMs(s) * kRate / 1000 / 2);
        // The tone's phase over four periods (a Hann window keeps the image
        // at twice the tone out), then its slope over a millisecond.
        const std::int64_t window = 4 * kRate / kTone;
        const auto phase = [&](std::int64_t at) {
            std::complex<double> sum;
            for (std::int64_t n = at; n < at + window; ++n) {
                const double cycles = static_cast<double>(n * kTone % kRate) / kRate;
                const double hann = 1 - std::cos(2 * std::numbers::pi * static_cast<double>(n - at) / window);
                sum += hann * static_cast<double>(out[static_cast<std::size_t>(n)]) *
                       std::polar(1.0, -2 * std::numbers::pi * cycles);
            }
            return std::arg(sum);
        };
        for (const double t : {0.012, 0.03, 0.1, 0.25}) {
            const std::int64_t at = e.On - riseHalf + static_cast<std::int64_t>(t * kRate) - window / 2 - kRate / 2000;
            double turn = phase(at + kRate / 1000) - phase(at);
            turn = std::remainder(turn, 2 * std::numbers::pi);
            const double offset = turn / (2 * std::numbers::pi) * 1000;
            EXPECT_NEAR(offset, hz * std::exp(-t / (ms / 1000.0)), 1.5) << hz << " Hz over " << ms << " ms at " << t;
        }
    }

    BandSettings hard;
    hard.HardKeying = true;
    BandRenderer r("PARIS 5", s, hard, 1);
    const auto out = Whole(r);
    const double a = r.ToneAmplitude();
    std::int64_t last = 0;
    for (const MorseElement& e : r.Elements()) {
        for (std::int64_t n = last; n < e.On; ++n) ASSERT_EQ(out[static_cast<std::size_t>(n)], 0) << n;
        for (std::int64_t n = e.On; n < e.Off; ++n)
            ASSERT_NEAR(out[static_cast<std::size_t>(n)], a * Sine(n, kTone, kRate, 0), 0.51) << n;
        last = e.Off;
    }
    EXPECT_EQ(r.Elements().size(), MorseRenderer("PARIS 5", s).Elements().size());
}
