/*
 * Paints colour gradients onto a drawing surface and adapts a QImage into such a surface measured
 * in twips. PaintGradient walks the surface one drawing unit at a time, drawing lines or rings and
 * advancing running colour values by fixed per-unit steps. GradientColour turns those running
 * values into a pixel colour. TwipsImageSurface holds one QPainter on the image for its whole
 * life, scales twips onto pixels and ends the painter in its destructor.
 */
#include "shell/Gradient.h"

#include "core/LocaleText.h"
#include "widgets/Twips.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Rounds halves to even, then clamps to 0..255. For example 255.5 rounds to 256 and gives 255, and
// -0.4 gives 0. A NaN fails every comparison, so the negated test sends it to 0 as well.
int channel(double value) {
    const double rounded = LocaleText::roundHalfEven(value);
    if (!(rounded > 0)) // also NaN
        return 0;
    return rounded > 255 ? 255 : int(rounded);
}

// A step over a length; a zero (or unusable) length leaves the colour as it is.
double step(int from, int to, double length) {
    if (!(length != 0) || !std::isfinite(length))
        return 0;
    return (to - from) / length;
}

// A twips position as a pixel column or row: every pixel holds 15 twips.
int pixel(double twipsValue) {
    // floor, not truncation, so a negative position lands on the pixel before it. For example 29
    // twips is pixel 1 and -1 twip is pixel -1.
    return int(std::floor(twipsValue / TwipsPerPixel));
}

} // namespace

QRgb GradientColour(double red, double green, double blue) {
    return qRgb(channel(red), channel(green), channel(blue));
}

TwipsImageSurface::TwipsImageSurface(QImage& image)
    : m_image(image), m_painter(new QPainter(&image)) {
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setBrush(Qt::NoBrush);
}

TwipsImageSurface::~TwipsImageSurface() {
    m_painter->end();
    delete m_painter;
}

double TwipsImageSurface::Width() const {
    return double(m_image.width()) * TwipsPerPixel;
}
double TwipsImageSurface::Height() const {
    return double(m_image.height()) * TwipsPerPixel;
}

void TwipsImageSurface::Line(double x1, double y1, double x2, double y2, QRgb colour) {
    // Drawing is skipped whenever the painter did not become active on the image.
    if (!m_painter->isActive())
        return;
    // Pen width 0 gives a one-pixel cosmetic line.
    m_painter->setPen(QPen(QColor(colour), 0));
    m_painter->drawLine(QPoint(pixel(x1), pixel(y1)), QPoint(pixel(x2), pixel(y2)));
}

void TwipsImageSurface::Circle(double x, double y, double radius, QRgb colour) {
    if (!m_painter->isActive())
        return;
    m_painter->setPen(QPen(QColor(colour), 0));
    // The centre and radius stay fractional pixels, unlike Line, which snaps its ends to whole
    // pixels.
    const double r = radius / TwipsPerPixel;
    m_painter->drawEllipse(QPointF(x / TwipsPerPixel, y / TwipsPerPixel), r, r);
}

void PaintGradient(DrawingSurface& target, qint16 R1, qint16 G1, qint16 B1, qint16 R2, qint16 G2,
                   qint16 B2, qint16 style) {
    // The running colour values; they are only ever advanced by their steps.
    double red = R1;
    double green = G1;
    double blue = B1;
    auto colour = [&] { return GradientColour(red, green, blue); };
    // A surface without a usable size has nothing to paint (and its loops
    // would never end).
    if (!std::isfinite(target.Width()) || !std::isfinite(target.Height()))
        return;

    switch (style) {
    case GradientHorizontal: {
        const double width = target.Width();
        const double redStep = step(R1, R2, width);
        const double greenStep = step(G1, G2, width);
        const double blueStep = step(B1, B2, width);
        // With an image 10 pixels wide, Width is 150 twips. That gives 150 lines, each channel
        // moving (R2 - R1) / 150 per line, and 15 lines fall on each pixel column.
        for (double x = 0; x < target.Width(); x += 1) {
            target.Line(x, 0, x, target.Height(), colour());
            red += redStep;
            green += greenStep;
            blue += blueStep;
        }
        break;
    }
    case GradientCircular: {
        const double width = target.Width();
        const double redStep = step(R1, R2, width);
        const double greenStep = step(G1, G2, width);
        const double blueStep = step(B1, B2, width);
        const double centreX = target.ScaleWidth() / 2;
        const double centreY = target.ScaleHeight() / 2;
        // Rings are three units apart: one in the running colour and two in that colour plus 1 per
        // channel. The colour then jumps three steps, so it reaches the end colour near r = Width.
        for (double r = 1; r < target.Width(); r += 3) {
            target.Circle(centreX, centreY, r, colour());
            const QRgb lighter = GradientColour(red + 1, green + 1, blue + 1);
            target.Circle(centreX, centreY, r + 1, lighter);
            target.Circle(centreX, centreY, r + 2, lighter);
            red += 3 * redStep;
            green += 3 * greenStep;
            blue += 3 * blueStep;
        }
        break;
    }
    case GradientDiagonal: {
        const double scaleWidth = target.ScaleWidth();
        const double scaleHeight = target.ScaleHeight();
        // The colour steps are spread over the diagonal plus 12% of the height.
        const double sweep =
            std::sqrt(scaleWidth * scaleWidth + scaleHeight * scaleHeight) + scaleHeight / 100 * 12;
        const double redStep = step(R1, R2, sweep);
        const double greenStep = step(G1, G2, sweep);
        const double blueStep = step(B1, B2, sweep);
        double a = 0;
        double b = 0;
        double c = 0;
        double d = 0;
        // a and b advance together. Once b reaches the width, c starts rising, and once a reaches
        // the height, d starts rising. The loop ends only when c has covered the height and d the
        // width.
        while (!(c >= target.Height() && d >= target.Width())) {
            target.Line(b, c, d, a, colour());
            red += redStep;
            green += greenStep;
            blue += blueStep;
            a += 1;
            b += 1;
            if (b >= target.Width())
                c += 1;
            if (a >= target.Height())
                d += 1;
        }
        break;
    }
    // Vertical is also the style for every value not matched above.
    default: {
        const double height = target.Height();
        const double redStep = step(R1, R2, height);
        const double greenStep = step(G1, G2, height);
        const double blueStep = step(B1, B2, height);
        for (double y = 0; y < target.Height(); y += 1) {
            target.Line(0, y, target.Width(), y, colour());
            red += redStep;
            green += greenStep;
            blue += blueStep;
        }
        break;
    }
    }
}
