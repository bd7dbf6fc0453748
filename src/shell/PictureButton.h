#pragma once

#include <QPushButton>

// A push button with its picture above its caption, as the tall buttons of
// the weighing screen show them. For a button too low for both, the picture
// sits beside the caption as usual.
class PictureButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};
