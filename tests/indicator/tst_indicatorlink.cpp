/*
 * Checks how bytes from a weighing indicator become readings and when a reading counts as stable,
 * so that it can be taken. Most cases run an IndicatorLink through FakeClockLink: the test sets
 * the clock with at() or stableAt(), feeds bytes with receive(), and lets poll() judge again when
 * no bytes come. The other cases open the link on an IndicatorLine and send bytes on a real line,
 * then wait for readingChanged. Settings checks at open and the parsing of poll-command escapes,
 * both ways, are tested last.
 */
#include "IndicatorLine.h"
#include "indicator/IndicatorLink.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>

namespace {

using Status = IndicatorReading::Status;

// Builds a frame of "ST", the weight with one decimal right-justified to seven characters, then
// "kg\r\n". For example, 123.5 gives "ST  123.5kg\r\n" (13 bytes) and 50 gives "ST   50.0kg\r\n".
QByteArray a12e(double weight) {
    return "ST" + QByteArray::number(weight, 'f', 1).rightJustified(7, ' ') + "kg\r\n";
}

// A link on a fake clock that the test moves by hand.
struct FakeClockLink {
    // The clock lambda captures this, so the link reads the current value of now at every call.
    // Each test uses the struct where it was made.
    FakeClockLink() {
        link.setClock([this] { return now; });
        // A weight must hold for 1000 ms before it counts as stable. The tests expect stability
        // exactly 1000 ms after the frame that starts the count, and not 1 ms before.
        link.setStableTime(1000);
        // The noise test depends on this: the last reading still stands at t=4000 after junk from
        // t=1100, and is gone by t=8000.
        link.setNoFrameHintTime(3000);
    }
    // The clock moves before receive(), so the link stamps the bytes with the new time.
    void at(qint64 t, const QByteArray& bytes) {
        now = t;
        link.receive(bytes);
    }
    // poll() lets the link judge again without new bytes. This is needed because a weight can
    // become stable between frames, or after the last one.
    bool stableAt(qint64 t) {
        now = t;
        link.poll();
        return link.isStable();
    }
    // Milliseconds on the fake clock. It starts at 0, and the first frame in most tests is sent at
    // 0.
    qint64 now = 0;
    IndicatorLink link;
};

} // namespace

class IndicatorLinkTest : public QObject {
    Q_OBJECT
private slots:
    void arrivalPatterns_data();
    void arrivalPatterns();
    void changeAfterStableEndsItAtThatFrame();
    void framesWithoutAWeightEndStability_data();
    void framesWithoutAWeightEndStability();
    void motionFlagInEachFormat_data();
    void motionFlagInEachFormat();
    void noiseHintsAndClearsTheReading();
    void reconnectTakesNothingStale();
    void frameOfAnyLengthIsReadAtOnce_data();
    void frameOfAnyLengthIsReadAtOnce();
    void badSettingsAreRefusedAtOpen_data();
    void badSettingsAreRefusedAtOpen();
    void pollCommandEscapes_data();
    void pollCommandEscapes();
};

// Steady rows send the same weight at rates from 0.3 frames/s (one every 3333 ms) to 74 frames/s.
// Changing rows send a weight 1 kg higher in every frame.
void IndicatorLinkTest::arrivalPatterns_data() {
    QTest::addColumn<double>("framesPerSecond");
    QTest::addColumn<bool>("changing");

    for (const double rate : {0.3, 1.0, 2.0, 4.0, 10.0, 50.0, 74.0})
        QTest::addRow("steady at %g frames/s", rate) << rate << false;
    for (const double rate : {1.0, 2.0, 10.0})
        QTest::addRow("changing at every frame, %g frames/s", rate) << rate << true;
}

void IndicatorLinkTest::arrivalPatterns() {
    // Frames arrive on a fake clock; the judgement is asked every 5 ms.
    QFETCH(double, framesPerSecond);
    QFETCH(bool, changing);
    FakeClockLink fake;
    QSignalSpy stableSignals(&fake.link, &IndicatorLink::stableChanged);
    // Milliseconds between frames. For example, 0.3 frames/s gives 3333.3 ms and 74 frames/s gives
    // about 13.5 ms.
    const double period = 1000.0 / framesPerSecond;
    // The run lasts at least 4000 ms, and longer at slow rates so that at least two frames come.
    // At 0.3 frames/s that is 8333 ms, with frames at 0, 3335 and 6670.
    const qint64 end = qint64(std::max(4000.0, 2.5 * period));
    int sent = 0;
    qint64 firstStable = -1;
    bool lostAfterStable = false;
    for (qint64 t = 0; t <= end; t += 5) {
        // Frames are sent on the 5 ms grid, at the first step at or after their due time. For
        // example, the frame due at 3333.3 ms goes out at 3335.
        while (sent * period <= t) {
            fake.at(t, a12e(changing ? 100 + sent : 123.5));
            ++sent;
        }
        // The judgement is asked on every step. The test records the first stable step and whether
        // stability was ever lost after it.
        const bool stable = fake.stableAt(t);
        if (stable && firstStable < 0)
            firstStable = t;
        if (!stable && firstStable >= 0)
            lostAfterStable = true;
    }
    QVERIFY(sent >= 2);
    if (changing) {
        // A weight that changes with every frame never holds for a second, so it is never stable
        // and never signals.
        QCOMPARE(firstStable, qint64(-1));
        QCOMPARE(stableSignals.count(), 0);
    } else {
        // Settled from the first frame on: takeable one second later, and it stays.
        QCOMPARE(firstStable, qint64(1000));
        QVERIFY(!lostAfterStable);
        // Exactly one stableChanged is emitted, and it carries true. Later frames of the same
        // weight do not signal again.
        QCOMPARE(stableSignals.count(), 1);
        QCOMPARE(stableSignals.first().first().toBool(), true);
    }
}

void IndicatorLinkTest::changeAfterStableEndsItAtThatFrame() {
    FakeClockLink fake;
    // Frames of 50 every 100 ms. The weight is stable from t=1000, which the check at t=2000
    // confirms.
    for (qint64 t = 0; t <= 2000; t += 100)
        fake.at(t, a12e(50));
    QVERIFY(fake.stableAt(2000));
    // A new weight is not stable at the frame that brings it, nor before it
    // has held for a second; a weight that goes back starts anew too.
    fake.at(2050, a12e(60));
    // The frame that brings 60 ends stability at once, and the reading shows 60 at once, without
    // waiting for the weight to settle.
    QVERIFY(!fake.link.isStable());
    QCOMPARE(fake.link.reading().weight, 60.f);
    QVERIFY(!fake.stableAt(3049));
    // The weight goes back to 50, which was stable before. The count starts again from t=3049, so
    // the weight is not stable at 4000 but is at 4049.
    fake.at(3049, a12e(50));
    QVERIFY(!fake.stableAt(4000));
    QVERIFY(fake.stableAt(4049));

    // One frame, then silence: stable a second after it, and it stays so.
    FakeClockLink quiet;
    // One frame, then silence with no bytes at all. Polling alone makes the weight stable at
    // t=1000, and it is still stable at t=60000. Junk bytes in the noise test behave differently.
    quiet.at(0, a12e(80));
    QVERIFY(!quiet.stableAt(999));
    QVERIFY(quiet.stableAt(1000));
    QVERIFY(quiet.stableAt(60000));
}

// Each row holds a frame whose field is not a number, the status it must give, and the display
// text, which is the field as sent.
void IndicatorLinkTest::framesWithoutAWeightEndStability_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("display");
    QTest::newRow("overload") << QByteArray("ST  OL   kg\r\n") << int(Status::Overload) << "OL";
    QTest::newRow("error code") << QByteArray("ST  E-03 kg\r\n") << int(Status::NotAWeight)
                                << "E-03";
}

void IndicatorLinkTest::framesWithoutAWeightEndStability() {
    QFETCH(QByteArray, frame);
    QFETCH(int, status);
    QFETCH(QString, display);
    FakeClockLink fake;
    QSignalSpy stableSignals(&fake.link, &IndicatorLink::stableChanged);
    // Weight 99 every 100 ms up to t=1500, so it is stable from t=1000.
    for (qint64 t = 0; t <= 1500; t += 100)
        fake.at(t, a12e(99));
    QVERIFY(fake.link.isStable());
    fake.at(1600, frame);
    QVERIFY(!fake.link.isStable());
    QCOMPARE(int(fake.link.reading().status), status);
    QCOMPARE(fake.link.reading().display, display);
    // There are two signals: true at t=1000 and false at t=1600 from the frame without a weight.
    QCOMPARE(stableSignals.count(), 2);
    QCOMPARE(stableSignals.last().first().toBool(), false);
    // It stays so for as long as such frames come, however long.
    for (qint64 t = 1700; t <= 5000; t += 100)
        fake.at(t, frame);
    QVERIFY(!fake.stableAt(5000));
    // The weight is back: a second later it can be taken.
    fake.at(5100, a12e(99));
    QVERIFY(!fake.stableAt(6000));
    QVERIFY(fake.stableAt(6100));
}

// The settled and moving frames of each format differ only in the motion flag and carry the same
// 12.5. In the regex format, the named groups motion and weight pick the fields: an optional M,
// then the number.
void IndicatorLinkTest::motionFlagInEachFormat_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("settled");
    QTest::addColumn<QByteArray>("moving");
    QTest::newRow("AND") << "AND" << QByteArray("ST,GS,+0012.50kg\r\n")
                         << QByteArray("US,GS,+0012.50kg\r\n");
    QTest::newRow("TOLEDO") << "TOLEDO" << QByteArray("\x02#0 000125000000\r")
                            << QByteArray("\x02#8 000125000000\r");
    QTest::newRow("regex") << "regex:^(?<motion>M?)\\s*(?<weight>[-0-9.]+)$"
                           << QByteArray("12.5\r\n") << QByteArray("M 12.5\r\n");
}

void IndicatorLinkTest::motionFlagInEachFormat() {
    // A frame in motion is never stable, though its weight does not change.
    QFETCH(QString, format);
    QFETCH(QByteArray, settled);
    QFETCH(QByteArray, moving);
    IndicatorLine line;
    FakeClockLink fake;
    // The link is opened so that the format takes effect. Bytes are still fed through at() and the
    // fake clock, not through the line.
    QVERIFY(fake.link.open({1, line.path(), QStringLiteral("9600,N,8,1"), true, format, {}, 200}));
    for (qint64 t = 0; t <= 3000; t += 100)
        fake.at(t, moving);
    // A moving frame still gives its weight, 12.5, with status Motion.
    QCOMPARE(int(fake.link.reading().status), int(Status::Motion));
    QCOMPARE(fake.link.reading().weight, 12.5f);
    QVERIFY(!fake.stableAt(3000));
    // The settled frame at t=3100 starts the count, so the weight is stable at 4100 and not at
    // 4099.
    fake.at(3100, settled);
    QVERIFY(!fake.stableAt(4099));
    QVERIFY(fake.stableAt(4100));
    // A moving frame ends stability at once, even though the weight is the same.
    fake.at(4200, moving);
    QVERIFY(!fake.link.isStable());
}

void IndicatorLinkTest::noiseHintsAndClearsTheReading() {
    FakeClockLink fake;
    QSignalSpy hints(&fake.link, &IndicatorLink::noFramesHint);
    QSignalSpy lost(&fake.link, &IndicatorLink::readingLost);
    fake.at(0, a12e(42));
    QVERIFY(fake.stableAt(1000));
    // Bytes that form no frame (a wrong baud rate): for a short while the
    // last reading stands, then it goes and the operator is told once.
    const QByteArray junk("\xf0\x8a\x13\xfe\x7f\x80\x11", 7);
    // Junk from t=1100 to t=4000: the last reading still stands and no hint has come.
    for (qint64 t = 1100; t < 4100; t += 100)
        fake.at(t, junk);
    QVERIFY(fake.link.hasReading());
    QCOMPARE(hints.count(), 0);
    // Junk continues to t=8000. The reading is dropped, readingLost and noFramesHint are each
    // emitted exactly once, and they are not repeated for the later junk.
    for (qint64 t = 4100; t <= 8000; t += 100)
        fake.at(t, junk);
    QVERIFY(!fake.link.hasReading());
    QVERIFY(!fake.link.isStable());
    QCOMPARE(hints.count(), 1);
    QCOMPARE(lost.count(), 1);
    // A frame again: read as usual.
    fake.at(8100, a12e(42));
    QVERIFY(fake.link.hasReading());
    QVERIFY(fake.stableAt(9100));
}

void IndicatorLinkTest::reconnectTakesNothingStale() {
    IndicatorLine line;
    FakeClockLink fake;
    // Demand mode: a silent line keeps its last weight.
    const IndicatorPortConfig config{1,  line.path(), QStringLiteral("9600,N,8,1"), false, {},
                                     {}, 200};
    QVERIFY(fake.link.open(config));
    fake.at(0, a12e(80));
    // The frame at t=0 is stable by t=2000 and stays so on the silent line.
    QVERIFY(fake.stableAt(2000));
    // Closing ends it; so does opening again, and nothing is takeable until a
    // frame of the new connection has settled.
    fake.link.close();
    // close() clears both stability and the reading.
    QVERIFY(!fake.link.isStable());
    QVERIFY(!fake.link.hasReading());
    QVERIFY(fake.link.open(config));
    // After reopening, no old reading is carried over, so nothing is stable at t=5000.
    QVERIFY(!fake.stableAt(5000));
    QSignalSpy readings(&fake.link, &IndicatorLink::readingChanged);
    // The clock is set before sending, because the bytes reach the link through the event loop and
    // are stamped with the current now, 6000.
    fake.now = 6000;
    QVERIFY(line.send(a12e(80)));
    // wait() runs the event loop until readingChanged arrives, for up to 5 s.
    QVERIFY(readings.wait(5000));
    QCOMPARE(fake.link.reading().weight, 80.f);
    // The count starts at the new connection's frame, at t=6000. The weight is stable at 7000 and
    // not at 6999.
    QVERIFY(!fake.stableAt(6999));
    QVERIFY(fake.stableAt(7000));
}

// Frames of 18, 13 and 40 bytes. The row names pair continuous mode with reads of 26 and demand
// mode with reads of 13, so each mode gets frames both shorter and longer than its read size.
void IndicatorLinkTest::frameOfAnyLengthIsReadAtOnce_data() {
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("18 characters, reads of 26") << true << QByteArray("NO001ST  123.5kg\r\n");
    QTest::newRow("18 characters, reads of 13") << false << QByteArray("NO001ST  123.5kg\r\n");
    QTest::newRow("13 characters, reads of 26") << true << QByteArray("ST  123.5kg\r\n");
    QTest::newRow("40 characters, reads of 13")
        << false << QByteArray("NO000123 2026-12-13 10:00 ST  123.5kg\r\n");
}

void IndicatorLinkTest::frameOfAnyLengthIsReadAtOnce() {
    // One frame alone on a real line is read without waiting for the next.
    QFETCH(bool, continuous);
    QFETCH(QByteArray, frame);
    IndicatorLine line;
    IndicatorLink link;
    QVERIFY(link.open({1, line.path(), QStringLiteral("9600,N,8,1"), continuous, {}, {}, 200}));
    QSignalSpy readings(&link, &IndicatorLink::readingChanged);
    QVERIFY(line.send(frame));
    // The frame is sent alone with nothing after it. It must still produce a reading, exactly one,
    // with weight 123.5.
    QVERIFY(readings.wait(5000));
    QCOMPARE(link.reading().weight, 123.5f);
    QCOMPARE(readings.count(), 1);
}

// Each row gives a word that the refusal text must contain. The line settings row has three fields
// where the usable ones have four. The regex row has no weight group. The SICS row fails only on
// its poll command.
void IndicatorLinkTest::badSettingsAreRefusedAtOpen_data() {
    QTest::addColumn<QString>("lineSettings");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("reason");
    QTest::newRow("line settings") << "9600,N,8"
                                   << ""
                                   << "9600,N,8";
    QTest::newRow("unknown format") << "9600,N,8,1"
                                    << "XYZ"
                                    << "XYZ";
    QTest::newRow("pattern without weight") << "9600,N,8,1"
                                            << "regex:\\d+"
                                            << "weight";
    QTest::newRow("poll command with a broken escape") << "9600,N,8,1"
                                                       << "SICS"
                                                       << "PollCommand";
}

void IndicatorLinkTest::badSettingsAreRefusedAtOpen() {
    QFETCH(QString, lineSettings);
    QFETCH(QString, format);
    QFETCH(QString, reason);
    IndicatorLine line;
    IndicatorLink link;
    IndicatorPortConfig config{1, line.path(), lineSettings, true, format, {}, 200};
    // For that row, the poll command gets a hex escape with one digit. The row's reason is both
    // the trigger for this and the word expected in the text.
    if (reason == QLatin1String("PollCommand"))
        config.pollCommand = QStringLiteral("SI\\x1");
    // checkConfig refuses without opening anything, and open() must refuse with a text containing
    // the same word.
    const Result<> usable = IndicatorLink::checkConfig(config);
    QVERIFY(!usable);
    QCOMPARE(usable.error().kind, Error::Kind::Invalid);
    QVERIFY(usable.error().text.contains(reason));
    const Result<> opened = link.open(config);
    QVERIFY(!opened);
    // A refused open leaves the link closed.
    QVERIFY(!link.isOpen());
    QVERIFY2(opened.error().text.contains(reason), qPrintable(opened.error().text));
}

void IndicatorLinkTest::pollCommandEscapes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << "W" << true << QByteArray("W");
    QTest::newRow("CR LF") << "SI\\r\\n" << true << QByteArray("SI\r\n");
    QTest::newRow("hex, both cases") << "\\x1bP\\X0D" << true << QByteArray("\x1bP\r");
    QTest::newRow("backslash and tab") << "a\\\\b\\t" << true << QByteArray("a\\b\t");
    QTest::newRow("NUL by hex") << "\\x00" << true << QByteArray(1, '\0');
    QTest::newRow("blanks at the ends by hex") << "\\x20S I\\x20" << true << QByteArray(" S I ");
    // These are refused: a hex escape with one digit, non-hex digits, an unknown escape letter, a
    // trailing backslash and a character outside ASCII.
    QTest::newRow("short hex") << "\\x1" << false << QByteArray();
    QTest::newRow("not hex") << "\\xZZ" << false << QByteArray();
    QTest::newRow("unknown escape") << "\\q" << false << QByteArray();
    QTest::newRow("backslash at the end") << "SI\\" << false << QByteArray();
    QTest::newRow("not ASCII") << QStringLiteral("S\u00e9") << false << QByteArray();
}

void IndicatorLinkTest::pollCommandEscapes() {
    QFETCH(QString, text);
    QFETCH(bool, usable);
    QFETCH(QByteArray, bytes);
    const Result<QByteArray> parsed = parsePollCommand(text);
    QCOMPARE(parsed.ok(), usable);
    // The error text is empty exactly when the parse succeeds.
    QCOMPARE(parsed.error().text.isEmpty(), usable);
    if (usable) {
        QCOMPARE(*parsed, bytes);
        // Written back, it reads the same, also once the settings file has
        // dropped blanks around it.
        const Result<QByteArray> again = parsePollCommand(pollCommandText(bytes).trimmed());
        QVERIFY(again.ok());
        QCOMPARE(*again, *parsed);
    }
}

// The test runs without a GUI application. The moc include is needed because the Q_OBJECT class is
// defined in this .cpp.
QTEST_GUILESS_MAIN(IndicatorLinkTest)
#include "tst_indicatorlink.moc"
