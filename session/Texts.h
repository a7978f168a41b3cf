// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// What the course tells the learner, every title and verdict in one place:
// the panel, the text line and the progress dialog all say it the same
// way, and never with a ladder's internal name.
#pragma once

#include "core/Course.h"
#include "core/Scoring.h"

#include <QCoreApplication>
#include <QString>

#include <string_view>

class SessionTexts
{
    Q_DECLARE_TR_FUNCTIONS(SessionTexts)

public:
    // "Латиница, порядок Коха"; a ladder this program does not know is
    // named as one, not by its key.
    static QString CourseTitle(std::string_view name);
    // "Урок 5 из 40 (латиница, порядок Коха)".
    static QString LessonTitle(const keyquill::Course &course, int lesson);
    // "Урок 5 из 40 (…), часть 2: слова".
    static QString WordsTitle(const keyquill::Course &course, int lesson);
    // Where a learner is on a ladder, for the progress: "Латиница, порядок
    // Коха — урок 2 из 40".
    static QString CoursePlace(std::string_view name, int lesson);
    // The lesson, its characters and its gate, for the course box.
    static QString LessonInfo(const keyquill::Course &course, int lesson, int gatePercent);

    // The verdicts of a checked run.
    static QString AfterKey(const keyquill::ScoreResult &result);
    static QString Passed(const keyquill::ScoreResult &result, int lesson, bool last);
    static QString TooShort(const keyquill::ScoreResult &result);
    static QString TooInaccurate(const keyquill::ScoreResult &result, int gatePercent);
    static QString NextSpeed(int wpm);
    static QString WordsNext();
    static QString WordsChecked(const keyquill::ScoreResult &result, int lesson);
    // Why a run plays shorter than asked.
    static QString RunCapped(long long seconds, int minutes);
};
