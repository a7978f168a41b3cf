// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Pictures.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

static QPixmap drawProgramIcon()
{
    QPixmap icon(32, 32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient tile(0, 0, 0, 32);
    tile.setColorAt(0, QColor(0x3a, 0x6e, 0xc8));
    tile.setColorAt(1, QColor(0x12, 0x2f, 0x6b));
    painter.setPen(QPen(QColor(0x0b, 0x1d, 0x45), 1));
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 5, 5);

    // A paper strip with the signal on it, as a receiver would copy it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf4, 0xf1, 0xe6));
    painter.drawRoundedRect(QRectF(3, 11, 26, 10), 2, 2);
    painter.setBrush(QColor(0x1a, 0x1a, 0x1a));
    painter.drawRoundedRect(QRectF(5, 14.5, 8, 3), 1.5, 1.5);
    painter.drawEllipse(QRectF(14.5, 14.5, 3, 3));
    painter.drawRoundedRect(QRectF(19, 14.5, 8, 3), 1.5, 1.5);

    // Tuning marks above and below, like the VVV that opens a text.
    painter.setBrush(QColor(0xff, 0xd2, 0x4a));
    for (int x : {6, 14, 22}) {
        painter.drawEllipse(QRectF(x, 4.5, 4, 4));
        painter.drawEllipse(QRectF(x, 23.5, 4, 4));
    }
    return icon;
}

QPixmap ProgramIcon()
{
    // The application, the window and the About box all show it; drawing
    // it once is enough. The cache goes with the application.
    const QString key = QStringLiteral("keyquill/ProgramIcon");
    QPixmap icon;
    if (!QPixmapCache::find(key, &icon)) {
        icon = drawProgramIcon();
        QPixmapCache::insert(key, icon);
    }
    return icon;
}

static void drawHelpMark(QPainter &painter, const QRectF &box, const QColor &disc,
                         const QColor &mark)
{
    painter.setPen(QPen(disc.darker(150), 1));
    painter.setBrush(disc);
    painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));

    // The bold face of the design font, which the window already uses for
    // the group count: a font of its own would cost another font engine
    // at start-up for one character.
    QFont font = DesignFont();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(mark);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
}

QPixmap HelpGlyph()
{
    QPixmap glyph(32, 16);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawHelpMark(painter, QRectF(0, 0, 16, 16), QColor(0x2b, 0x62, 0xc4), Qt::white);
    drawHelpMark(painter, QRectF(16, 0, 16, 16), QColor(0xc8, 0xc8, 0xc8),
                 QColor(0x8a, 0x8a, 0x8a));
    return glyph;
}

QIcon GlyphIcon(const QPixmap &glyph)
{
    const int half = glyph.width() / 2;
    QIcon icon;
    icon.addPixmap(glyph.copy(0, 0, half, glyph.height()), QIcon::Normal);
    icon.addPixmap(glyph.copy(half, 0, half, glyph.height()), QIcon::Disabled);
    return icon;
}

QFont DesignFont()
{
#ifdef Q_OS_WIN
    // The system's dialog font at the designed size: Segoe UI since Vista,
    // Tahoma before (and under Wine). The old MS Sans Serif is a bitmap font
    // without Cyrillic on many systems, and its successors keep its widths.
    // Asked for by name, as the stock font Windows reports for dialogs is
    // the alias MS Shell Dlg, which Qt does not resolve.
    const QStringList families = QFontDatabase::families();
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    for (const QString &family : {QStringLiteral("Segoe UI"), QStringLiteral("Tahoma")}) {
        if (families.contains(family)) {
            font = QFont(family);
            break;
        }
    }
    font.setPixelSize(11);
    return font;
#else
    const QString designFamily = QStringLiteral("MS Sans Serif");
    QFont font = QFontDatabase::families().contains(designFamily)
                     ? QFont(designFamily)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(11);
    // The window was laid out for a narrow font; in the platform's wider
    // sans its longest captions fit only in the semi-condensed face.
    if (font.family() != designFamily)
        font.setStretch(QFont::SemiCondensed);
    return font;
#endif
}
