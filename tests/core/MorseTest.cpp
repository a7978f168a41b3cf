// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer is judged by ear's stand-in: the tests decode the samples
// themselves (tone fit on the steady parts, envelope, half-amplitude
// crossings) and compare with the timing and the code tables as written
// here, not with the renderer's own tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/Cp1251.h"
#include "core/Morse.h"
#include "core/Res.h"
#include "tests/core/MorseDecode.h"

using namespace keyquill;
using namespace keyquill::test;

namespace {

// Checks the renderer's sound by measuring it. A test text goes through ExpectedTokens to codes
// and gaps, and NominalTiming turns those into edge times in seconds. The same text is rendered,
// Decode finds the edges in the samples, and Tokens reads them back into codes, so text and timing
// are compared on both sides. Other tests compare the code tables byte by byte, check the limits
// and messages of the settings, and compare blocks rendered from arbitrary positions with one
// whole rendering. Texts are written in UTF-8 here and turned into CP1251 bytes for the renderer.
std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8).value(); }

// "A .- · B -..." lists, the notation of the code tables.
std::map<char32_t, std::string> ParseCodes(const std::string& utf8) {
    // Each entry is a sign, one space and its code. In "A .- · B" the sign is at 0, the code at 2
    // and 3, and skipping spaces and middle dots leads to B at 7.
    std::map<char32_t, std::string> codes;
    const std::u32string s = DecodeUtf8(utf8).value();
    std::size_t i = 0;
    while (i < s.size()) {
        // The sign is taken by its place, not by its look, so in ". .-.-.-" the first dot is the
        // key and not part of the code.
        const char32_t ch = s[i];
        i += 2;
        std::string code;
        while (i < s.size() && (s[i] == U'.' || s[i] == U'-')) code += static_cast<char>(s[i++]);
        codes[ch] = code;
        while (i < s.size() && (s[i] == U' ' || s[i] == U'·')) ++i;
    }
    return codes;
}

const std::map<char32_t, std::string>& ReferenceCodes() {
    // Built on the first call and kept for the whole run, so the returned reference and iterators
    // into it stay valid.
    static const auto codes = [] {
        auto c = ParseCodes(
            "A .- · B -... · C -.-. · D -.. · E . · F ..-. · G --. · H .... · I .. · J .--- · "
            "K -.- · L .-.. · M -- · N -. · O --- · P .--. · Q --.- · R .-. · S ... · T - · "
            "U ..- · V ...- · W .-- · X -..- · Y -.-- · Z --.. · "
            "0 ----- · 1 .---- · 2 ..--- · 3 ...-- · 4 ....- · 5 ..... · 6 -.... · 7 --... · "
            "8 ---.. · 9 ----. · . .-.-.- · / -..-. · ? ..--..");
        const auto rus = ParseCodes(
            "А .- · Б -... · В .-- · Г --. · Д -.. · Е . · Ж ...- · З --.. · И .. · Й .--- · "
            "К -.- · Л .-.. · М -- · Н -. · О --- · П .--. · Р .-. · С ... · Т - · У ..- · "
            "Ф ..-. · Х .... · Ц -.-. · Ч ---. · Ш ---- · Щ --.- · Ъ --.-- · Ы -.-- · Ь -..- · "
            "Э ..-.. · Ю ..-- · Я .-.-");
        // insert leaves existing keys alone, but nothing collides: Cyrillic letters that look like
        // Latin ones are different code points.
        c.insert(rus.begin(), rus.end());
        return c;
    }();
    return codes;
}

// What a listener should hear: one code per character, " " per word gap.
std::vector<std::string> ExpectedTokens(const std::string& utf8) {
    std::vector<std::string> tokens;
    const std::u32string s = DecodeUtf8(utf8).value();
    for (std::size_t i = 0; i < s.size(); ++i) {
        // CR LF counts as one line break, so its LF adds no second gap. "\r\nE" gives " " and "."
        // while "\n\n" would give two gaps.
        if (s[i] == U'\n' && i > 0 && s[i - 1] == U'\r') continue;
        if (s[i] == U' ' || s[i] == U'\r' || s[i] == U'\n') {
            tokens.emplace_back(" ");
        } else {
            // at() throws for a character outside the lists, so texts given to this function need
            // capitals, digits and listed signs; Ё and lower case have no entry.
            tokens.push_back(ReferenceCodes().at(s[i]));
        }
    }
    return tokens;
}

// Nominal edges in seconds from the start of the text, from PARIS timing
// with the ARRL Farnsworth spacing; also the text's end.
struct Nominal {
    double unit, charGap, wordGap;
    std::vector<double> edges;  // on, off, on, off, ...
    double end = 0;
};

// The word PARIS holds 31 units of sound and inner gaps and 19 units of spacing. With c = 20 and s
// = 10 the unit is 0.06 s and ta is (1200 - 372) / 200 = 4.14 s, and 31 * 0.06 + 4.14 = 6 s, one
// word at 10 wpm. The character gap becomes 0.654 s and the word gap 1.525 s, while dots and
// dashes keep the speed c. At s = c both branches give 3 and 7 units.
Nominal NominalTiming(const std::vector<std::string>& tokens, double c, double s) {
    Nominal n{};
    n.unit = 1.2 / c;
    const double ta = (60 * c - 37.2 * s) / (s * c);
    n.charGap = s < c ? 3 * ta / 19 : 3 * n.unit;
    n.wordGap = s < c ? 7 * ta / 19 : 7 * n.unit;
    double t = 0;
    bool afterChar = false;
    for (const auto& tok : tokens) {
        if (tok == " ") {
            t += n.wordGap;
            // A word gap stands in place of the character gap, not on top of it, so the next
            // character adds none. Spaces in a row add up to whole word gaps, also at the start
            // and the end.
            afterChar = false;
            continue;
        }
        if (afterChar) t += n.charGap;
        for (std::size_t i = 0; i < tok.size(); ++i) {
            if (i > 0) t += n.unit;
            n.edges.push_back(t);
            t += (tok[i] == '-' ? 3 : 1) * n.unit;
            n.edges.push_back(t);
        }
        afterChar = true;
    }
    // No character gap follows the last character, but trailing word gaps are included.
    n.end = t;
    return n;
}

// Turns measured edges back into codes and word gaps, each gap read as the
// nominal gap it is nearest to.
std::vector<std::string> Tokens(const std::vector<double>& edges, double leadIn, double tail,
                                const Nominal& nom, int rate) {
    std::vector<std::string> tokens;
    // From here on everything is in samples, as the measured edges are.
    const double unit = nom.unit * rate, charGap = nom.charGap * rate, wordGap = nom.wordGap * rate;
    auto spaces = [&](double gap) {
        // A run of silence becomes as many word gaps as fit it best: three spaces measure about 3
        // * wordGap and give three tokens. Less than half a word gap rounds to zero and adds
        // nothing.
        for (auto k = std::lround(gap / wordGap); k > 0; --k) tokens.emplace_back(" ");
    };
    // front() and back() below need at least one edge. Without one the result is empty, even if
    // the text was spaces.
    if (edges.empty()) {
        return tokens;
    }
    // Silence beyond the lead-in comes from spaces at the start of the text.
    spaces(edges.front() - leadIn);
    std::string code;
    for (std::size_t i = 0; i + 1 < edges.size(); i += 2) {
        // Two units lie midway between a dot of one and a dash of three.
        code += edges[i + 1] - edges[i] < 2 * unit ? '.' : '-';
        // No gap follows the last element; its code is pushed after the loop, and the silence
        // behind it is measured against the tail.
        if (i + 2 >= edges.size()) break;
        const double gap = edges[i + 2] - edges[i + 1];
        // A gap inside a character is one unit and a character gap at least three, so a short gap
        // keeps the code open.
        if (gap < 2 * unit) continue;
        tokens.push_back(code);
        code.clear();
        // A gap of several word gaps is also nearer to wordGap than to charGap. With gaps of 3 and
        // 7 units, two spaces make 14, which is 11 away from one and 7 from the other, and
        // spaces() then counts two.
        if (std::abs(gap - charGap) > std::abs(gap - wordGap)) spaces(gap);
    }
    tokens.push_back(code);
    spaces(tail - edges.back());
    return tokens;
}

// The bins are taken to run from 0 to half the sample rate, both included, so five bins at 8000 Hz
// lie 1000 Hz apart. Bins up to 500 Hz from the tone are left out, which leaves the energy that
// keying spreads further away.
double EnergyAwayFromTone(const std::vector<double>& power, int hz, int rate) {
    const double binHz = rate / (2.0 * static_cast<double>(power.size() - 1));
    double sum = 0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        if (std::abs(static_cast<double>(k) * binHz - hz) > 500) sum += power[k];
    }
    return sum;
}

// Renders the whole sound in one call and expects each sample to lie inside it. The check is
// EXPECT because the fatal ASSERT macros can't be used in a function that returns a value.
std::vector<std::int16_t> RenderAll(MorseRenderer& r) {
    std::vector<std::int16_t> x(static_cast<std::size_t>(r.TotalSamples()));
    EXPECT_EQ(r.Render(0, x), x.size());
    return x;
}

// Settings not named here keep their defaults.
MorseSettings Speeds(int wpm, int effective, int rate = 48000) {
    MorseSettings s;
    s.Wpm = wpm;
    s.EffectiveWpm = effective;
    s.SampleRate = rate;
    return s;
}

// The name also becomes part of the test's name, so it must be unique and free of spaces and
// punctuation.
struct SoundCase {
    const char* name;
    std::string text;  // UTF-8
    MorseSettings settings;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SoundCase. Failures then show the name instead of a dump of the object's bytes.
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

// Works on its own copy of the settings. Tone and volume are set on each call, so leaving them out
// gives 600 Hz and 50 %, whatever s held before.
MorseSettings With(MorseSettings s, int rise, int lead, int tone = 600, int volume = 50) {
    s.RiseMs = rise;
    s.LeadInMs = lead;
    s.ToneHz = tone;
    s.VolumePercent = volume;
    return s;
}

}  // namespace

TEST(MorseTable, EveryByteHasTheListedCodeOrNone) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const char ch = static_cast<char>(byte);
        std::u32string cp = DecodeUtf8(Cp1251ToUtf8(std::string(1, ch))).value();
        char32_t c = cp.at(0);
        // The reference lists hold capitals only, so the letter is folded before the lookup. Ё
        // lies outside the run from А to Я in Unicode and needs its own line; it sounds as Е.
        if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
        if (c >= U'а' && c <= U'я') c = c - U'а' + U'А';
        if (c == U'Ё' || c == U'ё') c = U'Е';
        const auto it = ReferenceCodes().find(c);
        // A byte that is not in the lists must give an empty code, so a stray entry in the
        // renderer's table fails here too.
        EXPECT_EQ(MorseCode(byte), it == ReferenceCodes().end() ? "" : it->second) << "byte " << b;
    }
}

TEST(MorseTable, RussianLessonLettersShareTheLatinCodes) {
    for (std::size_t i = 0; i < LatGroups.size(); ++i) {
        // Lessons are matched letter by letter, so the lengths must agree before the inner loop
        // indexes both groups.
        ASSERT_EQ(RusGroups[i].size(), LatGroups[i].size());
        for (std::size_t j = 0; j < LatGroups[i].size(); ++j) {
            EXPECT_EQ(MorseCode(static_cast<unsigned char>(RusGroups[i][j])),
                      MorseCode(static_cast<unsigned char>(LatGroups[i][j])))
                << "lesson " << i << " letter " << j;
        }
    }
}

// The course's texts sound the comma and the equals sign; every other text
// keeps the table where they have no code.
TEST(MorseTable, ExtendedSignsAddTheCommaAndTheEqualsSignOnly) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        // Only these two bytes may differ from the basic table; for the other 254 the extended
        // code must equal the plain one.
        const std::string_view added = b == ',' ? "--..--" : b == '=' ? "-...-" : MorseCode(byte);
        EXPECT_EQ(MorseCode(byte, MorseSigns::Extended), added) << "byte " << b;
        EXPECT_EQ(MorseCode(byte, MorseSigns::Basic), MorseCode(byte)) << "byte " << b;
    }

    MorseRenderer extended(",=", MorseSettings{}, MorseSigns::Extended);
    std::string heard;
    // A dot lasts 2880 samples at 20 wpm and 48000 Hz, which the default settings must match. The
    // limit of two dots is 5760, between a dot and a dash of 8640.
    const double dot = 1.2 / 20 * 48000;
    for (const MorseElement& e : extended.Elements())
        heard += static_cast<double>(e.Off - e.On) > 2 * dot ? '-' : '.';
    // The elements come as one list with no mark between characters, so the expected string is
    // simply both codes joined.
    EXPECT_EQ(heard, "--..--" "-...-");
    EXPECT_THROW(MorseRenderer(",", MorseSettings{}), MorseCharError);
    EXPECT_THROW(MorseRenderer("=", MorseSettings{}, MorseSigns::Basic), MorseCharError);
}

TEST(MorseSettingsCheck, NamesTheSettingOutOfRange) {
    struct Case {
        // Changes one setting of a default object to a value just past a limit. A plain function
        // pointer is enough because the lambdas capture nothing.
        void (*change)(MorseSettings&);
        MorseSetting setting;
        const char* message;
    };
    const Case cases[] = {
        {[](MorseSettings& s) { s.Wpm = 4; }, MorseSetting::Wpm, "wpm must be from 5 to 60, not 4"},
        {[](MorseSettings& s) { s.Wpm = 61; }, MorseSetting::Wpm, "wpm must be from 5 to 60, not 61"},
        {[](MorseSettings& s) { s.EffectiveWpm = 21; }, MorseSetting::EffectiveWpm,
         "effective-wpm must be from 1 to the character speed 20, not 21"},
        {[](MorseSettings& s) { s.EffectiveWpm = 0; }, MorseSetting::EffectiveWpm,
         "effective-wpm must be from 1 to the character speed 20, not 0"},
        {[](MorseSettings& s) { s.ToneHz = 299; }, MorseSetting::ToneHz,
         "tone must be from 300 to 1500 Hz, not 299"},
        {[](MorseSettings& s) { s.ToneHz = 1501; }, MorseSetting::ToneHz,
         "tone must be from 300 to 1500 Hz, not 1501"},
        {[](MorseSettings& s) { s.RiseMs = 0; }, MorseSetting::RiseMs,
         "rise must be from 1 to 15 ms, not 0"},
        {[](MorseSettings& s) { s.RiseMs = 16; }, MorseSetting::RiseMs,
         "rise must be from 1 to 15 ms, not 16"},
        {[](MorseSettings& s) { s.VolumePercent = 0; }, MorseSetting::VolumePercent,
         "volume must be from 1 to 100 %, not 0"},
        {[](MorseSettings& s) { s.VolumePercent = 101; }, MorseSetting::VolumePercent,
         "volume must be from 1 to 100 %, not 101"},
        {[](MorseSettings& s) { s.SampleRate = 7999; }, MorseSetting::SampleRate,
         "sample-rate must be from 8000 to 96000 Hz, not 7999"},
        {[](MorseSettings& s) { s.SampleRate = 96001; }, MorseSetting::SampleRate,
         "sample-rate must be from 8000 to 96000 Hz, not 96001"},
        {[](MorseSettings& s) { s.LeadInMs = -1; }, MorseSetting::LeadInMs,
         "lead-in must be from 0 to 5000 ms, not -1"},
        {[](MorseSettings& s) { s.LeadInMs = 5001; }, MorseSetting::LeadInMs,
         "lead-in must be from 0 to 5000 ms, not 5001"},
    };
    for (const auto& c : cases) {
        MorseSettings s;
        c.change(s);
        const auto problem = ValidateMorseSettings(s);
        ASSERT_TRUE(problem.has_value()) << c.message;
        EXPECT_EQ(problem->Setting, c.setting);
        EXPECT_EQ(problem->Message, c.message);
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the setting's name.
        EXPECT_EQ(problem->Message.rfind(MorseSettingName(c.setting), 0), 0u);
        try {
            // The constructor must refuse the same settings with the same words; the line after it
            // runs only if nothing was thrown.
            MorseRenderer r("E", s);
            ADD_FAILURE() << "rendered with " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(MorseSettingsCheck, AcceptsTheLimitsAndDefaults) {
    EXPECT_FALSE(ValidateMorseSettings({}).has_value());
    // The values go by position: speed, effective speed, tone, rise, volume, sample rate and
    // lead-in, each at its lower limit here and at its upper limit in the next line.
    const MorseSettings low{5, 1, 300, 1, 1, 8000, 0};
    const MorseSettings high{60, 60, 1500, 15, 100, 96000, 5000};
    EXPECT_FALSE(ValidateMorseSettings(low).has_value());
    EXPECT_FALSE(ValidateMorseSettings(high).has_value());
    // A too high character speed is named before the effective speed under it.
    EXPECT_EQ(ValidateMorseSettings(MorseSettings{70, 65}).value().Setting, MorseSetting::Wpm);
}

// A dot lasts 1200 / wpm ms, so half of it is 600 / wpm: 15 ms at 40 wpm, where the longest rise
// just fits, and 10 ms at 60 wpm, where it is cut. A rise of 5 ms is below both and stays.
TEST(MorseSettingsCheck, RiseIsShortenedToHalfADot) {
    EXPECT_DOUBLE_EQ(EffectiveRiseMs(With(Speeds(40, 40), 15, 0)), 15);
    EXPECT_DOUBLE_EQ(EffectiveRiseMs(With(Speeds(60, 60), 15, 0)), 10);
    EXPECT_DOUBLE_EQ(EffectiveRiseMs(With(Speeds(60, 60), 5, 0)), 5);
}

TEST(MorseText, CharacterWithoutCodeIsNamedWithItsPosition) {
    struct Case {
        std::string text;
        unsigned char byte;
        std::size_t position;
        const char* message;
    };
    // Positions count bytes from 1, and CR and LF count separately here although they sound as one
    // gap: in "A\r\nB№" the last sign is number 5. A control byte is named in hex, and 0x98, which
    // CP1251 leaves unassigned, shows as the replacement character.
    const Case cases[] = {
        {"AB#C", '#', 3, "No Morse code for \"#\" at position 3"},
        {Cp("ПРИВЕТ, МИР"), ',', 7, "No Morse code for \",\" at position 7"},
        {Cp("A\r\nB№"), 0xB9, 5, "No Morse code for \"№\" at position 5"},
        {"EE\tE", '\t', 3, "No Morse code for byte 0x09 at position 3"},
        {"\x98", 0x98, 1, "No Morse code for \"\xEF\xBF\xBD\" at position 1"},
        {Cp("ЁЖЗ") + "\xAA", 0xAA, 4, "No Morse code for \"Є\" at position 4"},
    };
    for (const auto& c : cases) {
        try {
            MorseRenderer r(c.text, {});
            ADD_FAILURE() << "rendered " << c.message;
        } catch (const MorseCharError& e) {
            EXPECT_EQ(e.Byte(), c.byte);
            EXPECT_EQ(e.Position(), c.position);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(MorseText, LowerCaseYoAndLineBreaksSoundAsTheirEquivalents) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc xyz", "ABC XYZ"},
        {Cp("абвгдеёжзийклмнопрстуфхцчшщъыьэюя"), Cp("АБВГДЕЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ")},
        {Cp("Ёё"), Cp("ЕЕ")},
        {"A\r\nB\nC\rD", "A B C D"},
        {"A\r\n\r\nB", "A  B"},
    };
    const MorseSettings s = Speeds(40, 30, 8000);
    for (const auto& [text, same] : cases) {
        MorseRenderer a(text, s), b(same, s);
        // Lengths are compared first, and the samples inside EXPECT_TRUE, so that a mismatch
        // prints the text and not two whole sounds.
        ASSERT_EQ(a.TotalSamples(), b.TotalSamples()) << same;
        EXPECT_TRUE(RenderAll(a) == RenderAll(b)) << same;
    }
}

// The whole check of one sound: decoded text, every edge, lead-in, tail,
// length, tone, amplitude, end samples and the click bound.
class MorseSound : public testing::TestWithParam<SoundCase> {};

TEST_P(MorseSound, DecodesToItsTextWithExactTimingAndCleanKeying) {
    const SoundCase& c = GetParam();
    const MorseSettings& s = c.settings;
    MorseRenderer r(Cp(c.text), s);
    const std::vector<std::int16_t> x = RenderAll(r);
    const int rate = s.SampleRate;
    // Worked out here and not asked of the renderer. A rise of 15 ms at 60 wpm is cut to 10 ms,
    // which is 480 samples at 48000 Hz.
    const double riseSamples = std::min<double>(s.RiseMs, 600.0 / s.Wpm) * rate / 1000;

    ASSERT_GE(x.size(), 2u);
    EXPECT_EQ(x.front(), 0);
    EXPECT_EQ(x.back(), 0);

    const Decoded d = Decode(x, s.ToneHz, rate, riseSamples);
    EXPECT_TRUE(d.alternates);
    EXPECT_NEAR(d.amplitude, s.VolumePercent / 100.0 * 32767, 1.0);
    EXPECT_LE(d.steadyError, 1.0) << "the steady tone is not one continuous sine";

    const auto expected = ExpectedTokens(c.text);
    const Nominal nom = NominalTiming(expected, s.Wpm, s.EffectiveWpm);
    // An edge is placed at half amplitude, the middle of its ramp, so the ramp begins half a rise
    // earlier. Even with a lead-in of 0 the first edge therefore comes half a rise after the
    // start: 20 samples for 5 ms at 8000 Hz.
    const double leadIn = std::max(s.LeadInMs / 1000.0, riseSamples / 2 / rate) * rate;
    const double last = static_cast<double>(x.size() - 1);
    // The tail is as long as the lead-in, so the text ends that far before the last sample.
    EXPECT_EQ(Tokens(d.edges, leadIn, last - leadIn, nom, rate), expected);

    // Rounding once per edge puts every edge within half a sample of its
    // exact place after the (rounded) lead-in; the decoder adds a little.
    const double slack = 0.05;
    // The loop below indexes both lists, so a difference in number has to stop the test here.
    ASSERT_EQ(d.edges.size(), nom.edges.size());
    for (std::size_t i = 0; i < d.edges.size(); ++i) {
        EXPECT_NEAR(d.edges[i], leadIn + nom.edges[i] * rate, 1.0 + slack) << "edge " << i;
        if (i > 0) {
            EXPECT_NEAR(d.edges[i] - d.edges[i - 1], (nom.edges[i] - nom.edges[i - 1]) * rate,
                        1.0 + slack)
                << (i % 2 ? "element " : "gap ") << "ending at edge " << i;
        }
    }
    EXPECT_NEAR(last, 2 * leadIn + nom.end * rate, 1.5);

    // The listening window's element list is the decoded one.
    const auto elements = r.Elements();
    ASSERT_EQ(elements.size() * 2, d.edges.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // The list already holds the renderer's rounded positions, so only the decoder's own error
        // is allowed and no rounding.
        EXPECT_NEAR(static_cast<double>(elements[i].On), d.edges[2 * i], slack);
        EXPECT_NEAR(static_cast<double>(elements[i].Off), d.edges[2 * i + 1], slack);
    }

    // The edge's own width: 10 % to 90 % of a raised cosine takes 0.59 of it.
    {
        const double width = 2 * std::asin(0.8) / std::numbers::pi * riseSamples;
        // Dividing a sample by the sine it carries leaves the height of the ramp. Near the sine's
        // zero crossings the quotient says little, so those samples give NaN.
        auto envelope = [&](std::int64_t n) {
            const double sn = Sine(n, s.ToneHz, rate, d.phase);
            return std::abs(sn) < 0.5 ? std::nan("")
                                      : x[static_cast<std::size_t>(n)] / (d.amplitude * sn);
        };
        // The searches start at the half-amplitude point and walk outwards. Their conditions are
        // negated comparisons because a comparison with NaN is false: the walk then steps over
        // such a sample, where "envelope(lo) >= 0.1" would stop at it.
        auto lo = std::lround(d.edges[0]), hi = lo;
        while (!(envelope(lo) < 0.1)) --lo;
        while (!(envelope(hi) > 0.9)) ++hi;
        // Skipped samples can push both ends outwards, so one period of the tone is allowed, 80
        // samples at 600 Hz and 48000 Hz.
        EXPECT_NEAR(static_cast<double>(hi - lo), width, static_cast<double>(rate) / s.ToneHz)
            << "rise of " << riseSamples << " samples";
    }

    // Spectrum: the tone's peak, and the splatter against hard keying on the
    // same edges.
    std::vector<double> soft(x.begin(), x.end()), hard(x.size(), 0.0);
    // Builds the same tone with the same phase and edges but no ramps, so the two spectra differ
    // by the shape of the keying alone.
    for (std::size_t i = 0; i + 1 < d.edges.size(); i += 2) {
        for (auto n = std::lround(d.edges[i]); n < std::lround(d.edges[i + 1]); ++n) {
            hard[static_cast<std::size_t>(n)] =
                std::round(d.amplitude * Sine(n, s.ToneHz, rate, d.phase));
        }
    }
    const auto softPower = PowerSpectrum(soft);
    EXPECT_NEAR(PeakFrequency(softPower, rate), s.ToneHz, 1.0);
    // The ratio is one of energies, so -20 dB means a hundredth of what hard keying spreads.
    const double db = 10 * std::log10(EnergyAwayFromTone(softPower, s.ToneHz, rate) /
                                      EnergyAwayFromTone(PowerSpectrum(hard), s.ToneHz, rate));
    // Edges of 1 or 2 ms are too short for the bound by their own nature
    // (about -2 and -14 dB); from 3 ms on it holds, 5 ms gives about -33 dB.
    EXPECT_LT(db, riseSamples >= 0.003 * rate ? -20 : 0)
        << "energy away from the tone, relative to hard keying";
    // Stored with the test's result in GoogleTest's report, so the figure can be read when the
    // test passes too.
    RecordProperty("splatter_db", std::to_string(db));
}

// The cases vary speed, spacing, sample rate, rise, lead-in, tone and volume together.
// "ShortRiseQuiet" has a rise of 1 ms, so it only has to beat hard keying, not reach -20 dB.
INSTANTIATE_TEST_SUITE_P(
    Texts, MorseSound,
    testing::Values(
        SoundCase{"Latin", "PARIS THE QUICK BROWN FOX", Speeds(20, 20)},
        SoundCase{"LatinRest", "JUMPS OVER LAZY DOG", Speeds(20, 10)},
        SoundCase{"Russian", "АБВГДЕЖЗИЙКЛМНОП РСТУФХЦЧШЩЪЫЬЭЮЯ", Speeds(20, 10)},
        SoundCase{"DigitsPunctuation", "0123456789 ./? 73", Speeds(13, 13, 44100)},
        SoundCase{"PrefixAndSignOff", " VVV   VVV  ABCDE .SOFT BY QQ0QQ TU",
                  With(Speeds(60, 60), 15, 500)},
        SoundCase{"CustomSetFarnsworth", "ЕИ5 ?/", Speeds(25, 4, 22050)},
        SoundCase{"LineBreaksNoLeadIn", "\r\nE\r\nT5 \n",
                  With(Speeds(20, 20, 8000), 5, 0, 1000, 100)},
        SoundCase{"ShortRiseQuiet", "SOS", With(Speeds(30, 30, 11025), 1, 20, 1500, 10)}),
    [](const testing::TestParamInfo<SoundCase>& p) { return std::string(p.param.name); });

TEST(MorseStream, BlocksFromAnyPositionMatchTheWholeSound) {
    MorseRenderer whole(" VVV   VVV  ABCDE .SOFT BY QQ0QQ TU", Speeds(40, 30, 16000));
    const std::vector<std::int16_t> all = RenderAll(whole);
    const auto total = whole.TotalSamples();

    MorseRenderer r(" VVV   VVV  ABCDE .SOFT BY QQ0QQ TU", Speeds(40, 30, 16000));
    // The fixed seed repeats the same generator output on each run, so a failure can be
    // reproduced.
    std::mt19937 rng(7);
    std::vector<std::int16_t> block;
    auto check = [&](std::int64_t start, std::size_t n) {
        // The filler shows up any sample that Render leaves unwritten, also where silence is due.
        block.assign(n, 12345);
        const std::size_t inside = r.Render(start, block);
        const std::int64_t from = std::max<std::int64_t>(start, 0);
        const std::int64_t to = std::min<std::int64_t>(start + static_cast<std::int64_t>(n), total);
        // Render returns how many samples of the block lie inside the sound; the rest must be
        // zero. A block of 150 from -100 counts 50, after 100 zeros.
        ASSERT_EQ(inside, static_cast<std::size_t>(std::max<std::int64_t>(0, to - from)));
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t p = start + static_cast<std::int64_t>(i);
            const std::int16_t want = p >= 0 && p < total ? all[static_cast<std::size_t>(p)] : 0;
            ASSERT_EQ(block[i], want) << "sample " << p << " of a block from " << start;
        }
    };
    // Playback in uneven blocks, then seeks both ways, into and past the end.
    for (std::int64_t p = 0; p < total;) {
        // The last block usually runs past the end, which tests the cut there as well.
        const auto n = std::uniform_int_distribution<std::size_t>(1, 3000)(rng);
        check(p, n);
        p += static_cast<std::int64_t>(n);
    }
    for (int i = 0; i < 200; ++i) {
        const auto start = std::uniform_int_distribution<std::int64_t>(-100, total + 100)(rng);
        check(start, std::uniform_int_distribution<std::size_t>(1, 5000)(rng));
    }
    const auto elements = r.Elements();
    // Just past an element's falling edge, then a step back into it.
    const auto pastEdge = static_cast<std::int64_t>(r.RiseSamples() / 2) + 1;
    for (const auto& e : {elements.front(), elements[elements.size() / 2], elements.back()}) {
        check(e.Off + pastEdge, 4);
        check(e.Off, 4);
        check(e.On - 1, 3);
    }
    // The last sample alone, then a block that starts at the end, which must count 0 and hold only
    // zeros.
    check(total - 1, 1);
    check(total, 10);
}

TEST(MorseStream, TextWithoutElementsIsSilenceOfLeadInAndTail) {
    // 420 ms at 8000 Hz are 3360 samples, so two spaces make the 6720 below. The extra 1 is the
    // closing sample, as the length counts samples and not the steps between them.
    MorseRenderer r("  ", Speeds(20, 20, 8000));
    const auto x = RenderAll(r);
    // 0.5 s of lead-in, two word gaps of 420 ms, 0.5 s of tail.
    EXPECT_EQ(r.TotalSamples(), 4000 + 6720 + 4000 + 1);
    EXPECT_TRUE(std::all_of(x.begin(), x.end(), [](std::int16_t v) { return v == 0; }));
    EXPECT_TRUE(r.Elements().empty());
}
