#pragma once

#include <QRgb>
#include <QtGlobal>

class QImage;
class QPainter;

// A surface that PaintGradient draws on: its size in its own drawing unit, the
// size of its inner drawing area, and line and circle drawing.
class DrawingSurface {
public:
    virtual ~DrawingSurface() = default;
    virtual double Width() const = 0;
    virtual double Height() const = 0;
    virtual double ScaleWidth() const = 0;
    virtual double ScaleHeight() const = 0;
    virtual void Line(double x1, double y1, double x2, double y2, QRgb colour) = 0;
    virtual void Circle(double x, double y, double radius, QRgb colour) = 0;
};

// A persistent image seen as a surface measured in twips (15 to the pixel at
// 96 dpi): lines and circles are scaled onto its pixels.
class TwipsImageSurface : public DrawingSurface {
public:
    explicit TwipsImageSurface(QImage& image);
    ~TwipsImageSurface() override;
    TwipsImageSurface(const TwipsImageSurface&) = delete;
    TwipsImageSurface& operator=(const TwipsImageSurface&) = delete;

    double Width() const override;
    double Height() const override;
    double ScaleWidth() const override { return Width(); }
    double ScaleHeight() const override { return Height(); }
    void Line(double x1, double y1, double x2, double y2, QRgb colour) override;
    void Circle(double x, double y, double radius, QRgb colour) override;

private:
    QImage& m_image;
    QPainter* m_painter;
};

// The gradient styles; any other value paints vertically.
enum GradientStyle : qint16 {
    GradientVertical = 0,
    GradientHorizontal = 1,
    GradientCircular = 2,
    GradientDiagonal = 3,
};

// The colour drawn for running channel values: each rounded to the nearest
// whole number (halves to even) and held within 0..255.
QRgb GradientColour(double red, double green, double blue);

// Paints a colour gradient from (R1, G1, B1) to (R2, G2, B2) over the target,
// one line (or circle) per drawing unit, advancing running colour values by
// fixed steps. Never fails: a zero size draws nothing.
void PaintGradient(DrawingSurface& target, qint16 R1, qint16 G1, qint16 B1, qint16 R2, qint16 G2,
                   qint16 B2, qint16 style);
