// Noise on the indicator's serial line: the main window reads a real
// pseudo-terminal through its comm port while random bytes, broken frames and
// stray line ends arrive in chunks of random size (seeded). The window must
// keep the port open, show no message, and read the weight right again as
// soon as clean frames follow, in both read lengths (26 and 13 characters).

#include "IndicatorLine.h"
#include "TestWindow.h"
#include "core/ProgramPaths.h"
#include "indicator/IndicatorLink.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"
#include "shell/frmMain.h"
#include "weighing/WeighingSession.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Line = IndicatorLine;

QByteArray noise(QRandomGenerator& random, int size) {
    // Mostly the bytes a line carries (digits, blanks, signs, points, CR, LF,
    // letters of a frame), some of any value.
    static const QByteArray usual = "0123456789 .-+\r\n\r\nSTUSGkg";
    QByteArray bytes(size, '\0');
    for (char& c : bytes) {
        c = random.bounded(4) == 0 ? char(random.bounded(256))
                                   : usual.at(random.bounded(int(usual.size())));
    }
    return bytes;
}

} // namespace

class LineNoiseTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void noiseThenCleanFrames_data();
    void noiseThenCleanFrames();
};

void LineNoiseTest::initTestCase() {
    MessageBox::setTestMode(true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void LineNoiseTest::noiseThenCleanFrames_data() {
    QTest::addColumn<QString>("commMode");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("26-character reads") << "1" << 1u;
    QTest::newRow("13-character reads") << "0" << 2u;
    QTest::newRow("26-character reads, other noise") << "1" << 3u;
    QTest::newRow("13-character reads, other noise") << "0" << 4u;
}

void LineNoiseTest::noiseThenCleanFrames() {
    QFETCH(QString, commMode);
    QFETCH(quint32, seed);

    Line line;
    QVERIFY(!line.path().isEmpty());
    QTemporaryDir dir;
    const QString file = joinPath(dir.path(), QStringLiteral("Setting.dat"));
    QVERIFY(WriteDefaultSettings(file));
    QVERIFY(WriteINIKeys(SettingSection,
                         {{"CommMode", commMode}, {"CommPort", "1"}, {"CommDevice", line.path()}},
                         file));
    TestWindow window(dir.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MessageBox::clearShown();
    window.findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
    QVERIFY(window.session()->isConnected());

    QRandomGenerator random(seed);
    for (int i = 0; i < 300; ++i) {
        QByteArray chunk;
        switch (random.bounded(6)) {
        case 0: // a good frame, cut anywhere by the chunking below
            chunk =
                QByteArrayLiteral("ST ") + QByteArray::number(random.bounded(1000)) + ".5kg\r\n";
            break;
        case 1: // a long burst
            chunk = noise(random, 200 + random.bounded(2000));
            break;
        default:
            chunk = noise(random, 1 + random.bounded(40));
            break;
        }
        QVERIFY(line.send(chunk));
        if (random.bounded(3) == 0)
            QTest::qWait(random.bounded(5));
        else
            QCoreApplication::processEvents();
    }

    // Clean frames of one weight, in chunks of any size, until the weight shows.
    const QByteArray frame = "ST  321.5kg\r\n";
    QByteArray clean = frame.repeated(12);
    while (!clean.isEmpty()) {
        const int size = 1 + random.bounded(int(clean.size()));
        QVERIFY(line.send(clean.left(size)));
        clean.remove(0, size);
        QTest::qWait(2);
    }
    QTRY_COMPARE(window.session()->link()->reading().weight, 321.5f);
    QTRY_COMPARE(window.findChild<QLabel*>(QStringLiteral("lblWeight"))->text(),
                 QStringLiteral("321.5 kg"));
    QVERIFY(window.session()->isConnected());
    QVERIFY(window.session()->link()->isOpen());
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
}

QTEST_MAIN(LineNoiseTest)
#include "tst_linenoise.moc"
