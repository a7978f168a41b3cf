// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Reads Morse back from a recording, for the tests that record a program
// they cannot link with (the Windows build under Wine):
//   decode_recording FILE WPM TONE
// FILE holds raw 16-bit mono samples at 48 kHz (parec --raw); the text is
// printed on one line, as HeardForm gives a text.
#include "tests/listen/SoundCheck.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fputs("usage: decode_recording FILE WPM TONE\n", stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.eof() && file.fail()) {
        std::fprintf(stderr, "decode_recording: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i])
                                               | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    const std::vector<ToneSpan> spans = ToneSpans(samples, std::stoi(argv[3]));
    std::printf("%s\n", DecodeMorse(spans, std::stoi(argv[2])).c_str());
    return 0;
}
