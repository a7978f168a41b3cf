// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/Activities.h"

#include "practice/CallRunDialog.h"
#include "practice/DrillDialog.h"
#include "practice/ProgressDialog.h"
#include "practice/SnrTestDialog.h"

#include "core/CallRun.h"
#include "history/HistoryDialog.h"
#include "history/HistoryStore.h"
#include "session/DrillLog.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QPushButton>

#include <exception>
#include <stdexcept>
#include <utility>

namespace {

// A free function has no QObject::tr of its own, so the context is named by hand. Translations are
// looked up under exactly "Activities"; another name here would leave the texts untranslated.
QString tr(const char *text)
{
    return QCoreApplication::translate("Activities", text);
}

void silence(const ActivityContext &c)
{
    // The callbacks are optional, and calling an empty std::function throws
    // std::bad_function_call.
    if (c.Silence)
        c.Silence();
}

void say(const ActivityContext &c, const QString &message)
{
    // Without a message line the message is dropped.
    if (c.Say)
        c.Say(message);
}

// Unlike the drill, the run and the SNR test, this does not stop what the dialog plays.
void openProgress(const ActivityContext &c)
{
    if (!c.History)
        return;
    ProgressDialog dialog(c.History, c.Learner, c.LearnerName, c.Parent);
    dialog.exec();
}

void openDrill(const ActivityContext &c)
{
    // Stopped first, so that the dialog's sound does not run under the drill's.
    silence(c);
    // Outside the course: the set the text loaded was drawn from, or, for
    // calls, words and contacts, the characters they are written with.
    std::string chars = c.Learned;
    // The first source that isn't empty wins: the lesson's characters, then the text's set, then
    // its groups joined. Groups "AB" and "BA" give "ABBA", repeats and all.
    if (chars.empty())
        chars = c.Text.Set;
    if (chars.empty()) {
        for (const std::string &group : c.Text.Groups)
            chars += group;
    }
    // Held by pointer so that the try covers the construction alone, while the dialog lives on to
    // the end of the function.
    std::unique_ptr<DrillDialog> made;
    try {
        made = std::make_unique<DrillDialog>(chars, c.Sound, c.Parent);
    } catch (const std::invalid_argument &) {
        say(c, tr("В этом тексте нет знаков для тренировки: сгенерируйте текст с набором знаков."));
        return;
    }
    DrillDialog &dialog = *made;
    // The figures go on from the learner's earlier drills, and every answer
    // is kept for the next one and for the progress.
    const auto log = std::make_shared<DrillLog>(c.History, c.Learner);
    // Stays empty when the earlier answers were read. Otherwise the reason is shown and the drill
    // starts without them.
    QString problem;
    const std::vector<keyquill::DrillAnswer> earlier = log->Earlier(&problem);
    if (problem.isEmpty())
        dialog.RestoreAnswers(earlier);
    else
        say(c, problem);
    // The hook holds its own copies of the context and of the log's pointer, so the log lives as
    // long as the hook does. Keep returns an empty string when there is nothing to report.
    dialog.SetAnswerHook([c, log](const keyquill::DrillAnswer &answer, char) {
        const QString kept = log->Keep(answer);
        if (!kept.isEmpty())
            say(c, kept);
    });
    dialog.exec();
}

void openCallRun(const ActivityContext &c)
{
    silence(c);
    // Covers the drawing of the calls as well as the dialog: either may throw, and then the reason
    // goes to the message line.
    try {
        CallRunDialog dialog(keyquill::DrawCalls(keyquill::kRunCalls, c.Alphabet, c.Calls).Items, c.Sound, c.Band,
                             c.History, c.Learner, c.Parent);
        dialog.exec();
    } catch (const std::exception &error) {
        say(c, tr("Прогон позывных не начат: %1").arg(QString::fromUtf8(error.what())));
    }
}

void openHistory(const ActivityContext &c)
{
    // Takes the alphabet of the loaded text's choice, not c.Alphabet, which within a course is the
    // course's.
    HistoryDialog dialog(c.History, c.Text.Choice.Alphabet, c.Parent, c.Train, c.Learner);
    dialog.exec();
}

void openSnrTest(const ActivityContext &c)
{
    silence(c);
    SnrTestDialog dialog(c.History, c.Learner, c.Sound, c.Text.Choice, c.Parent);
    dialog.exec();
}

QString withoutMnemonic(QString caption)
{
    // Removes every ampersand: "Тренир&овка" becomes "Тренировка". A doubled one, Qt's way to show
    // a literal "&", would vanish too.
    return caption.remove(QLatin1Char('&'));
}

Activity activity(const char *name, const QString &caption, const char *objectName, const QString &toolTip,
                  ActivityPlace place, void (*open)(const ActivityContext &))
{
    return {name, caption, QString::fromLatin1(objectName), withoutMnemonic(caption), toolTip, place, open};
}

}  // namespace

const std::vector<Activity> &Activities()
{
    // Built at the first call, and the captions are translated then and kept. A translator has to
    // be installed before that call to have an effect.
    static const std::vector<Activity> list = {
        activity("progress", tr("Прогресс…"), "Progress",
                 tr("Время занятий, место в курсах, сданные уроки, медленные знаки"), ActivityPlace::Learner,
                 openProgress),
        activity("drill", tr("Тренир&овка знаков…"), "Drill",
                 tr("Знак звучит — нажмите его клавишу; время реакции и слабые знаки"), ActivityPlace::Learner,
                 openDrill),
        activity("callRun", tr("Позывные на скорост&ь…"), "CallRun",
                 tr("%1 позывных по одному: верный прибавляет скорость, неверный убавляет; очки и лучшие результаты")
                     .arg(keyquill::kRunCalls),
                 ActivityPlace::Text, openCallRun),
        activity("history", tr("&История…"), "ShowHistory", QString(), ActivityPlace::Check, openHistory),
        activity("snrTest", tr("Тест S&NR…"), "SnrTest",
                 tr("Короткие блоки при всё меньшем отношении сигнал/шум: до какого SNR приём остаётся не хуже 90 %"),
                 ActivityPlace::Bottom, openSnrTest),
    };
    return list;
}

std::vector<QPushButton *> PlaceActivities(QBoxLayout *row, ActivityPlace place,
                                           std::shared_ptr<const ActivitySource> source)
{
    std::vector<QPushButton *> buttons;
    for (const Activity &a : Activities()) {
        if (a.Place != place)
            continue;
        // Made without a parent; the layout hands it to the widget it is set on.
        auto *button = new QPushButton(a.Caption);
        button->setObjectName(a.ObjectName);
        button->setAccessibleName(a.AccessibleName);
        if (!a.ToolTip.isEmpty()) {
            button->setToolTip(a.ToolTip);
            button->setAccessibleDescription(a.ToolTip);
        }
        // Enter in a field of the dialog must not open an activity.
        button->setAutoDefault(false);
        button->setDefault(false);
        // The button is also the connection's context, so the connection ends with it. The shared
        // pointer is captured, not the function in it, which is why a source set later is still
        // found. The pointer itself must not be null.
        QObject::connect(button, &QPushButton::clicked, button, [button, source, open = a.Open] {
            ActivityContext context = *source ? (*source)() : ActivityContext{};
            // Gives the activity's dialog a window to belong to, even with a context made of
            // defaults.
            if (!context.Parent)
                context.Parent = button->window();
            open(context);
        });
        row->addWidget(button);
        buttons.push_back(button);
    }
    return buttons;
}
