// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Reads Morse back from a recording, for the tests that record a program
// they cannot link with (the Windows build under Wine):
//   decode_recording FILE WPM TONE TEXT
// FILE holds raw 16-bit mono samples at 48 kHz (parec --raw) of TEXT played
// at WPM with a tone of TONE Hz and the other settings at their defaults.
// The recording must be that sound, every sample as rendered and in order,
// apart from the glitches of Wine's driver (silence put in, samples skipped
// after it), which are named on stderr; status 1 when it is not, or when
// the driver skipped a tenth of the sound or more. Then the text heard with
// those glitches undone is printed on one line, as HeardForm gives a text.
#include "tests/listen/SoundCheck.h"

#include "core/Morse.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fputs("usage: decode_recording FILE WPM TONE TEXT\n", stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.eof() && file.fail()) {
        std::fprintf(stderr, "decode_recording: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<std::int16_t> recorded(bytes.size() / 2);
    for (std::size_t i = 0; i < recorded.size(); ++i)
        recorded[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i])
                                                | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    keyquill::MorseSettings settings;
    settings.Wpm = settings.EffectiveWpm = std::stoi(argv[2]);
    settings.ToneHz = std::stoi(argv[3]);
    keyquill::MorseRenderer renderer(argv[4], settings);
    std::vector<std::int16_t> sound(static_cast<std::size_t>(renderer.TotalSamples()));
    renderer.Render(0, sound);

    std::vector<InsertedSilence> silences;
    std::int64_t skipped = 0;
    std::vector<std::int16_t> undone;
    const QString wrong = FollowSound(recorded, sound, silences, skipped, undone);
    if (!wrong.isEmpty()) {
        std::fprintf(stderr, "decode_recording: not the sound of '%s': %s\n", argv[4], qPrintable(wrong));
        return 1;
    }
    if (!silences.empty() || skipped > 0) {
        std::fprintf(stderr, "decode_recording: the driver put in silences of%s samples and skipped %lld\n",
                     qPrintable(SilenceLengths(silences)), static_cast<long long>(skipped));
    }
    if (skipped * 10 >= renderer.TotalSamples()) {
        std::fputs("decode_recording: too much was skipped to tell what was played\n", stderr);
        return 1;
    }
    const std::vector<ToneSpan> spans = ToneSpans(undone, settings.ToneHz);
    std::printf("%s\n", DecodeMorse(spans, settings.Wpm).c_str());
    return 0;
}
