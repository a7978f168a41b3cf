/*
 * Lets the user hear a practice text as Morse code, set its speed and sound, check the copy and
 * save the sound to a file. The spin boxes hold the current settings: each change goes through
 * settingsChanged, which stores them and measures the text again. Buttons, bar and time are
 * refreshed in updatePlayback from the player's state and three flags: whether an output exists,
 * whether it was lost and whether the text can be played. Player and device signals change those
 * flags and then call it. Playing and saving each take the settings at the moment they start.
 */
#include "listen/ListenDialog.h"

#include "history/CheckPanel.h"

#include "listen/MorsePlayer.h"
#include "listen/UserSettings.h"
#include "sound/Sound.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>

namespace {

// These names are what the user's settings file holds; after a rename the stored value is no
// longer found and the default is used.
const QString kWpmKey = QStringLiteral("Listen/Wpm");
const QString kEffectiveWpmKey = QStringLiteral("Listen/EffectiveWpm");
const QString kToneKey = QStringLiteral("Listen/ToneHz");
const QString kVolumeKey = QStringLiteral("Listen/VolumePercent");
const QString kRiseKey = QStringLiteral("Listen/RiseMs");
const QString kSoundFolderKey = QStringLiteral("Listen/SoundFolder");
const QString kSoundFilterKey = QStringLiteral("Listen/SoundFilter");

// One file type offered when saving.
struct SoundFilter
{
    // Source text marked for translation; it must pass through tr() before it is shown or
    // compared.
    const char *filter;
    // Lower case and without the dot, since it is compared with a lower-cased file suffix.
    const char *suffix;
};

// The order matters: the save dialog's filter list is built from this array, and suffixOf uses a
// position in that list as an index here. The first entry is also the fallback for an unknown
// filter.
const std::array<SoundFilter, 5> kSoundFilters = {{
    {QT_TRANSLATE_NOOP("ListenDialog", "Звуковой файл WAV (*.wav)"), "wav"},
    {QT_TRANSLATE_NOOP("ListenDialog", "Звуковой файл FLAC (*.flac)"), "flac"},
    {QT_TRANSLATE_NOOP("ListenDialog", "Звуковой файл Ogg Vorbis (*.ogg)"), "ogg"},
    {QT_TRANSLATE_NOOP("ListenDialog", "Звуковой файл Opus (*.opus)"), "opus"},
    {QT_TRANSLATE_NOOP("ListenDialog", "Звуковой файл MP3 (*.mp3)"), "mp3"},
}};

// The spin box is made without a parent; the form layout it is added to gives it one, which then
// owns it. setRange also makes every later setValue clamp to the limits.
QSpinBox *spinBox(const char *name, int minimum, int maximum, int step)
{
    auto *spin = new QSpinBox;
    spin->setObjectName(QLatin1String(name));
    spin->setRange(minimum, maximum);
    spin->setSingleStep(step);
    spin->setAccelerated(true);
    return spin;
}

// m:ss, the seconds cut down to whole ones.
QString minutesSeconds(std::int64_t samples, int sampleRate)
{
    // At 48000 samples a second, 3120000 samples are 65 seconds, shown as 1:05. A rate of zero
    // gives 0:00 instead of a division by zero.
    const std::int64_t seconds = sampleRate > 0 ? samples / sampleRate : 0;
    return QStringLiteral("%1:%2").arg(QString::number(seconds / 60),
                                       QString::number(seconds % 60).rightJustified(2, QLatin1Char('0')));
}

}  // namespace

ListenDialog::ListenDialog(const keyquill::PracticeText &text, QWidget *parent)
    : QDialog(parent), m_practice(text), m_text(text.FileBytes())
{
    setObjectName(QStringLiteral("ListenDlg"));
    setWindowTitle(tr("Прослушивание"));

    // Sections stand one under another, so that more can follow the
    // playback without moving what is there.
    m_sections = new QVBoxLayout(this);

    auto *soundBox = new QGroupBox(tr("Звук"));
    soundBox->setObjectName(QStringLiteral("SoundBox"));
    auto *form = new QFormLayout(soundBox);
    m_wpm = spinBox("Wpm", keyquill::kMinWpm, keyquill::kMaxWpm, 1);
    m_effectiveWpm = spinBox("EffectiveWpm", keyquill::kMinEffectiveWpm, keyquill::kMaxWpm, 1);
    m_tone = spinBox("ToneHz", keyquill::kMinToneHz, keyquill::kMaxToneHz, 10);
    m_volume = spinBox("VolumePercent", keyquill::kMinVolumePercent, keyquill::kMaxVolumePercent, 5);
    m_rise = spinBox("RiseMs", keyquill::kMinRiseMs, keyquill::kMaxRiseMs, 1);
    form->addRow(tr("Скорость &знаков, WPM:"), m_wpm);
    form->addRow(tr("&Эффективная скорость, WPM:"), m_effectiveWpm);
    form->addRow(tr("&Тон, Гц:"), m_tone);
    form->addRow(tr("&Громкость, %:"), m_volume);
    form->addRow(tr("&Фронт, мс:"), m_rise);
    m_sections->addWidget(soundBox);

    auto *playBox = new QGroupBox(tr("Воспроизведение"));
    playBox->setObjectName(QStringLiteral("PlayBox"));
    auto *playLayout = new QVBoxLayout(playBox);
    auto *controls = new QHBoxLayout;
    // Made without a caption, which updatePlayback sets from the player's state.
    m_playPause = new QPushButton;
    m_playPause->setObjectName(QStringLiteral("PlayPause"));
    m_stop = new QPushButton(tr("Стоп"));
    m_stop->setObjectName(QStringLiteral("Stop"));
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_progress->setTextVisible(false);
    m_time = new QLabel;
    m_time->setObjectName(QStringLiteral("Time"));
    controls->addWidget(m_playPause);
    controls->addWidget(m_stop);
    controls->addWidget(m_progress, 1);
    controls->addWidget(m_time);
    playLayout->addLayout(controls);
    auto *hint = new QLabel(tr("Настройки, изменённые во время воспроизведения, действуют "
                               "со следующего воспроизведения с начала."));
    hint->setObjectName(QStringLiteral("Hint"));
    hint->setWordWrap(true);
    playLayout->addWidget(hint);
    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setWordWrap(true);
    // Hidden while empty, so that it takes no room; showMessage shows it when there is text.
    m_message->setVisible(false);
    playLayout->addWidget(m_message);
    m_sections->addWidget(playBox);

    // The copy is checked against the groups just heard, with the settings
    // they were heard at.
    auto *check = new CheckPanel(m_practice, [this] { return Settings(); }, this);
    check->setObjectName(QStringLiteral("CheckPanel"));
    m_sections->addWidget(check);

    auto *bottom = new QHBoxLayout;
    m_saveSound = new QPushButton(tr("Сохранить звук…"));
    m_saveSound->setObjectName(QStringLiteral("SaveSound"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(tr("Закрыть"));
    bottom->addWidget(m_saveSound);
    bottom->addWidget(buttons, 1);
    m_sections->addStretch();
    m_sections->addLayout(bottom);

    // The caption follows the state; the button keeps one width for all.
    int widest = 0;
    // Each caption is tried on the button to measure it. The last one stays only until
    // updatePlayback runs further down.
    for (const QString &caption : {tr("Воспроизвести"), tr("Пауза"), tr("Продолжить")}) {
        m_playPause->setText(caption);
        widest = std::max(widest, m_playPause->sizeHint().width());
    }
    m_playPause->setMinimumWidth(widest);

    // Enter in a field must neither start the sound nor close the dialog.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    m_player = new MorsePlayer(this);
    m_devices = new QMediaDevices(this);

    // The order counts: the fields are filled first, then settingsChanged measures the text with
    // them, then the output is looked up. The player and the device watcher must exist by now,
    // since updatePlayback asks the player for its state.
    loadSettings();
    settingsChanged();
    updateOutput();
    // Shown last and joined to the text already there, because showMessage replaces the whole
    // message and the earlier one would be lost.
    if (!m_settingsProblem.isEmpty()) {
        showMessage(m_message->text().isEmpty() ? m_settingsProblem
                                                : m_message->text() + QLatin1Char('\n') + m_settingsProblem);
    }

    // Connected only after the first load, which therefore runs settingsChanged once by hand and
    // not once for each field.
    for (QSpinBox *spin : {m_wpm, m_effectiveWpm, m_tone, m_volume, m_rise})
        connect(spin, &QSpinBox::valueChanged, this, &ListenDialog::settingsChanged);
    connect(m_playPause, &QPushButton::clicked, this, &ListenDialog::playPauseClicked);
    connect(m_stop, &QPushButton::clicked, this, &ListenDialog::stopClicked);
    connect(m_saveSound, &QPushButton::clicked, this, &ListenDialog::saveSoundClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_player, &MorsePlayer::stateChanged, this, &ListenDialog::updatePlayback);
    connect(m_player, &MorsePlayer::progressed, this, &ListenDialog::updatePlayback);
    connect(m_player, &MorsePlayer::failed, this, &ListenDialog::playbackFailed);
    // The output answered after all: the flag that disables Play goes, and the failure message
    // with it.
    connect(m_player, &MorsePlayer::recovered, this, [this] {
        m_outputLost = false;
        showMessage(QString());
        updatePlayback();
    });
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &ListenDialog::updateOutput);
}

ListenDialog::~ListenDialog()
{
    // The player, a child, is deleted only after this has run; what it says
    // while it stops must not reach a dialog that is half gone.
    m_player->disconnect(this);
    // Disconnected first, so that no state change sent by Stop can call updatePlayback here.
    m_player->Stop();
}

// Reads the fields afresh on each call; members without a field, such as SampleRate, keep their
// defaults.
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

// Accepting, rejecting and closing the dialog all pass through here, so the sound stops however it
// is left, even if the dialog object lives on hidden.
void ListenDialog::done(int result)
{
    m_player->Stop();
    QDialog::done(result);
}

void ListenDialog::loadSettings()
{
    const keyquill::MorseSettings defaults;
    // May be null; the fields then get the defaults. A problem is only noted here, and the
    // constructor shows it.
    const std::unique_ptr<QSettings> settings = OpenUserSettings(&m_settingsProblem);
    // A missing key or one that is not a whole number leaves ok false and yields the fallback, so
    // one bad entry does not spoil the others.
    const auto value = [&](const QString &key, int fallback) {
        bool ok = false;
        const int v = settings ? settings->value(key).toInt(&ok) : 0;
        return ok ? v : fallback;
    };
    m_loading = true;
    // The fields clamp what a hand-edited file puts out of range.
    m_wpm->setValue(value(kWpmKey, defaults.Wpm));
    // Needs m_wpm set first, as it is limited by the value that field accepted after clamping. A
    // stored pair of 20 and 30 WPM loads as 20 and 20.
    m_effectiveWpm->setValue(std::min(value(kEffectiveWpmKey, defaults.EffectiveWpm), m_wpm->value()));
    m_tone->setValue(value(kToneKey, defaults.ToneHz));
    m_volume->setValue(value(kVolumeKey, defaults.VolumePercent));
    m_rise->setValue(value(kRiseKey, defaults.RiseMs));
    m_loading = false;
}

// Without a settings file the values simply last as long as the dialog.
void ListenDialog::storeSettings() const
{
    const std::unique_ptr<QSettings> settings = OpenUserSettings();
    if (!settings)
        return;
    settings->setValue(kWpmKey, m_wpm->value());
    settings->setValue(kEffectiveWpmKey, m_effectiveWpm->value());
    settings->setValue(kToneKey, m_tone->value());
    settings->setValue(kVolumeKey, m_volume->value());
    settings->setValue(kRiseKey, m_rise->value());
}

void ListenDialog::settingsChanged()
{
    // Loading must not store fields that are only partly filled. The setValue calls below re-enter
    // this slot too; that ends after one level, because by then the two speeds are equal.
    if (m_loading)
        return;
    // The effective speed never exceeds the character speed: lowering the
    // one pulls the other down with it, raising the effective speed past
    // the character speed raises that too.
    if (sender() == m_effectiveWpm && m_effectiveWpm->value() > m_wpm->value())
        m_wpm->setValue(m_effectiveWpm->value());
    // With 20 and 15 WPM, lowering the character speed to 12 brings the effective speed to 12 as
    // well.
    if (m_effectiveWpm->value() > m_wpm->value())
        m_effectiveWpm->setValue(m_wpm->value());
    storeSettings();

    // The length shown is that of the next Play from the start.
    try {
        // The renderer is built only to learn the length. It throws for a text it cannot play, and
        // m_textPlayable then keeps Play disabled until a later change succeeds.
        m_totalSamples = keyquill::MorseRenderer(m_text, Settings()).TotalSamples();
        m_textPlayable = true;
    } catch (const std::exception &error) {
        m_totalSamples = 0;
        m_textPlayable = false;
        showMessage(tr("Этот текст нельзя озвучить: %1").arg(QString::fromUtf8(error.what())));
    }
    updatePlayback();
}

// The lost flag disables Play once the player is stopped; updateOutput or the player's recovered
// signal lifts it.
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
    // The earlier state is kept to tell an output that has just appeared from one that was there
    // before. Only the former clears the message, so plugging in a second device does not wipe an
    // unrelated one.
    const bool had = m_hasOutput;
    m_hasOutput = !MorsePlayer::OutputDevice().isNull();
    if (m_hasOutput)
        m_outputLost = false;
    if (!m_hasOutput) {
        showMessage(tr("Звук не воспроизводится: нет звукового устройства или звукового сервера. "
                       "Сохранить звук в файл можно."));
    } else if (!had) {
        showMessage(QString());
    }
    updatePlayback();
}

// The one place that sets the controls from the state. It is cheap to repeat and is called after
// anything that may have changed that state, progress included.
void ListenDialog::updatePlayback()
{
    const MorsePlayer::State state = m_player->state();
    switch (state) {
    case MorsePlayer::State::Stopped:
        m_playPause->setText(tr("Воспроизвести"));
        break;
    case MorsePlayer::State::Playing:
        m_playPause->setText(tr("Пауза"));
        break;
    case MorsePlayer::State::Paused:
        m_playPause->setText(tr("Продолжить"));
        break;
    }
    const bool stopped = state == MorsePlayer::State::Stopped;
    // While playing or paused the button has to stay usable for Pause and Resume, whatever the
    // flags say; they matter only for a new start.
    m_playPause->setEnabled(!stopped || (m_hasOutput && !m_outputLost && m_textPlayable));
    m_stop->setEnabled(!stopped);

    // During playback the figures come from the player, since the fields may have changed since it
    // started. When stopped they describe the next start.
    const int rate = stopped ? Settings().SampleRate : m_player->SampleRate();
    const std::int64_t total = stopped ? m_totalSamples : m_player->TotalSamples();
    const std::int64_t played = stopped ? 0 : m_player->PlayedSamples();
    // Milliseconds: an hour of sound still fits the bar's int.
    m_progress->setRange(0, static_cast<int>(total * 1000 / rate));
    // Multiplied in 64 bits before the cast: 2400000 samples at 48000 a second make 50000 ms. The
    // range is set first, because the bar ignores a value outside it.
    m_progress->setValue(static_cast<int>(played * 1000 / rate));
    m_time->setText(minutesSeconds(played, rate) + QStringLiteral(" / ")
                    + minutesSeconds(total, rate));
}

// Replaces whatever was shown; an empty string hides the label.
void ListenDialog::showMessage(const QString &message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}

void ListenDialog::playPauseClicked()
{
    switch (m_player->state()) {
    case MorsePlayer::State::Stopped:
        // An earlier failure is cleared before the new attempt, so that what stands there
        // afterwards belongs to this one.
        showMessage(QString());
        // Caught here, because an exception must not leave a slot and pass through Qt's event
        // loop.
        try {
            m_player->Play(m_text, Settings());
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

void ListenDialog::stopClicked()
{
    m_player->Stop();
    updatePlayback();
}

void ListenDialog::saveSoundClicked()
{
    // As with Play, no exception may escape into Qt. By the time the error is shown, unwinding has
    // already put the normal cursor back.
    try {
        saveSound();
    } catch (const std::exception &error) {
        showError(this, error);
    }
}

void ListenDialog::saveSound()
{
    // Without a settings file the dialog just offers the default folder.
    std::unique_ptr<QSettings> stored = OpenUserSettings();
    if (!stored)
        stored = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
    QSettings &settings = *stored;
    // The folder last used, if it still exists, then the documents folder, then the home folder.
    QString folder = settings.value(kSoundFolderKey).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();

    QFileDialog dialog(this, tr("Сохранить звук"), folder);
    // Qt's own dialog, as for the text: it looks the same everywhere, and the
    // question about an existing file is the program's own.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const SoundFilter &f : kSoundFilters)
        filters << tr(f.filter);
    dialog.setNameFilters(filters);
    // An unknown filter gives index -1, which is raised to 0 and so yields the first type, wav.
    const auto suffixOf = [&](const QString &filter) {
        const qsizetype i = filters.indexOf(filter);
        return QString::fromLatin1(kSoundFilters[static_cast<std::size_t>(std::max<qsizetype>(i, 0))].suffix);
    };
    // What is stored is the translated filter text. One saved under another interface language may
    // not be in the list, and then the dialog keeps its own first choice.
    const QString lastFilter = settings.value(kSoundFilterKey).toString();
    if (filters.contains(lastFilter))
        dialog.selectNameFilter(lastFilter);
    // Set once for the filter selected now and again on each change of filter, so that a name
    // typed without a suffix gets the one of the type on screen.
    dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&](const QString &filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;

    QString fileName = dialog.selectedFiles().constFirst();
    // A name with a dot of its own ("lesson.v2") gets no default suffix from
    // the dialog; the chosen type's suffix makes it a sound file.
    if (!keyquill::SoundFormatFromPath(QFile::encodeName(fileName).toStdString()))
        fileName += QLatin1Char('.') + suffixOf(dialog.selectedNameFilter());
    // Next time the dialog offers the type written now, typed or chosen.
    const QString written = QFileInfo(fileName).suffix().toLower();
    // The type is taken from the final name, not from the filter: "a.MP3" typed while FLAC is
    // selected stores the MP3 filter. A suffix not in the table leaves the stored filter alone.
    for (const SoundFilter &f : kSoundFilters) {
        if (written == QLatin1String(f.suffix))
            settings.setValue(kSoundFilterKey, tr(f.filter));
    }
    // Remembered before the question about replacing, so the folder is kept even if the user then
    // declines.
    settings.setValue(kSoundFolderKey, QFileInfo(fileName).absolutePath());

    // Asked only now because the name may have gained a suffix above; the file to protect is the
    // one that will be written.
    if (QFileInfo::exists(fileName) && !confirmReplace(this, fileName))
        return;
    // A renderer apart from the player's, made with the fields as they are now, so a sound still
    // playing may have other settings. It is built before the cursor changes, as it can throw.
    keyquill::MorseRenderer renderer(m_text, Settings());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor when the function is left, also when writing throws; otherwise the wait
    // cursor would stay for the whole program.
    struct RestoreCursor
    {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    keyquill::WriteSoundFile(QFile::encodeName(fileName).toStdString(), renderer);
}
