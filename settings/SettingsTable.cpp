// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsTable.h"

#include "settings/UserSettings.h"

#include "core/BandConditions.h"
#include "core/Course.h"
#include "core/Material.h"

#include <QCoreApplication>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// Builds the table of settings and does the checked reading and writing on top of it. A read makes
// the key from the table's entry and the learner, opens the file anew, tests what it finds against
// the entry, queues a line for a value it must refuse, and in most cases notes in m_taken what the
// session goes on with. Write compares against that note, so a setting has to be read, or declared
// with Took, before a Write can tell an unchanged value from a new one.
QString latin(std::string_view name)
{
    // The length is passed along because a string_view need not end in a zero byte.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The context has to match the one in the table's QT_TRANSLATE_NOOP marks: Unusable holds the
// untranslated source text, and it is looked up here only when a message is made.
QString said(const char *text)
{
    return QCoreApplication::translate("ListenDialog", text);
}

// The entries must stand in the order of Setting, since EntryOf uses the enumerator as an index.
// The lists of choices come from the core, so a preset, material or course added there is accepted
// here without a change.
std::vector<SettingEntry> makeTable()
{
    using keyquill::MorseSetting;
    // The sound's ranges and defaults are the renderer's, as the command
    // line's options take them.
    const auto sound = [](Setting id, const char *key, MorseSetting morse) {
        const keyquill::MorseSettingRange &range = keyquill::MorseRange(morse);
        return SettingEntry{.Id = id,
                           .Key = key,
                           .Scope = SettingScope::LearnerSinceShared,
                           .Type = SettingType::Number,
                           .Default = keyquill::MorseDefault(morse),
                           .Minimum = range.Min,
                           .Maximum = range.Max};
    };

    // The default is the front of this list, so the first preset is the default and "custom" has
    // to be appended after the presets.
    QStringList conditions;
    for (const keyquill::BandPreset &preset : keyquill::BandPresets())
        conditions << latin(preset.Id);
    conditions << QStringLiteral("custom");
    QStringList materials;
    for (const keyquill::Material material : keyquill::kMaterials)
        materials << latin(keyquill::MaterialName(material));
    // The empty name comes first and stands for no course chosen; being one of the choices, it
    // passes the check in Choice when the file holds it.
    QStringList courses = {QString()};
    for (const keyquill::Course &course : keyquill::Courses())
        courses << latin(course.Name);

    return {
        sound(Setting::Wpm, "Listen/Wpm", MorseSetting::Wpm),
        sound(Setting::EffectiveWpm, "Listen/EffectiveWpm", MorseSetting::EffectiveWpm),
        sound(Setting::ToneHz, "Listen/ToneHz", MorseSetting::ToneHz),
        sound(Setting::VolumePercent, "Listen/VolumePercent", MorseSetting::VolumePercent),
        sound(Setting::RiseMs, "Listen/RiseMs", MorseSetting::RiseMs),
        {.Id = Setting::Conditions,
         .Key = "Listen/Conditions",
         .Scope = SettingScope::LearnerSinceShared,
         .Type = SettingType::Choice,
         .Default = conditions.front(),
         .Choices = conditions},
        // The learner's own conditions, read and checked as the renderer
        // takes them, and kept as BandSettingsText writes them.
        {.Id = Setting::CustomConditions,
         .Key = "Listen/CustomConditions",
         .Scope = SettingScope::LearnerSinceShared,
         .Type = SettingType::Text,
         .Default = QString(),
         .Normal = [](const QString &text) -> std::optional<QString> {
             // Text that parses can still be refused: a result from ValidateBandSettings is an
             // objection. Accepted text is written out again from the parsed values, so that
             // different spellings of the same conditions compare equal in Write.
             const auto parsed = keyquill::ParseBandSettings(text.toStdString());
             if (!parsed || keyquill::ValidateBandSettings(*parsed))
                 return std::nullopt;
             return QString::fromStdString(keyquill::BandSettingsText(*parsed));
         },
         .Unusable = QT_TRANSLATE_NOOP("ListenDialog", "свои условия приёма не читаются; пока взят чистый сигнал")},
        {.Id = Setting::Material,
         .Key = "Listen/Material",
         .Scope = SettingScope::LearnerSinceShared,
         .Type = SettingType::Choice,
         .Default = materials.front(),
         .Choices = materials},
        // Room at first for the settings, the playback and the check of a
        // 50-group text with its key, group under group, without scrolling.
        {.Id = Setting::DialogSize,
         .Key = "Listen/Size",
         .Scope = SettingScope::Shared,
         .Type = SettingType::Size,
         .Default = QSize(660, 860),
         .Unusable = QT_TRANSLATE_NOOP("ListenDialog", "не размер окна; пока взят обычный")},
        {.Id = Setting::SoundFolder,
         .Key = "Listen/SoundFolder",
         .Scope = SettingScope::Shared,
         .Type = SettingType::Text,
         .Default = QString()},
        {.Id = Setting::SoundFilter,
         .Key = "Listen/SoundFilter",
         .Scope = SettingScope::Shared,
         .Type = SettingType::Text,
         .Default = QString()},
        {.Id = Setting::Learner,
         .Key = "Course/Learner",
         .Scope = SettingScope::Shared,
         .Type = SettingType::Id,
         .Default = qint64(1),
         .Unusable = QT_TRANSLATE_NOOP("ListenDialog", "такого ученика нет; пока выбран «%1»")},
        {.Id = Setting::RunMinutes,
         .Key = "Course/RunMinutes",
         .Scope = SettingScope::Shared,
         .Type = SettingType::Number,
         .Default = 2,
         .Minimum = 1,
         .Maximum = 30},
        {.Id = Setting::GatePercent,
         .Key = "Course/GatePercent",
         .Scope = SettingScope::Shared,
         .Type = SettingType::Number,
         .Default = keyquill::kDefaultGatePercent,
         .Minimum = keyquill::kMinGatePercent,
         .Maximum = keyquill::kMaxGatePercent},
        {.Id = Setting::Course,
         .Key = "Course",
         .Scope = SettingScope::Learner,
         .Type = SettingType::Choice,
         .Default = QString(),
         .Choices = courses},
        {.Id = Setting::SpeedLadder,
         .Key = "SpeedLadder",
         .Scope = SettingScope::Learner,
         .Type = SettingType::Flag,
         .Default = false},
    };
}

}  // namespace

std::span<const SettingEntry> SettingsTable()
{
    // Built on the first call and kept until the program ends, so the span and the references from
    // EntryOf stay valid. When the order check throws, nothing is kept and the next call builds
    // the table again.
    static const std::vector<SettingEntry> table = [] {
        std::vector<SettingEntry> made = makeTable();
        // Catches an entry out of place before any lookup can return its neighbour. With ToneHz
        // (2) left out, VolumePercent (3) would stand at index 2 and the check would throw.
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (static_cast<std::size_t>(made[i].Id) != i)
                throw std::logic_error("the settings table is not in the order of Setting");
        }
        return made;
    }();
    return table;
}

const SettingEntry &EntryOf(Setting setting)
{
    return SettingsTable()[static_cast<std::size_t>(setting)];
}

QString LearnerGroup(qint64 learner)
{
    return QStringLiteral("Learner%1").arg(learner);
}

QString SettingKey(Setting setting, qint64 learner)
{
    const SettingEntry &entry = EntryOf(setting);
    const QString key = QLatin1String(entry.Key);
    // A scope that breaks out of the switch gets the learner's group in front. QSettings takes the
    // slash as a group separator, which lets RemoveLearner drop all those keys in one call.
    switch (entry.Scope) {
    case SettingScope::Shared:
        return key;
    case SettingScope::LearnerSinceShared:
        if (learner == 1)
            return key;
        break;
    case SettingScope::Learner:
        break;
    }
    return LearnerGroup(learner) + QLatin1Char('/') + key;
}

// Reads past CheckedSettings, so no problem is queued and nothing is noted as taken.
QString CurrentLearnerCourse()
{
    const std::unique_ptr<QSettings> settings = OpenUserSettings();
    if (!settings)
        return {};
    bool ok = false;
    // A missing key gives 1 through the default, and text that is no number gives 1 through ok
    // below.
    const qlonglong learner = settings->value(SettingKey(Setting::Learner), 1).toLongLong(&ok);
    const QString course = settings->value(SettingKey(Setting::Course, ok ? learner : 1)).toString();
    // The stored name is passed on only when FindCourse knows it, so the caller gets either a
    // usable ladder or an empty string.
    return keyquill::FindCourse(course.toStdString()) ? course : QString();
}

// Nothing is opened here; an empty path makes OpenUserSettings choose the user's own file at each
// call.
CheckedSettings::CheckedSettings(QString path) : m_path(std::move(path)) {}

// Opens the file only for the message and lets the result go at once.
QString CheckedSettings::FileProblem() const
{
    QString problem;
    OpenUserSettings(&problem, m_path);
    return problem;
}

// Asking contains first keeps a key stored with an empty value apart from one that is absent: the
// first is checked and may be reported, the second gives the default silently.
std::optional<QVariant> CheckedSettings::stored(const QString &key) const
{
    const std::unique_ptr<QSettings> file = OpenUserSettings(nullptr, m_path);
    if (!file || !file->contains(key))
        return std::nullopt;
    return file->value(key);
}

QString CheckedSettings::Shown(const QVariant &value)
{
    // A list of several strings and a size both turn into empty text under QVariant::toString, so
    // each is spelt out. A list arises when the INI file holds an unquoted comma.
    QString text;
    if (value.typeId() == QMetaType::QStringList)
        text = value.toStringList().join(QStringLiteral(", "));
    else if (value.typeId() == QMetaType::QSize)
        text = QStringLiteral("@Size(%1 %2)").arg(value.toSize().width()).arg(value.toSize().height());
    else
        text = value.toString();
    // One line, and short enough for a message: a pasted page or a line
    // break would take the dialog's whole height.
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QChar(0xFFFD);
    }
    constexpr qsizetype kShownLength = 60;
    // A text of 200 characters becomes its first 60 and an ellipsis; one of exactly 60 is left
    // whole.
    if (text.size() > kShownLength)
        text = text.left(kShownLength) + QChar(0x2026);
    return text;
}

void CheckedSettings::report(const QString &key, const QVariant &value, const QString &explanation)
{
    const QString shown = Shown(value);
    // The value is part of what is remembered, so a second bad value put under the same key during
    // the session is reported as well.
    if (m_said.contains(key + QLatin1Char('=') + shown))
        return;
    m_said.insert(key + QLatin1Char('=') + shown);
    // The three texts go into a single arg call, which fills the places in one pass: a "%2" inside
    // the user's value stays as it is and is not taken for a placeholder.
    m_problems << said("Настройка %1 = «%2»: %3.").arg(key, shown, explanation);
}

// Shared by Number and by Sound, which needs a fallback other than the table's. For RunMinutes (1
// to 30, default 2) a stored 45 gives 30, 0 gives 1 and "abc" gives 2, each with a message.
int CheckedSettings::number(const QString &key, int fallback, int minimum, int maximum)
{
    int taken = fallback;
    if (const std::optional<QVariant> value = stored(key)) {
        bool ok = false;
        // Read as 64 bits, so that 5000000000 counts as out of range and is taken at the maximum;
        // read as an int it would fail as no number and give the default.
        const qlonglong number = value->toString().trimmed().toLongLong(&ok);
        if (!ok) {
            report(key, *value, said("не число; пока взято %1").arg(fallback));
        } else if (number < minimum || number > maximum) {
            // Clamped while still 64 bits wide, since narrowing first could turn a huge number
            // into one within range.
            taken = static_cast<int>(std::clamp<qlonglong>(number, minimum, maximum));
            report(key, *value, said("вне пределов %1–%2; пока взято %3").arg(minimum).arg(maximum).arg(taken));
        } else {
            taken = static_cast<int>(number);
        }
    }
    // The value in use is noted, not the one in the file: with 45 stored and 30 taken, writing 30
    // back leaves the 45 alone.
    m_taken.insert(key, taken);
    return taken;
}

int CheckedSettings::Number(Setting setting, qint64 learner)
{
    const SettingEntry &entry = EntryOf(setting);
    return number(SettingKey(setting, learner), entry.Default.toInt(), entry.Minimum, entry.Maximum);
}

bool CheckedSettings::Flag(Setting setting, qint64 learner)
{
    const QString key = SettingKey(setting, learner);
    const bool fallback = EntryOf(setting).Default.toBool();
    bool taken = fallback;
    if (const std::optional<QVariant> value = stored(key)) {
        // The INI format keeps a flag as text, so the words are compared here, without regard to
        // case or surrounding spaces; QVariant::toBool would take any other non-empty word as
        // true.
        const QString text = value->toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1")) {
            taken = true;
        } else if (text == QLatin1String("false") || text == QLatin1String("0")) {
            taken = false;
        } else {
            report(key, *value,
                   said("не true и не false; пока взято %1")
                       .arg(fallback ? QStringLiteral("true") : QStringLiteral("false")));
        }
    }
    m_taken.insert(key, taken);
    return taken;
}

QString CheckedSettings::Choice(Setting setting, qint64 learner, const QString &fallbackShown)
{
    const SettingEntry &entry = EntryOf(setting);
    const QString key = SettingKey(setting, learner);
    QString taken = entry.Default.toString();
    if (const std::optional<QVariant> value = stored(key)) {
        // The spelling must match exactly, case included. A value with an unquoted comma arrives
        // as a list and fails the type test.
        if (value->typeId() == QMetaType::QString && entry.Choices.contains(value->toString()))
            taken = value->toString();
        else
            report(key, *value, said("такого значения нет; пока взято: %1").arg(fallbackShown));
    }
    m_taken.insert(key, taken);
    return taken;
}

std::optional<QString> CheckedSettings::Text(Setting setting, qint64 learner)
{
    const SettingEntry &entry = EntryOf(setting);
    const QString key = SettingKey(setting, learner);
    const std::optional<QVariant> value = stored(key);
    // The default goes through Normal like a stored text, so both are noted in the same form.
    const QString text = value ? value->toString() : entry.Default.toString();
    // What the session takes is the text as the program writes it, so that
    // writing back what was read writes nothing.
    const std::optional<QString> normal = entry.Normal ? entry.Normal(text) : std::optional<QString>(text);
    // A default that Normal refuses is not reported, for the file holds nothing to name. Entries
    // without Normal never get here, so their null Unusable is never translated.
    if (!normal && value)
        report(key, *value, said(entry.Unusable));
    // The normal form is noted, or the raw text when it was refused, while the caller is handed
    // the text as stored.
    m_taken.insert(key, normal.value_or(text));
    return normal ? std::optional<QString>(text) : std::nullopt;
}

QSize CheckedSettings::Size(Setting setting)
{
    const SettingEntry &entry = EntryOf(setting);
    const QString key = SettingKey(setting);
    if (const std::optional<QVariant> value = stored(key)) {
        // QSettings gives a QSize only for a value written in its own "@Size(...)" form; a size
        // with a width or height of zero or less counts as empty.
        if (value->typeId() == QMetaType::QSize && !value->toSize().isEmpty())
            return value->toSize();
        report(key, *value, said(entry.Unusable));
    }
    // What the session takes is the caller's to say (Took): a window fits
    // the size to the screen first.
    return entry.Default.toSize();
}

qint64 CheckedSettings::Id(Setting setting, const std::function<bool(qint64)> &known, qint64 fallback,
                           bool sayUnknown, const QString &fallbackName)
{
    const QString key = SettingKey(setting);
    qint64 taken = fallback;
    if (const std::optional<QVariant> value = stored(key)) {
        bool ok = false;
        const qint64 id = value->toString().trimmed().toLongLong(&ok);
        // known is asked only about a real number. Text that is no number is reported even when
        // sayUnknown is false, because that needs no history to judge.
        if (ok && known(id))
            taken = id;
        else if (sayUnknown || !ok)
            report(key, *value, said(EntryOf(setting).Unusable).arg(fallbackName));
    }
    m_taken.insert(key, taken);
    return taken;
}

keyquill::MorseSettings CheckedSettings::Sound(qint64 learner)
{
    keyquill::MorseSettings sound;
    // The character speed is read first, as the effective speed's fallback and upper limit both
    // depend on it.
    sound.Wpm = Number(Setting::Wpm, learner);
    // The effective speed never exceeds the character speed: with none in
    // the file it is the default or, when that is higher, the character
    // speed; one higher in the file is pulled down to it.
    const SettingEntry &effective = EntryOf(Setting::EffectiveWpm);
    const QString effectiveKey = SettingKey(Setting::EffectiveWpm, learner);
    sound.EffectiveWpm = number(effectiveKey, std::min(effective.Default.toInt(), sound.Wpm), effective.Minimum,
                                effective.Maximum);
    // If the file holds 15 for the characters and 18 for the effective speed, both in range,
    // number returns 18 and it is lowered to 15 here.
    if (sound.EffectiveWpm > sound.Wpm) {
        // The file is opened again for the value to show, and another program may have removed the
        // key meanwhile; an empty value is shown then.
        report(effectiveKey, stored(effectiveKey).value_or(QVariant()),
               said("выше скорости знаков; пока взято %1").arg(sound.Wpm));
        sound.EffectiveWpm = sound.Wpm;
        // Replaces the 18 that number noted: otherwise WriteSound would see 15 as a change and
        // overwrite the user's value.
        m_taken.insert(effectiveKey, sound.EffectiveWpm);
    }
    sound.ToneHz = Number(Setting::ToneHz, learner);
    sound.VolumePercent = Number(Setting::VolumePercent, learner);
    sound.RiseMs = Number(Setting::RiseMs, learner);
    return sound;
}

// Each field goes through Write by itself, so changing the tone stores the tone alone and leaves a
// refused speed in the file as it was.
void CheckedSettings::WriteSound(const keyquill::MorseSettings &sound, qint64 learner)
{
    Write(Setting::Wpm, learner, sound.Wpm);
    Write(Setting::EffectiveWpm, learner, sound.EffectiveWpm);
    Write(Setting::ToneHz, learner, sound.ToneHz);
    Write(Setting::VolumePercent, learner, sound.VolumePercent);
    Write(Setting::RiseMs, learner, sound.RiseMs);
}

void CheckedSettings::Took(Setting setting, qint64 learner, const QVariant &value)
{
    // Size notes nothing itself, so without this call for the size really used, the first Write of
    // it would store it even if the user had not resized the window.
    m_taken.insert(SettingKey(setting, learner), value);
}

void CheckedSettings::Write(Setting setting, qint64 learner, const QVariant &value)
{
    const QString key = SettingKey(setting, learner);
    // A key not yet read or declared in this session has no note, so its value is stored whatever
    // it is.
    const auto taken = m_taken.constFind(key);
    if (taken != m_taken.constEnd() && *taken == value)
        return;
    const std::unique_ptr<QSettings> file = OpenUserSettings(nullptr, m_path);
    // Returns before the note is changed, so a later Write of the same value tries again.
    if (!file)
        return;
    // The change reaches the disk when file is destroyed at the end of this method; the note below
    // makes a repeat of the same value write nothing.
    file->setValue(key, value);
    m_taken.insert(key, value);
}

void CheckedSettings::RemoveLearner(qint64 learner)
{
    // The first learner's settings are everyone's keys: the first learner
    // stays.
    if (learner == 1)
        return;
    const std::unique_ptr<QSettings> file = OpenUserSettings(nullptr, m_path);
    if (!file)
        return;
    // The notes are matched with the slash added, so that removing learner 2 leaves those under
    // "Learner20/" in place.
    const QString group = LearnerGroup(learner);
    file->remove(group);
    // A learner added later may get the same number; what this one took is
    // not theirs.
    m_taken.removeIf([&](const auto &taken) { return taken.key().startsWith(group + QLatin1Char('/')); });
}

QString CheckedSettings::TakeProblems()
{
    // Only the waiting lines are emptied. m_said is kept, so a value already shown does not come
    // back at the next read.
    const QString problems = m_problems.join(QLatin1Char('\n'));
    m_problems.clear();
    return problems;
}

QString CheckedSettings::KeptNote()
{
    return said("В файле настроек эти значения остаются, пока вы не измените настройку.");
}
