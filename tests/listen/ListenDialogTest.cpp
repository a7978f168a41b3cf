// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The listening dialog as the window opens it, on the offscreen platform and
// with a sound server that is not there: its controls, their limits and
// memory, the message about the missing sound, and saving the sound anyway.
#include "tests/listen/ListenFixture.h"
#include "tests/listen/SoundCheck.h"
#include "tests/ui/Accessibility.h"
#include "tests/ui/MainFrmFixture.h"
#include "tests/ui/ModalAnswer.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QInputDialog>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QTableWidget>
#include <QTextEdit>
#include <QTime>
#include <QtEndian>

#include "history/HistoryStore.h"
#include "core/BandConditions.h"
#include "sound/Sound.h"
#include "core/Course.h"
#include "core/Cp1251.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The characters the drill opened from this dialog works on, sorted, as its
// table of figures lists them.
QString drilledCharacters(QDialog *window)
{
    QString chars;
    ModalAnswer<QDialog> drill([&](QDialog *shown) {
        if (auto *table = shown->findChild<QTableWidget *>(QStringLiteral("Figures"))) {
            for (int row = 0; row < table->rowCount(); ++row)
                chars += table->item(row, 0) ? table->item(row, 0)->text() : QStringLiteral("?");
        }
        shown->reject();
    });
    window->findChild<QPushButton *>(QStringLiteral("Drill"))->click();
    if (!drill.answered())
        return QStringLiteral("(no drill)");
    std::sort(chars.begin(), chars.end());
    return chars;
}

#ifdef _WIN32
// The DLLs by file name; libsndfile is linked into the sound module.
constexpr const char *kMultimedia = "Qt6Multimedia.dll";
constexpr const char *kSndfile = "keyquill_sndfile.dll";

// Whether the DLL is loaded into this process.
bool mapped(const char *name)
{
    return ::GetModuleHandleA(name) != nullptr;
}
#else
constexpr const char *kMultimedia = "libQt6Multimedia";
constexpr const char *kSndfile = "libsndfile";

// Whether a library whose file name holds name is mapped into this process.
bool mapped(const char *name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}
#endif

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct SaveSeen
{
    QString title;
    QStringList filters;
    QString suffix;
};

// Picks filter in the sound's save dialog, chooses path and accepts, as the
// dialog's own Save button would; an empty path cancels.
ModalAnswer<QFileDialog> answerSaveDialog(const QString &filter, const QString &path,
                                          SaveSeen *seen = nullptr)
{
    return ModalAnswer<QFileDialog>([=](QFileDialog *dialog) {
        if (seen)
            *seen = {dialog->windowTitle(), dialog->nameFilters(), dialog->defaultSuffix()};
        if (path.isEmpty()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        if (!filter.isEmpty()) {
            // Through the type list with the keyboard, as a user picks it.
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            const auto target = int(dialog->nameFilters().indexOf(filter));
            for (int i = 0; types && i < 10 && types->currentIndex() != target; ++i)
                QTest::keyClick(types, types->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        }
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept();
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Answers a message box with the button of that caption, keeping its text.
ModalAnswer<QMessageBox> answerBox(const QString &button, QString *title, QString *text)
{
    return ModalAnswer<QMessageBox>([=](QMessageBox *box) {
        if (title)
            *title = box->windowTitle();
        if (text)
            *text = box->text();
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == button) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        box->reject();
    });
}

// A sound is written in the background: done once its line has gone.
bool saveDone(QWidget *window)
{
    auto *row = window->findChild<QWidget *>(QStringLiteral("SaveRow"));
    return row && row->isHidden();
}

// The loudest sample of a 16-bit mono WAV file, in 16-bit units; -1 when it
// is no such file.
int wavPeak(const QByteArray &wav)
{
    if (!wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return -1;
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        const auto size = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        if (id == "data") {
            int peak = 0;
            for (qsizetype i = at + 8; i + 1 < std::min<qsizetype>(wav.size(), at + 8 + size); i += 2)
                peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(wav.constData() + i))));
            return peak;
        }
        at += 8 + size + (size & 1);
    }
    return -1;
}

const QStringList kFilters = {"Звуковой файл WAV (*.wav)",        "Звуковой файл FLAC (*.flac)",
                              "Звуковой файл Ogg Vorbis (*.ogg)", "Звуковой файл Opus (*.opus)",
                              "Звуковой файл MP3 (*.mp3)"};
const std::array<keyquill::SoundFormat, 5> kFormats = {keyquill::SoundFormat::Wav, keyquill::SoundFormat::Flac,
                                                       keyquill::SoundFormat::OggVorbis, keyquill::SoundFormat::Opus,
                                                       keyquill::SoundFormat::Mp3};

// The filters of the formats this build writes (WAV alone on Windows).
// The groups of five of the loaded text, as a learner would copy them by
// ear: its sound saved as WAV through the dialog, and read back by the
// tests' decoder. The dialog never shows the text; this is how the tests
// copy it without the key.
QStringList copyByEar(QDialog *window, int wpm, int toneHz)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("heard.wav"));
    auto save = answerSaveDialog(kFilters[0], path);
    window->findChild<QPushButton *>(QStringLiteral("SaveSound"))->click();
    if (!save.answered())
        return {};
    auto *message = window->findChild<QLabel *>(QStringLiteral("Message"));
    if (!QTest::qWaitFor([&] { return message->text().startsWith(QStringLiteral("Звук сохранён")); }, 60000))
        return {};
    const QByteArray bytes = readFile(path);
    const qsizetype data = bytes.indexOf("data");
    if (data < 0)
        return {};
    std::vector<std::int16_t> samples(static_cast<std::size_t>((bytes.size() - data - 8) / 2));
    std::memcpy(samples.data(), bytes.constData() + data + 8, samples.size() * 2);
    QStringList groups;
    for (const QString &word : QString::fromStdString(DecodeMorse(ToneSpans(samples, toneHz), wpm))
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.size() == 5)
            groups << word;
    }
    return groups;
}

QStringList builtFilters()
{
    QStringList built;
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        if (keyquill::SoundFormatBuilt(kFormats[i]))
            built.append(kFilters[int(i)]);
    }
    return built;
}

// What a control of the settings shows: a number, true or false, or the
// choice's data.
QString shownSetting(QWidget *control)
{
    if (auto *spin = qobject_cast<QSpinBox *>(control))
        return QString::number(spin->value());
    if (auto *check = qobject_cast<QCheckBox *>(control))
        return check->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentData().toString();
    return QStringLiteral("(no control)");
}

// Answers the name dialog of a learner: the field's limit and name, then
// text pasted into it as a user pastes, then OK.
ModalAnswer<QInputDialog> answerName(const QString &text, QStringList *seen = nullptr)
{
    return ModalAnswer<QInputDialog>([=](QInputDialog *dialog) {
        auto *line = dialog->findChild<QLineEdit *>();
        if (!line) {
            dialog->reject();
            return;
        }
        if (seen) {
            *seen << QString::number(line->maxLength()) << line->accessibleName();
            for (QLabel *label : dialog->findChildren<QLabel *>())
                *seen << label->text() + (label->textFormat() == Qt::PlainText ? QString() : QStringLiteral(" (markup)"));
        }
        line->selectAll();
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(line, QKeySequence::Paste);
        QTest::keyClick(line, Qt::Key_Return);
    });
}

// Opens the menu of button by keyboard, as a user does, and picks the item
// of the mnemonic letter; returns the items' captions as seen.
QString pickFromMenu(QToolButton *button, QChar letter)
{
    QString seen = QStringLiteral("(no menu)");
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu && clock.elapsed() < 10000)
            return;
        poll.stop();
        if (!menu)
            return;
        QStringList captions;
        for (QAction *action : menu->actions())
            captions << action->text().remove(QLatin1Char('&'));
        seen = captions.join(QLatin1Char('|'));
        QKeyEvent press(QEvent::KeyPress, letter.toUpper().unicode(), Qt::NoModifier, QString(letter));
        QApplication::sendEvent(menu, &press);
    });
    poll.start(10);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    if (!QTest::qWaitFor([&] { return !poll.isActive(); }, 10000))
        seen = QStringLiteral("(menu not picked)");
    return seen;
}

// One check in the history in which K alone was copied badly, so that
// «Тренировать слабые» picks it.
void keepCheckWithWeakK()
{
    HistoryStore history(HistoryStore::DefaultPath());
    CheckRecord r;
    r.When = QDateTime::currentDateTimeUtc();
    r.Alphabet = keyquill::Alphabet::English;
    r.SetName = QStringLiteral("Буквы");
    r.Set = QStringLiteral("KMRST");
    r.Groups = 10;
    r.Score.Sent = 50;
    r.Score.Right = 40;
    r.Score.Chars = {{'K', 10, 2}, {'M', 10, 10}, {'R', 10, 9}, {'S', 10, 10}, {'T', 10, 10}};
    history.Add(r);
}

}  // namespace

class ListenDialogTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporarySettings> m_settings;
    QTemporaryDir m_data;
    int m_tests = 0;

private slots:
    void initTestCase()
    {
        PrepareApplication();
        m_settings = std::make_unique<TemporarySettings>();
        // The history of checks goes to the user's data folder: a scratch one.
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    }

    // Each test starts from the defaults, with a history of its own.
    void init()
    {
        TemporarySettings::user().clear();
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.filePath(QString::number(++m_tests))));
    }

    // First: once loaded, the module stays in the process.
    void windowLoadsSoundOnlyWhenListening()
    {
        MainFrmFixture f;
        f.open();
        f.frm->SetPracticeOpener(CreateListenDialog);
        QVERIFY(f.ready());
        auto *listen = f.control<QPushButton>("Button2");
        QVERIFY(listen);
        QVERIFY(!ListenModuleLoaded());
        QVERIFY(!mapped(kMultimedia));
        QVERIFY(!mapped(kSndfile));

        f.GroupCount->setValue(3);
        f.click(f.Button1);
        for (bool prefix : {false, true}) {
            if (prefix) {
                f.click(f.CheckBox2);
                f.GroupCount->setValue(7);
                f.click(f.Button1);  // a new text, with the prefix
            }
            QString title;
            bool modal = false;
            QWidget *owner = nullptr;
            int length = -1;
            auto answer = ModalAnswer<QDialog>([&](QDialog *dialog) {
                title = dialog->windowTitle();
                modal = dialog->isModal();
                owner = dialog->parentWidget();
                ListenFixture shown(dialog);
                length = shown.Progress ? shown.Progress->maximum() : -1;
                dialog->reject();
            });
            f.click(listen);
            QVERIFY(answer.answered());
            QCOMPARE(title, QStringLiteral("Прослушивание"));
            QVERIFY(modal);
            QCOMPARE(owner, f.frm.get());
            // The sound is that of the text Save would write now.
            QCOMPARE(length, int(soundSamples(f.frm->Drawn(), {}) / 48));
            QCOMPARE(f.frm->Drawn().Prefix, prefix);
            QVERIFY(listen->isEnabled());
        }
        QVERIFY(ListenModuleLoaded());
        QVERIFY(mapped(kMultimedia));
        f.close();
    }

    // A learner with a place in the course reaches the lesson of the day
    // from the window in one action, before anything is generated; without
    // a place, listening waits for a text as it always has.
    void courseLearnerListensInOneAction_data()
    {
        QTest::addColumn<bool>("placed");
        QTest::newRow("place in the course") << true;
        QTest::newRow("no place") << false;
    }

    void courseLearnerListensInOneAction()
    {
        QFETCH(bool, placed);
        if (placed) {
            TemporarySettings::user().setValue(QStringLiteral("Learner1/Course"), QStringLiteral("latin"));
            HistoryStore().SetCourseLesson(1, QStringLiteral("latin"), 3);
        }
        MainFrmFixture f;
        f.open();
        f.frm->SetPracticeOpener(CreateListenDialog);
        QVERIFY(f.ready());
        auto *listen = f.control<QPushButton>("Button2");
        QCOMPARE(listen->isEnabled(), placed);
        if (!placed) {
            f.close();
            return;
        }
        QString info, course;
        int lesson = 0;
        auto answer = ModalAnswer<QDialog>([&](QDialog *dialog) {
            info = dialog->findChild<QLabel *>(QStringLiteral("TextInfo"))->text();
            course = dialog->findChild<QComboBox *>(QStringLiteral("Course"))->currentData().toString();
            lesson = dialog->findChild<QSpinBox *>(QStringLiteral("Lesson"))->value();
            dialog->reject();
        });
        f.click(listen);
        QVERIFY(answer.answered());
        QCOMPARE(course, QStringLiteral("latin"));
        QCOMPARE(lesson, 3);
        QVERIFY2(info.startsWith(QStringLiteral("Текст: Урок 3 из 40")), qPrintable(info));
        f.close();
    }

    void controlsAndLimits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("initial");
        QTest::newRow("character speed") << "Wpm" << "Скорость знаков, WPM:" << 5 << 60 << 1 << 20;
        QTest::newRow("effective speed") << "EffectiveWpm" << "Эффективная скорость, WPM:" << 1 << 60 << 1 << 20;
        QTest::newRow("tone") << "ToneHz" << "Тон, Гц:" << 300 << 1500 << 10 << 600;
        QTest::newRow("volume") << "VolumePercent" << "Громкость, %:" << 1 << 100 << 5 << 50;
        QTest::newRow("rise time") << "RiseMs" << "Фронт, мс:" << 1 << 15 << 1 << 5;
    }

    void controlsAndLimits()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, step);
        QFETCH(int, initial);
        ListenFixture d;
        QVERIFY(d.ready());
        QCOMPARE(d.window->windowTitle(), QStringLiteral("Прослушивание"));
        auto *spin = d.window->findChild<QSpinBox *>(name);
        QVERIFY(spin);
        QCOMPARE(spin->value(), initial);
        QCOMPARE(spin->singleStep(), step);

        // The label names the field and leads to it.
        QLabel *caption = nullptr;
        for (QLabel *candidate : d.window->findChildren<QLabel *>()) {
            if (candidate->buddy() == spin)
                caption = candidate;
        }
        QVERIFY(caption);
        QCOMPARE(caption->text().remove(QLatin1Char('&')), label);

        // Up and down from the ends stay inside the range. The speeds go
        // together, so the other one is moved out of the way first.
        spin->setFocus();
        spin->setValue(maximum);
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->value(), maximum);
        QCOMPARE(spin->maximum(), maximum);
        if (name == "Wpm")
            d.EffectiveWpm->setValue(1);
        spin->setValue(minimum);
        QTest::keyClick(spin, Qt::Key_Down);
        QCOMPARE(spin->value(), minimum);
        QCOMPARE(spin->minimum(), minimum);
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->value(), minimum + step);
    }

    void speedsStayConsistent()
    {
        ListenFixture d;
        QVERIFY(d.ready());
        d.Wpm->setValue(30);
        d.EffectiveWpm->setValue(12);
        // Lowering the character speed below the effective one pulls it down.
        d.Wpm->setValue(10);
        QCOMPARE(d.EffectiveWpm->value(), 10);
        // Raising the effective speed past the character speed raises that.
        d.EffectiveWpm->setValue(25);
        QCOMPARE(d.Wpm->value(), 25);
        // Either may move freely while the effective one stays below.
        d.EffectiveWpm->setValue(3);
        QCOMPARE(d.Wpm->value(), 25);
        d.Wpm->setValue(5);
        QCOMPARE(d.EffectiveWpm->value(), 3);
        // By keyboard too.
        d.EffectiveWpm->setFocus();
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(d.EffectiveWpm, Qt::Key_Up);
        QCOMPARE(d.EffectiveWpm->value(), 7);
        QCOMPARE(d.Wpm->value(), 7);
    }

    void settingsRemembered()
    {
        {
            ListenFixture d;
            QVERIFY(d.ready());
            d.Wpm->setValue(33);
            d.EffectiveWpm->setValue(14);
            d.ToneHz->setValue(820);
            d.VolumePercent->setValue(35);
            d.RiseMs->setValue(9);
            d.dialog->reject();
        }
        ListenFixture again;
        QVERIFY(again.ready());
        QCOMPARE(again.Wpm->value(), 33);
        QCOMPARE(again.EffectiveWpm->value(), 14);
        QCOMPARE(again.ToneHz->value(), 820);
        QCOMPARE(again.VolumePercent->value(), 35);
        QCOMPARE(again.RiseMs->value(), 9);
        // In the user's configuration file, under the program's name.
        QSettings stored = TemporarySettings::user();
        QCOMPARE(stored.value("Listen/Wpm").toInt(), 33);
        QCOMPARE(stored.value("Listen/ToneHz").toInt(), 820);
        QVERIFY(QFile::exists(m_settings->folder.filePath("Keyquill/Keyquill.conf")));
    }

    void storedSettingsKeptInRange_data()
    {
        QTest::addColumn<QVariantList>("stored");  // Wpm, EffectiveWpm, ToneHz, VolumePercent, RiseMs
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("above the ranges") << QVariantList{99, 70, 4000, 150, 20} << QList<int>{60, 60, 1500, 100, 15};
        QTest::newRow("below the ranges") << QVariantList{1, 0, 10, 0, 0} << QList<int>{5, 1, 300, 1, 1};
        QTest::newRow("effective above character") << QVariantList{12, 30, 700, 40, 3} << QList<int>{12, 12, 700, 40, 3};
        QTest::newRow("not numbers") << QVariantList{"fast", "", "x", "loud", "1.5ms"} << QList<int>{20, 20, 600, 50, 5};
    }

    void storedSettingsKeptInRange()
    {
        QFETCH(QVariantList, stored);
        QFETCH(QList<int>, shown);
        {
            QSettings settings = TemporarySettings::user();
            const QStringList keys = {"Wpm", "EffectiveWpm", "ToneHz", "VolumePercent", "RiseMs"};
            for (int i = 0; i < keys.size(); ++i)
                settings.setValue("Listen/" + keys[i], stored[i]);
        }
        ListenFixture d;
        QVERIFY(d.ready());
        QCOMPARE((QList<int>{d.Wpm->value(), d.EffectiveWpm->value(), d.ToneHz->value(),
                             d.VolumePercent->value(), d.RiseMs->value()}),
                 shown);
    }

    // A size edited by hand, or kept from a larger screen, opens the
    // dialog no larger than the screen, and stays in the file until the
    // user resizes the dialog.
    void storedSizeFitsTheScreen()
    {
        const QString path = TemporarySettings::path();
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Listen]\nSize=@Size(100000 100000)\n");
        }
        const QByteArray before = readFile(path);
        for (const bool resized : {false, true}) {
            ListenFixture d;
            QVERIFY(d.ready());
            // No larger than the screen, unless the layout needs more.
            const QSize screen =
                d.window->screen()->availableGeometry().size().expandedTo(d.window->minimumSizeHint());
            QVERIFY2(d.window->width() <= screen.width() && d.window->height() <= screen.height(),
                     qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                    .arg(d.window->width()).arg(d.window->height())
                                    .arg(screen.width()).arg(screen.height())));
            // A size from a larger screen is no fault to report.
            QVERIFY2(!d.Message->text().contains(QStringLiteral("Size")), qPrintable(d.Message->text()));
            if (resized)
                d.window->resize(d.window->minimumSizeHint());
            const QSize shown = d.window->size();
            d.dialog->reject();
            if (!resized)
                QCOMPARE(readFile(path), before);
            else
                QCOMPARE(TemporarySettings::user().value(QStringLiteral("Listen/Size")).toSize(), shown);
        }
    }

    // A value the dialog cannot use is said once, in the message line,
    // naming the key and the value; the dialog uses its default or the
    // nearest value in range; and the file is left as the user wrote it,
    // at the opening and at the close.
    void badSettingsAreSaidAndKept_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("said");
        QTest::newRow("character speed") << "Listen/Wpm" << "abc" << "Wpm" << "20"
                                         << "Настройка Listen/Wpm = «abc»: не число; пока взято 20.";
        QTest::newRow("effective speed") << "Listen/EffectiveWpm" << "-5" << "EffectiveWpm" << "1"
                                         << "Настройка Listen/EffectiveWpm = «-5»: вне пределов 1–60; пока взято 1.";
        QTest::newRow("effective above character")
            << "Listen/EffectiveWpm" << "30" << "EffectiveWpm" << "20"
            << "Настройка Listen/EffectiveWpm = «30»: выше скорости знаков; пока взято 20.";
        QTest::newRow("tone past an int") << "Listen/ToneHz" << "99999999999999" << "ToneHz" << "1500"
                                          << "Настройка Listen/ToneHz = «99999999999999»: вне пределов 300–1500; пока "
                                             "взято 1500.";
        QTest::newRow("volume a fraction") << "Listen/VolumePercent" << "1.5" << "VolumePercent" << "50"
                                           << "Настройка Listen/VolumePercent = «1.5»: не число; пока взято 50.";
        QTest::newRow("empty rise") << "Listen/RiseMs" << "" << "RiseMs" << "5"
                                    << "Настройка Listen/RiseMs = «»: не число; пока взято 5.";
        QTest::newRow("gate") << "Course/GatePercent" << "abc" << "GatePercent" << "90"
                              << "Настройка Course/GatePercent = «abc»: не число; пока взято 90.";
        QTest::newRow("run minutes") << "Course/RunMinutes" << "99999" << "RunMinutes" << "30"
                                     << "Настройка Course/RunMinutes = «99999»: вне пределов 1–30; пока взято 30.";
        QTest::newRow("speed ladder") << "Learner1/SpeedLadder" << "maybe" << "SpeedLadder" << "false"
                                      << "Настройка Learner1/SpeedLadder = «maybe»: не true и не false; пока "
                                         "взято false.";
        QTest::newRow("course") << "Learner1/Course" << "bogus" << "Course" << ""
                                << "Настройка Learner1/Course = «bogus»: такого значения нет; пока взято: Без курса: "
                                   "набор главного окна.";
        QTest::newRow("conditions") << "Listen/Conditions" << "stormy" << "Conditions" << "clean"
                                    << "Настройка Listen/Conditions = «stormy»: такого значения нет; пока взято: "
                                       "Чистый сигнал.";
        QTest::newRow("own conditions") << "Listen/CustomConditions" << "snr=1 qrn=oops" << "Conditions" << "clean"
                                        << "Настройка Listen/CustomConditions = «snr=1 qrn=oops»: свои условия "
                                           "приёма не читаются; пока взят чистый сигнал.";
        QTest::newRow("learner") << "Course/Learner" << "7" << "Learner" << "1"
                                 << "Настройка Course/Learner = «7»: такого ученика нет; пока выбран «Ученик 1».";
        QTest::newRow("material") << "Listen/Material" << "poems" << "Material" << "groups"
                                  << "Настройка Listen/Material = «poems»: такого значения нет; пока взято: Группы.";
        QTest::newRow("size") << "Listen/Size" << "huge" << "" << ""
                              << "Настройка Listen/Size = «huge»: не размер окна; пока взят обычный.";
        // Shown as it is written, never as markup.
        QTest::newRow("markup") << "Listen/Conditions" << "<i>Ann</i><img src=\"picture.png\">" << "Conditions"
                                << "clean"
                                << "Настройка Listen/Conditions = «<i>Ann</i><img src=\"picture.png\">»: такого "
                                   "значения нет; пока взято: Чистый сигнал.";
        QTest::newRow("markup as own conditions")
            << "Listen/CustomConditions" << "<i>Ann</i><img src=\"picture.png\">" << "Conditions" << "clean"
            << "Настройка Listen/CustomConditions = «<i>Ann</i><img src=\"picture.png\">»: свои условия приёма не "
               "читаются; пока взят чистый сигнал.";
    }

    void badSettingsAreSaidAndKept()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, control);
        QFETCH(QString, shown);
        QFETCH(QString, said);
        {
            QSettings settings = TemporarySettings::user();
            settings.setValue(key, value);
            if (key == QLatin1String("Listen/CustomConditions"))
                settings.setValue(QStringLiteral("Listen/Conditions"), QStringLiteral("custom"));
        }
        const QByteArray before = readFile(TemporarySettings::path());
        QVERIFY(before.contains(key.section(QLatin1Char('/'), 1).toUtf8()));
        for (int opening = 0; opening < 2; ++opening) {
            ListenFixture d;
            QVERIFY(d.ready());
            if (!control.isEmpty())
                QCOMPARE(shownSetting(d.window->findChild<QWidget *>(control)), shown);
            QCOMPARE(d.Message->textFormat(), Qt::PlainText);
            QVERIFY(d.Message->isVisible());
            QCOMPARE(d.Message->text().count(said), 1);
            QVERIFY2(d.Message->text().contains(QStringLiteral("В файле настроек эти значения остаются")),
                     qPrintable(d.Message->text()));
            QCOMPARE(readFile(TemporarySettings::path()), before);
            d.dialog->reject();
            QCOMPARE(readFile(TemporarySettings::path()), before);
        }
    }

    // Only what the user changes is written; the other values the file
    // holds, good or bad, stay; and a value is said once however often
    // the learner's settings are read again.
    void onlyAChangedSettingIsWritten()
    {
        qint64 olga = 0;
        {
            HistoryStore history;
            olga = history.AddLearner(QStringLiteral("Оля"));
        }
        {
            QSettings settings = TemporarySettings::user();
            settings.setValue(QStringLiteral("Listen/Wpm"), QStringLiteral("abc"));
            settings.setValue(QStringLiteral("Listen/ToneHz"), 700);
            settings.setValue(QStringLiteral("Course/GatePercent"), QStringLiteral("abc"));
            settings.setValue(QStringLiteral("Learner1/SpeedLadder"), QStringLiteral("maybe"));
        }
        const QByteArray before = readFile(TemporarySettings::path());
        ListenFixture d;
        QVERIFY(d.ready());
        auto *learner = d.window->findChild<QComboBox *>(QStringLiteral("Learner"));
        QVERIFY(learner);
        const QString said = QStringLiteral("Настройка Listen/Wpm = «abc»");
        QCOMPARE(d.Message->text().count(said), 1);
        QVERIFY(d.Message->text().contains(QStringLiteral("Настройка Course/GatePercent = «abc»")));
        QCOMPARE(d.Message->text().count(QStringLiteral("В файле настроек эти значения остаются")), 1);
        // To the other learner and back: the same values are read again.
        learner->setCurrentIndex(learner->findData(olga));
        learner->setCurrentIndex(learner->findData(1));
        QVERIFY2(d.Message->text().count(said) <= 1, qPrintable(d.Message->text()));
        QSettings settings = TemporarySettings::user();
        QCOMPARE(settings.value(QStringLiteral("Course/Learner")).toLongLong(), 1);
        QCOMPARE(settings.value(QStringLiteral("Listen/Wpm")).toString(), QStringLiteral("abc"));

        // The tone changed by keyboard is written, alone.
        d.ToneHz->setFocus();
        QTest::keyClick(d.ToneHz, Qt::Key_Up);
        d.dialog->reject();
        settings.sync();
        QCOMPARE(settings.value(QStringLiteral("Listen/ToneHz")).toInt(), 710);
        QCOMPARE(settings.value(QStringLiteral("Listen/Wpm")).toString(), QStringLiteral("abc"));
        QCOMPARE(settings.value(QStringLiteral("Course/GatePercent")).toString(), QStringLiteral("abc"));
        QCOMPARE(settings.value(QStringLiteral("Learner1/SpeedLadder")).toString(), QStringLiteral("maybe"));
        QVERIFY(!settings.contains(QStringLiteral("Listen/EffectiveWpm")));
        QVERIFY(!settings.contains(QStringLiteral("Listen/Size")));
        QVERIFY(readFile(TemporarySettings::path()) != before);

        // The speed set by the user replaces the bad value.
        ListenFixture again;
        QVERIFY(again.ready());
        again.Wpm->setValue(25);
        settings.sync();
        QCOMPARE(settings.value(QStringLiteral("Listen/Wpm")).toInt(), 25);
        QVERIFY(!again.Message->text().contains(QStringLiteral("Listen/ToneHz")));
    }

    // Learners are named, renamed and removed by keyboard. A pasted page is
    // cut to a name in the field; a name stored too long by an older
    // program is shown cut; names are shown as written, never as markup;
    // the first learner stays; and a learner goes with their records and
    // settings only after a question that names them and what goes.
    void learnersNamedRenamedAndRemoved()
    {
        const QString markup = QStringLiteral("<i>Ann</i><img src=\"picture.png\">");
        const QDateTime day = QDateTime(QDate(2026, 12, 1), QTime(18, 0), Qt::UTC);
        {
            HistoryStore history;
            history.Learners();
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
            db.setDatabaseName(history.Path());
            QVERIFY(db.open());
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO learners (id, name, created_at) VALUES (2, ?, ?)"));
            insert.addBindValue(QString(32767, QLatin1Char('W')));
            insert.addBindValue(day.toString(Qt::ISODateWithMs));
            QVERIFY(insert.exec());
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("older"));
        {
            HistoryStore history;
            history.AddDrillAnswer(2, {day, 'Q', true, 400});
            history.AddCallRun(2, {10, 20, 1, 2, day.toSecsSinceEpoch()});
            history.AddCallRun(2, {12, 22, 1, 2, day.toSecsSinceEpoch() + 60});
            QSettings settings = TemporarySettings::user();
            settings.setValue(QStringLiteral("Learner2/Listen/Wpm"), 33);
            settings.setValue(QStringLiteral("Learner2/SpeedLadder"), true);
            settings.setValue(QStringLiteral("Course/Learner"), 2);
        }
        ListenFixture d;
        QVERIFY(d.ready());
        d.window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), d.window);
        auto *learner = d.window->findChild<QComboBox *>(QStringLiteral("Learner"));
        auto *add = d.window->findChild<QPushButton *>(QStringLiteral("AddLearner"));
        auto *menu = d.window->findChild<QToolButton *>(QStringLiteral("LearnerMenu"));
        auto *remove = d.window->findChild<QAction *>(QStringLiteral("RemoveLearner"));
        auto *problem = d.window->findChild<QLabel *>(QStringLiteral("CourseProblem"));
        QVERIFY(learner && add && menu && remove && problem);
        QCOMPARE(unnamedControls(d.window), QStringList());
        QCOMPARE(learner->currentData().toLongLong(), 2);
        QCOMPARE(learner->currentText(), QString(39, QLatin1Char('W')) + QChar(0x2026));
        // The name takes no more room than a usual one.
        const int usual = d.window->minimumSizeHint().width();
        learner->setCurrentIndex(learner->findData(1));
        QApplication::processEvents();
        QCOMPARE(d.window->minimumSizeHint().width(), usual);
        learner->setCurrentIndex(learner->findData(2));
        const auto stored = [] {
            QStringList names;
            for (const Learner &l : HistoryStore().Learners())
                names << l.Name;
            return names;
        };

        // F2 renames, the field holding no more than a name.
        QStringList seen;
        {
            auto answer = answerName(QStringLiteral("Ann\nBob") + QString(100000, QLatin1Char('x')), &seen);
            QTest::keyClick(learner, Qt::Key_F2);
            QVERIFY(answer.answered());
        }
        QCOMPARE(seen.mid(0, 2), (QStringList{"40", "Имя ученика"}));
        const QString cut = QStringLiteral("Ann Bob") + QString(33, QLatin1Char('x'));
        QCOMPARE(stored(), (QStringList{"Ученик 1", cut}));
        QCOMPARE(learner->currentText(), cut);

        // Markup is a name like any other, shown as written. The menu
        // beside the learner opens by keyboard, its items by their letters.
        {
            auto answer = answerName(markup);
            QCOMPARE(pickFromMenu(menu, QChar(u'п')), QStringLiteral("Переименовать…|Удалить…"));
            QVERIFY(answer.answered());
        }
        QCOMPARE(stored().value(1), markup);
        QCOMPARE(learner->currentText(), markup);
        seen.clear();
        d.window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), d.window);
        {
            auto answer = answerName(markup, &seen);
            QTest::keyClick(learner, Qt::Key_F2);
            QVERIFY(answer.answered());
        }
        QCOMPARE(seen.mid(2), QStringList{QStringLiteral("Новое имя ученика «%1»:").arg(markup)});
        {
            auto answer = answerName(markup.toUpper());
            add->click();
            QVERIFY(answer.answered());
        }
        QCOMPARE(problem->textFormat(), Qt::PlainText);
        QCOMPARE(problem->text(), QStringLiteral("Ученик «%1» уже есть.").arg(markup));
        QCOMPARE(stored().size(), 2);

        // The first learner cannot be removed.
        learner->setCurrentIndex(learner->findData(1));
        QVERIFY(!remove->isEnabled());
        QCOMPARE(remove->text(), QStringLiteral("&Удалить… (первого ученика нельзя)"));
        learner->setCurrentIndex(learner->findData(2));
        QCOMPARE(d.Wpm->value(), 33);
        QVERIFY(remove->isEnabled());

        // Removing asks; «Не удалять» keeps everything, «Удалить» removes.
        for (const QString &button : {QStringLiteral("Не удалять"), QStringLiteral("Удалить")}) {
            QString text;
            Qt::TextFormat format = Qt::AutoText;
            ModalAnswer<QMessageBox> answer([&](QMessageBox *box) {
                text = box->text();
                format = box->textFormat();
                for (QAbstractButton *b : box->buttons()) {
                    if (b->text() == button)
                        b->click();
                }
            });
            QCOMPARE(pickFromMenu(menu, QChar(u'у')), QStringLiteral("Переименовать…|Удалить…"));
            QVERIFY(answer.answered());
            QCOMPARE(format, Qt::PlainText);
            QVERIFY2(text.startsWith(QStringLiteral("Удалить ученика «%1» вместе с его записями?").arg(markup))
                         && text.contains(QStringLiteral("0 проверок, 0 сданных уроков, 1 ответ тренировки знаков, "
                                                         "2 прогона позывных, 0 тестов SNR")),
                     qPrintable(text));
        }
        QCOMPARE(stored(), QStringList{"Ученик 1"});
        QVERIFY(HistoryStore().DrillAnswers(2).empty());
        QCOMPARE(learner->count(), 1);
        QCOMPARE(learner->currentData().toLongLong(), 1);
        QCOMPARE(d.Wpm->value(), 20);
        QSettings settings = TemporarySettings::user();
        QVERIFY(settings.childGroups().filter(QStringLiteral("Learner2")).isEmpty());
        QCOMPARE(settings.value(QStringLiteral("Course/Learner")).toLongLong(), 1);

        // A pasted page as a new learner's name: cut to a name.
        {
            auto answer = answerName(QStringLiteral("\tZoe\r\n") + QString(100000, QLatin1Char('q')));
            add->click();
            QVERIFY(answer.answered());
        }
        QCOMPARE(stored().value(1), QStringLiteral("Zoe ") + QString(34, QLatin1Char('q')));
        QCOMPARE(learner->currentText(), stored().value(1));
        QCOMPARE(d.window->minimumSizeHint().width(), usual);
    }

    // A settings file that is a FIFO would keep the dialog from opening at
    // all (reading it waits for a writer); it and a folder are left alone.
    void settingsThatAreNoFileAreLeftAlone_data()
    {
        QTest::addColumn<bool>("fifo");
#ifndef _WIN32
        QTest::newRow("a FIFO") << true;
#endif
        QTest::newRow("a folder") << false;
    }

    void settingsThatAreNoFileAreLeftAlone()
    {
        QFETCH(bool, fifo);
        const QString path = TemporarySettings::path();
        QVERIFY(QFile::remove(path) || !QFile::exists(path));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        const auto cleanup = qScopeGuard([&] { QFile::remove(path) || QDir(path).removeRecursively(); });
#ifndef _WIN32
        if (fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
#endif
            QVERIFY(QDir().mkdir(path));

        ListenFixture d;
        QVERIFY(d.ready());
        QCOMPARE(d.Wpm->value(), keyquill::MorseSettings{}.Wpm);
        QVERIFY(d.Message->isVisible());
        QVERIFY2(d.Message->text().contains(QStringLiteral("не обычный файл"))
                     && d.Message->text().contains(QDir::toNativeSeparators(path)),
                 qPrintable(d.Message->text()));
        d.Wpm->setValue(31);
        QCOMPARE(d.Wpm->value(), 31);
        const QFileInfo after(path);
        QVERIFY(after.exists() && !after.isFile() && after.isDir() == !fifo);
    }

    // Enter presses the focused button here too, though no button of the
    // dialog is a default one (Enter in a field presses nothing).
    void enterPressesTheFocusedButton()
    {
        ListenFixture d;
        QVERIFY(d.ready());
        QTest::keyClick(d.Wpm, Qt::Key_Return);
        QVERIFY(d.window->isVisible());
        bool opened = false;
        ModalAnswer<QFileDialog> dialog([&](QFileDialog *files) {
            opened = true;
            files->reject();
        });
        d.SaveSound->setFocus();
        QTest::keyClick(d.SaveSound, Qt::Key_Return);
        QVERIFY(dialog.answered() && opened);
        QVERIFY(d.window->isVisible());
    }

    // A whole round without leaving the dialog: what is loaded is shown,
    // the next text comes from the window's options as they are now, the
    // copy is checked by key, and a copy not yet checked is never thrown
    // away without a question.
    void roundWithoutLeavingTheDialog()
    {
        MainFrmFixture f;
        f.open();
        f.frm->SetPracticeOpener(CreateListenDialog);
        const auto closeWindow = qScopeGuard([&] { f.close(); });
        QVERIFY(f.ready());
        f.GroupCount->setValue(3);
        f.click(f.Button1);

        bool ran = false;
        ModalAnswer<QDialog> round([&](QDialog *dialog) {
            const auto closeDialog = qScopeGuard([&] {
                if (dialog->isVisible())
                    dialog->done(QDialog::Rejected);
            });
            // The offscreen platform hands activation back to the window
            // after a message box; a desktop gives it to the box's parent.
            const auto backToDialog = [&] {
                dialog->activateWindow();
                QTRY_COMPARE(QApplication::activeWindow(), dialog);
            };
            backToDialog();
            auto *info = dialog->findChild<QLabel *>(QStringLiteral("TextInfo"));
            auto *next = dialog->findChild<QPushButton *>(QStringLiteral("Next"));
            auto *copy = dialog->findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
            auto *result = dialog->findChild<QWidget *>(QStringLiteral("Result"));
            auto *summary = dialog->findChild<QLabel *>(QStringLiteral("Summary"));
            QVERIFY(info && next && copy && result && summary && next->isVisible());
            const auto infoOf = [&](const QString &set, const QString &groups, const QString &chars) {
                return QStringLiteral("Текст: %1 — %2, %3, ").arg(set, groups, chars);
            };
            QVERIFY2(info->text().startsWith(infoOf("Английские буквы", "3 группы", "15 знаков")),
                     qPrintable(info->text()));

            // The key checks the copy; the key is that of the loaded text.
            const auto groups = f.frm->Drawn().Groups;
            copy->setFocus();
            QTest::keyClicks(copy, QString::fromStdString(groups[0] + " " + groups[1]));
            QTest::keyClick(copy, Qt::Key_Return, Qt::ControlModifier);
            QVERIFY(result->isVisible());
            QVERIFY2(summary->text().contains(QStringLiteral("Передано знаков: 15; принято верно: 10")),
                     qPrintable(summary->text()));

            // The window's options change behind the dialog; the next text
            // follows them. An unchecked copy asks first.
            f.GroupCount->setValue(1);
            f.RadioGroup2->button(1)->setChecked(true);
            backToDialog();
            copy->setFocus();
            QTest::keyClicks(copy, QStringLiteral(" X"));
            QString question;
            {
                auto stay = answerBox(QStringLiteral("Нет, остаться"), nullptr, &question);
                QTest::keyClick(copy, Qt::Key_N, Qt::ControlModifier);
                QVERIFY(stay.answered());
            }
            QVERIFY2(question.contains(QStringLiteral("не проверен")), qPrintable(question));
            backToDialog();
            QVERIFY(info->text().startsWith(infoOf("Английские буквы", "3 группы", "15 знаков")));
            {
                auto discard = answerBox(QStringLiteral("Да, без проверки"), nullptr, nullptr);
                QTest::keyClick(copy, Qt::Key_N, Qt::ControlModifier);
                QVERIFY(discard.answered());
            }
            QVERIFY2(info->text().startsWith(infoOf("Цифры", "1 группа", "5 знаков")), qPrintable(info->text()));
            QVERIFY(copy->toPlainText().isEmpty());
            QVERIFY(!result->isVisible());
            backToDialog();
            QCOMPARE(f.frm->Drawn().Groups.size(), std::size_t(1));
            QCOMPARE(f.frm->Drawn().Set, std::string("0123456789"));

            // Escape asks too while a copy is unchecked, and closes after.
            QTest::keyClicks(copy, QStringLiteral("12345"));
            {
                auto stay = answerBox(QStringLiteral("Нет, остаться"), nullptr, nullptr);
                QTest::keyClick(copy, Qt::Key_Escape);
                QVERIFY(stay.answered());
            }
            QVERIFY(dialog->isVisible());
            backToDialog();
            QTest::keyClick(copy, Qt::Key_Return, Qt::ControlModifier);
            QTest::keyClick(copy, Qt::Key_Escape);
            QVERIFY(!dialog->isVisible());
            ran = true;
        });
        f.click(f.Button2);
        QVERIFY(round.answered());
        QVERIFY(ran);
    }

    // "Тренировать слабые" in the dialog's history chooses the set in the
    // window and loads a text of it at once: the old text is not played on
    // as if it were the new set.
    void trainWeakLoadsATextOfTheNewSet()
    {
        keepCheckWithWeakK();
        MainFrmFixture f;
        f.open();
        f.frm->SetPracticeOpener(CreateListenDialog);
        const auto closeWindow = qScopeGuard([&] { f.close(); });
        QVERIFY(f.ready());
        f.click(f.Button1);

        QString loaded;
        std::string drawnSet;
        ModalAnswer<QDialog> listening([&](QDialog *dialog) {
            ModalAnswer<QDialog> history([&](QDialog *h) {
                h->findChild<QPushButton *>(QStringLiteral("TrainWeak"))->click();
                h->reject();
            });
            dialog->findChild<QPushButton *>(QStringLiteral("ShowHistory"))->click();
            loaded = dialog->findChild<QLabel *>(QStringLiteral("TextInfo"))->text();
            drawnSet = f.frm->Drawn().Set;
            dialog->reject();
        });
        f.click(f.Button2);
        QVERIFY(listening.answered());
        QCOMPARE(drawnSet, std::string("KKK"));
        QVERIFY2(loaded.startsWith(QStringLiteral("Текст: Другие: KKK — 50 групп")), qPrintable(loaded));
    }

    // "Тренировать слабые" while a copy is typed asks first. «Нет, остаться»
    // leaves the window's set, the text and the copy as they were, and the
    // history says that nothing changed; «Да, без проверки» then takes the
    // set, and the history says the text of it is loaded.
    void trainWeakDeclinedChangesNothing()
    {
        keepCheckWithWeakK();
        MainFrmFixture f;
        f.open();
        f.frm->SetPracticeOpener(CreateListenDialog);
        const auto closeWindow = qScopeGuard([&] { f.close(); });
        QVERIFY(f.ready());
        f.GroupCount->setValue(3);
        f.click(f.Button1);
        const std::string setBefore = f.frm->Drawn().Set;
        const auto groupsBefore = f.frm->Drawn().Groups;

        struct Seen
        {
            bool asked = false;
            QString told;
            QString info;
            QString copy;
            std::string set;
            bool custom = false;
        } stayed, went;
        ModalAnswer<QDialog> listening([&](QDialog *dialog) {
            const auto closeDialog = qScopeGuard([&] {
                if (dialog->isVisible())
                    dialog->done(QDialog::Rejected);
            });
            auto *copy = dialog->findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
            auto *info = dialog->findChild<QLabel *>(QStringLiteral("TextInfo"));
            const QString infoBefore = info->text();
            QTest::keyClicks(copy, QStringLiteral("abc"));
            const auto train = [&](const QString &answer, Seen *seen) {
                ModalAnswer<QDialog> history([&](QDialog *h) {
                    auto box = answerBox(answer, nullptr, nullptr);
                    h->findChild<QPushButton *>(QStringLiteral("TrainWeak"))->click();
                    seen->asked = box.answered();
                    seen->told = h->findChild<QLabel *>(QStringLiteral("TrainMessage"))->text();
                    h->reject();
                });
                dialog->findChild<QPushButton *>(QStringLiteral("ShowHistory"))->click();
                QVERIFY(history.answered());
                seen->info = info->text();
                seen->copy = copy->toPlainText();
                seen->set = f.frm->Drawn().Set;
                seen->custom = f.CheckBox1->isChecked();
            };
            train(QStringLiteral("Нет, остаться"), &stayed);
            QCOMPARE(stayed.info, infoBefore);
            train(QStringLiteral("Да, без проверки"), &went);
        });
        f.click(f.Button2);
        QVERIFY(listening.answered());

        QVERIFY(stayed.asked);
        QVERIFY2(stayed.told.contains(QStringLiteral("Ничего не изменено")), qPrintable(stayed.told));
        QCOMPARE(stayed.copy, QStringLiteral("abc"));
        QCOMPARE(stayed.set, setBefore);
        QVERIFY(!stayed.custom);

        QVERIFY(went.asked);
        QVERIFY2(went.told.contains(QStringLiteral("уже загружен")), qPrintable(went.told));
        QVERIFY(went.copy.isEmpty());
        QCOMPARE(went.set, std::string("KKK"));
        QVERIFY(went.custom);
        QVERIFY2(went.info.startsWith(QStringLiteral("Текст: Другие: KKK")), qPrintable(went.info));
        QVERIFY(f.frm->Drawn().Groups != groupsBefore);
    }

    // With calls chosen as the material, the weak set is taken for later,
    // but the text loaded is calls: the history says so instead of calling
    // it a text of the set.
    void trainWeakUnderAnotherMaterialSaysTheTextIsNotOfTheSet()
    {
        keepCheckWithWeakK();
        MainFrmFixture f;
        f.open();
        f.frm->SetPracticeOpener(CreateListenDialog);
        const auto closeWindow = qScopeGuard([&] { f.close(); });
        QVERIFY(f.ready());
        f.click(f.Button1);

        QString told;
        QString loaded;
        ModalAnswer<QDialog> listening([&](QDialog *dialog) {
            const auto closeDialog = qScopeGuard([&] { dialog->done(QDialog::Rejected); });
            auto *material = dialog->findChild<QComboBox *>(QStringLiteral("Material"));
            material->setCurrentIndex(material->findData(QStringLiteral("calls")));
            ModalAnswer<QDialog> history([&](QDialog *h) {
                h->findChild<QPushButton *>(QStringLiteral("TrainWeak"))->click();
                told = h->findChild<QLabel *>(QStringLiteral("TrainMessage"))->text();
                h->reject();
            });
            dialog->findChild<QPushButton *>(QStringLiteral("ShowHistory"))->click();
            loaded = dialog->findChild<QLabel *>(QStringLiteral("TextInfo"))->text();
        });
        f.click(f.Button2);
        QVERIFY(listening.answered());
        QVERIFY2(loaded.contains(QStringLiteral("позывн")), qPrintable(loaded));
        QVERIFY2(told.contains(QStringLiteral("Выбран набор «Другие»: KKK"))
                     && told.contains(QStringLiteral("не загружен")),
                 qPrintable(told));
        QVERIFY(f.CheckBox1->isChecked());
    }

    // Every control is named for a screen reader, the keys work in either
    // keyboard layout (Alt+G is Alt+П), and a check's result is there as
    // plain text.
    void usableWithoutSightOrTheRussianLayout()
    {
        ListenFixture d;
        QVERIFY(d.ready());
        d.window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), d.window);
        QCOMPARE(unnamedControls(d.window), QStringList());

        auto *copy = d.window->findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
        QTest::keyClick(d.window, Qt::Key_P, Qt::AltModifier);  // З: «Скорость &знаков»
        QCOMPARE(QApplication::focusWidget(), d.Wpm);
        QTest::keyClick(d.Wpm, Qt::Key_G, Qt::AltModifier);  // П: «&Принято»
        QCOMPARE(QApplication::focusWidget(), copy);

        QTest::keyClicks(copy, QStringLiteral("qzxjk parix"));
        QTest::keyClick(copy, Qt::Key_Return, Qt::ControlModifier);
        auto *result = d.window->findChild<QWidget *>(QStringLiteral("Result"));
        QVERIFY(result->isVisible());
        const QString told = QAccessible::queryAccessibleInterface(result)->text(QAccessible::Description);
        QVERIFY2(told.startsWith(QStringLiteral("Точность: 90,0 %.")) && told.contains(QStringLiteral("S → X")),
                 qPrintable(told));
        QCOMPARE(unnamedControls(d.window), QStringList());
    }

    // The result of a 50-group text reads at the dialog's first size: the
    // copy and the key group under group, no scrolling either way, nothing
    // above it moving, and a confused Й shown as Й. The size a user gives
    // the dialog is kept for the next time.
    void resultReadsAtTheFirstSize()
    {
        std::vector<std::string> groups;
        const std::string set = keyquill::Utf8ToCp1251("ОЙИТМ").value();
        for (int i = 0; i < 50; ++i)
            groups.push_back(set);
        QSize first;
        {
            ListenFixture d(sampleText(groups));
            QVERIFY(d.ready());
            first = d.window->size();
            auto *copy = d.window->findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
            auto *check = d.window->findChild<QPushButton *>(QStringLiteral("Check"));
            auto *marks = d.window->findChild<QTextEdit *>(QStringLiteral("Marks"));
            auto *confusions = d.window->findChild<QLabel *>(QStringLiteral("Confusions"));
            const QPoint checkAt = check->mapTo(d.window, QPoint());
            QString typed;
            for (int i = 0; i < 50; ++i)
                typed += (i == 0 ? QStringLiteral("ОИИТМ") : QStringLiteral(" ОЙИТМ"));
            copy->setPlainText(typed);
            check->click();
            QTRY_VERIFY(marks->isVisible());
            QCOMPARE(check->mapTo(d.window, QPoint()), checkAt);
            QCOMPARE(marks->horizontalScrollBar()->maximum(), 0);
            QCOMPARE(marks->verticalScrollBar()->maximum(), 0);
            // Group under group: every line of the copy starts with a group.
            const QStringList lines = marks->toPlainText().split(QLatin1Char('\n'));
            QVERIFY(lines.size() > 4);
            QVERIFY(QTextDocumentFragment::fromHtml(confusions->text()).toPlainText().contains(QStringLiteral("Й → И (1)")));
            QVERIFY(confusions->text().contains(QStringLiteral("font-family")));
            // Lower: the first size fills the test screen.
            d.window->resize(first + QSize(0, -30));
            d.dialog->reject();
        }
        ListenFixture again(sampleText(groups));
        QVERIFY(again.ready());
        QCOMPARE(again.window->size(), first + QSize(0, -30));
    }

    void lengthFollowsTheSettings()
    {
        // 20 groups at 5 WPM last minutes, so that m:ss shows both parts.
        const auto text = sampleText(std::vector<std::string>(20, "ABCDE"));
        ListenFixture d(text);
        QVERIFY(d.ready());
        for (int wpm : {5, 13, 60}) {
            d.Wpm->setValue(wpm);
            d.EffectiveWpm->setValue(wpm == 13 ? 6 : wpm);
            const std::int64_t total = soundSamples(text, d.settings());
            QCOMPARE(d.Time->text(), "0:00 / " + minutesSeconds(total));
            QCOMPARE(d.Progress->maximum(), int(total / 48));
            QCOMPARE(d.Progress->value(), 0);
        }
        // Minutes too: at 5 WPM the text lasts more than one.
        d.Wpm->setValue(5);
        QVERIFY(soundSamples(text, d.settings()) > 60 * 48000);
        QCOMPARE(d.Time->text(), "0:00 / " + minutesSeconds(soundSamples(text, d.settings())));

        // Past an hour the length reads h:mm:ss, not 71:57.
        const auto longText = sampleText(std::vector<std::string>(255, "00000"));
        ListenFixture hour(longText);
        QVERIFY(hour.ready());
        hour.Wpm->setValue(5);
        hour.EffectiveWpm->setValue(2);
        const std::int64_t seconds = soundSamples(longText, hour.settings()) / 48000;
        QVERIFY(seconds > 3600);
        const QString length = QTime(0, 0).addSecs(static_cast<int>(seconds)).toString(QStringLiteral("H:mm:ss"));
        QCOMPARE(hour.Time->text(), QStringLiteral("0:00 / ") + length);
        auto *info = hour.window->findChild<QLabel *>(QStringLiteral("TextInfo"));
        QVERIFY2(info->text().endsWith(QStringLiteral(" — 255 групп, 1275 знаков, ") + length + QLatin1Char('.')),
                 qPrintable(info->text()));
    }

    void neverShowsTheText()
    {
        ListenFixture d;
        QVERIFY(d.ready());
        QStringList shown = {d.window->windowTitle()};
        for (QWidget *w : d.window->findChildren<QWidget *>()) {
            if (auto *label = qobject_cast<QLabel *>(w))
                shown << label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                shown << button->text();
            else if (auto *box = qobject_cast<QGroupBox *>(w))
                shown << box->title();
            else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
                shown << spin->text();
            shown << w->toolTip() << w->statusTip() << w->whatsThis();
        }
        for (const QString &s : shown) {
            for (const char *piece : {"QZXJK", "PARIS", "SOFT", "QQ0QQ"})
                QVERIFY2(!s.contains(QLatin1String(piece), Qt::CaseInsensitive), qPrintable(s));
        }
    }

    void noSoundServer()
    {
        ListenFixture d;
        QVERIFY(d.ready());
        QVERIFY(d.Message->isVisible());
        QCOMPARE(d.Message->text(),
                 QStringLiteral("Звук не воспроизводится: нет звукового устройства или звукового "
                                "сервера. Сохранить звук в файл можно."));
        QVERIFY(!d.PlayPause->isEnabled());
        QCOMPARE(d.PlayPause->text(), QStringLiteral("&Воспроизвести"));
        QVERIFY(!d.Stop->isEnabled());
        QVERIFY(d.SaveSound->isEnabled());
        QVERIFY(d.Hint->text().contains("со следующего воспроизведения с начала"));
        // A click that gets through anyway changes nothing.
        d.PlayPause->click();
        QCOMPARE(d.PlayPause->text(), QStringLiteral("&Воспроизвести"));
        // A new text does not hide why Play is off.
        auto *course = d.window->findChild<QComboBox *>(QStringLiteral("Course"));
        course->setCurrentIndex(course->findData(QStringLiteral("latin")));
        QVERIFY(d.Message->isVisible());
        QVERIFY(d.Message->text().startsWith(QStringLiteral("Звук не воспроизводится")));
    }

    void saveSoundInEachFormat_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("WAV") << 0 << "lesson" << "lesson.wav" << QByteArray("RIFF");
        QTest::newRow("FLAC") << 1 << "lesson" << "lesson.flac" << QByteArray("fLaC");
        QTest::newRow("Ogg Vorbis") << 2 << "lesson" << "lesson.ogg" << QByteArray("OggS");
        QTest::newRow("Opus") << 3 << "lesson" << "lesson.opus" << QByteArray("OggS");
        QTest::newRow("MP3") << 4 << "lesson" << "lesson.mp3" << QByteArray("ID3");
        // The typed extension decides; a dot of the name's own does not.
        QTest::newRow("extension typed") << 0 << "lesson.FLAC" << "lesson.FLAC" << QByteArray("fLaC");
        QTest::newRow("dotted name") << 1 << "lesson.v2" << "lesson.v2.flac" << QByteArray("fLaC");
    }

    void saveSoundInEachFormat()
    {
        QFETCH(int, filter);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QByteArray, magic);
        QTemporaryDir dir;
        ListenFixture d;
        QVERIFY(d.ready());
        SaveSeen seen;
        // A format this build does not write is not offered, and its typed
        // extension, like any other the list lacks, gets the first type's.
        if (!keyquill::SoundFormatBuilt(*keyquill::SoundFormatFromPath(written.toStdString()))) {
            typed = written;
            written += QStringLiteral(".wav");
            magic = "RIFF";
        }
        auto save = answerSaveDialog(kFilters[filter], dir.filePath(typed), &seen);
        d.SaveSound->click();
        QVERIFY(save.answered());
        QTRY_VERIFY_WITH_TIMEOUT(saveDone(d.window), 30000);
        QCOMPARE(seen.title, QStringLiteral("Сохранить звук"));
        QCOMPARE(seen.filters, builtFilters());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
        const QByteArray bytes = readFile(dir.filePath(written));
        QVERIFY2(bytes.startsWith(magic), bytes.left(8).toHex().constData());
        // The type written last is offered first next time.
        SaveSeen next;
        auto cancel = answerSaveDialog(QString(), QString(), &next);
        d.SaveSound->click();
        QVERIFY(cancel.answered());
        QCOMPARE(next.suffix, written.section('.', -1).toLower());
    }

    void saveSoundAsksBeforeReplacing_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("Yes") << "&Yes" << true;
        QTest::newRow("No") << "&No" << false;
        QTest::newRow("Cancel") << "Cancel" << false;
    }

    // A long sound is written on a thread of its own: the dialog stays
    // usable meanwhile, with no box over it, shows how far the write has
    // come in a line of its own, and Cancel there leaves the old file and
    // nothing else; so does closing the dialog mid-write. A finished write
    // says where it went, at -1 dBFS whatever the volume, which stays for
    // playback. The name offered tells the text line's title and the day.
    void longSoundWritesWithProgressAndCancel()
    {
        QTemporaryDir dir;
        // The slowest format this build writes: MP3, or WAV alone on Windows.
        const QString slowest = builtFilters().last();
        const QString path = dir.filePath(QStringLiteral("long.") + slowest.section(QStringLiteral("*."), 1).chopped(1));
        const auto writeOld = [&] {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old sound");
        };
        writeOld();
        // WAV is written many times faster than MP3 is encoded: four times
        // the text leaves a loaded machine time to press Cancel mid-write.
        const std::size_t groups = slowest.contains(QStringLiteral("*.wav")) ? 1020 : 255;
        ListenFixture d(sampleText(std::vector<std::string>(groups, "PARIS")));
        QVERIFY(d.ready());
        d.Wpm->setValue(5);
        d.EffectiveWpm->setValue(5);
        auto *row = d.window->findChild<QWidget *>(QStringLiteral("SaveRow"));
        auto *bar = d.window->findChild<QProgressBar *>(QStringLiteral("SaveProgress"));
        auto *cancel = d.window->findChild<QPushButton *>(QStringLiteral("SaveCancel"));
        auto *copy = d.window->findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
        QVERIFY(row && bar && cancel && copy);
        QVERIFY(row->isHidden());

        QString offered;
        const auto startSave = [&] {
            ModalAnswer<QFileDialog> save([&](QFileDialog *files) {
                offered = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
                files->selectNameFilter(slowest);
                files->selectFile(path);
                static_cast<QDialog *>(files)->accept();
            });
            auto replace = answerBox(QStringLiteral("&Yes"), nullptr, nullptr);
            d.SaveSound->click();
            QVERIFY(save.answered() && replace.answered());
        };
        startSave();
        QVERIFY2(offered.startsWith(QStringLiteral("Английские буквы ")), qPrintable(offered));
        // Back in the dialog at once, the write going on behind it.
        QVERIFY(row->isVisible() && cancel->isEnabled() && !d.SaveSound->isEnabled());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(bar->accessibleName(), QStringLiteral("Запись звука"));
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 30000);
        // The learner copies meanwhile.
        copy->setFocus();
        QTest::keyClicks(copy, "paris");
        QCOMPARE(copy->toPlainText(), QStringLiteral("paris"));
        const int progressSeen = bar->value();
        QVERIFY(progressSeen > 0 && progressSeen < 1000);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(row->isHidden(), 30000);
        QVERIFY(d.SaveSound->isEnabled());
        QCOMPARE(readFile(path), QByteArray("old sound"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
        QVERIFY2(d.Message->text().contains(QStringLiteral("отменена")), qPrintable(d.Message->text()));

        // A short one goes through to the end, says so, and plays loud
        // elsewhere though the volume is low here.
        d.Wpm->setValue(60);
        d.EffectiveWpm->setValue(60);
        d.VolumePercent->setValue(9);
        auto again = answerSaveDialog(kFilters[0], dir.filePath("short.wav"));
        d.SaveSound->click();
        QVERIFY(again.answered());
        QTRY_VERIFY_WITH_TIMEOUT(saveDone(d.window), 30000);
        QVERIFY2(d.Message->text().startsWith(QStringLiteral("Звук сохранён: ")), qPrintable(d.Message->text()));
        const int peak = wavPeak(readFile(dir.filePath("short.wav")));
        QVERIFY2(std::abs(peak - std::lround(keyquill::kFilePeakPercent / 100 * 32767)) <= 1, qPrintable(QString::number(peak)));
        QCOMPARE(d.VolumePercent->value(), 9);

        // Closed mid-write: the old file stays.
        d.Wpm->setValue(5);
        d.EffectiveWpm->setValue(5);
        startSave();
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 30000);
        d.dialog.reset();
        QCOMPARE(readFile(path), QByteArray("old sound"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QFileInfo(path).fileName(), QStringLiteral("short.wav")}));
    }

    // The name offered for a course's text is its lesson's, as the text
    // line has it.
    void soundNameTellsTheLesson()
    {
        ListenFixture d;
        QVERIFY(d.ready());
        auto *course = d.window->findChild<QComboBox *>(QStringLiteral("Course"));
        auto *info = d.window->findChild<QLabel *>(QStringLiteral("TextInfo"));
        course->setCurrentIndex(course->findData(QStringLiteral("russian")));
        QString offered;
        ModalAnswer<QFileDialog> save([&](QFileDialog *files) {
            offered = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            files->reject();
        });
        d.SaveSound->click();
        QVERIFY(save.answered());
        const QString title = info->text().section(QStringLiteral("Текст: "), 1).section(QStringLiteral(" — "), 0, 0);
        QVERIFY2(title.startsWith(QStringLiteral("Урок 1 из 45")), qPrintable(info->text()));
        QCOMPARE(offered, title + QLatin1Char(' ') + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    }

    void saveSoundAsksBeforeReplacing()
    {
        QFETCH(QString, answer);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        const QString path = dir.filePath("lesson.wav");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old sound");
        }
        ListenFixture d;
        QVERIFY(d.ready());
        QString title, text;
        auto save = answerSaveDialog(kFilters[0], path);
        auto box = answerBox(answer, &title, &text);
        d.SaveSound->click();
        QVERIFY(save.answered());
        QVERIFY(box.answered());
        QTRY_VERIFY_WITH_TIMEOUT(saveDone(d.window), 30000);
        QCOMPARE(title, QStringLiteral("Confirm"));
        QCOMPARE(text, QStringLiteral("Файл lesson.wav уже существует!\nЗаменить?"));
        const QByteArray bytes = readFile(path);
        QCOMPARE(bytes.startsWith("RIFF"), replaced);
        if (!replaced)
            QCOMPARE(bytes, QByteArray("old sound"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"lesson.wav"});
    }

    // The copy is checked in the dialog, against the groups it plays, with
    // the speeds set there, and the check lands in the history.
    void checkTheCopyHeard()
    {
        ListenFixture d;
        QVERIFY(d.ready());
        auto *copy = d.window->findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
        auto *check = d.window->findChild<QPushButton *>(QStringLiteral("Check"));
        auto *summary = d.window->findChild<QLabel *>(QStringLiteral("Summary"));
        QVERIFY(copy && check && summary);
        d.Wpm->setValue(25);
        d.EffectiveWpm->setValue(15);

        QTest::keyClicks(copy, "qzxjk paris");
        check->click();
        QVERIFY2(summary->text().startsWith(QStringLiteral("Точность: 100")), qPrintable(summary->text()));
        copy->clear();
        QTest::keyClicks(copy, "QZXJK PAKIS");
        check->click();
        QVERIFY2(summary->text().startsWith(QStringLiteral("Точность: 90")), qPrintable(summary->text()));

        const QString stored = HistoryStore::DefaultPath();
        QVERIFY2(stored.startsWith(m_data.path()), qPrintable(stored));
        HistoryStore history(stored);
        history.Open();
        // Every attempt is kept; the one made after the key was shown is
        // marked as such.
        const std::vector<CheckRecord> checks = history.Checks();
        QCOMPARE(int(checks.size()), 2);
        QCOMPARE(checks.front().Score.Substituted, 0);
        QCOMPARE(checks.front().Attempt, 1);
        QCOMPARE(checks.back().Score.Substituted, 1);
        QCOMPARE(checks.back().Attempt, 2);
        for (const CheckRecord &c : checks) {
            QCOMPARE(c.Wpm, 25);
            QCOMPARE(c.EffectiveWpm, 15);
        }
    }

    void saveSoundErrorBox()
    {
        QTemporaryDir dir;
        QFile plain(dir.filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        ListenFixture d;
        QVERIFY(d.ready());
        QString title, text;
        auto save = answerSaveDialog(kFilters[0], dir.filePath("plain/out.wav"));
        auto box = answerBox("OK", &title, &text);
        d.SaveSound->click();
        QVERIFY(save.answered());
        QTRY_VERIFY(box.answered());
        QVERIFY(saveDone(d.window) && d.SaveSound->isEnabled());
        QCOMPARE(title, QStringLiteral("Keyquill"));
        QCOMPARE(text, QStringLiteral("Invalid filename."));
        QVERIFY(d.window->isVisible());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"plain"});
    }

    // A learner on a ladder: the dialog draws the lesson's runs, a run that
    // passes the gate offers the next lesson, the place is kept for the
    // learner, and a second learner starts from the first lesson with
    // settings of their own.
    void courseRunOpensTheNextLesson()
    {
        qint64 olga = 0;
        {
            ListenFixture d;
            QVERIFY(d.ready());
            auto *course = d.window->findChild<QComboBox *>(QStringLiteral("Course"));
            auto *info = d.window->findChild<QLabel *>(QStringLiteral("TextInfo"));
            auto *lessonInfo = d.window->findChild<QLabel *>(QStringLiteral("LessonInfo"));
            auto *copy = d.window->findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
            auto *check = d.window->findChild<QPushButton *>(QStringLiteral("Check"));
            auto *marks = d.window->findChild<QTextEdit *>(QStringLiteral("Marks"));
            auto *gate = d.window->findChild<QLabel *>(QStringLiteral("GateResult"));
            auto *nextLesson = d.window->findChild<QPushButton *>(QStringLiteral("NextLesson"));
            auto *lesson = d.window->findChild<QSpinBox *>(QStringLiteral("Lesson"));
            QVERIFY(course && info && lessonInfo && copy && check && marks && gate && nextLesson && lesson);
            QVERIFY(!lessonInfo->isVisible());

            course->setCurrentIndex(course->findData(QStringLiteral("latin")));
            QVERIFY(lessonInfo->isVisible());
            QVERIFY2(info->text().startsWith(QStringLiteral("Текст: Урок 1 из 40")), qPrintable(info->text()));
            QVERIFY2(lessonInfo->text().contains(QStringLiteral("Новые знаки: K M.")), qPrintable(lessonInfo->text()));

            // The run copied by ear passes.
            const QStringList heard = copyByEar(d.window, d.Wpm->value(), d.ToneHz->value());
            // Two minutes at 20 WPM are well over the gate's 50 characters.
            QVERIFY2(heard.size() * 5 >= 50, qPrintable(heard.join(QLatin1Char(' '))));
            copy->setPlainText(heard.join(QLatin1Char(' ')));
            check->click();
            QTRY_VERIFY2(gate->text().contains(QStringLiteral("Урок 1 сдан: 100,0 %")), qPrintable(gate->text()));
            QVERIFY(nextLesson->isVisible());
            nextLesson->click();
            QCOMPARE(lesson->value(), 2);
            QVERIFY2(info->text().startsWith(QStringLiteral("Текст: Урок 2 из 40")), qPrintable(info->text()));

            // Progress tells the place and the pass in words, and charts the
            // speed of both checks and the lesson passed.
            QString progress, speeds, passes;
            ModalAnswer<QDialog> answer([&](QDialog *shown) {
                if (auto *text = shown->findChild<QLabel *>(QStringLiteral("ProgressText")))
                    progress = text->text();
                if (auto *chart = shown->findChild<QWidget *>(QStringLiteral("SpeedChart")))
                    speeds = chart->accessibleDescription();
                if (auto *chart = shown->findChild<QWidget *>(QStringLiteral("PassChart")))
                    passes = chart->accessibleDescription();
                shown->reject();
            });
            d.window->findChild<QPushButton *>(QStringLiteral("Progress"))->click();
            QVERIFY(answer.answered());
            // Only the ladder started, by its name.
            QVERIFY2(progress.contains(QStringLiteral("Место в курсах: Латиница, порядок Коха — урок 2 из 40."))
                         && progress.contains(QStringLiteral("Сданы уроки по дням"))
                         && progress.contains(QStringLiteral("1 урок")),
                     qPrintable(progress));
            QVERIFY2(passes.startsWith(QStringLiteral("Значений: 1.")) && passes.endsWith(QStringLiteral("— 1 урок.")),
                     qPrintable(passes));

            // The drill takes the lesson's characters.
            QCOMPARE(drilledCharacters(d.window), QStringLiteral("KMU"));

            // The pass is in the history, with the lesson's runs.
            HistoryStore history;
            QCOMPARE(history.LessonPasses(1).size(), std::size_t(1));
            QCOMPARE(history.LessonPasses(1).front().Lesson, 1);
            QCOMPARE(history.Checks(1).back().Course, QStringLiteral("latin"));
            QCOMPARE(history.Checks(1).back().Lesson, 1);
            const int checks = static_cast<int>(history.Checks(1).size());
            QVERIFY2(speeds.startsWith(QStringLiteral("Значений: %1").arg(checks))
                         && speeds.count(QStringLiteral("— %1 WPM").arg(keyquill::MorseSettings{}.Wpm)) == checks,
                     qPrintable(speeds));
            olga = history.AddLearner(QStringLiteral("Оля"));
            d.Wpm->setValue(25);
        }
        {
            // The next opening: the same learner on the same lesson.
            ListenFixture d;
            QVERIFY(d.ready());
            auto *lesson = d.window->findChild<QSpinBox *>(QStringLiteral("Lesson"));
            auto *learner = d.window->findChild<QComboBox *>(QStringLiteral("Learner"));
            QCOMPARE(lesson->value(), 2);
            QCOMPARE(d.Wpm->value(), 25);
            learner->setCurrentIndex(learner->findData(olga));
            auto *course = d.window->findChild<QComboBox *>(QStringLiteral("Course"));
            QCOMPARE(course->currentData().toString(), QString());
            QCOMPARE(d.Wpm->value(), keyquill::MorseSettings{}.Wpm);
            course->setCurrentIndex(course->findData(QStringLiteral("latin")));
            QCOMPARE(lesson->value(), 1);
            QCOMPARE(unnamedControls(d.window), QStringList());
        }
    }

    // A run plays as long as set, within a group, at whatever speeds; one
    // that the most groups a text holds cannot fill says so.
    void courseRunLastsItsSetTime_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("wpm");
        QTest::addColumn<int>("effectiveWpm");
        QTest::addColumn<bool>("capped");
        QTest::newRow("2 min at 20") << 2 << 20 << 20 << false;
        QTest::newRow("2 min at 20, spaced to 10") << 2 << 20 << 10 << false;
        QTest::newRow("20 min at 10") << 20 << 10 << 10 << false;
        QTest::newRow("20 min at 20: capped") << 20 << 20 << 20 << true;
    }

    void courseRunLastsItsSetTime()
    {
        QFETCH(int, minutes);
        QFETCH(int, wpm);
        QFETCH(int, effectiveWpm);
        QFETCH(bool, capped);
        ListenFixture d;
        QVERIFY(d.ready());
        auto *course = d.window->findChild<QComboBox *>(QStringLiteral("Course"));
        auto *runMinutes = d.window->findChild<QSpinBox *>(QStringLiteral("RunMinutes"));
        auto *next = d.window->findChild<QPushButton *>(QStringLiteral("Next"));
        QVERIFY(course && runMinutes && next);
        course->setCurrentIndex(course->findData(QStringLiteral("latin")));
        d.Wpm->setValue(wpm);
        d.EffectiveWpm->setValue(effectiveWpm);
        runMinutes->setValue(minutes);
        next->click();

        const QString shown = d.Time->text().section(QStringLiteral(" / "), 1);
        const QTime length = QTime::fromString(shown, shown.size() > 5 ? QStringLiteral("H:mm:ss") : QStringLiteral("m:ss"));
        QVERIFY2(length.isValid(), qPrintable(d.Time->text()));
        const int seconds = QTime(0, 0).secsTo(length);
        // A group of K and M with the space after it, at these speeds.
        keyquill::MorseSettings settings = d.settings();
        const double group =
            double(keyquill::MorseRenderer("KMKMK KMKMK ", settings, keyquill::MorseSigns::Extended).TotalSamples()
                   - keyquill::MorseRenderer("KMKMK ", settings, keyquill::MorseSigns::Extended).TotalSamples())
            / settings.SampleRate;
        if (capped) {
            QVERIFY2(seconds < minutes * 60 - group, qPrintable(d.Time->text()));
            QVERIFY2(d.Message->isVisible() && d.Message->text().contains(QStringLiteral("Прогон короче заданного"))
                         && d.Message->text().contains(QStringLiteral("не больше 255 групп")),
                     qPrintable(d.Message->text()));
        } else {
            // Half a group, and the second the display rounds away.
            QVERIFY2(std::abs(seconds - minutes * 60) <= group / 2 + 1,
                     qPrintable(QStringLiteral("%1 for %2 min, a group %3 s").arg(d.Time->text()).arg(minutes).arg(group)));
            // Only that there is no sound device here, nothing of the run.
            QVERIFY2(!d.Message->text().contains(QStringLiteral("Прогон")), qPrintable(d.Message->text()));
        }
    }

    // Outside the course the drill takes the set the text was drawn from,
    // or the characters of a text drawn from no set (calls, words).
    void drillOutsideTheCourseTakesTheTextsCharacters_data()
    {
        QTest::addColumn<QByteArray>("set");
        QTest::addColumn<QByteArrayList>("groups");
        QTest::addColumn<QString>("drilled");
        QTest::newRow("a lesson's set") << QByteArray("EISH5") << QByteArrayList{"EEIIS", "SSSSS"}
                                        << QStringLiteral("5EHIS");
        QTest::newRow("calls") << QByteArray() << QByteArrayList{"UA3A/P", "K1ABC"}
                               << QStringLiteral("/13ABCKPU");
    }

    void drillOutsideTheCourseTakesTheTextsCharacters()
    {
        QFETCH(QByteArray, set);
        QFETCH(QByteArrayList, groups);
        QFETCH(QString, drilled);
        keyquill::PracticeText text;
        for (const QByteArray &group : groups)
            text.Groups.push_back(group.toStdString());
        text.Set = set.toStdString();
        ListenFixture d(text);
        QVERIFY(d.ready());
        QCOMPARE(d.window->findChild<QComboBox *>(QStringLiteral("Course"))->currentData().toString(), QString());
        QCOMPARE(drilledCharacters(d.window), drilled);
    }

    // Words become a lesson's second part once the built-in list holds
    // enough words of the letters learned: offered after the groups' run,
    // whatever the gate made of it, and named in the lesson's description
    // before.
    void wordsPartOffered_data()
    {
        QTest::addColumn<QString>("course");
        QTest::addColumn<int>("lesson");
        QTest::addColumn<bool>("offered");
        QTest::newRow("latin 4") << "latin" << 4 << false;
        QTest::newRow("latin 5") << "latin" << 5 << true;
        QTest::newRow("latin 40") << "latin" << 40 << true;
        QTest::newRow("russian 5") << "russian" << 5 << false;
        QTest::newRow("russian 6") << "russian" << 6 << true;
        QTest::newRow("latin-groups 1") << "latin-groups" << 1 << false;
        QTest::newRow("latin-groups 2") << "latin-groups" << 2 << true;
    }

    void wordsPartOffered()
    {
        QFETCH(QString, course);
        QFETCH(int, lesson);
        QFETCH(bool, offered);
        ListenFixture d;
        QVERIFY(d.ready());
        auto *courses = d.window->findChild<QComboBox *>(QStringLiteral("Course"));
        auto *lessons = d.window->findChild<QSpinBox *>(QStringLiteral("Lesson"));
        auto *lessonInfo = d.window->findChild<QLabel *>(QStringLiteral("LessonInfo"));
        auto *copy = d.window->findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
        auto *check = d.window->findChild<QPushButton *>(QStringLiteral("Check"));
        auto *gate = d.window->findChild<QLabel *>(QStringLiteral("GateResult"));
        auto *words = d.window->findChild<QPushButton *>(QStringLiteral("WordsPart"));
        QVERIFY(courses && lessons && lessonInfo && copy && check && gate && words);
        courses->setCurrentIndex(courses->findData(course));
        lessons->setValue(lesson);
        QCOMPARE(lessonInfo->text().contains(QStringLiteral("После прогона групп — часть 2: слова")), offered);
        QCOMPARE(lessonInfo->text().contains(QStringLiteral("Слова из выученных знаков — с урока")),
                 !offered);
        QVERIFY(!words->isVisible());
        copy->setPlainText(QStringLiteral("00000"));
        check->click();
        QTRY_VERIFY(gate->isVisible());
        QCOMPARE(words->isVisible(), offered);
        QCOMPARE(gate->text().contains(QStringLiteral("Дальше — часть 2: слова")), offered);
    }

    // The second part as the learner goes through it: the groups checked,
    // then words of the lesson's letters only, checked word by word, kept in
    // the history as words of that lesson, and the gate left to the groups.
    void wordsPartFollowsTheGroups()
    {
        ListenFixture d;
        QVERIFY(d.ready());
        auto *courses = d.window->findChild<QComboBox *>(QStringLiteral("Course"));
        auto *lessons = d.window->findChild<QSpinBox *>(QStringLiteral("Lesson"));
        auto *info = d.window->findChild<QLabel *>(QStringLiteral("TextInfo"));
        auto *copy = d.window->findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
        auto *check = d.window->findChild<QPushButton *>(QStringLiteral("Check"));
        auto *marks = d.window->findChild<QTextEdit *>(QStringLiteral("Marks"));
        auto *gate = d.window->findChild<QLabel *>(QStringLiteral("GateResult"));
        auto *words = d.window->findChild<QPushButton *>(QStringLiteral("WordsPart"));
        auto *nextLesson = d.window->findChild<QPushButton *>(QStringLiteral("NextLesson"));
        QVERIFY(courses && lessons && info && copy && check && marks && gate && words && nextLesson);
        courses->setCurrentIndex(courses->findData(QStringLiteral("russian")));
        lessons->setValue(6);
        copy->setPlainText(QStringLiteral("x"));
        check->click();
        QTRY_VERIFY(words->isVisible());
        QCOMPARE(words->text(), QStringLiteral("Часть &2: слова"));

        words->click();
        QVERIFY(!words->isVisible());
        QVERIFY2(info->text().startsWith(QStringLiteral("Текст: Урок 6 из 45 (кириллица, порядок Коха), часть 2: слова — ")),
                 qPrintable(info->text()));
        QVERIFY(copy->toPlainText().isEmpty());
        // The key, shown by a copy that cannot be right.
        copy->setPlainText(QStringLiteral("x"));
        check->click();
        QTRY_VERIFY(marks->isVisible());
        QStringList key;
        for (const QString &line : marks->toPlainText().split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("Ключ")))
                key << line.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1);
        }
        // The sign-off after the text is not the lesson's.
        key.removeIf([](const QString &word) {
            return word.startsWith(QLatin1Char('.')) || word == QStringLiteral("TU") || word == QStringLiteral("BY")
                   || word == QStringLiteral("QQ0QQ");
        });
        QVERIFY(key.size() >= 10);
        const QString learned = QString::fromStdString(
            keyquill::Cp1251ToUtf8(keyquill::FindCourse("russian")->Lesson(6).Chars));
        for (const QString &word : key) {
            for (const QChar c : word)
                QVERIFY2(learned.contains(c), qPrintable(word + QStringLiteral(" of ") + learned));
        }
        copy->setPlainText(key.join(QLatin1Char(' ')));
        check->click();
        QTRY_VERIFY2(gate->text().startsWith(QStringLiteral("Часть 2 (слова) урока 6: точность 100,0 %")),
                     qPrintable(gate->text()));
        QCOMPARE(gate->accessibleDescription(), gate->text());
        // The words open no lesson.
        QVERIFY(!nextLesson->isVisible());
        HistoryStore history;
        const CheckRecord last = history.Checks().back();
        QCOMPARE(last.Material, QStringLiteral("words"));
        QCOMPARE(last.Course, QStringLiteral("russian"));
        QCOMPARE(last.Lesson, 6);
        QCOMPARE(last.Score.Accuracy, 100.0);
        QVERIFY(history.LessonPasses(1).empty());

        // The next text is the lesson's groups again.
        d.window->findChild<QPushButton *>(QStringLiteral("Next"))->click();
        QVERIFY2(info->text().startsWith(QStringLiteral("Текст: Урок 6 из 45 (кириллица, порядок Коха) — ")),
                 qPrintable(info->text()));
    }

    // The callsign run opens from the dialog: fifty calls, at the learner's
    // speed.
    void callRunOpensAtTheLearnersSpeed()
    {
        ListenFixture d;
        QVERIFY(d.ready());
        d.Wpm->setValue(26);
        QString title;
        QString status;
        QStringList unnamed;
        ModalAnswer<QDialog> answer([&](QDialog *shown) {
            title = shown->windowTitle();
            if (auto *label = shown->findChild<QLabel *>(QStringLiteral("Status")))
                status = label->text();
            unnamed = unnamedControls(shown);
            shown->reject();
        });
        d.window->findChild<QPushButton *>(QStringLiteral("CallRun"))->click();
        QVERIFY(answer.answered());
        QCOMPARE(title, QStringLiteral("Позывные на скорость"));
        QCOMPARE(status, QStringLiteral("Позывной 1 из 50 · 26 WPM · счёт 0"));
        QCOMPARE(unnamed, QStringList());
        QCOMPARE(unnamedControls(d.window), QStringList());
    }

    // At the dialog's smallest size every wrapped text still has the lines
    // it needs: nothing is cut to a line.
    void smallestSizeCutsNoText()
    {
        ListenFixture d;
        QVERIFY(d.ready());
        auto *course = d.window->findChild<QComboBox *>(QStringLiteral("Course"));
        course->setCurrentIndex(course->findData(QStringLiteral("russian")));
        d.window->resize(1, 1);
        QTRY_COMPARE(d.window->size(), d.window->minimumSize());
        for (const char *name : {"LessonInfo", "TextInfo", "Hint"}) {
            auto *label = d.window->findChild<QLabel *>(QLatin1String(name));
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(QStringLiteral("%1: %2 px for %3").arg(QLatin1String(name)).arg(label->height())
                                    .arg(label->heightForWidth(label->width()))));
        }
    }

    // A screen reader hears a combo box by what it chooses, and its choice
    // as the value.
    void comboBoxesAreNamedByTheirLabel()
    {
        ListenFixture d;
        QVERIFY(d.ready());
        const QList<QComboBox *> combos = d.window->findChildren<QComboBox *>();
        QVERIFY(combos.size() >= 4);
        for (QComboBox *combo : combos) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(combo);
            QVERIFY(accessible);
            QCOMPARE(accessible->role(), QAccessible::ComboBox);
            QVERIFY2(!combo->accessibleName().isEmpty(), qPrintable(combo->objectName()));
            QCOMPARE(accessible->text(QAccessible::Name), combo->accessibleName());
            QCOMPARE(accessible->text(QAccessible::Value), combo->currentText());
            QCOMPARE(accessible->childCount(), 1);
            QCOMPARE(accessible->child(0)->object(), combo->view());
        }
    }

    // The material is the learner's own, kept from one opening to the next,
    // and counted in the text line as what it is.
    void materialIsKeptForEachLearner()
    {
        const qint64 olga = HistoryStore().AddLearner(QStringLiteral("Оля"));
        const auto open = [](const std::function<void(ListenFixture &, QComboBox *, QComboBox *, QLabel *)> &use) {
            ListenFixture d;
            QVERIFY(d.ready());
            auto *material = d.window->findChild<QComboBox *>(QStringLiteral("Material"));
            auto *learner = d.window->findChild<QComboBox *>(QStringLiteral("Learner"));
            auto *info = d.window->findChild<QLabel *>(QStringLiteral("TextInfo"));
            QVERIFY(material && learner && info);
            use(d, material, learner, info);
        };
        open([&](ListenFixture &, QComboBox *material, QComboBox *learner, QLabel *) {
            material->setCurrentIndex(material->findData(QStringLiteral("calls")));
            learner->setCurrentIndex(learner->findData(olga));
            QCOMPARE(material->currentData().toString(), QStringLiteral("groups"));
            material->setCurrentIndex(material->findData(QStringLiteral("words")));
            learner->setCurrentIndex(learner->findData(1));
            QCOMPARE(material->currentData().toString(), QStringLiteral("calls"));
        });
        open([&](ListenFixture &, QComboBox *material, QComboBox *learner, QLabel *info) {
            QCOMPARE(material->currentData().toString(), QStringLiteral("calls"));
            QVERIFY2(info->text().startsWith(QStringLiteral("Текст: Позывные — 20 позывных")), qPrintable(info->text()));
            learner->setCurrentIndex(learner->findData(olga));
            QCOMPARE(material->currentData().toString(), QStringLiteral("words"));
            QVERIFY2(info->text().startsWith(QStringLiteral("Текст: Слова — 20 слов")), qPrintable(info->text()));
        });
    }

    // Callsigns instead of groups: drawn in the dialog, checked call by call,
    // and kept in the history as calls.
    void callsAreCheckedCallByCall()
    {
        ListenFixture d;
        QVERIFY(d.ready());
        auto *material = d.window->findChild<QComboBox *>(QStringLiteral("Material"));
        auto *info = d.window->findChild<QLabel *>(QStringLiteral("TextInfo"));
        auto *copy = d.window->findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
        auto *check = d.window->findChild<QPushButton *>(QStringLiteral("Check"));
        auto *marks = d.window->findChild<QTextEdit *>(QStringLiteral("Marks"));
        auto *result = d.window->findChild<QWidget *>(QStringLiteral("Result"));
        QVERIFY(material && info && copy && check && marks && result);
        material->setCurrentIndex(material->findData(QStringLiteral("calls")));
        QVERIFY2(info->text().startsWith(QStringLiteral("Текст: Позывные — 20 позывных")), qPrintable(info->text()));
        // Heard as in a contest: noise, other stations, a hand on the key.
        auto *conditions = d.window->findChild<QComboBox *>(QStringLiteral("Conditions"));
        QVERIFY(conditions);
        conditions->setCurrentIndex(conditions->findData(QStringLiteral("contest")));

        copy->setPlainText(QStringLiteral("x"));
        check->click();
        QTRY_VERIFY(marks->isVisible());
        QStringList key;
        for (const QString &line : marks->toPlainText().split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("Ключ")))
                key << line.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1);
        }
        key.removeIf([](const QString &word) { return word.startsWith(QLatin1Char('.')) || word == QStringLiteral("TU")
                                                       || word == QStringLiteral("BY") || word == QStringLiteral("QQ0QQ"); });
        QCOMPARE(key.size(), 20);
        for (const QString &call : key)
            // A call's shape is the core's to pin; here: letters and digits, a
            // digit in it, and perhaps a portable part.
            QVERIFY2(QRegularExpression(QStringLiteral("^(?=.*[0-9])(?=.*[A-Z])[A-Z0-9]+(/[A-Z0-9]+)*$")).match(call).hasMatch(),
                     qPrintable(call));
        copy->setPlainText(key.join(QLatin1Char(' ')));
        check->click();
        const QString told = QAccessible::queryAccessibleInterface(result)->text(QAccessible::Description);
        QVERIFY2(told.startsWith(QStringLiteral("Точность: 100,0 %.")), qPrintable(told));
        HistoryStore history;
        QCOMPARE(history.Checks().back().Material, QStringLiteral("calls"));
        QCOMPARE(history.Checks().back().SetName, QStringLiteral("Позывные"));
        QCOMPARE(history.Checks().back().Conditions, QStringLiteral("Контест"));
        QCOMPARE(TemporarySettings::user().value(QStringLiteral("Listen/Conditions")).toString(), QStringLiteral("contest"));
    }

    // The conditions one by one, in a dialog of their own: a preset fills
    // them, a change makes them the learner's own, a value the renderer
    // refuses is named and nothing typed is lost, and the learner's own
    // are kept for the next time and stored with each check.
    void ownConditionsAreSetKeptAndStored()
    {
        QString custom;
        {
            ListenFixture d;
            QVERIFY(d.ready());
            auto *conditions = d.window->findChild<QComboBox *>(QStringLiteral("Conditions"));
            auto *configure = d.window->findChild<QPushButton *>(QStringLiteral("BandSettings"));
            QVERIFY(conditions && configure);
            conditions->setCurrentIndex(conditions->findData(QStringLiteral("weak")));

            QStringList seen;
            ModalAnswer<QDialog> answer([&](QDialog *shown) {
                auto *preset = shown->findChild<QComboBox *>(QStringLiteral("Preset"));
                auto *snr = shown->findChild<QSpinBox *>(QStringLiteral("Snr"));
                auto *qrm = shown->findChild<QSpinBox *>(QStringLiteral("Qrm"));
                auto *jitter = shown->findChild<QSpinBox *>(QStringLiteral("Jitter"));
                auto *fist = shown->findChild<QComboBox *>(QStringLiteral("Fist"));
                auto *problem = shown->findChild<QLabel *>(QStringLiteral("Problem"));
                if (!preset || !snr || !qrm || !jitter || !fist || !problem) {
                    shown->reject();
                    return;
                }
                seen << unnamedControls(shown).join(QLatin1Char(','));
                seen << preset->currentText() + QStringLiteral(" ") + QString::number(snr->value());
                // A preset chosen here fills the fields.
                preset->setCurrentIndex(preset->findData(QStringLiteral("interference")));
                seen << QStringLiteral("%1 %2").arg(snr->value()).arg(qrm->value());
                snr->setValue(-3);
                qrm->setValue(1);
                seen << preset->currentText();
                // Jitter on a keyer: refused, said, and every field kept.
                jitter->setValue(10);
                QTest::keyClick(shown, Qt::Key_Return);
                seen << QString::number(shown->isVisible()) + QStringLiteral(" ") + problem->text()
                     + QStringLiteral(" ") + QString::number(snr->value());
                fist->setCurrentIndex(fist->findData(static_cast<int>(keyquill::FistStyle::Bug)));
                QTest::keyClick(shown, Qt::Key_Return);
            });
            configure->click();
            QVERIFY(answer.answered());
            QCOMPARE(seen.value(0), QString());
            QCOMPARE(seen.value(1), QStringLiteral("Слабый сигнал 0"));
            QCOMPARE(seen.value(2), QStringLiteral("6 2"));
            QCOMPARE(seen.value(3), QStringLiteral("Свои условия"));
            QVERIFY2(seen.value(4).startsWith(QStringLiteral("1 Разброс бывает только у ручной передачи"))
                         && seen.value(4).endsWith(QStringLiteral(" -3")),
                     qPrintable(seen.value(4)));
            QCOMPARE(conditions->currentText(), QStringLiteral("Свои условия"));
            custom = QStringLiteral("snr=-3 qrn=13 qrm=1 fist=bug jitter=10");
            QCOMPARE(TemporarySettings::user().value(QStringLiteral("Listen/CustomConditions")).toString(), custom);

            auto *copy = d.window->findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
            auto *check = d.window->findChild<QPushButton *>(QStringLiteral("Check"));
            QVERIFY(copy && check);
            copy->setPlainText(QStringLiteral("x"));
            check->click();
            QTRY_COMPARE(HistoryStore().Checks().size(), std::size_t(1));
            QCOMPARE(HistoryStore().Checks().back().Conditions, custom);

            // Settings that are a preset's are that preset.
            ModalAnswer<QDialog> toPreset([](QDialog *shown) {
                if (auto *preset = shown->findChild<QComboBox *>(QStringLiteral("Preset")))
                    preset->setCurrentIndex(preset->findData(QStringLiteral("fading")));
                shown->accept();
            });
            configure->click();
            QVERIFY(toPreset.answered());
            QCOMPARE(conditions->currentData().toString(), QStringLiteral("fading"));
            conditions->setCurrentIndex(conditions->findData(QStringLiteral("custom")));
        }
        {
            // The next time: the learner's own conditions as they were.
            ListenFixture d;
            QVERIFY(d.ready());
            QCOMPARE(d.window->findChild<QComboBox *>(QStringLiteral("Conditions"))->currentData().toString(),
                     QStringLiteral("custom"));
            // The SNR test opens from here too.
            QString snrTitle;
            ModalAnswer<QDialog> snrTest([&](QDialog *shown) {
                snrTitle = shown->windowTitle();
                shown->reject();
            });
            d.window->findChild<QPushButton *>(QStringLiteral("SnrTest"))->click();
            QVERIFY(snrTest.answered());
            QCOMPARE(snrTitle, QStringLiteral("Тест SNR"));
            int snr = 0;
            ModalAnswer<QDialog> answer([&](QDialog *shown) {
                if (auto *field = shown->findChild<QSpinBox *>(QStringLiteral("Snr")))
                    snr = field->value();
                shown->reject();
            });
            d.window->findChild<QPushButton *>(QStringLiteral("BandSettings"))->click();
            QVERIFY(answer.answered());
            QCOMPARE(snr, -3);
        }
        // A value edited by hand that the renderer would refuse is said, and
        // stays in the file.
        TemporarySettings::user().setValue(QStringLiteral("Listen/CustomConditions"), QStringLiteral("snr=99"));
        ListenFixture d;
        QVERIFY(d.ready());
        QVERIFY2(d.Message->text().contains(QStringLiteral("Настройка Listen/CustomConditions = «snr=99»: свои условия "
                                                           "приёма не читаются; пока взят чистый сигнал.")),
                 qPrintable(d.Message->text()));
        QCOMPARE(TemporarySettings::user().value(QStringLiteral("Listen/CustomConditions")).toString(),
                 QStringLiteral("snr=99"));
    }
};

QTEST_MAIN(ListenDialogTest)
#include "ListenDialogTest.moc"
