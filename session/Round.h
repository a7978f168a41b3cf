// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// One round of listening and copying, without its widgets: the text given,
// what of it was heard, who heard it with which settings, and what a check
// of the copy makes of it and keeps in the history. Also the texts of the
// materials, drawn the one way the command line draws them.
#pragma once

#include "core/Callsigns.h"
#include "core/Course.h"
#include "core/Material.h"
#include "core/Morse.h"
#include "core/PracticeText.h"
#include "core/Scoring.h"
#include "session/Clock.h"
#include "session/HistoryPorts.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Who checks what, for the history.
struct CheckContext
{
    qint64 Learner = 1;
    QString Course;  // the ladder of a lesson's run, empty outside the course
    int Lesson = 0;
    QString SetName;  // in place of the set's own name, when not empty
    QString Material;  // "calls", "words", ...; empty for random groups
    QString Conditions;  // the band conditions heard; empty for a clean signal
};

// What became of weak characters offered as the next set to practise.
enum class TrainOutcome
{
    Loaded,     // the set is taken and a text of it is loaded
    SetChosen,  // the set is taken; the text loaded is not of it
    Declined,   // the learner stayed with the text: nothing changed
    NotLoaded,  // nothing changed, and the reason was said where practice goes on
};

// Takes weak characters as the next set to practise and says what became
// of them: the practice dialog gives one to its check panel, which hands it
// on to the history's dialog and its «Тренировать слабые».
using Trainer = std::function<TrainOutcome(const QString &characters)>;

// What a text of a material is asked for with.
struct RoundRequest
{
    keyquill::Material Material = keyquill::Material::Groups;
    keyquill::Alphabet Alphabet = keyquill::Alphabet::English;
    // Inside the course, words are the lesson's words.
    const keyquill::Course *Course = nullptr;
    int Lesson = 0;
    const keyquill::CallList *Calls = nullptr;
};

// Calls and words a text; a contact or a radiogram is one.
inline constexpr int kRoundMaterialItems = 20;

// A text of the material, as groups to score word by word. Random groups
// are not drawn here: they come from the window's set or the lesson.
keyquill::PracticeText DrawRoundText(const RoundRequest &request);

class Round
{
public:
    explicit Round(std::shared_ptr<RoundHistory> history, std::shared_ptr<const Clock> clock = Clock::System());

    // A new text: nothing of the last one is heard, played or checked.
    void Reset(const keyquill::PracticeText &text);
    const keyquill::PracticeText &Text() const { return m_text; }

    // Kept with every check from now on, unless the text was played.
    void SetContext(const CheckContext &context) { m_context = context; }
    const CheckContext &Context() const { return m_context; }
    // The text has started to sound with these: every check of it keeps
    // them, whatever is shown by the time the copy is checked. A text
    // played again keeps what it was first heard with.
    void SetPlayed(const CheckContext &context, const keyquill::MorseSettings &settings);
    // Who heard the text: the learner of its first play, or, before one,
    // the learner practising now.
    qint64 PlayedLearner() const { return m_played ? m_played->first.Learner : m_context.Learner; }

    // Only the first groups were heard (playing stopped early); -1: all.
    void SetHeardGroups(int groups) { m_heardGroups = groups; }
    int HeardGroups() const { return m_heardGroups; }
    void SetListenedMs(std::optional<int> ms) { m_listenedMs = ms; }

    // What a copy is scored against: the groups heard, and the frame heard
    // around them. playingGroups: while the text still sounds, the whole
    // groups heard so far.
    struct Key
    {
        std::vector<std::string> Groups;
        keyquill::ScoreFrame Frame;
    };
    Key KeyHeard(std::optional<int> playingGroups) const;

    // A copy as typed, taken for scoring against what was heard.
    struct Copy
    {
        Key Heard;
        std::string Typed;  // Windows-1251, as the check reads typed text
        // Something was typed and something heard: the check says something
        // of the learner and goes into the history.
        bool Telling = false;
        int Groups() const { return static_cast<int>(Heard.Groups.size()); }
        // Key characters times copy characters: how long the scoring takes.
        double Work() const;
        keyquill::ScoreResult Score() const;
    };
    Copy TakeCopy(const QString &typed, std::optional<int> playingGroups) const;

    // What a check came to.
    struct Outcome
    {
        // The key had been shown before this check: it counts for no gate.
        bool AfterKey = false;
        // The record the history was given; nothing when the check said
        // nothing of the learner (nothing typed or nothing heard).
        std::optional<CheckRecord> Record;
        // Why the record is not in the history: what the history said, or
        // why it was not given one. Empty when it was kept.
        QString NotKept;
    };
    // A copy was scored against groups of the key; typed tells whether
    // anything was typed. While the text plays the key stays hidden, so
    // this check does not show it. current: the settings shown now, used
    // when the text was never played. setName: the set's own name, used
    // when the context gives none.
    Outcome Checked(const keyquill::ScoreResult &result, int groups, bool typed, bool playing,
                    const keyquill::MorseSettings &current, const QString &setName);

private:
    std::shared_ptr<RoundHistory> m_history;
    std::shared_ptr<const Clock> m_clock;
    keyquill::PracticeText m_text;
    CheckContext m_context;
    std::optional<std::pair<CheckContext, keyquill::MorseSettings>> m_played;
    std::optional<int> m_listenedMs;
    int m_heardGroups = -1;
    bool m_keyShown = false;
    int m_laterAttempts = 0;  // checks of this text since its key was shown
};
