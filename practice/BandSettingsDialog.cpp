// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/BandSettingsDialog.h"

#include "widgets/Ansi.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

using keyquill::BandDescriptor;
using keyquill::BandGroup;
using keyquill::BandValue;

// The item data that marks the learner's own conditions. It shares the list with the presets' Ids,
// so no preset may use it as its Id.
const QString kCustom = QStringLiteral("custom");

// The boxes the fields stand in, in two columns: the receiver on the left,
// the sender on the right.
struct GroupBox {
    BandGroup group;
    const char *title;
    const char *name;
    bool right;
};
// Each group that a descriptor names needs a row here, because the constructor reads the row it
// finds without a check. The order of the rows does not set the order of the boxes.
const GroupBox kGroups[] = {
    {BandGroup::Noise, "Шум", "NoiseBox", false},
    {BandGroup::Fading, "Замирания", "FadingBox", false},
    {BandGroup::Interference, "Помехи", "InterferenceBox", false},
    {BandGroup::Fist, "Почерк", "FistBox", true},
    {BandGroup::Keying, "Манипуляция", "KeyingBox", true},
};

// A setting that may be absent (the noise) has its lowest value for that.
bool mayBeAbsent(const BandDescriptor &d, const std::vector<const BandDescriptor *> &modes)
{
    // A setting with modes needs no value set aside: there the choice of mode tells what applies.
    return d.Applies && modes.empty();
}

// The widget for a descriptor's value.
QWidget *valueWidget(const BandDescriptor &d, bool absent)
{
    // Built from pointer and length, so the descriptor's text needs no terminating zero.
    const QLatin1String name(d.Field.data(), static_cast<qsizetype>(d.Field.size()));
    QWidget *widget = nullptr;
    if (d.Kind == BandValue::Flag) {
        // A check box carries its own caption, so the constructor adds it without a label.
        widget = new QCheckBox(FromAnsi(d.Caption));
    } else if (!d.Allowed.empty() || d.Kind == BandValue::Choice) {
        auto *box = new QComboBox;
        // The value travels as the item's data and valueOf() reads it from there, so captions and
        // order may change freely.
        for (const int value : d.Allowed)
            box->addItem(QString::number(value), value);
        for (const keyquill::BandChoice &choice : d.Choices)
            box->addItem(FromAnsi(choice.Caption), choice.Value);
        widget = box;
    } else if (d.Decimals == 0) {
        auto *box = new QSpinBox;
        // One step below Min is set aside for "absent": with Min 3 and Max 30 the box runs from 2
        // to 30, and 2 means no value. Qt shows the special text at the minimum, so it stands for
        // that step, or for Min itself when nothing is set aside.
        box->setRange(static_cast<int>(d.Min) - (absent ? 1 : 0), static_cast<int>(d.Max));
        if (!d.Special.empty())
            box->setSpecialValueText(FromAnsi(d.Special));
        widget = box;
    } else {
        auto *box = new QDoubleSpinBox;
        // Comes before the range, since QDoubleSpinBox rounds the bounds to the decimals it has at
        // that moment.
        box->setDecimals(d.Decimals);
        box->setRange(d.Min, d.Max);
        box->setSingleStep(d.Step);
        widget = box;
    }
    widget->setObjectName(name);
    if (!d.Hint.empty()) {
        QString hint = FromAnsi(d.Hint);
        // Min fills %1 and Max fills %2. A hint without marks is left alone, as arg() would only
        // warn about it.
        if (hint.contains(QLatin1String("%1")))
            hint = hint.arg(d.Min).arg(d.Max);
        widget->setToolTip(hint);
        widget->setAccessibleDescription(hint);
    }
    return widget;
}

// The value a widget holds, as the descriptor takes it; nothing for an
// absent one.
std::optional<double> valueOf(const QWidget *widget, int decimals, bool absentAtLowest)
{
    if (const auto *check = qobject_cast<const QCheckBox *>(widget))
        return check->isChecked() ? 1 : 0;
    if (const auto *box = qobject_cast<const QComboBox *>(widget))
        return box->currentData().toInt();
    if (const auto *box = qobject_cast<const QSpinBox *>(widget)) {
        // Only a whole-number box has the extra lowest step, so only here can the answer be
        // nothing.
        if (absentAtLowest && box->value() == box->minimum())
            return std::nullopt;
        return box->value();
    }
    // As many decimals as the field shows: 0.3 is 0.3, not 0.29999.
    const double scale = std::pow(10.0, decimals);
    // With 2 decimals the scale is 100: 0.07 * 100 comes out a hair above 7, is rounded to 7, and
    // 7 / 100 is again the number written as 0.07.
    return std::round(qobject_cast<const QDoubleSpinBox *>(widget)->value() * scale) / scale;
}

// The reverse of valueOf(). No value unchecks a box, picks the item whose data is 0, and puts a
// spin box at its minimum, which valueOf() reads back as absent where that step is set aside.
void setValueOf(QWidget *widget, std::optional<double> value)
{
    if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        check->setChecked(value && *value != 0);
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // findData gives -1 for a value not in the list; max turns that into the first item, so
        // the list never stands empty-handed.
        combo->setCurrentIndex(std::max(0, combo->findData(value ? static_cast<int>(*value) : 0)));
    } else if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
        // Rounded, not cut: 14.9999 becomes 15, where a plain cast would give 14.
        spin->setValue(value ? static_cast<int>(std::lround(*value)) : spin->minimum());
    } else if (auto *decimal = qobject_cast<QDoubleSpinBox *>(widget)) {
        decimal->setValue(value.value_or(decimal->minimum()));
    }
}

}  // namespace

BandSettingsDialog::BandSettingsDialog(const keyquill::BandSettings &settings, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BandSettingsDlg"));
    setWindowTitle(tr("Условия приёма"));
    auto *layout = new QVBoxLayout(this);

    // What each field is called, for the labels, the screen reader and the
    // messages alike.
    const auto add = [](QFormLayout *form, const QString &caption, QWidget *field) {
        auto *label = new QLabel(caption);
        label->setBuddy(field);
        // The name a screen reader speaks, without the mnemonic's mark and the colon. accept()
        // also quotes it in its message.
        field->setAccessibleName(QString(caption).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
        form->addRow(label, field);
    };

    auto *top = new QFormLayout;
    m_preset = new QComboBox;
    m_preset->setObjectName(QStringLiteral("Preset"));
    for (const keyquill::BandPreset &preset : keyquill::BandPresets())
        m_preset->addItem(FromAnsi(preset.Name), QString::fromLatin1(preset.Id.data(), preset.Id.size()));
    m_preset->addItem(tr("Свои условия"), kCustom);
    add(top, tr("&Набор условий:"), m_preset);
    m_preset->view()->setAccessibleName(tr("Наборы условий"));
    layout->addLayout(top);

    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    layout->addLayout(columns);
    std::map<BandGroup, QFormLayout *> forms;
    // Finds a group's form or makes its box at first use, so within a column the boxes stand in
    // the order in which the table first names their groups.
    const auto form = [&](BandGroup group) {
        if (const auto found = forms.find(group); found != forms.end())
            return found->second;
        const GroupBox *g = std::find_if(std::begin(kGroups), std::end(kGroups),
                                         [group](const GroupBox &box) { return box.group == group; });
        auto *box = new QGroupBox(QString::fromUtf8(g->title));
        box->setObjectName(QLatin1String(g->name));
        auto *rows = new QFormLayout(box);
        (g->right ? right : left)->addWidget(box);
        forms[group] = rows;
        return rows;
    };

    // A field for each descriptor, in the table's order; the names of one
    // setting with modes make one field.
    const auto descriptors = keyquill::BandDescriptors();
    // Joins neighbours with the same Setting into one field. For settings A, B, B, C the second
    // pass starts at i = 1, next stops at 3, both B entries become modes, and the third pass goes
    // on from C. Entries of one setting must therefore stand side by side in the table.
    for (std::size_t i = 0; i < descriptors.size();) {
        Field field;
        // A pointer into the table, kept in m_fields, so the table has to outlive the dialog.
        field.descriptor = &descriptors[i];
        std::size_t next = i + 1;
        while (next < descriptors.size() && descriptors[next].Setting == descriptors[i].Setting)
            ++next;
        // A lone descriptor leaves modes empty, which is how the rest of the code knows a field
        // without modes.
        if (next - i > 1) {
            for (std::size_t k = i; k < next; ++k)
                field.modes.push_back(&descriptors[k]);
        }
        i = next;
        const BandDescriptor &d = *field.descriptor;
        QFormLayout *rows = form(d.Group);
        if (!field.modes.empty()) {
            field.mode = new QComboBox;
            field.mode->setObjectName(QLatin1String(d.Field.data(), static_cast<qsizetype>(d.Field.size())));
            // The data is the index into field.modes, which Settings() and modeChanged() use to
            // find the chosen descriptor.
            for (std::size_t k = 0; k < field.modes.size(); ++k)
                field.mode->addItem(FromAnsi(field.modes[k]->ModeCaption), static_cast<int>(k));
            add(rows, FromAnsi(d.Caption), field.mode);
            field.mode->view()->setAccessibleName(FromAnsi(d.List));
            // Index 1 exists, as modes holds at least two entries here. Caption, decimals and hint
            // come from this mode for good; range and step are replaced by modeChanged(). It must
            // have decimals, since modeChanged() expects a QDoubleSpinBox.
            const BandDescriptor &value = *field.modes[1];
            field.value = valueWidget(value, false);
            add(rows, FromAnsi(value.Caption), field.value);
        } else {
            field.value = valueWidget(d, mayBeAbsent(d, field.modes));
            if (d.Kind == BandValue::Flag) {
                rows->addRow(field.value);
            } else {
                add(rows, FromAnsi(d.Caption), field.value);
                if (auto *box = qobject_cast<QComboBox *>(field.value))
                    box->view()->setAccessibleName(FromAnsi(d.List));
            }
        }
        m_fields.push_back(field);
    }
    right->addStretch();

    m_problem = new QLabel;
    // Shown as it is, so that characters such as "<" in a message are not taken for markup.
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setObjectName(QStringLiteral("Problem"));
    m_problem->setWordWrap(true);
    m_problem->setVisible(false);
    layout->addWidget(m_problem);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Готово"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
    layout->addWidget(buttons);
    // Goes to the dialog's own accept(), which closes it only if the settings are valid.
    connect(buttons, &QDialogButtonBox::accepted, this, &BandSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Done before the connections below, so filling sets off no slots; fill() itself calls what is
    // needed to grey fields and pick the preset.
    fill(settings);

    connect(m_preset, &QComboBox::currentIndexChanged, this, &BandSettingsDialog::presetChosen);
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const Field &field = m_fields[i];
        if (field.mode)
            connect(field.mode, &QComboBox::currentIndexChanged, this, [this, i] { modeChanged(m_fields[i]); });
        if (auto *spin = qobject_cast<QSpinBox *>(field.value))
            connect(spin, &QSpinBox::valueChanged, this, &BandSettingsDialog::fieldsChanged);
        else if (auto *decimal = qobject_cast<QDoubleSpinBox *>(field.value))
            connect(decimal, &QDoubleSpinBox::valueChanged, this, &BandSettingsDialog::fieldsChanged);
        else if (auto *combo = qobject_cast<QComboBox *>(field.value))
            connect(combo, &QComboBox::currentIndexChanged, this, &BandSettingsDialog::fieldsChanged);
        else if (auto *check = qobject_cast<QCheckBox *>(field.value))
            connect(check, &QCheckBox::toggled, this, &BandSettingsDialog::fieldsChanged);
    }
}

// Starts from the defaults and lets each field write its part. An absent value writes nothing, so
// the default stays. Greyed fields are read like the others, so their values are kept.
keyquill::BandSettings BandSettingsDialog::Settings() const
{
    keyquill::BandSettings s;
    for (const Field &field : m_fields) {
        // With modes, the chosen mode's descriptor does the writing, not the first one's.
        const BandDescriptor *d = field.mode ? field.modes[static_cast<std::size_t>(field.mode->currentData().toInt())]
                                             : field.descriptor;
        if (const auto value = valueOf(field.value, d->Decimals, mayBeAbsent(*d, field.modes)))
            d->Set(s, *value);
    }
    return s;
}

void BandSettingsDialog::fill(const keyquill::BandSettings &s)
{
    // While the fields are half filled they are a mix of old and new settings, which must not be
    // matched to a preset.
    m_filling = true;
    for (const Field &field : m_fields) {
        if (field.mode) {
            std::size_t mode = 0;
            // Takes the first mode that applies; the last one is the fallback and isn't asked.
            while (mode + 1 < field.modes.size() && !field.modes[mode]->AppliesTo(s))
                ++mode;
            field.mode->setCurrentIndex(static_cast<int>(mode));
            // Called directly, because setCurrentIndex signals nothing when the index stays the
            // same. It must come before the value is set: the box would clamp the value to the
            // range of the mode before.
            modeChanged(field);
        }
        const BandDescriptor &d = *field.descriptor;
        // Nothing is passed only for a setting that may be absent and does not apply, and the
        // widget then goes to its lowest value.
        setValueOf(field.value, field.mode || !mayBeAbsent(d, field.modes) || d.AppliesTo(s) ? std::optional(d.Get(s))
                                                                                           : std::nullopt);
    }
    // Lowered before the last call, so that this one does look for the preset.
    m_filling = false;
    fieldsChanged();
}

void BandSettingsDialog::modeChanged(const Field &field)
{
    // Each mode has its range (slow fading and flutter); a value of another
    // is put to a typical one of this, and a mode that only keeps the value
    // (no fading) greys it out.
    const BandDescriptor &mode = *field.modes[static_cast<std::size_t>(field.mode->currentData().toInt())];
    auto *box = qobject_cast<QDoubleSpinBox *>(field.value);
    // Read before the range changes, as setRange clamps. With 0.3 in the box and a new range of 5
    // to 20, the box would already hold 5 and look valid; the old 0.3 shows that Typical is due.
    const double value = box->value();
    // The range and the value may each signal a change; they are held back, and fieldsChanged()
    // runs once at the end.
    const QSignalBlocker quiet(box);
    box->setRange(mode.Min, mode.Max);
    box->setSingleStep(mode.Step);
    if (value < box->minimum() || value > box->maximum())
        box->setValue(mode.Typical);
    box->setEnabled(mode.Checked);
    fieldsChanged();
}

void BandSettingsDialog::fieldsChanged()
{
    const keyquill::BandSettings settings = Settings();
    // Runs during filling too, and after modeChanged() has set its own greying, so for a field
    // with GreyWithoutNeed the need decides. Such a descriptor must have Needs set.
    for (const Field &field : m_fields)
        if (field.descriptor->GreyWithoutNeed)
            field.value->setEnabled(field.descriptor->Needs(settings));
    if (m_filling)
        return;
    // A message from a refused accept() goes away at the next change, since it may no longer hold.
    m_problem->setVisible(false);
    // The preset these settings are, or the learner's own.
    const keyquill::BandPreset *preset = keyquill::MatchingBandPreset(settings);
    // Otherwise showing the match would run presetChosen(), which would fill the fields again in
    // the middle of the learner's edit.
    const QSignalBlocker quiet(m_preset);
    m_preset->setCurrentIndex(
        m_preset->findData(preset ? QString::fromLatin1(preset->Id.data(), preset->Id.size()) : kCustom));
}

void BandSettingsDialog::presetChosen()
{
    const keyquill::BandPreset *preset =
        keyquill::FindBandPreset(m_preset->currentData().toString().toStdString());
    // The learner's own conditions are no preset, so choosing them leaves the fields as they are.
    if (preset)
        fill(preset->Settings);
}

void BandSettingsDialog::accept()
{
    const keyquill::BandSettings settings = Settings();
    const auto problem = keyquill::ValidateBandSettings(settings);
    if (!problem) {
        QDialog::accept();
        return;
    }
    // Compared by Setting, which all modes of a field share, so a problem in any mode finds its
    // field. The setting reported must be one from the table, as the result is used without a
    // check.
    const auto field = std::find_if(m_fields.begin(), m_fields.end(),
                                    [&](const Field &f) { return f.descriptor->Setting == problem->Setting; });
    const BandDescriptor &d = *field->descriptor;
    QString message;
    // An unmet need is named first, if it has a caption, because then the value itself may be
    // within its limits. Otherwise the message quotes the field's name.
    if (d.Needs && !d.Needs(settings) && !d.NeedCaption.empty())
        message = FromAnsi(d.NeedCaption);
    else
        message = tr("«%1»: значение вне допустимых пределов.").arg(field->value->accessibleName());
    m_problem->setText(message);
    m_problem->setVisible(true);
    // The dialog stays open with the cursor in the field to correct.
    field->value->setFocus();
}
