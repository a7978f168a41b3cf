// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// «Условия приёма» one by one: the noise and its filter, fading, static
// crashes, other stations, the fist, chirp and hard keying. A preset fills
// them; fields that no preset has read as «Свои условия». Kept out of the
// practice dialog, which stays short, and opened from it. Each field, its
// caption, range and group come from the setting's descriptor
// (keyquill::BandDescriptors); only the boxes' titles are kept here.
#pragma once

#include "core/BandConditions.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;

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
    // One field of the dialog: a descriptor's, or (for a setting with
    // modes, as the fading is QSB or flutter) the choice of the mode and
    // the value they share.
    struct Field {
        const keyquill::BandDescriptor *descriptor = nullptr;
        std::vector<const keyquill::BandDescriptor *> modes;
        QComboBox *mode = nullptr;
        QWidget *value = nullptr;
    };

    void fill(const keyquill::BandSettings &settings);
    void fieldsChanged();
    void presetChosen();
    void modeChanged(const Field &field);

    bool m_filling = false;
    QComboBox *m_preset;
    std::vector<Field> m_fields;
    QLabel *m_problem;
};
