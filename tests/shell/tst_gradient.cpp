/*
 * Checks PaintGradient by recording each line and circle it draws on a surface of a given size,
 * then paints one banner onto a real image through TwipsImageSurface. Style 1 sweeps across the
 * width, and 0, 7 and -1 sweep down the height. Style 2 draws rings around the centre and style 3
 * draws diagonal lines. Expected colours are worked from the start and end channels at chosen
 * shape indices, and GradientColour is checked directly for rounding and clamping.
 */
#include "shell/Gradient.h"

#include <QImage>
#include <QTest>

#include <vector>

namespace {

// Records every line and circle drawn on a surface of a given size.
class RecordingSurface : public DrawingSurface {
public:
    // One recorded shape, in drawing order, with the colour it was drawn in.
    struct Shape {
        bool circle;
        double x1, y1, x2, y2; // a circle keeps its centre in x1, y1 and its radius in x2
        QRgb colour;
    };
    RecordingSurface(double width, double height) : m_width(width), m_height(height) {}
    double Width() const override { return m_width; }
    double Height() const override { return m_height; }
    // Scale sizes equal the plain sizes, so drawing units and surface units match one to one.
    double ScaleWidth() const override { return m_width; }
    double ScaleHeight() const override { return m_height; }
    void Line(double x1, double y1, double x2, double y2, QRgb colour) override {
        shapes.push_back({false, x1, y1, x2, y2, colour});
    }
    void Circle(double x, double y, double radius, QRgb colour) override {
        shapes.push_back({true, x, y, radius, 0, colour});
    }
    std::vector<Shape> shapes;

private:
    double m_width;
    double m_height;
};

} // namespace

class GradientTest : public QObject {
    Q_OBJECT
private slots:
    void linearStyles_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("horizontal");
        QTest::newRow("0 vertical") << 0 << false;
        QTest::newRow("1 horizontal") << 1 << true;
        QTest::newRow("7 taken as vertical") << 7 << false;
        QTest::newRow("-1 taken as vertical") << -1 << false;
    }
    void linearStyles() {
        QFETCH(int, style);
        QFETCH(bool, horizontal);
        // 128 units from red 255 to 191: a step of -0.5, so every other line
        // falls on a half, which goes to the even neighbour.
        RecordingSurface surface(horizontal ? 128 : 40, horizontal ? 40 : 128);
        PaintGradient(surface, 255, 0, 10, 191, 128, 10, qint16(style));
        QCOMPARE(surface.shapes.size(), size_t(128));
        const struct {
            int line;
            int red, green;
        } expected[] = {{0, 255, 0}, {1, 254, 1},   {2, 254, 2},    {3, 254, 3},
                        {5, 252, 5}, {64, 223, 64}, {127, 192, 127}};
        for (const auto& e : expected) {
            const auto& shape = surface.shapes[size_t(e.line)];
            QCOMPARE(qRed(shape.colour), e.red);
            QCOMPARE(qGreen(shape.colour), e.green);
            QCOMPARE(qBlue(shape.colour), 10);
            QVERIFY(!shape.circle);
            if (horizontal) {
                QCOMPARE(shape.x1, double(e.line));
                QCOMPARE(shape.x2, double(e.line));
                QCOMPARE(shape.y1, 0.0);
                QCOMPARE(shape.y2, 40.0);
            } else {
                QCOMPARE(shape.y1, double(e.line));
                QCOMPARE(shape.y2, double(e.line));
                QCOMPARE(shape.x1, 0.0);
                QCOMPARE(shape.x2, 40.0);
            }
        }
    }

    void bannerColoursAcrossTheWidth() {
        RecordingSurface surface(9285, 1050);
        // For x = 4642, red is 255 - 64·4642/9285 ≈ 223.0 and green is 255 - 36·4642/9285 ≈ 237.0.
        // The last line, 9284, gives red 191.007, which rounds to 191.
        PaintGradient(surface, 255, 255, 255, 191, 219, 255, 1);
        QCOMPARE(surface.shapes.size(), size_t(9285));
        for (int x : {0, 1000, 4642, 9000, 9284}) {
            const QRgb colour = surface.shapes[size_t(x)].colour;
            QCOMPARE(qRed(colour), qRound(255 - 64.0 * x / 9285));
            QCOMPARE(qGreen(colour), qRound(255 - 36.0 * x / 9285));
            QCOMPARE(qBlue(colour), 255);
        }
    }

    void equalColoursFillWithOneColour_data() {
        QTest::addColumn<int>("style");
        for (int style = 0; style <= 3; ++style)
            QTest::addRow("style %d", style) << style;
    }
    void equalColoursFillWithOneColour() {
        QFETCH(int, style);
        RecordingSurface surface(60, 30);
        // Start and end colours are equal, so no line or ring drifts from them except as the lift
        // below allows.
        PaintGradient(surface, 12, 34, 56, 12, 34, 56, qint16(style));
        QVERIFY(!surface.shapes.empty());
        for (const auto& shape : surface.shapes) {
            // The circular style draws its second and third ring one step lighter.
            const int lift = shape.circle && int(shape.x2) % 3 != 1 ? 1 : 0;
            QCOMPARE(shape.colour, qRgb(12 + lift, 34 + lift, 56 + lift));
        }
    }

    void circularRings() {
        RecordingSurface surface(30, 20);
        PaintGradient(surface, 0, 0, 0, 30, 60, 90, 2);
        // r = 1, 4, ..., 28: ten groups of three rings around the centre.
        QCOMPARE(surface.shapes.size(), size_t(30));
        for (size_t i = 0; i < surface.shapes.size(); ++i) {
            const auto& ring = surface.shapes[i];
            QVERIFY(ring.circle);
            QCOMPARE(ring.x1, 15.0);
            QCOMPARE(ring.y1, 10.0);
            // One ring per shape, with radii 1 to 30, all centred at (15, 10), the middle of the
            // 30 by 20 surface.
            QCOMPARE(ring.x2, double(1 + i));
        }
        // Group g starts at red = 3g, green 6g, blue 9g; its outer rings add one.
        QCOMPARE(surface.shapes[3].colour, qRgb(3, 6, 9));
        QCOMPARE(surface.shapes[4].colour, qRgb(4, 7, 10));
        QCOMPARE(surface.shapes[5].colour, qRgb(4, 7, 10));
        QCOMPARE(surface.shapes[27].colour, qRgb(27, 54, 81));
    }

    void diagonalSweep() {
        RecordingSurface surface(4, 3);
        PaintGradient(surface, 0, 0, 0, 200, 100, 50, 3);
        // Width + Height - 1 lines, from the top-left to the bottom-right corner.
        QCOMPARE(surface.shapes.size(), size_t(6));
        const auto& first = surface.shapes.front();
        QCOMPARE(first.colour, qRgb(0, 0, 0));
        QCOMPARE(QList<double>({first.x1, first.y1, first.x2, first.y2}),
                 QList<double>({0, 0, 0, 0}));
        const auto& last = surface.shapes.back();
        // Both corners of the last line run past the 4 by 3 surface; it is the line's endpoints,
        // not a clipped part, that are recorded.
        QCOMPARE(QList<double>({last.x1, last.y1, last.x2, last.y2}), QList<double>({5, 2, 3, 5}));
        // Sweep length 5.36: the last line is 5 steps on, past the end colour's 93 %.
        QCOMPARE(last.colour,
                 qRgb(qRound(5 * 200 / 5.36), qRound(5 * 100 / 5.36), qRound(5 * 50 / 5.36)));
    }

    void channelsAreHeldInRange() {
        // 16-bit inputs beyond 255 and below 0 draw 255 and 0.
        RecordingSurface surface(10, 1);
        // Ten lines: the last, index 9, would have red 250 + 50·0.9 = 295, held at 255, and green
        // 5 - 55·0.9 = -44.5, held at 0.
        PaintGradient(surface, 250, 5, 0, 300, -50, 0, 1);
        QCOMPARE(surface.shapes.back().colour, qRgb(255, 0, 0));
        // Both halves go to the even neighbour: 127.5 becomes 128 and 126.5 becomes 126, while
        // 255.4 and -0.4 give 255 and 0, and 256 and -7 clamp.
        QCOMPARE(GradientColour(255.4, -0.4, 127.5), qRgb(255, 0, 128));
        QCOMPARE(GradientColour(256, -7, 126.5), qRgb(255, 0, 126));
    }

    void zeroSizeDrawsNothing_data() {
        QTest::addColumn<int>("style");
        for (int style = 0; style <= 3; ++style)
            QTest::addRow("style %d", style) << style;
    }
    void zeroSizeDrawsNothing() {
        QFETCH(int, style);
        RecordingSurface surface(0, 0);
        PaintGradient(surface, 0, 0, 0, 255, 255, 255, qint16(style));
        QVERIFY(surface.shapes.empty());
    }

    void bannerOnATwipsImage() {
        // The banner box: 9285 x 1050 twips, 619 x 70 pixels.
        QImage image(619, 70, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            TwipsImageSurface surface(image);
            QCOMPARE(surface.Width(), 9285.0);
            QCOMPARE(surface.Height(), 1050.0);
            PaintGradient(surface, 255, 255, 255, 191, 219, 255, 1);
        }
        for (int y : {0, 35, 69}) {
            QCOMPARE(image.pixel(0, y), qRgb(255, 255, 255)); // the last of its 15 lines
            QCOMPARE(image.pixel(618, y), qRgb(191, 219, 255));
        }
        // Pixel 309 covers twips 4635 to 4649. Its last line, 4649, gives red 255 - 64·4649/9285 ≈
        // 223 and green ≈ 237.
        QCOMPARE(image.pixel(309, 10), qRgb(223, 237, 255));
    }
};

QTEST_MAIN(GradientTest)
#include "tst_gradient.moc"
