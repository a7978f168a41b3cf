// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The practice dialogs with the program's own font (the narrow design font
// the application sets): at each dialog's minimum size every button shows
// its whole caption, with its style's margin on each side of it.
#include "history/HistoryStore.h"
#include "practice/BandSettingsDialog.h"
#include "practice/CallRunDialog.h"
#include "practice/DrillDialog.h"
#include "practice/ListenDialog.h"
#include "practice/ProgressDialog.h"
#include "practice/SnrTestDialog.h"
#include "ui/Application.h"

#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// What is wrong with the buttons of dialog at its minimum size, a line each.
QStringList crampedButtons(QDialog &dialog)
{
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return {QStringLiteral("not shown")};
    // Brings the layout's minimum sizes up to date at once; otherwise the next line could read
    // those from before the last change.
    dialog.layout()->activate();
    // Takes the larger of the set minimum and the layout's hint in each direction: a minimum of
    // 400 × 0 with a hint of 350 × 200 gives 400 × 200.
    dialog.resize(dialog.minimumSize().expandedTo(dialog.minimumSizeHint()));
    // Lets pending layout and resize events through before any button's width is read.
    QApplication::processEvents();
    QStringList problems;
    int seen = 0;
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        // A button hidden in this state may never have been laid out, so its width would tell
        // nothing.
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        ++seen;
        // The caption as drawn, between the frame and the style's margin.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.rect = button->rect();
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // TextShowMnemonic leaves the «&» of a mnemonic out of the width, as it is not drawn.
        const int caption = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
        // With a caption of 60 px and a margin of 4, the contents must be at least 68 px wide; 64
        // would leave only 2 px on each side and is reported.
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
        // The margin on each side: a caption with it only in total sits
        // against the frame and reads as cut off.
        if (button->width() < button->sizeHint().width() || caption + 2 * margin > contents.width())
            problems << QStringLiteral("%1 «%2»: %3 px wide, hint %4, caption %5 + 2 × margin %6 in %7")
                            .arg(dialog.objectName(), button->text())
                            .arg(button->width())
                            .arg(button->sizeHint().width())
                            .arg(caption)
                            .arg(margin)
                            .arg(contents.width());
    }
    // Without this a dialog with no button to measure would pass with an empty list.
    if (seen == 0)
        problems << QStringLiteral("%1: no button shown").arg(dialog.objectName());
    return problems;
}

}  // namespace

class ButtonCaptionsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip every row.
        QVERIFY(m_dir.isValid());
        // The practice dialog reads and writes the user's settings and history.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        // Comes after both variables are set, so that paths looked up from here on lie in the
        // temporary directory.
        PrepareApplication();
        m_history = std::make_shared<HistoryStore>(m_dir.filePath(QStringLiteral("history.sqlite")));
    }

    void buttonsShowTheirCaptions_data()
    {
        // The rows carry functions, not dialogs: a QDialog cannot be copied into a table, and each
        // row gets a fresh one when it runs.
        QTest::addColumn<std::function<std::unique_ptr<QDialog>()>>("make");
        QTest::addColumn<std::function<void(QDialog &)>>("step");
        const auto none = [](QDialog &) {};
        const auto snr = [this] {
            return std::make_unique<SnrTestDialog>(m_history, 1, keyquill::MorseSettings{}, keyquill::SetChoice{});
        };
        // The returned function keeps only the pointer and runs after this method has returned, so
        // name must be a string literal, and one that names a button of the dialog.
        const auto click = [](const char *name) {
            return [name](QDialog &d) { d.findChild<QPushButton *>(QString::fromLatin1(name))->click(); };
        };
        // Wrapped in std::function by hand because a value's type must be exactly its column's; a
        // bare lambda has a type of its own.
        QTest::newRow("SNR test before the start") << std::function<std::unique_ptr<QDialog>()>(snr)
                                                   << std::function<void(QDialog &)>(none);
        QTest::newRow("SNR test running") << std::function<std::unique_ptr<QDialog>()>(snr)
                                          << std::function<void(QDialog &)>(click("Start"));
        // Captures click by copy, since the local is gone by the time the step runs.
        QTest::newRow("SNR test ended") << std::function<std::unique_ptr<QDialog>()>(snr)
                                        << std::function<void(QDialog &)>([click](QDialog &d) {
                                               click("Start")(d);
                                               click("Finish")(d);
                                           });
        QTest::newRow("callsign run") << std::function<std::unique_ptr<QDialog>()>([this]() -> std::unique_ptr<QDialog> {
            return std::make_unique<CallRunDialog>(std::vector<std::string>{"K1ABC"}, keyquill::MorseSettings{},
                                                   keyquill::BandSettings{}, m_history, 1);
        }) << std::function<void(QDialog &)>(none);
        QTest::newRow("character drill") << std::function<std::unique_ptr<QDialog>()>([]() -> std::unique_ptr<QDialog> {
            return std::make_unique<DrillDialog>("KMRS", keyquill::MorseSettings{});
        }) << std::function<void(QDialog &)>(none);
        QTest::newRow("progress") << std::function<std::unique_ptr<QDialog>()>([this]() -> std::unique_ptr<QDialog> {
            return std::make_unique<ProgressDialog>(m_history, 1, QStringLiteral("Ученик 1"));
        }) << std::function<void(QDialog &)>(none);
        QTest::newRow("practice") << std::function<std::unique_ptr<QDialog>()>([]() -> std::unique_ptr<QDialog> {
            keyquill::PracticeText text;
            text.Groups = {"PARIS", "QZXJK"};
            return std::make_unique<ListenDialog>(text);
        }) << std::function<void(QDialog &)>(none);
        QTest::newRow("band settings") << std::function<std::unique_ptr<QDialog>()>([]() -> std::unique_ptr<QDialog> {
            return std::make_unique<BandSettingsDialog>(keyquill::BandSettings{});
        }) << std::function<void(QDialog &)>(none);
    }

    void buttonsShowTheirCaptions()
    {
        QFETCH(std::function<std::unique_ptr<QDialog>()>, make);
        QFETCH(std::function<void(QDialog &)>, step);
        // Widths measured in another font would prove nothing about the program's own; a font
        // sized in points gives -1 here.
        QCOMPARE(QApplication::font().pixelSize(), 11);
        const std::unique_ptr<QDialog> dialog = make();
        // Runs before the dialog is shown, which click() allows, so crampedButtons() takes the
        // minimum size of the state the step leaves.
        step(*dialog);
        const QStringList problems = crampedButtons(*dialog);
        // One failure lists every cramped button of the dialog, not just the first.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

private:
    QTemporaryDir m_dir;
    // Declared after m_dir and so destroyed before it: this reference to the store goes before the
    // directory with its file is removed.
    std::shared_ptr<HistoryStore> m_history;
};

QTEST_MAIN(ButtonCaptionsTest)
#include "ButtonCaptionsTest.moc"
