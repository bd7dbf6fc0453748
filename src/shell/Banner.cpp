/*
 * Builds the main window's top banner, which grows in width and keeps a fixed height. It has a
 * picture at its left and a credit label that placeCredit pins to the bottom right on every
 * resize. startPainting only starts a timer. The timer's first timeout paints a horizontal
 * white-to-blue gradient into the PictureBox image a single time, guarded by m_painted.
 */
#include "shell/Banner.h"

#include "shell/Gradient.h"
#include "widgets/Twips.h"

#include <QIcon>
#include <QLabel>
#include <QTimer>

namespace {

// The banner's height and the credit's distance from its right edge, in twips.
constexpr int BannerHeight = 1050;
constexpr int CreditMargin = 100;

} // namespace

Banner::Banner(int width, QWidget* parent) : PictureBox(parent) {
    setObjectName(QStringLiteral("Picture1"));
    setMinimumWidth(twips(width));
    setFixedHeight(twips(BannerHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    resize(twips(width), twips(BannerHeight));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(twipsRect(0, 5, 4365, 1050));
    Image1->setPixmap(QIcon(QStringLiteral(":/icons/banner.svg")).pixmap(Image1->size()));
    lblCompany = new QLabel(this);
    lblCompany->setObjectName(QStringLiteral("lblCompany"));
    lblCompany->setGeometry(twipsRect(4800, 810, 4095, 255));
    lblCompany->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblCompany->setAttribute(Qt::WA_TranslucentBackground);
    lblCompany->setText(QStringLiteral("Brevan - timbangan Ind. A12E"));
    placeCredit();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Each start fires one timeout, because paintGradient stops the timer before doing anything
    // else.
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, &Banner::paintGradient);
}

void Banner::startPainting() {
    Timer1->start();
}

void Banner::paintGradient() {
    Timer1->stop();
    // The banner is painted once per run, however often the timer is started.
    if (m_painted)
        return;
    m_painted = true;
    {
        TwipsImageSurface surface(image());
        PaintGradient(surface, 255, 255, 255, 191, 219, 255, GradientHorizontal);
    }
    update();
}

void Banner::resizeEvent(QResizeEvent* event) {
    PictureBox::resizeEvent(event);
    placeCredit();
}

void Banner::placeCredit() {
    // x is the banner's width minus the label's width minus a 100-twip margin. y sets the label's
    // bottom edge on the banner's bottom edge.
    lblCompany->move(width() - lblCompany->width() - twips(CreditMargin),
                     height() - lblCompany->height());
}
