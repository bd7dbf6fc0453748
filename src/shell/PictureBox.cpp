/*
 * Keeps the box's drawing in an off-screen RGB32 image that paintEvent copies onto white;
 * resizeEvent calls image() so the image follows each resize.
 */
#include "shell/PictureBox.h"

#include <QPainter>

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
}

QImage& PictureBox::image() {
    if (m_image.size() != size()) {
        // A zero-sized box still gets a 1x1 image, so the image returned is never null.
        QImage grown(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        grown.fill(Qt::white);
        if (!m_image.isNull()) {
            QPainter painter(&grown);
            painter.drawImage(0, 0, m_image);
        }
        m_image = grown;
    }
    return m_image;
}

const QImage& PictureBox::image() const {
    return m_image;
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_image.isNull())
        painter.drawImage(0, 0, m_image);
}

void PictureBox::resizeEvent(QResizeEvent*) {
    image();
}
