// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CallRun.h"
#include "core/Drill.h"
#include "core/Scoring.h"
#include "session/TypedText.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(TypedText, EveryCharacterKeepsItsPlaceTheLackingOnesAsOneWrongByte)
{
    const struct
    {
        QString Typed;
        std::string Bytes;
    } cases[] = {
        {QStringLiteral("cq de Жс ё?"), "cq de \xC6\xF1 \xB8?"},
        {QString(), ""},
        // ß, a Chinese character, an emoji (two UTF-16 units, one character).
        {QStringLiteral("AßB"), "A\x98" "B"},
        {QStringLiteral("1中2"), "1\x98" "2"},
        {QStringLiteral("K") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("N"), "K\x98N"},
        // A lone surrogate, as a broken paste leaves it.
        {QStringLiteral("E") + QChar(0xD800) + QStringLiteral("T"), "E\x98T"},
        // The replacement sign stands for a lacking character, as it is shown.
        {QString(QChar(0xFFFD)), "\x98"},
        // A byte order mark pasted in front is not typed.
        {QChar(0xFEFF) + QStringLiteral("TU"), "TU"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(typed::ToCodePage(c.Typed), c.Bytes) << c.Typed.toStdString();
        EXPECT_EQ(typed::HasLacking(c.Typed), c.Bytes.find('\x98') != std::string::npos) << c.Typed.toStdString();
    }
}

// What the policy is for: such a character counts against the learner in
// every activity, and nowhere for.
TEST(TypedText, ALackingCharacterIsAWrongAnswerEverywhere)
{
    // The check and the SNR test: a wrong character in its place, not a
    // shorter copy scored right.
    const keyquill::ScoreResult copy = keyquill::ScoreCopy({"ABC"}, typed::ToCodePage(QStringLiteral("AßC")));
    EXPECT_EQ(copy.Sent, 3);
    EXPECT_EQ(copy.Right, 2);
    EXPECT_EQ(copy.Substituted, 1);

    // The callsign run: a wrong call, kept as typed.
    keyquill::CallRun run({"DL1ABC"}, 20);
    const keyquill::RunAnswer a = run.Answer(typed::ToCodePage(QStringLiteral("DL1ÅBC")));
    EXPECT_FALSE(a.Right);
    EXPECT_EQ(a.Typed, "DL1\x98" "BC");
    ASSERT_EQ(run.Result().Missed.size(), 1u);
    EXPECT_EQ(run.Result().Missed[0].Typed, "DL1\x98" "BC");

    // The drill: a wrong key.
    keyquill::Drill drill("E", [] { return 1u; });
    ASSERT_EQ(drill.Next(), 'E');
    const auto key = drill.Answer(typed::ToCodePage(QStringLiteral("é")).front());
    ASSERT_TRUE(key);
    EXPECT_FALSE(key->Right);
}
