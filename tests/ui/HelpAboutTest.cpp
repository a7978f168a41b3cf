// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The help call, the About box and the pictures drawn for them.
#include "tests/ui/MainFrmFixture.h"
#include "tests/ui/ModalAnswer.h"

#include "ui/About.h"
#include "ui/Help.h"
#include "ui/Pictures.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTextBrowser>

// Drives the main window's About and help buttons with mouse and key events and checks what they
// bring up, then checks the pictures on their own. Each test works on the fresh window that the
// base class opens in f and closes afterwards. Where a message or the About box appears, a
// ModalAnswer is set up before the call that opens it; its callback copies what the checks need
// into locals and closes the box, so the comparisons run once the box is gone. The test that runs
// the application's event loop has to stay last.
class HelpAboutTest : public MainFrmTestCase
{
    Q_OBJECT

private slots:
    void aboutBoxIsFreshEachTime()
    {
        const QStringList ways = {"OK button", "Enter", "close box"};
        for (const QString &way : ways) {
            // A QPointer becomes null when its object is destroyed, so it can show after the click
            // that the box is gone; a plain pointer could not.
            QPointer<TAboutBox> shown;
            // Starts as the main window, not null, so the later comparison with nullptr passes
            // only if the callback ran and found a box without a parent.
            QWidget *parent = f.frm.get();
            QString title;
            QSize size;
            QPoint centre;
            QStringList labels;
            bool okIsDefault = false;
            ModalAnswer<TAboutBox> about([&](TAboutBox *box) {
                shown = box;
                parent = box->parentWidget();
                title = box->windowTitle();
                size = box->size();
                centre = box->geometry().center();
                // The order of these names sets the order of labels, which must match the list
                // compared below.
                for (const char *name : {"ProductName", "Version", "Author", "Comments"})
                    labels << box->findChild<QLabel *>(QLatin1String(name))->text();
                auto *ok = box->findChild<QPushButton *>(QStringLiteral("OKButton"));
                okIsDefault = ok->isDefault();
                // Return is sent to the box and not to its button, so this way covers the box's
                // own key handling.
                if (way == "OK button")
                    QTest::mouseClick(ok, Qt::LeftButton);
                else if (way == "Enter")
                    QTest::keyClick(box, Qt::Key_Return);
                else
                    box->close();
            });
            f.click(f.BitBtn2);

            QVERIFY2(about.answered(), qPrintable(way));
            QVERIFY2(shown.isNull(), "the box is freed once it has closed");
            QCOMPARE(parent, nullptr);
            QCOMPARE(title, QStringLiteral("О программе"));
            QCOMPARE(size, QSize(298, 213));
            // Centred to the pixel: an even width over an odd one rounds.
            QVERIFY((centre - f.frm->geometry().center()).manhattanLength() <= 1);
            QCOMPARE(labels, QStringList({"Программа Tikolo", "Version 1.0.0", "Автор: QQ0QQ",
                                          "Comments: Програма для генерации тренировочных CW текстов"}));
            QVERIFY(okIsDefault);
            // Closing the box must leave the main window open, whichever way was used.
            QVERIFY(f.frm->isVisible());
        }
    }

    void helpButtonShowsTheBundledPage()
    {
        f.click(f.BitBtn1);
        // The second click must reuse the first viewer, so the search below finds one and not two.
        f.click(f.BitBtn1);
        const auto viewers = f.frm->findChildren<QTextBrowser *>(QStringLiteral("HelpWindow"));
        QCOMPARE(viewers.size(), 1);
        QTextBrowser *help = viewers.constFirst();
        QTRY_VERIFY(help->isVisible());
        // The viewer is found among the main window's children, yet it must be a top-level window
        // of its own.
        QVERIFY(help->isWindow());
        QVERIFY(help->windowTitle().contains(QStringLiteral("Tikolo.hlp")));
        const QString page = help->toPlainText();
        // The page tells the round as it is done now: listen, check, history.
        for (const char *text : {"Алфавит", "EISH5", "ВЙ1ГЗ", "Другие", ".SOFT BY QQ0QQ TU",
                                 "Как тренироваться", "Прослушать…", "Проверить", "История…",
                                 "Следующий текст", "затем по второму (5–7)"})
            QVERIFY2(page.contains(QString::fromUtf8(text)), text);
        QVERIFY(!page.contains(QStringLiteral("на бумаге")));

        // Escape closes it, as it closes a dialog.
        help->activateWindow();
        // Activation is only requested by the call above, so the key waits until the viewer really
        // is the active window.
        QTRY_COMPARE(QApplication::activeWindow(), help);
        QTest::keyClick(help, Qt::Key_Escape);
        QVERIFY(!help->isVisible());
    }

    void missingHelpFileIsReported()
    {
        QString text;
        // Starts at a value other than Warning, so the check below proves that the icon was read
        // from the box.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        ModalAnswer<QMessageBox> report([&](QMessageBox *box) {
            text = box->text();
            icon = box->icon();
            box->accept();
        });
        QVERIFY(!WinHelp(f.frm.get(), QStringLiteral("Missing.hlp"), HELP_CONTEXT, 0));
        QVERIFY(report.answered());
        QCOMPARE(text, QStringLiteral("Не удаётся найти файл справки Missing.hlp."));
        QCOMPARE(icon, QMessageBox::Warning);
        // A failed call must not leave an empty viewer behind.
        QVERIFY(!f.frm->findChild<QTextBrowser *>(QStringLiteral("HelpWindow")));
    }

    void helpButtonPictureHasADisabledImage()
    {
        // The glyph holds two 16x16 images side by side: x 0 to 15 is the normal one, x 16 to 31
        // the disabled one.
        const QPixmap glyph = HelpGlyph();
        QCOMPARE(glyph.size(), QSize(32, 16));
        const QIcon icon = GlyphIcon(glyph);
        const QImage normal = icon.pixmap(16, 16, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(16, 16, QIcon::Disabled).toImage();
        QCOMPARE(normal, glyph.copy(0, 0, 16, 16).toImage());
        QCOMPARE(disabled, glyph.copy(16, 0, 16, 16).toImage());
        // Without this, two equal halves would pass the comparisons above.
        QVERIFY(normal != disabled);

        const QImage programIcon = ProgramIcon().toImage();
        QCOMPARE(programIcon.size(), QSize(32, 32));
        QVERIFY(programIcon.pixelColor(16, 16).alpha() == 255);
    }

    // Last: it runs the application's own event loop to its end.
    void closingTheWindowEndsTheProgramWithHelpOpen()
    {
        // Help is opened first so that a second top-level window exists when the main one closes;
        // it must not keep the program running.
        f.click(f.BitBtn1);
        QTRY_VERIFY(f.frm->findChild<QTextBrowser *>(QStringLiteral("HelpWindow"))->isVisible());

        // A zero timer fires only once exec() below runs the event loop, so the click on the exit
        // button happens inside it.
        QTimer::singleShot(0, f.Button4, [&] { f.click(f.Button4); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // If the loop has not ended after 10 seconds, this ends it with code 1, so the comparison
        // with 0 fails instead of hanging.
        connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        watchdog.start(10000);
        QCOMPARE(QApplication::exec(), 0);
    }
};

QTEST_MAIN(HelpAboutTest)
#include "HelpAboutTest.moc"
