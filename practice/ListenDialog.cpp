// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/ListenDialog.h"

#include "practice/BandSettingsDialog.h"
#include "practice/CheckPanel.h"
#include "practice/CoursePanel.h"

#include "core/Callsigns.h"
#include "core/Material.h"
#include "core/Qso.h"
#include "core/Radiogram.h"
#include "core/Words.h"
#include "practice/api/ListenApi.h"

#include "history/HistoryStore.h"
#include "session/HeardGroups.h"
#include "playback/MorsePlayer.h"
#include "settings/SettingsTable.h"
#include "sound/Sound.h"
#include "widgets/Ansi.h"
#include "widgets/ComboAccessibility.h"
#include "widgets/Dialogs.h"
#include "widgets/PracticeNames.h"
#include "widgets/SaveFileDialog.h"
#include "widgets/SaveService.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

const QString kCustom = QStringLiteral("custom");

struct SoundFilter
{
    const char *filter;
    const char *suffix;
    keyquill::SoundFormat format;
};

const std::array<SoundFilter, 5> kSoundFilters = {{
    {QT_TRANSLATE_NOOP("ListenDialog", "Звуковой файл WAV (*.wav)"), "wav", keyquill::SoundFormat::Wav},
    {QT_TRANSLATE_NOOP("ListenDialog", "Звуковой файл FLAC (*.flac)"), "flac", keyquill::SoundFormat::Flac},
    {QT_TRANSLATE_NOOP("ListenDialog", "Звуковой файл Ogg Vorbis (*.ogg)"), "ogg", keyquill::SoundFormat::OggVorbis},
    {QT_TRANSLATE_NOOP("ListenDialog", "Звуковой файл Opus (*.opus)"), "opus", keyquill::SoundFormat::Opus},
    {QT_TRANSLATE_NOOP("ListenDialog", "Звуковой файл MP3 (*.mp3)"), "mp3", keyquill::SoundFormat::Mp3},
}};

// A spin box over the range the settings table gives the setting.
QSpinBox *spinBox(const char *name, Setting setting, int step)
{
    auto *spin = new QSpinBox;
    spin->setObjectName(QLatin1String(name));
    spin->setRange(EntryOf(setting).Minimum, EntryOf(setting).Maximum);
    spin->setSingleStep(step);
    spin->setAccelerated(true);
    return spin;
}

// m:ss, or h:mm:ss from an hour on, the seconds cut down to whole ones.
QString minutesSeconds(std::int64_t samples, int sampleRate)
{
    const std::int64_t seconds = sampleRate > 0 ? samples / sampleRate : 0;
    const auto two = [](std::int64_t n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3").arg(QString::number(seconds / 3600), two(seconds / 60 % 60), two(seconds % 60));
    return QStringLiteral("%1:%2").arg(QString::number(seconds / 60), two(seconds % 60));
}

// A wrapped label as tall as its text at the width it is given. A layout
// sizes a dialog from each label's height at its preferred width, so at a
// smaller width a description would be cut to the lines it had there.
class WholeLines : public QObject
{
public:
    explicit WholeLines(QLabel *label) : QObject(label) { label->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            auto *label = static_cast<QLabel *>(watched);
            const int needed = label->heightForWidth(label->width());
            if (needed > 0 && label->minimumHeight() != needed)
                label->setMinimumHeight(needed);
        }
        return false;
    }
};

// The list of active contest calls when hamradio-files is there; read once.
const keyquill::CallList *callList()
{
    static const keyquill::CallListLoad list = [] {
        const auto path = keyquill::DefaultCallListPath();
        return path ? keyquill::LoadCallList(*path) : keyquill::CallListLoad{};
    }();
    return list.List ? &*list.List : nullptr;
}

}  // namespace

ListenDialog::ListenDialog(const keyquill::PracticeText &text, QWidget *parent, PracticeHost *host)
    : QDialog(parent), m_practice(text), m_text(text.FileBytes()), m_host(host),
      m_history(std::make_shared<HistoryStore>())
{
    setObjectName(QStringLiteral("ListenDlg"));
    NameComboBoxesByLabel();
    setWindowTitle(tr("Прослушивание"));

    // Sections stand one under another, so that more can follow the
    // playback without moving what is there.
    m_sections = new QVBoxLayout(this);

    // Who practises and, on a ladder of the course, which lesson.
    m_course = new CoursePanel(m_history);
    m_sections->addWidget(m_course);

    // Which text is loaded, and the next one without leaving the dialog.
    auto *textRow = new QHBoxLayout;
    m_textInfo = new QLabel;
    m_textInfo->setTextFormat(Qt::PlainText);
    m_textInfo->setObjectName(QStringLiteral("TextInfo"));
    m_textInfo->setWordWrap(true);
    m_textInfo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_next = new QPushButton(tr("С&ледующий текст"));
    m_next->setObjectName(QStringLiteral("Next"));
    m_next->setToolTip(tr("Новый текст из набора, выбранного в главном окне; звучит сразу (Ctrl+N)"));
    m_next->setAccessibleDescription(m_next->toolTip());
    m_next->setVisible(m_host != nullptr || m_course->Active());
    // What the next text is made of: random groups as the window draws
    // them, or what operators copy on the air.
    m_material = new QComboBox;
    m_material->setObjectName(QStringLiteral("Material"));
    m_material->setAccessibleName(tr("Материал"));
    m_material->view()->setAccessibleName(tr("Материалы"));
    m_material->addItem(tr("Группы"), QStringLiteral("groups"));
    m_material->addItem(tr("Позывные"), QStringLiteral("calls"));
    m_material->addItem(tr("Слова"), QStringLiteral("words"));
    m_material->addItem(tr("Связь (QSO)"), QStringLiteral("qso"));
    m_material->addItem(tr("Радиограмма"), QStringLiteral("radiogram"));
    auto *materialLabel = new QLabel(tr("Мат&ериал:"));
    materialLabel->setBuddy(m_material);
    textRow->addWidget(m_textInfo, 1);
    textRow->addWidget(materialLabel);
    textRow->addWidget(m_material);
    textRow->addWidget(m_next);
    // The activities open with the dialog as it stands: the learner, the
    // sound, the band, the text. Those beside the learner and the check
    // are placed by their panels.
    *m_activities = [this] { return activityContext(); };
    m_course->SetActivitySource([this] { return activityContext(); });
    PlaceActivities(textRow, ActivityPlace::Text, m_activities);
    m_sections->addLayout(textRow);

    auto *soundBox = new QGroupBox(tr("Звук"));
    soundBox->setObjectName(QStringLiteral("SoundBox"));
    // Two columns: the five settings take three lines, and the result
    // below keeps the room to be read without scrolling.
    auto *form = new QGridLayout(soundBox);
    m_wpm = spinBox("Wpm", Setting::Wpm, 1);
    m_effectiveWpm = spinBox("EffectiveWpm", Setting::EffectiveWpm, 1);
    m_tone = spinBox("ToneHz", Setting::ToneHz, 10);
    m_volume = spinBox("VolumePercent", Setting::VolumePercent, 5);
    m_rise = spinBox("RiseMs", Setting::RiseMs, 1);
    const auto addSetting = [form](const QString &caption, QSpinBox *spin, int row, int column) {
        auto *label = new QLabel(caption);
        label->setBuddy(spin);
        form->addWidget(label, row, column * 2);
        form->addWidget(spin, row, column * 2 + 1);
    };
    addSetting(tr("Скорость &знаков, WPM:"), m_wpm, 0, 0);
    addSetting(tr("&Эффективная скорость, WPM:"), m_effectiveWpm, 0, 1);
    addSetting(tr("&Тон, Гц:"), m_tone, 1, 0);
    addSetting(tr("&Громкость, %:"), m_volume, 1, 1);
    addSetting(tr("&Фронт, мс:"), m_rise, 2, 0);
    // The band conditions the text is heard through, by preset.
    m_conditions = new QComboBox;
    m_conditions->setObjectName(QStringLiteral("Conditions"));
    m_conditions->setAccessibleName(tr("Условия приёма"));
    m_conditions->view()->setAccessibleName(tr("Условия приёма"));
    for (const keyquill::BandPreset &preset : keyquill::BandPresets())
        m_conditions->addItem(FromAnsi(preset.Name), QString::fromLatin1(preset.Id.data(), preset.Id.size()));
    m_conditions->addItem(tr("Свои условия"), kCustom);
    auto *conditionsLabel = new QLabel(tr("Услови&я приёма:"));
    conditionsLabel->setBuddy(m_conditions);
    // Each setting on its own, in a dialog of their own: this one stays short.
    m_bandSettings = new QPushButton(tr("Настро&йки…"));
    m_bandSettings->setObjectName(QStringLiteral("BandSettings"));
    m_bandSettings->setToolTip(tr("Шум, замирания, помехи, почерк и манипуляция по отдельности"));
    m_bandSettings->setAccessibleName(tr("Настройки условий приёма"));
    m_bandSettings->setAccessibleDescription(m_bandSettings->toolTip());
    auto *conditionsRow = new QHBoxLayout;
    conditionsRow->addWidget(m_conditions, 1);
    conditionsRow->addWidget(m_bandSettings);
    form->addWidget(conditionsLabel, 2, 2);
    form->addLayout(conditionsRow, 2, 3);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    m_sections->addWidget(soundBox);

    auto *playBox = new QGroupBox(tr("Воспроизведение"));
    playBox->setObjectName(QStringLiteral("PlayBox"));
    auto *playLayout = new QVBoxLayout(playBox);
    auto *controls = new QHBoxLayout;
    m_playPause = new QPushButton;
    m_playPause->setObjectName(QStringLiteral("PlayPause"));
    m_playPause->setToolTip(tr("Воспроизвести, приостановить или продолжить (Ctrl+P)"));
    m_playPause->setAccessibleDescription(m_playPause->toolTip());
    m_stop = new QPushButton(tr("Ст&оп"));
    m_stop->setObjectName(QStringLiteral("Stop"));
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_progress->setTextVisible(false);
    m_time = new QLabel;
    m_time->setObjectName(QStringLiteral("Time"));
    m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // As wide as the longest time it can show, so that nothing beside it
    // moves while it counts.
    m_time->setMinimumWidth(m_time->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00 / 00:00:00")));
    controls->addWidget(m_playPause);
    controls->addWidget(m_stop);
    controls->addWidget(m_progress, 1);
    controls->addWidget(m_time);
    playLayout->addLayout(controls);
    auto *hint = new QLabel(tr("Новые настройки звучат со следующего воспроизведения с начала."));
    hint->setObjectName(QStringLiteral("Hint"));
    hint->setWordWrap(true);
    playLayout->addWidget(hint);
    m_message = new QLabel;
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setWordWrap(true);
    m_message->setVisible(false);
    playLayout->addWidget(m_message);
    m_sections->addWidget(playBox);

    // The copy is checked against the groups just heard, with the settings
    // they were heard at.
    m_check = new CheckPanel(
        m_practice, [this] { return Settings(); }, this, m_history,
        [this](const QString &characters) { return trainWeak(characters); });
    m_check->setObjectName(QStringLiteral("CheckPanel"));
    m_check->SetActivitySource([this] { return activityContext(); });
    m_check->PlaceVerdict(m_course->Verdict());
    m_sections->addWidget(m_check, 1);

    auto *bottom = new QHBoxLayout;
    m_saveSound = new QPushButton(tr("&Сохранить звук…"));
    m_saveSound->setObjectName(QStringLiteral("SaveSound"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(tr("Закр&ыть"));
    bottom->addWidget(m_saveSound);
    PlaceActivities(bottom, ActivityPlace::Bottom, m_activities);
    bottom->addWidget(buttons, 1);
    // A sound being saved shows here, and the dialog stays usable meanwhile.
    m_saveRow = new QWidget;
    m_saveRow->setObjectName(QStringLiteral("SaveRow"));
    auto *saveLayout = new QHBoxLayout(m_saveRow);
    saveLayout->setContentsMargins(0, 0, 0, 0);
    m_saveLine = new QLabel;
    m_saveLine->setObjectName(QStringLiteral("SaveLine"));
    // A long name must not widen the dialog: the full path is in the tip.
    m_saveLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_saveBar = new QProgressBar;
    m_saveBar->setObjectName(QStringLiteral("SaveProgress"));
    m_saveBar->setAccessibleName(tr("Запись звука"));
    m_saveBar->setRange(0, 1000);
    m_saveBar->setTextVisible(false);
    m_saveCancel = new QPushButton(tr("Отменить запись"));
    m_saveCancel->setObjectName(QStringLiteral("SaveCancel"));
    saveLayout->addWidget(m_saveLine, 2);
    saveLayout->addWidget(m_saveBar, 1);
    saveLayout->addWidget(m_saveCancel);
    m_saveRow->hide();
    m_sections->addWidget(m_saveRow);
    m_sections->addLayout(bottom);

    // The caption follows the state; the button keeps one width for all.
    m_playPause->ensurePolished();
    int widest = 0;
    for (const QString &caption : {tr("&Воспроизвести"), tr("Па&уза"), tr("Про&должить")}) {
        m_playPause->setText(caption);
        widest = std::max({widest, m_playPause->sizeHint().width(),
                           m_playPause->fontMetrics().horizontalAdvance(QString(caption).remove(QLatin1Char('&')))
                               + 4 * m_playPause->fontMetrics().averageCharWidth()});
    }
    m_playPause->setMinimumWidth(widest);

    // Enter in a field must neither start the sound nor close the dialog.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    m_player = new MorsePlayer(this);
    m_devices = new QMediaDevices(this);

    // Keys for the round, shown in the buttons' hints.
    const auto shortcut = [this](const QKeySequence &keys, auto slot) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
        if (m_playPause->isEnabled())
            playPauseClicked();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] {
        if (m_next->isVisible() && m_next->isEnabled())
            NextText();
    });

    for (QLabel *label : findChildren<QLabel *>()) {
        if (label->wordWrap())
            new WholeLines(label);
    }

    // The size the user gave it last, within the screen it opens on: a
    // size edited by hand or kept from a larger screen must not make a
    // window the screen cannot show (or the memory hold).
    const QSize size = m_checked.Size(Setting::DialogSize);
    loadSettings();
    settingsChanged();
    updateOutput();
    // A round starts with listening.
    m_playPause->setFocus();

    resize(FittedToScreen(this, size));
    m_checked.Took(Setting::DialogSize, this->size());
    if (!m_settingsProblem.isEmpty()) {
        showMessage(m_message->text().isEmpty() ? m_settingsProblem
                                                : m_message->text() + QLatin1Char('\n') + m_settingsProblem);
    }

    for (QSpinBox *spin : {m_wpm, m_effectiveWpm, m_tone, m_volume, m_rise})
        connect(spin, &QSpinBox::valueChanged, this, &ListenDialog::settingsChanged);
    connect(m_conditions, &QComboBox::currentIndexChanged, this, [this] {
        settingsChanged();
        m_check->SetContext(checkContext());
    });
    connect(m_bandSettings, &QPushButton::clicked, this, &ListenDialog::bandSettingsClicked);
    connect(m_playPause, &QPushButton::clicked, this, &ListenDialog::playPauseClicked);
    connect(m_next, &QPushButton::clicked, this, [this] { NextText(); });
    connect(m_player, &MorsePlayer::ended, this, [this] { m_heard.EndedWhole(); });
    connect(m_player, &MorsePlayer::progressed, this, [this] { m_heard.Reached(m_player->PlayedSamples()); });
    connect(m_stop, &QPushButton::clicked, this, &ListenDialog::stopClicked);
    connect(m_saveSound, &QPushButton::clicked, this, &ListenDialog::saveSoundClicked);
    connect(m_saveCancel, &QPushButton::clicked, this, [this] {
        if (!m_save)
            return;
        m_save->Cancel();
        m_saveCancel->setEnabled(false);
        m_saveLine->setText(tr("Запись отменяется…"));
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_player, &MorsePlayer::stateChanged, this, [this](MorsePlayer::State state) {
        if (state == MorsePlayer::State::Stopped)
            playbackStopped();
        updatePlayback();
    });
    connect(m_player, &MorsePlayer::progressed, this, &ListenDialog::updatePlayback);
    connect(m_player, &MorsePlayer::failed, this, &ListenDialog::playbackFailed);
    connect(m_player, &MorsePlayer::recovered, this, [this] {
        m_outputLost = false;
        showMessage(QString());
        updatePlayback();
    });
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &ListenDialog::updateOutput);
    connect(m_course, &CoursePanel::changed, this, &ListenDialog::courseChanged);
    connect(m_course, &CoursePanel::learnerChanged, this, &ListenDialog::learnerChanged);
    connect(m_course, &CoursePanel::introduce, this, &ListenDialog::introduce);
    connect(m_course, &CoursePanel::wordsPart, this, &ListenDialog::wordsPart);
    connect(m_material, &QComboBox::currentIndexChanged, this, [this] {
        m_checked.Write(Setting::Material, m_course->Learner(), m_material->currentData().toString());
        materialChanged();
    });
    connect(m_check, &CheckPanel::checked, this, &ListenDialog::runChecked);
    m_check->SetHeardSource([this] {
        const bool playing = m_player->state() != MorsePlayer::State::Stopped;
        return CheckPanel::Heard{playing, playing ? m_heard.Now(m_player->PlayedSamples()) : -1};
    });
    connect(m_player, &MorsePlayer::progressed, this, [this] {
        m_check->SetListenedMs(static_cast<int>(
            std::min<std::int64_t>(m_heard.HeardSamples() * 1000 / Settings().SampleRate, std::numeric_limits<int>::max())));
    });
    m_check->SetContext(checkContext());
    // A learner on a ladder practises the lesson, not the window's text,
    // and on the material they chose last.
    if (!loadMaterial() && m_course->Active())
        courseChanged();
    // Opened with no text drawn, the dialog is the learner's way into the
    // lesson of the day: the run sounds at once.
    if (text.Groups.empty() && !m_practice.Groups.empty())
        QTimer::singleShot(0, this, [this] {
            if (m_player->state() == MorsePlayer::State::Stopped && m_playPause->isEnabled())
                playPauseClicked();
        });
}

bool ListenDialog::loadMaterial()
{
    const int index = std::max(0, m_material->findData(m_learnerMaterial));
    if (index == m_material->currentIndex())
        return false;
    {
        const QSignalBlocker quiet(m_material);
        m_material->setCurrentIndex(index);
    }
    materialChanged();
    return true;
}

void ListenDialog::materialChanged()
{
    m_next->setVisible(m_host != nullptr || m_course->Active() || m_material->currentIndex() > 0);
    NextText(false);
}

void ListenDialog::courseChanged()
{
    m_next->setVisible(m_host != nullptr || m_course->Active());
    // What is loaded is no longer what the learner would practise. A learner
    // who keeps an unchecked copy instead keeps its lesson too.
    if ((m_course->Active() || !m_lessonTitle.isEmpty()) && !NextText(false) && m_textLesson.Lesson > 0
        && m_course->Course() == m_textLesson.Course && m_course->Learner() == m_textLesson.Learner)
        m_course->ShowLesson(m_textLesson.Lesson);
}

void ListenDialog::learnerChanged()
{
    loadSettings();
    if (!m_settingsProblem.isEmpty())
        showMessage(m_settingsProblem);
    settingsChanged();
    loadMaterial();
    m_check->SetContext(checkContext());
}

keyquill::BandSettings ListenDialog::band() const
{
    if (m_conditions->currentData().toString() == kCustom)
        return m_customBand;
    const keyquill::BandPreset *preset = keyquill::FindBandPreset(m_conditions->currentData().toString().toStdString());
    return preset ? preset->Settings : keyquill::BandSettings{};
}

void ListenDialog::bandSettingsClicked()
{
    BandSettingsDialog dialog(band(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const keyquill::BandSettings chosen = dialog.Settings();
    // Settings that are a preset are that preset; any others are the
    // learner's own, kept for the next time.
    if (const keyquill::BandPreset *preset = keyquill::MatchingBandPreset(chosen)) {
        m_conditions->setCurrentIndex(
            m_conditions->findData(QString::fromLatin1(preset->Id.data(), preset->Id.size())));
        return;
    }
    m_customBand = chosen;
    const int custom = m_conditions->findData(kCustom);
    if (m_conditions->currentIndex() != custom) {
        m_conditions->setCurrentIndex(custom);
    } else {
        settingsChanged();
        m_check->SetContext(checkContext());
    }
}

keyquill::BandRenderer ListenDialog::renderer() const
{
    return keyquill::BandRenderer(m_text, Settings(), band(), keyquill::TextSeed(m_text),
                                  keyquill::MorseSigns::Extended);
}

CheckContext ListenDialog::checkContext() const
{
    CheckContext context = {m_course->Learner(), {}, 0, {}, {}, {}};
    // A clean signal is the usual case and is kept as nothing; a preset by
    // its name, the learner's own conditions as their settings.
    if (keyquill::HasEffects(band())) {
        context.Conditions = m_conditions->currentData().toString() == kCustom
                                 ? QString::fromStdString(keyquill::BandSettingsText(band()))
                                 : m_conditions->currentText();
    }
    if (m_material->currentIndex() > 0) {
        context.Material = m_material->currentData().toString();
        context.SetName = m_lessonTitle;
    } else if (!m_lessonTitle.isEmpty() && m_course->Active()) {
        context.Course = QString::fromLatin1(m_course->Course()->Name.data());
        context.Lesson = m_course->Lesson();
        context.SetName = m_lessonTitle;
        if (m_wordsPart)
            context.Material = QStringLiteral("words");
    }
    return context;
}

void ListenDialog::introduce(const std::string &characters)
{
    // Each new character alone, three times, a word's room apart, at the
    // character speed of the lesson.
    std::string text;
    for (char c : characters) {
        for (int i = 0; i < 3; ++i)
            text += std::string(1, c) + ' ';
    }
    m_player->Stop();
    if (!m_introduction)
        m_introduction = new MorsePlayer(this);
    m_introduction->Play(text, Settings(), keyquill::MorseSigns::Extended);
}

keyquill::PracticeText ListenDialog::drawMaterial()
{
    RoundRequest request;
    request.Material = keyquill::MaterialNamed(m_material->currentData().toString().toStdString())
                           .value_or(keyquill::Material::Groups);
    request.Alphabet = m_course->Active() ? m_course->Course()->Alphabet : m_practice.Choice.Alphabet;
    if (m_course->Active()) {
        request.Course = m_course->Course();
        request.Lesson = m_course->Lesson();
    }
    request.Calls = callList();
    const keyquill::PracticeText text = DrawRoundText(request);
    m_lessonTitle = m_material->currentText();
    return text;
}

void ListenDialog::runChecked(const keyquill::ScoreResult &result, bool afterKey)
{
    if (m_textLesson.Lesson == 0)
        return;
    const CoursePanel::RunOf run{m_played ? m_check->PlayedLearner() : m_textLesson.Learner, m_textLesson.Course,
                                 m_textLesson.Lesson};
    if (m_wordsPart) {
        m_course->WordsChecked(result, run);
        return;
    }
    if (const auto next = m_course->RunChecked(result, m_played ? m_playedSettings : Settings(), run, afterKey)) {
        m_wpm->setValue(next->Wpm);
        m_effectiveWpm->setValue(next->EffectiveWpm);
    }
}

ListenDialog::~ListenDialog()
{
    // The player, a child, is deleted only after this has run; what it says
    // while it stops must not reach a dialog that is half gone.
    m_player->disconnect(this);
    m_player->Stop();
}

keyquill::MorseSettings ListenDialog::Settings() const
{
    keyquill::MorseSettings settings;
    settings.Wpm = m_wpm->value();
    settings.EffectiveWpm = m_effectiveWpm->value();
    settings.ToneHz = m_tone->value();
    settings.VolumePercent = m_volume->value();
    settings.RiseMs = m_rise->value();
    return settings;
}

void ListenDialog::done(int result)
{
    m_player->Stop();
    // Kept only when the user has resized it.
    m_checked.Write(Setting::DialogSize, size());
    QDialog::done(result);
}

void ListenDialog::loadSettings()
{
    const qint64 learner = m_course->Learner();
    m_settingsProblem = m_checked.FileProblem();
    m_loading = true;
    // What a hand-edited file holds out of range is clamped, what is no
    // number is the default, and either is said; the file keeps it until
    // the learner sets another.
    const keyquill::MorseSettings sound = m_checked.Sound(learner);
    m_wpm->setValue(sound.Wpm);
    m_effectiveWpm->setValue(sound.EffectiveWpm);
    m_tone->setValue(sound.ToneHz);
    m_volume->setValue(sound.VolumePercent);
    m_rise->setValue(sound.RiseMs);
    // The learner's own conditions, read and checked as the renderer takes
    // them.
    const std::optional<QString> custom = m_checked.Text(Setting::CustomConditions, learner);
    m_customBand = {};
    if (custom)
        m_customBand = keyquill::ParseBandSettings(custom->toStdString()).value_or(keyquill::BandSettings{});
    QString chosen = m_checked.Choice(Setting::Conditions, learner, m_conditions->itemText(0));
    // Own conditions that cannot be read were said above.
    if (chosen == kCustom && !custom)
        chosen.clear();
    m_conditions->setCurrentIndex(std::max(0, m_conditions->findData(chosen)));
    m_checked.Took(Setting::Conditions, learner, m_conditions->currentData().toString());
    // The material is set once the rest is (loadMaterial), since it draws a text.
    m_learnerMaterial = m_checked.Choice(Setting::Material, learner, m_material->itemText(0));
    m_loading = false;
    QStringList problems = {m_settingsProblem, m_course->TakeSettingsProblems(), m_checked.TakeProblems()};
    if (!problems.at(1).isEmpty() || !problems.at(2).isEmpty())
        problems << CheckedSettings::KeptNote();
    problems.removeAll(QString());
    m_settingsProblem = problems.join(QLatin1Char('\n'));
}

void ListenDialog::storeSettings()
{
    // Only what differs from what was read: a value the file holds, good
    // or bad, stays there until the learner sets another.
    const qint64 learner = m_course->Learner();
    m_checked.WriteSound(Settings(), learner);
    m_checked.Write(Setting::Conditions, learner, m_conditions->currentData().toString());
    if (m_conditions->currentData().toString() == kCustom)
        m_checked.Write(Setting::CustomConditions, learner,
                        QString::fromStdString(keyquill::BandSettingsText(m_customBand)));
}

void ListenDialog::settingsChanged()
{
    if (m_loading)
        return;
    // The effective speed never exceeds the character speed: lowering the
    // one pulls the other down with it, raising the effective speed past
    // the character speed raises that too.
    if (sender() == m_effectiveWpm && m_effectiveWpm->value() > m_wpm->value())
        m_wpm->setValue(m_effectiveWpm->value());
    if (m_effectiveWpm->value() > m_wpm->value())
        m_effectiveWpm->setValue(m_wpm->value());
    storeSettings();

    // The length shown is that of the next Play from the start.
    try {
        m_totalSamples = renderer().TotalSamples();
        m_textPlayable = true;
    } catch (const std::exception &error) {
        m_totalSamples = 0;
        m_textPlayable = false;
        showMessage(tr("Этот текст нельзя озвучить: %1").arg(QString::fromUtf8(error.what())));
    }
    updateTextInfo();
    updatePlayback();
}

void ListenDialog::playbackFailed(const QString &message)
{
    // An output that broke off or stopped answering is not tried again
    // until a device comes back (or it answers after all).
    m_outputLost = true;
    showMessage(message);
    updatePlayback();
}

void ListenDialog::updateOutput()
{
    const bool had = m_hasOutput;
    m_hasOutput = !MorsePlayer::OutputDevice().isNull();
    if (m_hasOutput)
        m_outputLost = false;
    if (!m_hasOutput || !had)
        showMessage(QString());
    updatePlayback();
}

void ListenDialog::updatePlayback()
{
    const MorsePlayer::State state = m_player->state();
    switch (state) {
    case MorsePlayer::State::Stopped:
        m_playPause->setText(tr("&Воспроизвести"));
        break;
    case MorsePlayer::State::Playing:
        m_playPause->setText(tr("Па&уза"));
        break;
    case MorsePlayer::State::Paused:
        m_playPause->setText(tr("Про&должить"));
        break;
    }
    const bool stopped = state == MorsePlayer::State::Stopped;
    m_playPause->setEnabled(!stopped || (m_hasOutput && !m_outputLost && m_textPlayable));
    m_stop->setEnabled(!stopped);

    const int rate = stopped ? Settings().SampleRate : m_player->SampleRate();
    const std::int64_t total = stopped ? m_totalSamples : m_player->TotalSamples();
    const std::int64_t played = stopped ? 0 : m_player->PlayedSamples();
    // Milliseconds: an hour of sound still fits the bar's int.
    m_progress->setRange(0, static_cast<int>(total * 1000 / rate));
    m_progress->setValue(static_cast<int>(played * 1000 / rate));
    m_time->setText(minutesSeconds(played, rate) + QStringLiteral(" / ")
                    + minutesSeconds(total, rate));
}

void ListenDialog::showMessage(const QString &message)
{
    // With nothing else to say, a missing output is said for as long as it
    // is missing: a new text must not hide why Play is off.
    const QString shown = message.isEmpty() && !m_hasOutput
                              ? tr("Звук не воспроизводится: нет звукового устройства или звукового "
                                   "сервера. Сохранить звук в файл можно.")
                              : message;
    m_message->setText(shown);
    m_message->setVisible(!shown.isEmpty());
}

void ListenDialog::playPauseClicked()
{
    switch (m_player->state()) {
    case MorsePlayer::State::Stopped:
        showMessage(QString());
        try {
            // Where each group ends in this sound, so that a stop tells how
            // many whole groups were heard.
            m_heard.Start(GroupEndSamples(m_practice, renderer()));
            m_player->Play(m_text, Settings(), keyquill::MorseSigns::Extended, band(), keyquill::TextSeed(m_text));
            // Listening has begun: the copy is typed next, and checked with
            // what is heard now, whatever changes before the check.
            if (m_player->state() == MorsePlayer::State::Playing) {
                if (!m_played)
                    m_playedSettings = Settings();
                m_played = true;
                m_check->SetPlayed(checkContext(), Settings());
                m_check->FocusCopy();
            }
        } catch (const std::exception &error) {
            showMessage(tr("Этот текст нельзя озвучить: %1").arg(QString::fromUtf8(error.what())));
        }
        break;
    case MorsePlayer::State::Playing:
        m_player->Pause();
        break;
    case MorsePlayer::State::Paused:
        m_player->Resume();
        break;
    }
    updatePlayback();
}

void ListenDialog::playbackStopped()
{
    const int heard = m_heard.Stopped(static_cast<int>(m_practice.Groups.size()));
    if (heard != -2)
        m_check->SetHeardGroups(heard);
}

void ListenDialog::loadText(const keyquill::PracticeText &text, bool wordsPart)
{
    m_player->Stop();
    m_wordsPart = wordsPart;
    m_practice = text;
    m_text = text.FileBytes();
    m_heard.Reset();
    m_played = false;
    m_course->ClearVerdict();
    m_textLesson = {};
    if (m_course->Active() && !m_lessonTitle.isEmpty() && m_material->currentIndex() <= 0)
        m_textLesson = {m_course->Learner(), m_course->Course(), m_course->Lesson()};
    m_check->Reset(text);
    m_check->SetContext(checkContext());
    settingsChanged();
}

bool ListenDialog::NextText(bool play)
{
    const bool otherMaterial = m_material->currentIndex() > 0;
    if (!m_host && !m_course->Active() && !otherMaterial)
        return false;
    if (!confirmDiscardCopy(tr("Принятый текст не проверен. Перейти к следующему тексту без проверки?")))
        return false;
    try {
        if (otherMaterial) {
            loadText(drawMaterial());
        } else if (m_course->Active()) {
            const keyquill::PracticeText run = m_course->DrawRun(Settings());
            m_lessonTitle = m_course->LessonTitle();
            loadText(run);
        } else {
            m_lessonTitle.clear();
            loadText(m_host->DrawNext());
        }
    } catch (const std::exception &error) {
        showMessage(tr("Следующий текст не составлен: %1").arg(QString::fromUtf8(error.what())));
        return false;
    }
    showMessage(!otherMaterial && m_course->Active() ? m_course->RunNote() : QString());
    if (play && m_playPause->isEnabled())
        playPauseClicked();
    return true;
}

void ListenDialog::wordsPart()
{
    if (!m_course->Active()
        || !confirmDiscardCopy(tr("Принятый текст не проверен. Перейти к словам без проверки?")))
        return;
    try {
        const keyquill::PracticeText words = m_course->DrawWords(Settings());
        if (words.Groups.empty())
            return;
        m_lessonTitle = m_course->WordsTitle();
        loadText(words, true);
    } catch (const std::exception &error) {
        showMessage(tr("Слова не составлены: %1").arg(QString::fromUtf8(error.what())));
        return;
    }
    showMessage(m_course->RunNote());
    if (m_playPause->isEnabled())
        playPauseClicked();
}

ActivityContext ListenDialog::activityContext()
{
    ActivityContext context;
    context.Parent = this;
    context.History = m_history;
    context.Learner = m_course->Learner();
    context.LearnerName = m_course->LearnerName();
    context.Sound = Settings();
    context.Band = band();
    context.Alphabet = m_course->Active() ? m_course->Course()->Alphabet : m_practice.Choice.Alphabet;
    context.Text = m_practice;
    context.Learned = m_course->LearnedChars();
    context.Calls = callList();
    context.Train = [this](const QString &characters) { return trainWeak(characters); };
    context.Say = [this](const QString &message) { showMessage(message); };
    context.Silence = [this] { m_player->Stop(); };
    return context;
}

TrainOutcome ListenDialog::trainWeak(const QString &characters)
{
    // Asked before anything changes: a learner who stays keeps the text,
    // the window's set and the copy as they are.
    if (!confirmDiscardCopy(tr("Принятый текст не проверен. Перейти к слабым знакам без проверки?")))
        return TrainOutcome::Declined;
    if (m_course->Active()) {
        // Inside the course: the weak ones among the characters learned.
        try {
            const keyquill::PracticeText text =
                m_course->DrawWeak(ToAnsi(characters).value_or(std::string()), Settings());
            m_lessonTitle.clear();
            loadText(text);
        } catch (const std::exception &error) {
            showMessage(tr("Следующий текст не составлен: %1").arg(QString::fromUtf8(error.what())));
            return TrainOutcome::NotLoaded;
        }
        return TrainOutcome::Loaded;
    }
    if (!m_host)
        return TrainOutcome::NotLoaded;
    m_host->UseCustomSet(characters);
    // The set has changed: the text loaded must be one of it, not the old
    // one. The copy was given up above, so nothing asks again. A text of
    // another material is drawn from no set: it stays what it is.
    m_check->Reset(m_practice);
    const bool groups = m_material->currentIndex() <= 0;
    return NextText(false) && groups ? TrainOutcome::Loaded : TrainOutcome::SetChosen;
}

void ListenDialog::updateTextInfo()
{
    std::size_t chars = 0;
    for (const std::string &group : m_practice.Groups)
        chars += group.size();
    // Calls and words are counted as what they are, not as groups.
    const auto items = static_cast<long long>(m_practice.Groups.size());
    const QString material = m_wordsPart ? QStringLiteral("words") : m_material->currentData().toString();
    const QString count = material == QLatin1String("calls") ? RussianCount(items, "позывной", "позывных", "позывных")
                          : material == QLatin1String("groups") || material.isEmpty()
                              ? RussianCount(items, "группа", "группы", "групп")
                              : RussianCount(items, "слово", "слова", "слов");
    m_textInfo->setText(tr("Текст: %1 — %2, %3, %4.")
                            .arg(m_lessonTitle.isEmpty() ? SetDescription(m_practice) : m_lessonTitle, count,
                                 RussianCount(static_cast<long long>(chars), "знак", "знака", "знаков"),
                                 minutesSeconds(m_totalSamples, Settings().SampleRate)));
}

bool ListenDialog::confirmDiscardCopy(const QString &question)
{
    if (!m_check->HasUncheckedCopy())
        return true;
    QMessageBox box(QMessageBox::Question, windowTitle(), question, QMessageBox::NoButton, this);
    QPushButton *discard = box.addButton(tr("Да, без проверки"), QMessageBox::AcceptRole);
    QPushButton *stay = box.addButton(tr("Нет, остаться"), QMessageBox::RejectRole);
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    box.exec();
    return box.clickedButton() == discard;
}

void ListenDialog::reject()
{
    if (confirmDiscardCopy(tr("Принятый текст не проверен. Закрыть без проверки?")))
        QDialog::reject();
}

void ListenDialog::stopClicked()
{
    m_player->Stop();
    updatePlayback();
}

void ListenDialog::saveSoundClicked()
{
    try {
        saveSound();
    } catch (const std::exception &error) {
        showError(this, error);
    }
}

void ListenDialog::saveSound()
{
    // Without a settings file the dialog just offers the default folder.
    SaveFileDialog dialog;
    dialog.title = tr("Сохранить звук");
    const QString folder = m_checked.Text(Setting::SoundFolder).value_or(QString());
    dialog.initialDir = QFileInfo(folder).isDir()
                            ? folder
                            : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Only what this build writes: on Windows that is WAV alone, and a typed
    // .mp3 there gets .wav added, as any extension the list does not offer.
    for (const SoundFilter &f : kSoundFilters) {
        if (keyquill::SoundFormatBuilt(f.format))
            dialog.types.append({tr(f.filter), QString::fromLatin1(f.suffix)});
    }
    dialog.selectedFilter = m_checked.Text(Setting::SoundFilter).value_or(QString());
    // A name to start from: the text line's title (the lesson, the material
    // or the set) and the day.
    QString suggestion = (m_lessonTitle.isEmpty() ? SetDescription(m_practice) : m_lessonTitle) + QLatin1Char(' ')
                         + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    suggestion.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("_"));
    dialog.suggestedName = suggestion;
    if (!dialog.execute(this))
        return;

    const QString fileName = dialog.fileName();
    // Next time the dialog offers the type written now, typed or chosen.
    const QString written = QFileInfo(fileName).suffix().toLower();
    for (const SoundFilter &f : kSoundFilters) {
        if (written == QLatin1String(f.suffix))
            m_checked.Write(Setting::SoundFilter, tr(f.filter));
    }
    m_checked.Write(Setting::SoundFolder, QFileInfo(fileName).absolutePath());
    writeSound(fileName);
}

void ListenDialog::writeSound(const QString &fileName)
{
    if (m_save)
        return;
    // Twenty minutes of MP3 take half a minute to encode: the write runs on
    // a thread of its own, and the dialog goes on meanwhile, with the
    // progress and Cancel in a line of its own. The file is made at the
    // file's level (keyquill::FileRenderer): the volume setting is the
    // loudspeaker's. Under band conditions the sound is first measured,
    // counted as a quarter of the work.
    SaveJob job;
    job.write = [text = m_text, settings = Settings(), band = band()](const std::string &path,
                                                                        const SaveReport &report) {
        bool measured = false;
        std::optional<keyquill::BandRenderer> renderer = keyquill::FileRenderer(
            text, settings, band, keyquill::TextSeed(text), keyquill::MorseSigns::Extended,
            [&](std::int64_t done, std::int64_t total) {
                measured = true;
                return report(done, 4 * total);
            });
        if (!renderer)
            throw keyquill::SoundWriteCancelled();
        keyquill::WriteSoundFile(path, *renderer, {}, [&](std::int64_t done, std::int64_t total) {
            return measured ? report(total + 3 * done, 4 * total) : report(done, total);
        });
    };
    m_save = StartSave(this, fileName, job);
    if (!m_save)
        return;
    m_save->setParent(this);
    connect(m_save, &BackgroundSave::progressed, m_saveBar, &QProgressBar::setValue);
    connect(m_save, &BackgroundSave::finished, this, &ListenDialog::soundWritten);
    m_saveBar->setValue(0);
    m_saveLine->setText(tr("Звук записывается в %1…").arg(QFileInfo(fileName).fileName()));
    m_saveLine->setToolTip(QDir::toNativeSeparators(fileName));
    m_saveCancel->setEnabled(true);
    m_saveRow->show();
    m_saveSound->setEnabled(false);
}

void ListenDialog::soundWritten(SaveOutcome outcome)
{
    BackgroundSave *save = std::exchange(m_save, nullptr);
    m_saveRow->hide();
    m_saveSound->setEnabled(true);
    const QString shown = QDir::toNativeSeparators(save->FileName());
    switch (outcome) {
    case SaveOutcome::Saved:
        showMessage(tr("Звук сохранён: %1").arg(shown));
        break;
    case SaveOutcome::Cancelled:
        showMessage(tr("Запись звука отменена: %1 не изменён.").arg(shown));
        break;
    case SaveOutcome::Failed:
        try {
            std::rethrow_exception(save->Failure());
        } catch (const std::exception &error) {
            showError(this, error);
        }
        break;
    default:
        break;
    }
    save->deleteLater();
}
