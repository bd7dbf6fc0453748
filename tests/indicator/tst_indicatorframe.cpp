#include "IndicatorFrame.h"
#include "LocaleText.h"

#include <QLocale>
#include <QtTest>

using namespace IndicatorFrame;

class IndicatorFrameTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void decodeRead_data();
    void decodeRead();
    void everyOffsetOfAStream();
    void weightField_data();
    void weightField();
    void decodeCollected_data();
    void decodeCollected();
    void collectedNoiseStaysBounded();
    void stability();
};

void IndicatorFrameTest::decodeRead_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<float>("weight");
    QTest::addColumn<QString>("caption");

    // Positions below count from 1; the field is the seven characters at P-9..P-3,
    // P being the CR of the last CR LF.
    const QByteArray full = "ST  122.0kg\r\nST  123.5kg\r\n"; // CR LF at 25, 26; field at 16..22
    QTest::newRow("full read, point") << "en_US" << full << true << 123.5f << "123.5 kg";
    QTest::newRow("full read, comma locale") << "id_ID" << full << true << 123.5f << "123,5 kg";
    QTest::newRow("comma locale with '.' as grouping")
        << "de_DE" << QByteArray("ST  999.9kg\r\nST 1234.5kg\r\n") << true << 1234.5f
        << "1234,5 kg";
    QTest::newRow("negative below one")
        << "en_US" << QByteArray("ST -000.5kg\r\nST -000.5kg\r\n") << true << -0.5f << "-0.5 kg";
    QTest::newRow("whole number") << "en_US" << QByteArray("ST  000.0kg\r\nST   0120kg\r\n") << true
                                  << 120.f << "120 kg";
    QTest::newRow("seven significant digits")
        << "en_US" << QByteArray("ST  000.0kg\r\nST1234567kg\r\n") << true << 1234567.f
        << "1234567 kg";
    QTest::newRow("only CR LF at 12: not enough")
        << "en_US" << QByteArray("XX  123.5kg\r\nST  124.0kg\rX") << false << 0.f << "";
    QTest::newRow("CR LF at 13 is enough")
        << "en_US" << QByteArray("XXX  123.5kg\r\nST  124.0kg\r") << true << 123.5f << "123.5 kg";
    QTest::newRow("half frame after the last CR LF")
        << "en_US" << QByteArray("88.2kg\r\nST  123.5kg\r\nST  1") << true << 123.5f << "123.5 kg";
    QTest::newRow("no CR LF") << "en_US" << QByteArray("ST  123.5kgST  123.5kgST  1") << false
                              << 0.f << "";
    QTest::newRow("LF CR is no line end")
        << "en_US" << QByteArray("ST  122.0kg\n\rST  123.5kg\n\r") << false << 0.f << "";
    QTest::newRow("last frame not a number, earlier good one ignored")
        << "en_US" << QByteArray("ST  123.5kg\r\nST  OL   kg\r\n") << false << 0.f << "";
    QTest::newRow("noise bytes in the field") << "en_US"
                                              << QByteArray("ST  123.5kg\r\nST \xff\x00"
                                                            "23.5kg\r\n",
                                                            26)
                                              << false << 0.f << "";
    QTest::newRow("garbage then a frame")
        << "en_US" << QByteArray("\x13\xfe#!@xx\r\x7fST  045.6kg\r\n") << true << 45.6f
        << "45.6 kg";
    QTest::newRow("empty read") << "en_US" << QByteArray() << false << 0.f << "";
}

void IndicatorFrameTest::decodeRead() {
    QFETCH(QString, locale);
    QFETCH(QByteArray, read);
    QFETCH(bool, decoded);
    QFETCH(float, weight);
    QFETCH(QString, caption);
    QLocale::setDefault(QLocale(locale));
    const std::optional<float> result = IndicatorFrame::decodeRead(read);
    QCOMPARE(result.has_value(), decoded);
    if (decoded) {
        QCOMPARE(*result, weight);
        QCOMPARE(LocaleText::number(*result) + QStringLiteral(" kg"), caption);
    }
}

void IndicatorFrameTest::everyOffsetOfAStream() {
    // Frames of 13 characters: a 26-character read taken anywhere in the
    // stream holds a complete frame whose CR stands at position 13 or later.
    const QByteArray stream = QByteArray("ST  123.5kg\r\n").repeated(4);
    for (int offset = 0; offset < 13; ++offset) {
        const std::optional<float> result = IndicatorFrame::decodeRead(stream.mid(offset, 26));
        QVERIFY2(result.has_value(), qPrintable(QString::number(offset)));
        QCOMPARE(*result, 123.5f);
    }
}

void IndicatorFrameTest::weightField_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<float>("weight");

    QTest::newRow("blanks and digits") << QByteArray("  123.5") << true << 123.5f;
    QTest::newRow("blank, minus, zeros") << QByteArray(" -000.5") << true << -0.5f;
    QTest::newRow("plus sign") << QByteArray("  +12.5") << true << 12.5f;
    QTest::newRow("trailing blanks") << QByteArray("12.5   ") << true << 12.5f;
    QTest::newRow("point first") << QByteArray("     .5") << true << 0.5f;
    QTest::newRow("point last") << QByteArray("    12.") << true << 12.f;
    QTest::newRow("minus zero") << QByteArray(" -000.0") << true << 0.f;
    QTest::newRow("all blanks") << QByteArray("       ") << false << 0.f;
    QTest::newRow("sign alone") << QByteArray("      -") << false << 0.f;
    QTest::newRow("point alone") << QByteArray("      .") << false << 0.f;
    QTest::newRow("blank inside") << QByteArray("  12 .5") << false << 0.f;
    QTest::newRow("blank after sign") << QByteArray("  - 0.5") << false << 0.f;
    QTest::newRow("two points") << QByteArray("  1.2.3") << false << 0.f;
    QTest::newRow("two signs") << QByteArray("  --1.5") << false << 0.f;
    QTest::newRow("comma") << QByteArray("  123,5") << false << 0.f;
    QTest::newRow("overload") << QByteArray("  OL   ") << false << 0.f;
    QTest::newRow("letters") << QByteArray("  1x3.5") << false << 0.f;
    QTest::newRow("exponent") << QByteArray("   1e10") << false << 0.f;
    QTest::newRow("tab") << QByteArray("\t 123.5") << false << 0.f;
}

void IndicatorFrameTest::weightField() {
    QFETCH(QByteArray, field);
    QFETCH(bool, decoded);
    QFETCH(float, weight);
    const std::optional<float> result = parseWeightField(field);
    QCOMPARE(result.has_value(), decoded);
    if (decoded)
        QCOMPARE(*result, weight);
}

void IndicatorFrameTest::decodeCollected_data() {
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<float>("weight");
    QTest::addColumn<QByteArray>("pendingAfter");

    QTest::newRow("one frame per read")
        << QByteArrayList{"ST  120.0kg\r\n", "ST  123.5kg\r\n"} << true << 123.5f << QByteArray();
    QTest::newRow("frames across reads")
        << QByteArrayList{"ST  12", "3.5kg\r\nST  1"} << true << 123.5f << QByteArray("ST  1");
    QTest::newRow("opened in the middle of a frame")
        << QByteArrayList{"3.5kg\r\nST  12"} << false << 0.f << QByteArray("ST  12");
    QTest::newRow("partial frame, then its rest")
        << QByteArrayList{"3.5kg\r\nST  12", "4.0kg\r\n"} << true << 124.f << QByteArray();
    QTest::newRow("field not a number")
        << QByteArrayList{"ST  OL   kg\r\n"} << false << 0.f << QByteArray();
    QTest::newRow("no line end yet")
        << QByteArrayList{"ST  123.5kg"} << false << 0.f << QByteArray("ST  123.5kg");
}

void IndicatorFrameTest::decodeCollected() {
    QFETCH(QByteArrayList, reads);
    QFETCH(bool, decoded);
    QFETCH(float, weight);
    QFETCH(QByteArray, pendingAfter);
    QByteArray pending;
    std::optional<float> result;
    for (const QByteArray& read : reads)
        result = IndicatorFrame::decodeCollected(&pending, read);
    QCOMPARE(result.has_value(), decoded);
    if (decoded)
        QCOMPARE(*result, weight);
    QCOMPARE(pending, pendingAfter);
}

void IndicatorFrameTest::collectedNoiseStaysBounded() {
    // A line that never sends CR LF must not grow the buffer, and the next
    // good frame is still read.
    QByteArray pending;
    for (int i = 0; i < 1000; ++i)
        QVERIFY(!IndicatorFrame::decodeCollected(&pending, QByteArray(13, char('A' + i % 26))));
    QVERIFY(pending.size() <= 64);
    const std::optional<float> result =
        IndicatorFrame::decodeCollected(&pending, "ST  077.7kg\r\n");
    QVERIFY(result.has_value());
    QCOMPARE(*result, 77.7f);
}

void IndicatorFrameTest::stability() {
    // Ticks: a new weight is unstable at the first tick and stable at the
    // next; a first weight of 0 is stable at once.
    float last = 0;
    QCOMPARE(judgeStability(0.f, &last), true);
    QCOMPARE(judgeStability(12.5f, &last), false);
    QCOMPARE(last, 12.5f);
    QCOMPARE(judgeStability(12.5f, &last), true);
    QCOMPARE(judgeStability(12.5f, &last), true);
    QCOMPARE(judgeStability(12.6f, &last), false);
    QCOMPARE(judgeStability(12.5f, &last), false);
    QCOMPARE(judgeStability(12.5f, &last), true);
}

QTEST_GUILESS_MAIN(IndicatorFrameTest)
#include "tst_indicatorframe.moc"
