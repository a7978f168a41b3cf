// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// «Условия приёма» one by one: the noise and its filter, fading, static
// crashes, other stations, the fist, chirp and hard keying. A preset fills
// them; fields that no preset has read as «Свои условия». Kept out of the
// practice dialog, which stays short, and opened from it.
#pragma once

#include "core/BandConditions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

class BandSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BandSettingsDialog(const keyquill::BandSettings &settings, QWidget *parent = nullptr);

    // The settings as the fields hold them now.
    keyquill::BandSettings Settings() const;

    // Closes only with settings the renderer takes; otherwise says which
    // field is wrong and why, keeps every field as it is, and goes there.
    void accept() override;

private:
    void fill(const keyquill::BandSettings &settings);
    void fieldsChanged();
    void presetChosen();
    void fadingChanged();

    bool m_filling = false;
    QComboBox *m_preset;
    QSpinBox *m_snr;
    QComboBox *m_filter;
    QComboBox *m_fading;
    QDoubleSpinBox *m_fadingHz;
    QSpinBox *m_depth;
    QDoubleSpinBox *m_qrn;
    QSpinBox *m_qrm;
    QComboBox *m_fist;
    QDoubleSpinBox *m_ratio;
    QSpinBox *m_jitter;
    QSpinBox *m_weight;
    QSpinBox *m_chirp;
    QSpinBox *m_chirpMs;
    QCheckBox *m_hard;
    QLabel *m_problem;
};
