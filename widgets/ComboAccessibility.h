// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Combo boxes named by their label for screen readers. Qt on Linux gives
// AT-SPI a combo box's current text as its name, so that «Условия приёма»
// is heard as "Чистый сигнал" with nothing to say what it chooses; here the
// name is the accessible name (or the label's text) and the current text is
// the value, as on other systems.
#pragma once

// Registers the naming for every combo box made from now on; once is
// enough, and more calls do nothing.
void NameComboBoxesByLabel();
