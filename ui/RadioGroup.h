// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// A captioned group of radio buttons with one selected item or none.
#pragma once

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

class RadioGroup : public QGroupBox
{
    Q_OBJECT

public:
    explicit RadioGroup(const QString &title = {}, QWidget *parent = nullptr);

    // Items fill the columns top to bottom: with 8 items in 2 columns,
    // items 0-3 stand in the first column and 4-7 in the second.
    void setColumns(int columns);

    int count() const { return int(m_items.size()); }
    QStringList items() const { return m_items; }
    void setItems(const QStringList &items);
    void insertItem(int index, const QString &text);
    void deleteItem(int index);

    // -1 when nothing is selected.
    int itemIndex() const { return m_itemIndex; }
    void setItemIndex(int index);

    // The button that shows item index, for keyboard focus and tests.
    QRadioButton *button(int index) const;

signals:
    // An item became selected, by the user or by setItemIndex(). Clearing
    // the selection is not a click.
    void clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onButtonToggled(int id, bool checked);
    void updateButtons();
    void arrangeButtons();

    QStringList m_items;
    // Buttons outlive the items they show: a deleted item hides its button
    // and a later insert reuses it, so the buttons keep their place in the
    // window's tab order however often the list is rebuilt.
    QList<QRadioButton *> m_buttons;
    QButtonGroup *m_group;
    int m_itemIndex = -1;
    int m_columns = 1;
};
