// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Cp1251.h"

#include <array>

namespace keyquill {
namespace {

// Code points of the bytes 0x80-0xBF; 0x98 is unassigned in the code page.
constexpr std::array<char32_t, 64> kHighTable = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// ASCII maps to itself and 0xC0-0xFF is one unbroken run, so only the 64 bytes between need the
// table: 0xB8 is index 56, which holds U+0451. Every byte gets a code point, so callers have no
// failure to handle.
char32_t ByteToCodePoint(unsigned char b) {
    if (b < 0x80) return b;
    if (b >= 0xC0) return 0x0410 + (b - 0xC0);  // А..я in alphabetical order
    return kHighTable[b - 0x80];
}

// The size of cp picks one to four bytes: the lead byte's top bits tell the length, and each later
// byte carries six bits under the mark 10. U+0416 becomes 0xD0 0x96.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence starting at s[i]; advances i. Nothing on a
// malformed, overlong or surrogate sequence.
std::optional<char32_t> NextCodePoint(std::string_view s, std::size_t& i) {
    // Needs i < s.size(), which the loop in DecodeUtf8 ensures.
    const auto lead = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        // A continuation byte with no lead (0x80-0xBF) or a byte from 0xF8 up ends here.
        return std::nullopt;
    }
    // i + extra is the place of the sequence's last byte, so a text cut off mid-character is
    // refused before anything past its end is read.
    if (i + extra >= s.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Indexed by extra: the smallest value that needs that many continuation bytes. 0xC1 0x81
    // decodes to 0x41, below 0x80, and is refused as overlong.
    constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += extra + 1;
    return cp;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view cp1251) {
    std::string out;
    out.reserve(cp1251.size() * 2);
    for (char c : cp1251) AppendUtf8(out, ByteToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::optional<unsigned char> CodePointToCp1251(char32_t cp) {
    if (cp < 0x80) return static_cast<unsigned char>(cp);
    if (cp >= 0x0410 && cp <= 0x044F) return static_cast<unsigned char>(0xC0 + (cp - 0x0410));
    // The table holds U+FFFD as the filler for 0x98. Without this line the search below would find
    // it and return that byte.
    if (cp == 0xFFFD) return std::nullopt;
    for (std::size_t k = 0; k < kHighTable.size(); ++k) {
        if (kHighTable[k] == cp) return static_cast<unsigned char>(0x80 + k);
    }
    return std::nullopt;
}

std::optional<std::u32string> DecodeUtf8(std::string_view utf8) {
    std::u32string out;
    // No step in the loop header: NextCodePoint moves i past each sequence it accepts, and a
    // refusal leaves the function, so the loop ends.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto cp = NextCodePoint(utf8, i);
        if (!cp) return std::nullopt;
        out += *cp;
    }
    return out;
}

std::string EncodeUtf8(std::u32string_view codePoints) {
    std::string out;
    for (char32_t cp : codePoints) AppendUtf8(out, cp);
    return out;
}

// All or nothing: one character without a byte discards what was built so far. An empty input
// gives an empty string, not nullopt.
std::optional<std::string> Utf8ToCp1251(std::string_view utf8) {
    const auto codePoints = DecodeUtf8(utf8);
    if (!codePoints) return std::nullopt;
    std::string out;
    out.reserve(codePoints->size());
    for (char32_t cp : *codePoints) {
        const auto b = CodePointToCp1251(cp);
        if (!b) return std::nullopt;
        out += static_cast<char>(*b);
    }
    return out;
}

std::string UpperCaseAnsi(std::string_view cp1251) {
    std::string out(cp1251);
    for (char& c : out) {
        // Unsigned, because where char is signed the Cyrillic bytes are negative and would never
        // reach 0xE0. Both alphabets keep small letters 0x20 above their capitals.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || b >= 0xE0) c = static_cast<char>(b - 0x20);
    }
    return out;
}

}  // namespace keyquill
