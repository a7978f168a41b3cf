// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/Texts.h"

#include "core/Cp1251.h"
#include "core/Morse.h"
#include "core/ScoreFigures.h"
#include "core/Words.h"

#include <QStringList>

namespace {

// The figure has a decimal comma, as Russian text writes it, and no percent sign: the sentences
// around it add their own.
QString accuracy(const keyquill::ScoreResult &result)
{
    return QString::fromStdString(keyquill::FormatAccuracy(result.Accuracy, ','));
}

// Characters one by one with a space between, so that 0 and О, read aloud
// or seen, stay apart from their neighbours.
QString spaced(const std::string &cp1251)
{
    QStringList chars;
    // The split is made on Windows-1251, where a character is one byte; in UTF-8 a Cyrillic letter
    // takes two and would be cut apart.
    for (char c : cp1251)
        chars << QString::fromStdString(keyquill::Cp1251ToUtf8(std::string(1, c)));
    return chars.join(QLatin1Char(' '));
}

}  // namespace

// The names are compared exactly, and an unknown one still gets a title, so a place on a ladder
// this build does not have can be shown.
QString SessionTexts::CourseTitle(std::string_view name)
{
    if (name == "latin")
        return tr("Латиница, порядок Коха");
    if (name == "russian")
        return tr("Кириллица, порядок Коха");
    if (name == "latin-groups")
        return tr("Латиница по группам урока");
    if (name == "russian-groups")
        return tr("Кириллица по группам урока");
    return tr("Курс другой версии программы");
}

QString SessionTexts::LessonTitle(const keyquill::Course &course, int lesson)
{
    // Inside the sentence: "латиница, порядок Коха", a name keeping its capital.
    QString title = CourseTitle(course.Name);
    // Indexing the first character needs a title that is not empty; the fallback of CourseTitle
    // covers unknown names.
    title[0] = title[0].toLower();
    // Each arg fills the lowest marker left, so the order of the calls matters.
    return tr("Урок %1 из %2 (%3)").arg(lesson).arg(course.LessonCount()).arg(title);
}

QString SessionTexts::WordsTitle(const keyquill::Course &course, int lesson)
{
    return tr("%1, часть 2: слова").arg(LessonTitle(course, lesson));
}

QString SessionTexts::CoursePlace(std::string_view name, int lesson)
{
    // The length of an unknown ladder cannot be told, so the null case leaves out the total: "урок
    // 3" rather than "урок 3 из 40".
    const keyquill::Course *ladder = keyquill::FindCourse(name);
    return ladder ? tr("%1 — урок %2 из %3").arg(CourseTitle(name)).arg(lesson).arg(ladder->LessonCount())
                  : tr("%1 — урок %2").arg(CourseTitle(name)).arg(lesson);
}

QString SessionTexts::LessonInfo(const keyquill::Course &course, int lesson, int gatePercent)
{
    const keyquill::CourseLesson &shown = course.Lesson(lesson);
    // The three strings fill %1 to %3 in one call, then the two numbers take %4 and %5; the last
    // percent sign has no digit after it and stays as text.
    QString info = tr("%1. Новые знаки: %2. Все знаки урока: %3. Переход к следующему уроку: "
                      "прогон не меньше %4 знаков с точностью не ниже %5 %.")
                       .arg(LessonTitle(course, lesson), spaced(shown.New), spaced(shown.Chars))
                       .arg(keyquill::kGateMinChars)
                       .arg(gatePercent);
    if (keyquill::LessonHasWords(course, lesson))
        return info + QLatin1Char(' ') + tr("После прогона групп — часть 2: слова из знаков урока.");
    // Searching upwards finds the nearest lesson with words, the last one included: from lesson 3,
    // with words first at 5, it tries 4, then names 5.
    for (int later = lesson + 1; later <= course.LessonCount(); ++later) {
        if (keyquill::LessonHasWords(course, later))
            return info + QLatin1Char(' ') + tr("Слова из выученных знаков — с урока %1.").arg(later);
    }
    // Neither this lesson nor a later one has words, so nothing is promised.
    return info;
}

QString SessionTexts::AfterKey(const keyquill::ScoreResult &result)
{
    return tr("Проверка после показа ключа не засчитывается для перехода: %1 % из %2 знаков. "
              "Новый прогон — Ctrl+N.")
        .arg(accuracy(result))
        .arg(result.Sent);
}

QString SessionTexts::Passed(const keyquill::ScoreResult &result, int lesson, bool last)
{
    // After the last lesson there is no lesson + 1 to offer, so the message points to speed
    // instead.
    if (last) {
        return tr("Последний урок сдан: %1 % из %2 знаков. Дальше — лестница скорости.")
            .arg(accuracy(result))
            .arg(result.Sent);
    }
    return tr("Урок %1 сдан: %2 % из %3 знаков. Можно перейти к уроку %4 (кнопка «Следующий "
              "урок», Alt+Ю) — или повторить этот (Ctrl+N).")
        .arg(lesson)
        .arg(accuracy(result))
        .arg(result.Sent)
        .arg(lesson + 1);
}

// The gate is not tested here: the caller decides that the run was too short, and this only sets
// the required count beside the characters sent.
QString SessionTexts::TooShort(const keyquill::ScoreResult &result)
{
    return tr("Для перехода нужен прогон не меньше %1 знаков; в этом %2. Ещё раз — Ctrl+N.")
        .arg(keyquill::kGateMinChars)
        .arg(result.Sent);
}

QString SessionTexts::TooInaccurate(const keyquill::ScoreResult &result, int gatePercent)
{
    return tr("Для перехода нужна точность не ниже %1 %; сейчас %2 %. Ещё раз — Ctrl+N.")
        .arg(gatePercent)
        .arg(accuracy(result));
}

QString SessionTexts::NextSpeed(int wpm)
{
    return tr("Скорость знаков теперь %1 WPM.").arg(wpm);
}

QString SessionTexts::WordsNext()
{
    return tr("Дальше — часть 2: слова из знаков урока.");
}

// Names no threshold and no next lesson, unlike the messages for the groups run: it only reports
// the figures.
QString SessionTexts::WordsChecked(const keyquill::ScoreResult &result, int lesson)
{
    return tr("Часть 2 (слова) урока %1: точность %2 % из %3 знаков.").arg(lesson).arg(accuracy(result)).arg(result.Sent);
}

// Minutes are not carried into hours, and seconds are padded to two digits: 605 gives 10:05 and
// 3700 gives 61:40.
QString SessionTexts::RunCapped(long long seconds, int minutes)
{
    return tr("Прогон короче заданного: %1:%2 вместо %3 мин — в текст входит не больше %4 групп.")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(minutes)
        .arg(keyquill::kMaxGroups);
}
