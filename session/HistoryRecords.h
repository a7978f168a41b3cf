// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// What the history keeps, as a practice session hands it over and reads it
// back: the records, and the error a store says its failures with.
#pragma once

#include "core/Res.h"
#include "core/Scoring.h"
#include "core/SnrTest.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

// A failure of the history, with a message for the user in Russian (UTF-8).
class HistoryError : public std::runtime_error
{
public:
    explicit HistoryError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

// One check of a copy as the history keeps it.
struct CheckRecord
{
    qint64 Id = 0;                    // given by the history; 0 before it is stored
    QDateTime When;                   // kept to the millisecond, in UTC
    keyquill::Alphabet Alphabet = keyquill::Alphabet::English;
    std::optional<int> SetCode;       // nothing when the options named no set
    QString SetName;                  // "Буквы", "Урок 3", "Другие", ...
    QString Set;                      // the characters drawn from
    int Groups = 0;
    int Wpm = 0;
    int EffectiveWpm = 0;
    int ToneHz = 0;
    // N, S, D, I, the accuracy, the per-character tallies and the confusions;
    // the marks of each group are not kept.
    keyquill::ScoreResult Score;
    qint64 LearnerId = 1;             // who practised; the first learner is 1
    QString Course;                   // the ladder of a lesson's run, empty outside the course
    int Lesson = 0;                   // the lesson on that ladder, from 1
    std::optional<int> ListenedMs;    // how long the sound played; nothing in older checks
    QString Material;                 // "calls", "words", ...; empty for random groups
    QString Conditions;               // the band conditions heard; empty for a clean signal
    // 1 for the first check of a text; from 2, checks made after its key was
    // shown, kept but left out of the character figures.
    int Attempt = 1;
};

// Someone who practises; several keep apart on one computer.
struct Learner
{
    qint64 Id = 0;
    QString Name;
};

// What a learner has in the history besides their name.
struct LearnerRecords
{
    int Checks = 0;
    int LessonPasses = 0;
    int DrillAnswers = 0;
    int CallRuns = 0;
    int SnrTests = 0;
};

// A lesson passed through its gate.
struct LessonPass
{
    QString Course;
    int Lesson = 0;
    QDateTime When;
};

// One key pressed in the character drill.
struct DrillAnswerRecord
{
    QDateTime When;
    char Char = 0;  // Windows-1251, the character that sounded
    bool Right = false;
    int ReactionMs = 0;
};

// One SNR test: blocks heard through noise alone at falling SNR.
struct SnrTestRecord
{
    qint64 Id = 0;  // given by the history
    QDateTime When;  // kept to the millisecond, in UTC
    int Wpm = 0;
    int EffectiveWpm = 0;
    int ToneHz = 0;
    std::vector<keyquill::SnrPoint> Points;  // highest SNR first as read back
    // From the first block to the last check; nothing in tests kept before it was.
    std::optional<int> ListenedMs = std::nullopt;
};

// Every learner, in the figures that take one.
inline constexpr qint64 kAllLearners = 0;
