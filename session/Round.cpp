// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/Round.h"

#include "core/Cp1251.h"
#include "core/MaterialDraw.h"
#include "core/Words.h"
#include "session/TypedText.h"

#include <QCoreApplication>

keyquill::PracticeText DrawRoundText(const RoundRequest &request)
{
    keyquill::MaterialRequest drawn;
    drawn.Material = request.Material;
    drawn.Choice.Alphabet = request.Alphabet;
    const bool whole = request.Material == keyquill::Material::Qso
                       || request.Material == keyquill::Material::Radiogram;
    drawn.Items = whole ? 1 : kRoundMaterialItems;
    drawn.Calls = request.Calls;
    if (request.Course && request.Lesson >= 1)
        drawn.Words = keyquill::LessonWordFilter(*request.Course, request.Lesson);
    // Scored word by word: every word of the material is a group of the key.
    keyquill::PracticeText text;
    text.Groups = keyquill::DrawMaterial(drawn).KeyWords();
    text.Choice.Alphabet = request.Alphabet;
    return text;
}

Round::Round(std::shared_ptr<RoundHistory> history, std::shared_ptr<const Clock> clock)
    : m_history(std::move(history)), m_clock(clock ? std::move(clock) : Clock::System())
{
}

void Round::Reset(const keyquill::PracticeText &text)
{
    m_text = text;
    m_heardGroups = -1;
    m_listenedMs.reset();
    m_played.reset();
    m_keyShown = false;
    m_laterAttempts = 0;
}

void Round::SetPlayed(const CheckContext &context, const keyquill::MorseSettings &settings)
{
    if (!m_played)
        m_played.emplace(context, settings);
}

Round::Key Round::KeyHeard(std::optional<int> playingGroups) const
{
    // A text stopped before its end is checked against what was heard, and
    // so is one still sounding. The prefix and the sign-off are heard too,
    // but are no practice: copied or not, they cost nothing.
    const int heard = playingGroups ? *playingGroups : m_heardGroups;
    Key key{m_text.Groups, keyquill::FrameOf(m_text)};
    if (heard >= 0 && static_cast<std::size_t>(heard) < key.Groups.size()) {
        key.Groups.resize(static_cast<std::size_t>(heard));
        key.Frame.After.clear();
    }
    return key;
}

Round::Copy Round::TakeCopy(const QString &typed, std::optional<int> playingGroups) const
{
    Copy copy{KeyHeard(playingGroups), typed::ToCodePage(typed), false};
    copy.Telling = !copy.Heard.Groups.empty() && !typed.trimmed().isEmpty();
    return copy;
}

double Round::Copy::Work() const
{
    double keyChars = 0;
    for (const std::string &group : Heard.Groups)
        keyChars += static_cast<double>(group.size());
    return keyChars * static_cast<double>(Typed.size());
}

keyquill::ScoreResult Round::Copy::Score() const
{
    return keyquill::ScoreCopy(Heard.Groups, Typed, Heard.Frame);
}

Round::Outcome Round::Checked(const keyquill::ScoreResult &result, int groups, bool typed, bool playing,
                              const keyquill::MorseSettings &current, const QString &setName)
{
    Outcome outcome;
    outcome.AfterKey = m_keyShown;
    m_keyShown = m_keyShown || !playing;
    if (groups == 0 || !typed) {
        // A check that says nothing about the learner stays out of the
        // history.
        outcome.NotKept = QCoreApplication::translate("CheckPanel", "Эта проверка не записана в историю: %1.")
                              .arg(groups == 0 ? QCoreApplication::translate("CheckPanel",
                                                                             "не прослушано ни одной группы")
                                               : QCoreApplication::translate("CheckPanel", "ничего не принято"));
        return outcome;
    }
    const keyquill::MorseSettings sound = m_played ? m_played->second : current;
    const CheckContext &context = m_played ? m_played->first : m_context;
    CheckRecord record;
    record.When = m_clock->CurrentDateTimeUtc();
    record.Alphabet = m_text.Choice.Alphabet;
    record.SetCode = m_text.SetCode;
    record.SetName = context.SetName.isEmpty() ? setName : context.SetName;
    record.Set = QString::fromStdString(keyquill::Cp1251ToUtf8(m_text.Set));
    record.Groups = groups;
    record.Wpm = sound.Wpm;
    record.EffectiveWpm = sound.EffectiveWpm;
    record.ToneHz = sound.ToneHz;
    record.Score = result;
    record.LearnerId = context.Learner;
    record.Course = context.Course;
    record.Lesson = context.Lesson;
    record.ListenedMs = m_listenedMs;
    record.Material = context.Material;
    record.Conditions = context.Conditions;
    // Every attempt after the key was shown is kept apart from the first.
    record.Attempt = outcome.AfterKey ? ++m_laterAttempts + 1 : 1;
    try {
        if (!m_history)
            throw HistoryError(QCoreApplication::translate("CheckPanel", "История недоступна."));
        record.Id = m_history->Add(record);
    } catch (const HistoryError &error) {
        // The result stays: only the history misses it.
        outcome.NotKept = error.Message();
    }
    outcome.Record = std::move(record);
    return outcome;
}
