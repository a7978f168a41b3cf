// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/WeakSet.h"

#include "widgets/Ansi.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("WeakSet", text);
}

bool isLatinLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Digits and signs belong to both alphabets, letters to their own.
bool inAlphabet(unsigned char c, keyquill::Alphabet alphabet)
{
    if (!keyquill::IsCustomSetChar(c))
        return false;
    return alphabet == keyquill::Alphabet::English ? c < 192 : !isLatinLetter(c);
}

}  // namespace

WeakSet PickWeakCharacters(const std::vector<keyquill::CharTally> &totals, keyquill::Alphabet alphabet,
                           const std::vector<keyquill::Confusion> &confusions)
{
    std::vector<keyquill::CharTally> counted;
    for (const keyquill::CharTally &t : totals) {
        if (t.Sent >= kWeakMinSends && inAlphabet(static_cast<unsigned char>(t.Char), alphabet))
            counted.push_back(t);
    }
    const QString alphabetName = alphabet == keyquill::Alphabet::English ? tr("английский алфавит")
                                                                        : tr("русский алфавит");
    if (counted.empty()) {
        return {{},
                tr("Для тренировки слабых знаков пока мало истории (%1): знак учитывается, когда "
                   "он передан не меньше %2 раз. Проверьте приём ещё нескольких текстов.")
                    .arg(alphabetName, QString::number(kWeakMinSends))};
    }

    std::vector<keyquill::CharTally> weak;
    std::copy_if(counted.begin(), counted.end(), std::back_inserter(weak),
                 [](const keyquill::CharTally &t) { return t.Right < t.Sent; });
    // Below the average only: a character copied as well as most others is
    // no weakness, and a set of every character trains nothing.
    long long allSent = 0;
    long long allRight = 0;
    for (const keyquill::CharTally &t : counted)
        allSent += t.Sent, allRight += t.Right;
    std::vector<keyquill::CharTally> below;
    std::copy_if(weak.begin(), weak.end(), std::back_inserter(below), [&](const keyquill::CharTally &t) {
        return static_cast<long long>(t.Right) * allSent < allRight * t.Sent;
    });
    if (!below.empty())
        weak = std::move(below);
    if (weak.empty()) {
        return {{},
                tr("Слабых знаков нет (%1): все знаки, переданные не меньше %2 раз, приняты без "
                   "ошибок.")
                    .arg(alphabetName, QString::number(kWeakMinSends))};
    }
    // Weakest first; of two equally weak, the one sent more often is the
    // surer finding.
    std::stable_sort(weak.begin(), weak.end(), [](const keyquill::CharTally &a, const keyquill::CharTally &b) {
        const long long left = static_cast<long long>(a.Right) * b.Sent;
        const long long right = static_cast<long long>(b.Right) * a.Sent;
        return left != right ? left < right : a.Sent > b.Sent;
    });
    if (weak.size() > static_cast<std::size_t>(kWeakMaxChars))
        weak.resize(static_cast<std::size_t>(kWeakMaxChars));

    std::string set;
    const std::size_t weaker = (weak.size() + 1) / 2;
    for (std::size_t i = 0; i < weak.size(); ++i)
        set.append(i < weaker ? 3 : 2, weak[i].Char);
    // Each weak character's most frequent stand-in joins it, within the
    // limit, so that the two are told apart by practice.
    for (const keyquill::CharTally &t : weak) {
        const keyquill::Confusion *most = nullptr;
        for (const keyquill::Confusion &c : confusions) {
            if (c.Sent == t.Char && (!most || c.Count > most->Count))
                most = &c;
        }
        if (!most || !inAlphabet(static_cast<unsigned char>(most->Copied), alphabet)
            || set.find(most->Copied) != std::string::npos)
            continue;
        std::size_t distinct = 0;
        for (std::size_t i = 0; i < set.size(); ++i)
            distinct += set.find(set[i]) == i ? 1 : 0;
        if (distinct >= static_cast<std::size_t>(kWeakMaxChars))
            break;
        set.append(2, most->Copied);
    }
    return {FromAnsi(set), {}};
}
