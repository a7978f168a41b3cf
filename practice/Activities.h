// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The activities the practice dialog opens besides its own round (the drill,
// the callsign run, the SNR test, the progress, the history), in one list:
// each is its button and how it opens from what the dialog knows. A new
// activity is its rules, its session, its dialog and one entry here; the
// dialog's panels place the buttons of their row from the list.
#pragma once

#include "core/BandConditions.h"
#include "core/Callsigns.h"
#include "core/Morse.h"
#include "core/PracticeText.h"
#include "session/Round.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class HistoryStore;
class QBoxLayout;
class QPushButton;
class QWidget;

// What an activity is opened with: the dialog as it stands at the click.
struct ActivityContext
{
    QWidget *Parent = nullptr;  // set to the button's window when left empty
    std::shared_ptr<HistoryStore> History;
    qint64 Learner = 1;
    QString LearnerName;
    keyquill::MorseSettings Sound;
    keyquill::BandSettings Band;
    // The course's alphabet, or outside the course the loaded text's.
    keyquill::Alphabet Alphabet = keyquill::Alphabet::English;
    keyquill::PracticeText Text;  // the text loaded, and the window's choice it came from
    std::string Learned;  // the characters of the course's lesson; empty outside the course
    const keyquill::CallList *Calls = nullptr;  // the contest calls, when there is a list
    Trainer Train;  // takes weak characters as the next set; empty: they are only shown
    std::function<void(const QString &message)> Say;  // the dialog's message line
    std::function<void()> Silence;  // stops what the dialog plays
};

using ActivitySource = std::function<ActivityContext()>;

// Where in the practice dialog an activity's button stands.
enum class ActivityPlace
{
    Learner,  // beside the learner, in the course box
    Text,     // beside the text and «Следующий текст»
    Check,    // beside «Проверить»
    Bottom,   // beside «Сохранить звук…»
};

struct Activity
{
    const char *Name;  // for the code and the tests, never shown
    QString Caption;   // the button's, with its mnemonic
    QString ObjectName;  // what tests and scripts find the button by
    QString AccessibleName;  // the caption without the mnemonic's mark
    QString ToolTip;  // also the button's accessible description; may be empty
    ActivityPlace Place;
    void (*Open)(const ActivityContext &context);
};

// Every activity, in the order their buttons stand within a place.
const std::vector<Activity> &Activities();

// Adds the button of each activity of place to row, in the list's order;
// a click opens it with what *source gives at that moment, so that the
// host may set the source after the buttons are made.
std::vector<QPushButton *> PlaceActivities(QBoxLayout *row, ActivityPlace place,
                                           std::shared_ptr<const ActivitySource> source);
