// Recorded indicator streams replayed through the link on a fake clock, with
// the operator's presses of "Ambil Berat" at given moments. Each file of
// tests/weighing/streams is one case. Its lines:
//
//   # text                  a comment
//   set KEY VALUE           a key of [Setting] (Satuan, CommMode, FrameFormat,
//                           StableTime, StableBand, Division, FrameTimeout,
//                           ZeroBand, ReturnToZero)
//   T BYTES                 BYTES arrive at T milliseconds (\r \n \t \\ \xHH)
//   T..U/STEP BYTES         the same bytes every STEP ms from T to U
//   T..U/STEP flicker W D P the weight W, one division D up on a share P of
//                           the frames (random, fixed seed; P -1: every other)
//   T take WEIGHT           a press at T must take WEIGHT ("." as the point)
//   T refuse [TEXT]         a press at T must be refused (the reason holds TEXT)
//   T save                  saves what was taken (a real database)
//   T state WORD            the state word at T ("-" for none)
//   T sent [BYTES]          what the link wrote to the line since the last
//                           such step, after the link's timers ran at T
//                           (nothing: it wrote nothing)
//
// Steps run in order of time; at equal times in the order written.

#include "IndicatorLine.h"
#include "TestStation.h"
#include "core/LocaleText.h"
#include "core/ProgramPaths.h"
#include "db/DataSource.h"
#include "indicator/IndicatorLink.h"
#include "schema/StationSetup.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"
#include "weighing/WeighingSession.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

namespace {

QString streamsFolder() {
    return QStringLiteral(REPLAY_STREAMS);
}

// The bytes of a line, with the escapes PollCommand values use.
QByteArray unescape(const QString& text) {
    const Result<QByteArray> bytes = parsePollCommand(text);
    return bytes ? *bytes : text.toLatin1();
}

struct Step {
    enum class Kind { Bytes, Take, Refuse, Save, State, Sent };
    qint64 at = 0;
    Kind kind = Kind::Bytes;
    QByteArray bytes;
    QString text; // the weight to take, a part of the reason, the state word
    int line = 0;
};

struct Stream {
    QList<QPair<QString, QString>> keys;
    QList<Step> steps;
    QString error;
};

// The A12E frame of a weight with the given decimals.
QByteArray a12eFrame(double weight, int decimals) {
    const QByteArray number = QByteArray::number(weight, 'f', decimals);
    return "ST" + number.rightJustified(7, ' ') + "kg\r\n";
}

Stream readStream(const QString& path) {
    Stream stream;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        stream.error = file.errorString();
        return stream;
    }
    std::mt19937 random(7);
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString first = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (first == QLatin1String("set")) {
            stream.keys.append(
                {rest.section(QLatin1Char(' '), 0, 0), rest.section(QLatin1Char(' '), 1)});
            continue;
        }
        // A time, or a span of times with a step.
        qint64 from = 0, to = 0, every = 1;
        bool ok = true;
        if (first.contains(QLatin1String(".."))) {
            const QString span = first.section(QLatin1Char('/'), 0, 0);
            from = span.section(QLatin1String(".."), 0, 0).toLongLong(&ok);
            if (ok)
                to = span.section(QLatin1String(".."), 1).toLongLong(&ok);
            if (ok)
                every = first.section(QLatin1Char('/'), 1).toLongLong(&ok);
            ok = ok && every > 0;
        } else {
            from = to = first.toLongLong(&ok);
        }
        if (!ok) {
            stream.error = QStringLiteral("line %1: a time expected: %2").arg(number).arg(line);
            return stream;
        }
        const QString word = rest.section(QLatin1Char(' '), 0, 0);
        const QString argument = rest.section(QLatin1Char(' '), 1);
        Step step;
        step.line = number;
        if (word == QLatin1String("take")) {
            step.kind = Step::Kind::Take;
            step.text = argument;
        } else if (word == QLatin1String("refuse")) {
            step.kind = Step::Kind::Refuse;
            step.text = argument;
        } else if (word == QLatin1String("save")) {
            step.kind = Step::Kind::Save;
        } else if (word == QLatin1String("state")) {
            step.kind = Step::Kind::State;
            step.text = argument == QLatin1String("-") ? QString() : argument;
        } else if (word == QLatin1String("sent")) {
            step.kind = Step::Kind::Sent;
            step.bytes = unescape(argument);
        } else if (word == QLatin1String("flicker")) {
            const QStringList values = argument.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (values.size() != 3) {
                stream.error = QStringLiteral("line %1: flicker W D P").arg(number);
                return stream;
            }
            const double weight = values[0].toDouble();
            const double division = values[1].toDouble();
            const double share = values[2].toDouble();
            const int decimals = values[0].section(QLatin1Char('.'), 1).size();
            int frame = 0;
            for (qint64 t = from; t <= to; t += every, ++frame) {
                const bool up = share < 0
                                    ? frame % 2 == 1
                                    : std::uniform_real_distribution<double>(0, 1)(random) < share;
                stream.steps.append(Step{t, Step::Kind::Bytes,
                                         a12eFrame(weight + (up ? division : 0), decimals),
                                         QString(), number});
            }
            continue;
        } else {
            step.bytes = unescape(rest);
        }
        for (qint64 t = from; t <= to; t += every) {
            step.at = t;
            stream.steps.append(step);
        }
    }
    std::stable_sort(stream.steps.begin(), stream.steps.end(),
                     [](const Step& a, const Step& b) { return a.at < b.at; });
    return stream;
}

} // namespace

class ReplayTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void streams_data();
    void streams();
};

void ReplayTest::streams_data() {
    QTest::addColumn<QString>("path");
    const QStringList files =
        QDir(streamsFolder()).entryList({QStringLiteral("*.stream")}, QDir::Files, QDir::Name);
    QVERIFY2(!files.isEmpty(), qPrintable(streamsFolder()));
    for (const QString& name : files)
        QTest::newRow(qPrintable(name.chopped(7))) << QDir(streamsFolder()).filePath(name);
}

void ReplayTest::streams() {
    QFETCH(QString, path);
    const Stream stream = readStream(path);
    QVERIFY2(stream.error.isEmpty(), qPrintable(stream.error));

    // A station of its own: Setting.dat with the stream's keys, a database.
    QTemporaryDir folder;
    const QString settingsFile = joinPath(folder.path(), QStringLiteral("Setting.dat"));
    QVERIFY(WriteDefaultSettings(settingsFile));
    IndicatorLine line;
    QVERIFY(line.isOpen());
    QList<QPair<QString, QString>> keys{{QStringLiteral("CommPort"), QStringLiteral("1")},
                                        {QStringLiteral("CommDevice"), line.path()}};
    keys += stream.keys;
    for (const auto& [key, value] : keys)
        QVERIFY(WriteINI(SettingSection, key, value, settingsFile));
    const Result<StartedStation> prepared = StartTestStation(folder.path());
    QVERIFY2(prepared, qPrintable(prepared.error().message()));

    Settings settings;
    settings.setFile(settingsFile);
    settings.reload();
    WeighingSession session(&settings);
    session.setDatabase(prepared->database);
    qint64 now = 0;
    session.link()->setClock([&now] { return now; });
    QVERIFY2(session.connectIndicator(), qPrintable(session.connectError()));

    for (const Step& step : stream.steps) {
        now = step.at;
        const QString where = QStringLiteral("line %1 at %2 ms").arg(step.line).arg(step.at);
        switch (step.kind) {
        case Step::Kind::Bytes:
            session.link()->receive(step.bytes);
            break;
        case Step::Kind::Take: {
            const Result<TakenWeight> taken = session.takeWeight();
            if (!taken)
                QFAIL(qPrintable(where + QStringLiteral(": refused: ") + taken.error().message()));
            if (qAbs(taken->weight - step.text.toDouble()) > 1e-9)
                QFAIL(
                    qPrintable(where + QStringLiteral(": took %1").arg(taken->weight, 0, 'g', 10)));
            break;
        }
        case Step::Kind::Refuse: {
            const Result<TakenWeight> taken = session.takeWeight();
            if (taken)
                QFAIL(qPrintable(where + QStringLiteral(": took %1").arg(taken->weight)));
            QVERIFY2(taken.error().message().contains(step.text),
                     qPrintable(where + QStringLiteral(": ") + taken.error().message()));
            break;
        }
        case Step::Kind::Save: {
            const Result<SavedWeighing> saved =
                session.save(QStringLiteral("BERAS"), true, session.taken().text);
            QVERIFY2(saved, qPrintable(where + QStringLiteral(": ") + saved.error().message()));
            break;
        }
        case Step::Kind::State:
            session.link()->poll();
            QCOMPARE(WeighStateText(session.state()), step.text);
            break;
        case Step::Kind::Sent: {
            session.link()->poll();
            // Nothing expected: wait a little for bytes that should not come.
            const QByteArray sent =
                line.received(step.bytes.size(), step.bytes.isEmpty() ? 100 : 2000);
            QVERIFY2(sent == step.bytes,
                     qPrintable(where + QStringLiteral(": sent \"%1\"")
                                            .arg(QString::fromLatin1(sent.toPercentEncoding()))));
            break;
        }
        }
    }
    session.disconnectIndicator();
}

QTEST_GUILESS_MAIN(ReplayTest)
#include "tst_replay.moc"
