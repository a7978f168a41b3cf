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

#include <cmath>

namespace {

const QString kCustom = QStringLiteral("custom");

// Below the lowest SNR: no noise at all.
constexpr int kNoNoise = static_cast<int>(keyquill::kMinSnrDb) - 1;

QSpinBox *spin(const char *name, int minimum, int maximum)
{
    auto *box = new QSpinBox;
    box->setObjectName(QLatin1String(name));
    box->setRange(minimum, maximum);
    return box;
}

QDoubleSpinBox *decimalSpin(const char *name, double minimum, double maximum, double step)
{
    auto *box = new QDoubleSpinBox;
    box->setObjectName(QLatin1String(name));
    box->setDecimals(2);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    return box;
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

    // Two columns of groups: the receiver on the left, the sender on the right.
    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    layout->addLayout(columns);
    const auto group = [](QVBoxLayout *column, const QString &title, const char *name) {
        auto *box = new QGroupBox(title);
        box->setObjectName(QLatin1String(name));
        auto *form = new QFormLayout(box);
        column->addWidget(box);
        return form;
    };

    QFormLayout *noise = group(left, tr("Шум"), "NoiseBox");
    m_snr = spin("Snr", kNoNoise, static_cast<int>(keyquill::kMaxSnrDb));
    m_snr->setSpecialValueText(tr("без шума"));
    m_snr->setToolTip(tr("Мощность тона к мощности шума в полосе 500 Гц вокруг тона, от %1 до %2 дБ")
                          .arg(keyquill::kMinSnrDb)
                          .arg(keyquill::kMaxSnrDb));
    m_snr->setAccessibleDescription(m_snr->toolTip());
    add(noise, tr("&Сигнал/шум, дБ:"), m_snr);
    m_filter = new QComboBox;
    m_filter->setObjectName(QStringLiteral("FilterHz"));
    for (const int hz : keyquill::kFilterBandwidthsHz)
        m_filter->addItem(QString::number(hz), hz);
    add(noise, tr("&Полоса фильтра, Гц:"), m_filter);
    m_filter->view()->setAccessibleName(tr("Полосы фильтра"));

    QFormLayout *fading = group(left, tr("Замирания"), "FadingBox");
    m_fading = new QComboBox;
    m_fading->setObjectName(QStringLiteral("Fading"));
    m_fading->addItem(tr("нет"), static_cast<int>(keyquill::Fading::Off));
    m_fading->addItem(tr("QSB (медленные)"), static_cast<int>(keyquill::Fading::Qsb));
    m_fading->addItem(tr("флаттер (авроральные)"), static_cast<int>(keyquill::Fading::Flutter));
    add(fading, tr("&Замирания:"), m_fading);
    m_fading->view()->setAccessibleName(tr("Виды замираний"));
    m_fadingHz = decimalSpin("FadingHz", keyquill::kMinQsbHz, keyquill::kMaxQsbHz, 0.05);
    add(fading, tr("Полоса з&амираний, Гц:"), m_fadingHz);
    m_depth = spin("FadingDepth", keyquill::kMinFadingDepthPercent, keyquill::kMaxFadingDepthPercent);
    add(fading, tr("&Глубина замираний, %:"), m_depth);

    QFormLayout *interference = group(left, tr("Помехи"), "InterferenceBox");
    m_qrn = decimalSpin("Qrn", 0, keyquill::kMaxQrnPerMinute, 1);
    add(interference, tr("&Трески (QRN) в минуту:"), m_qrn);
    m_qrm = spin("Qrm", 0, keyquill::kMaxQrmStations);
    add(interference, tr("Др&угие станции (QRM):"), m_qrm);

    QFormLayout *fist = group(right, tr("Почерк"), "FistBox");
    m_fist = new QComboBox;
    m_fist->setObjectName(QStringLiteral("Fist"));
    m_fist->addItem(tr("автоматический ключ"), static_cast<int>(keyquill::FistStyle::Keyer));
    m_fist->addItem(tr("полуавтомат (bug)"), static_cast<int>(keyquill::FistStyle::Bug));
    m_fist->addItem(tr("простой ключ"), static_cast<int>(keyquill::FistStyle::StraightKey));
    add(fist, tr("&Ключ:"), m_fist);
    m_fist->view()->setAccessibleName(tr("Ключи"));
    m_ratio = decimalSpin("DashDotRatio", keyquill::kMinDashDotRatio, keyquill::kMaxDashDotRatio, 0.1);
    add(fist, tr("&Отношение тире к точке:"), m_ratio);
    m_jitter = spin("Jitter", 0, keyquill::kMaxJitterPercent);
    m_jitter->setToolTip(tr("Разброс длительностей посылок и пауз ручной передачи, в процентах точки"));
    m_jitter->setAccessibleDescription(m_jitter->toolTip());
    add(fist, tr("&Разброс, % точки:"), m_jitter);
    m_weight = spin("Weight", keyquill::kMinWeightPercent, keyquill::kMaxWeightPercent);
    add(fist, tr("&Вес, % точки:"), m_weight);

    QFormLayout *keying = group(right, tr("Манипуляция"), "KeyingBox");
    m_chirp = spin("Chirp", 0, keyquill::kMaxChirpHz);
    m_chirp->setSpecialValueText(tr("нет"));
    add(keying, tr("&Чирп, Гц:"), m_chirp);
    m_chirpMs = spin("ChirpTime", keyquill::kMinChirpMs, keyquill::kMaxChirpMs);
    add(keying, tr("Вр&емя чирпа, мс:"), m_chirpMs);
    m_hard = new QCheckBox(tr("&Жёсткая манипуляция (щелчки)"));
    m_hard->setObjectName(QStringLiteral("HardKeying"));
    keying->addRow(m_hard);
    right->addStretch();

    m_problem = new QLabel;
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setObjectName(QStringLiteral("Problem"));
    m_problem->setWordWrap(true);
    m_problem->setVisible(false);
    layout->addWidget(m_problem);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Готово"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &BandSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    fill(settings);

    connect(m_preset, &QComboBox::currentIndexChanged, this, &BandSettingsDialog::presetChosen);
    connect(m_fading, &QComboBox::currentIndexChanged, this, &BandSettingsDialog::fadingChanged);
    for (QSpinBox *box : {m_snr, m_depth, m_qrm, m_jitter, m_weight, m_chirp, m_chirpMs})
        connect(box, &QSpinBox::valueChanged, this, &BandSettingsDialog::fieldsChanged);
    for (QDoubleSpinBox *box : {m_fadingHz, m_qrn, m_ratio})
        connect(box, &QDoubleSpinBox::valueChanged, this, &BandSettingsDialog::fieldsChanged);
    for (QComboBox *box : {m_filter, m_fist})
        connect(box, &QComboBox::currentIndexChanged, this, &BandSettingsDialog::fieldsChanged);
    connect(m_hard, &QCheckBox::toggled, this, &BandSettingsDialog::fieldsChanged);
}

keyquill::BandSettings BandSettingsDialog::Settings() const
{
    keyquill::BandSettings s;
    if (m_snr->value() != kNoNoise)
        s.SnrDb = m_snr->value();
    s.FilterHz = m_filter->currentData().toInt();
    s.FadingKind = static_cast<keyquill::Fading>(m_fading->currentData().toInt());
    // Two decimals, as the field shows them: 0.3 is 0.3, not 0.29999.
    s.FadingHz = std::round(m_fadingHz->value() * 100) / 100;
    s.FadingDepthPercent = m_depth->value();
    s.QrnPerMinute = std::round(m_qrn->value() * 100) / 100;
    s.QrmStations = m_qrm->value();
    s.Fist = static_cast<keyquill::FistStyle>(m_fist->currentData().toInt());
    s.DashDotRatio = std::round(m_ratio->value() * 100) / 100;
    s.JitterPercent = m_jitter->value();
    s.WeightPercent = m_weight->value();
    s.ChirpHz = m_chirp->value();
    s.ChirpMs = m_chirpMs->value();
    s.HardKeying = m_hard->isChecked();
    return s;
}

void BandSettingsDialog::fill(const keyquill::BandSettings &s)
{
    m_filling = true;
    m_snr->setValue(s.SnrDb ? static_cast<int>(std::lround(*s.SnrDb)) : kNoNoise);
    m_filter->setCurrentIndex(std::max(0, m_filter->findData(s.FilterHz)));
    m_fading->setCurrentIndex(std::max(0, m_fading->findData(static_cast<int>(s.FadingKind))));
    fadingChanged();
    m_fadingHz->setValue(s.FadingHz);
    m_depth->setValue(s.FadingDepthPercent);
    m_qrn->setValue(s.QrnPerMinute);
    m_qrm->setValue(s.QrmStations);
    m_fist->setCurrentIndex(std::max(0, m_fist->findData(static_cast<int>(s.Fist))));
    m_ratio->setValue(s.DashDotRatio);
    m_jitter->setValue(s.JitterPercent);
    m_weight->setValue(s.WeightPercent);
    m_chirp->setValue(s.ChirpHz);
    m_chirpMs->setValue(s.ChirpMs);
    m_hard->setChecked(s.HardKeying);
    m_filling = false;
    fieldsChanged();
}

void BandSettingsDialog::fadingChanged()
{
    // Slow fading and flutter have ranges of their own; a value of the other
    // is put to a typical one of this.
    const auto kind = static_cast<keyquill::Fading>(m_fading->currentData().toInt());
    const bool flutter = kind == keyquill::Fading::Flutter;
    const double value = m_fadingHz->value();
    const QSignalBlocker quiet(m_fadingHz);
    m_fadingHz->setRange(flutter ? keyquill::kMinFlutterHz : keyquill::kMinQsbHz,
                         flutter ? keyquill::kMaxFlutterHz : keyquill::kMaxQsbHz);
    m_fadingHz->setSingleStep(flutter ? 1 : 0.05);
    if (value < m_fadingHz->minimum() || value > m_fadingHz->maximum())
        m_fadingHz->setValue(flutter ? 10 : 0.3);
    m_fadingHz->setEnabled(kind != keyquill::Fading::Off);
    m_depth->setEnabled(kind != keyquill::Fading::Off);
    fieldsChanged();
}

void BandSettingsDialog::fieldsChanged()
{
    if (m_filling)
        return;
    m_problem->setVisible(false);
    // The preset these settings are, or the learner's own.
    const keyquill::BandPreset *preset = keyquill::MatchingBandPreset(Settings());
    const QSignalBlocker quiet(m_preset);
    m_preset->setCurrentIndex(
        m_preset->findData(preset ? QString::fromLatin1(preset->Id.data(), preset->Id.size()) : kCustom));
}

void BandSettingsDialog::presetChosen()
{
    const keyquill::BandPreset *preset =
        keyquill::FindBandPreset(m_preset->currentData().toString().toStdString());
    if (preset)
        fill(preset->Settings);
}

void BandSettingsDialog::accept()
{
    const auto problem = keyquill::ValidateBandSettings(Settings());
    if (!problem) {
        QDialog::accept();
        return;
    }
    using keyquill::BandSetting;
    QWidget *field = nullptr;
    QString message;
    switch (problem->Setting) {
    case BandSetting::Snr: field = m_snr; break;
    case BandSetting::FilterHz: field = m_filter; break;
    case BandSetting::FadingHz: field = m_fadingHz; break;
    case BandSetting::FadingDepth: field = m_depth; break;
    case BandSetting::Qrn: field = m_qrn; break;
    case BandSetting::Qrm: field = m_qrm; break;
    case BandSetting::DashDotRatio: field = m_ratio; break;
    case BandSetting::Jitter: field = m_jitter; break;
    case BandSetting::Weight: field = m_weight; break;
    case BandSetting::Chirp: field = m_chirp; break;
    case BandSetting::ChirpTime: field = m_chirpMs; break;
    case BandSetting::Fist: field = m_fist; break;
    case BandSetting::HardKeying: field = m_hard; break;
    }
    if (problem->Setting == BandSetting::Jitter && m_jitter->value() > 0) {
        message = tr("Разброс бывает только у ручной передачи: у автоматического ключа посылки точны. "
                     "Выберите полуавтомат или простой ключ, или поставьте разброс 0.");
    } else {
        message = tr("«%1»: значение вне допустимых пределов.").arg(field->accessibleName());
    }
    m_problem->setText(message);
    m_problem->setVisible(true);
    field->setFocus();
}
