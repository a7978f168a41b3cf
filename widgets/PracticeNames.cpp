// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/PracticeNames.h"

#include "widgets/Ansi.h"

#include <QCoreApplication>

namespace {

// Turns a set choice or a count into translated display text. SetDescription reuses SetName for
// lessons and adds the characters of the set, while for plain character sets it names the alphabet
// as well. Texts pass through tr, which looks them up in one shared context because these free
// functions have no QObject of their own.
QString tr(const char *text)
{
    return QCoreApplication::translate("PracticeNames", text);
}

}  // namespace

QString SetName(const keyquill::SetChoice &choice)
{
    if (choice.LessonMode) {
        // Checked ahead of the numbered lessons, so that the custom set gets its label and not a
        // number.
        if (choice.Lesson == keyquill::kCustomLesson)
            return FromAnsi(keyquill::CustomSetLabel);
        if (choice.Lesson >= 0)
            return tr("Урок %1").arg(choice.Lesson + 1);
        return tr("Нет набора");
    }
    switch (choice.CharSet) {
    case keyquill::CharSet::Digits:
        return tr("Цифры");
    case keyquill::CharSet::LettersAndDigits:
        return tr("Буквы+цифры");
    case keyquill::CharSet::Letters:
        // Leaves the switch for the final return, which also covers a value outside the
        // enumeration.
        break;
    }
    return tr("Буквы");
}

QString SetDescription(const keyquill::PracticeText &text)
{
    const keyquill::SetChoice &choice = text.Choice;
    const bool russian = choice.Alphabet == keyquill::Alphabet::Russian;
    if (choice.LessonMode) {
        if (choice.Lesson == keyquill::kCustomLesson)
            return SetName(choice) + QStringLiteral(": ") + FromAnsi(text.Set);
        // The range check protects the index into the lesson groups; a lesson outside it gets its
        // bare name.
        if (choice.Lesson >= 0 && choice.Lesson < keyquill::kLessonCount) {
            return SetName(choice) + QStringLiteral(": ")
                   + FromAnsi(keyquill::LessonGroups(choice.Alphabet)[static_cast<std::size_t>(choice.Lesson)]);
        }
        return SetName(choice);
    }
    switch (choice.CharSet) {
    case keyquill::CharSet::Digits:
        return tr("Цифры");
    case keyquill::CharSet::LettersAndDigits:
        return russian ? tr("Русские буквы и цифры") : tr("Английские буквы и цифры");
    case keyquill::CharSet::Letters:
        break;
    }
    return russian ? tr("Русские буквы") : tr("Английские буквы");
}

QString RussianCount(long long n, const char *one, const char *few, const char *many)
{
    // The last two digits decide first: 21 takes one and 22 few, but 11 and 112 take many. A
    // negative n has negative remainders and takes many.
    const long long tens = n % 100;
    const long long units = n % 10;
    const char *word = many;
    if (tens < 11 || tens > 14) {
        if (units == 1)
            word = one;
        else if (units >= 2 && units <= 4)
            word = few;
    }
    return QString::number(n) + QLatin1Char(' ') + tr(word);
}

