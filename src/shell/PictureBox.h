#pragma once

#include <QImage>
#include <QWidget>

// A picture box whose drawing is kept in a persistent image: what is drawn
// into image() stays when the window is covered and repainted.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // The persistent image, as large as the box, white where nothing is drawn.
    QImage& image();
    const QImage& image() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_image;
};
