/*
 * Paints a push button with its icon centred over its caption when the button is tall enough;
 * otherwise it draws the style's usual side-by-side button, dropping the icon when icon and
 * caption do not fit across.
 */
#include "shell/PictureButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

void PictureButton::paintEvent(QPaintEvent*) {
    const QSize picture = iconSize();
    const int textHeight = fontMetrics().height();
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Stacking needs the icon, one text line and 12 pixels; for example, a 32-pixel icon with a
    // 16-pixel line needs a height of 60.
    if (icon().isNull() || height() < picture.height() + textHeight + 12) {
        // Beside the caption, or left out when both do not fit across.
        const int captionWidth = fontMetrics().horizontalAdvance(text().remove(QLatin1Char('&')));
        if (picture.width() + captionWidth + 16 > width())
            option.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButton, option);
        return;
    }
    // The frame is drawn empty, then the icon and caption are painted by hand.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    const int top = (height() - picture.height() - textHeight - 4) / 2;
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap pixmap = icon().pixmap(picture, devicePixelRatio(), mode);
    painter.drawPixmap((width() - picture.width()) / 2, top, pixmap);
    const QRect textArea(0, top + picture.height() + 4, width(), textHeight);
    painter.drawItemText(textArea, Qt::AlignHCenter | Qt::TextShowMnemonic, palette(), isEnabled(),
                         text(), QPalette::ButtonText);
}
