#pragma once

#include "shell/PictureBox.h"

class QLabel;
class QTimer;

// The main window's banner across its top (Picture1): the picture at its
// left, the program's credit at its bottom right, and the gradient painted
// once per run by its timer (Timer1) the first time it runs.
class Banner : public PictureBox {
    Q_OBJECT
public:
    // width: the banner's width in twips at the window's smallest size; it
    // spans whatever width it is given beyond that.
    Banner(int width, QWidget* parent);

    // Starts the timer that paints the gradient (it paints only once).
    void startPainting();
    // Set once the gradient has been painted.
    bool painted() const { return m_painted; }

protected:
    // Keeps the credit at the bottom right corner.
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintGradient();
    void placeCredit();

    QLabel* Image1 = nullptr;
    QLabel* lblCompany = nullptr;
    QTimer* Timer1 = nullptr;
    bool m_painted = false;
};
