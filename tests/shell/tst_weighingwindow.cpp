// The weighing screen as the operator uses it: the state word beside the live
// weight, the window maximised, the keys, and return to zero before a second
// ticket.

#include "IndicatorLine.h"
#include "TestStation.h"
#include "TestWindow.h"
#include "core/ProgramPaths.h"
#include "db/DataSource.h"
#include "indicator/IndicatorLink.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"
#include "shell/frmMain.h"
#include "store/Weighings.h"
#include "weighing/WeighingSession.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

using Keys = QList<QPair<QString, QString>>;

// Sends one frame every period until stopped.
class Pacer {
public:
    Pacer(IndicatorLine* line, int period) : m_line(line) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_line->send(m_frame); });
        m_timer.start(period);
    }
    void send(const QByteArray& frame) {
        m_frame = frame;
        m_line->send(frame);
    }
    void stop() { m_timer.stop(); }

private:
    IndicatorLine* m_line;
    QByteArray m_frame;
    QTimer m_timer;
};

int storedCount() {
    const Connection connection = OpenTestConnection();
    QSqlQuery query(connection.database());
    query.exec(QStringLiteral("SELECT COUNT(*) FROM tblTransactions"));
    return query.next() ? query.value(0).toInt() : -1;
}

} // namespace

class WeighingWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stateWordFollowsTheReading();
    void maximisedWeightIsLarge();
    void keysOfTheStation();
    void returnToZeroBeforeTheNextTicket();

private:
    frmMain* makeWindow(const Keys& keys);
    template <typename T> T* child(const char* name) const {
        T* widget = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }
    QString stateWord() const { return child<QLabel>("lblState")->text(); }

    IndicatorLine m_line;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<frmMain> m_window;
};

void WeighingWindowTest::initTestCase() {
    Q_INIT_RESOURCE(resources);
    MessageBox::setTestMode(true);
    QVERIFY(m_line.isOpen());
}

void WeighingWindowTest::init() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    MessageBox::clearShown();
}

void WeighingWindowTest::cleanup() {
    m_window.reset();
    m_folder.reset();
}

frmMain* WeighingWindowTest::makeWindow(const Keys& keys) {
    m_folder = std::make_unique<QTemporaryDir>();
    const QString file = joinPath(m_folder->path(), QStringLiteral("Setting.dat"));
    if (!WriteDefaultSettings(file))
        return nullptr;
    Keys all{{"CommPort", "1"},
             {"CommDevice", m_line.path()},
             {"PrintTicketWhenSaved", "0"},
             {"StableTime", "300"},
             {"FrameTimeout", "400"}};
    all += keys;
    if (!WriteINIKeys(SettingSection, all, file))
        return nullptr;
    m_window = std::make_unique<TestWindow>(m_folder->path());
    m_window->show();
    return m_window.get();
}

void WeighingWindowTest::stateWordFollowsTheReading() {
    QVERIFY(makeWindow({}));
    QCOMPARE(stateWord(), QString());
    child<QPushButton>("cmdConnect")->click();
    QVERIFY(m_window->session()->isConnected());

    Pacer pacer(&m_line, 50);
    // Settle: moving first, then STABIL once the time has passed.
    pacer.send("ST  123.5kg\r\n");
    QTRY_COMPARE(stateWord(), QStringLiteral("BERGERAK"));
    QTRY_COMPARE(stateWord(), QStringLiteral("STABIL"));
    QCOMPARE(child<QLabel>("lblWeight")->text(), QStringLiteral("123.5 kg"));
    QVERIFY(!child<QLabel>("lblWeight")->font().strikeOut());
    // The indicator flags motion: whatever the weight, it moves.
    pacer.send("US  123.5kg\r\n");
    QTRY_COMPARE(stateWord(), QStringLiteral("BERGERAK"));
    pacer.send("ST  OL   kg\r\n");
    QTRY_COMPARE(stateWord(), QStringLiteral("OL"));
    QVERIFY(child<QLabel>("lblWeight")->font().strikeOut());
    pacer.send("ST  123.5kg\r\n");
    QTRY_COMPARE(stateWord(), QStringLiteral("STABIL"));
    // The line falls silent: no data, the weight struck through and not
    // takeable; frames bring it back.
    pacer.stop();
    QTRY_COMPARE(stateWord(), QStringLiteral("TIDAK ADA DATA"));
    QVERIFY(child<QLabel>("lblWeight")->font().strikeOut());
    child<QPushButton>("cmdDT")->click();
    QCOMPARE(child<QLineEdit>("txtWeight")->text(), QString());
    QVERIFY(MessageBox::shown().last().text.contains(QStringLiteral("tidak mengirim data")));
    pacer.send("ST  123.5kg\r\n");
    Pacer again(&m_line, 50);
    again.send("ST  123.5kg\r\n");
    QTRY_COMPARE(stateWord(), QStringLiteral("STABIL"));
    // Disconnected: no word at all.
    again.stop();
    child<QPushButton>("cmdConnect")->click();
    QCOMPARE(stateWord(), QString());
    QCOMPARE(child<QLabel>("lblWeight")->text(), QStringLiteral("0 kg"));
}

void WeighingWindowTest::maximisedWeightIsLarge() {
    QVERIFY(makeWindow({}));
    QLabel* weight = child<QLabel>("lblWeight");
    const int smallDigits = QFontMetrics(weight->font()).tightBoundingRect("0123456789").height();
    const QSize smallest = m_window->size();
    m_window->resize(1280, 900);
    QTRY_COMPARE(m_window->width(), 1280);
    const int largeDigits = QFontMetrics(weight->font()).tightBoundingRect("0123456789").height();
    qInfo("digits %d px high at %dx%d, %d px at 1280x900; label %dx%d", smallDigits,
          smallest.width(), smallest.height(), largeDigits, weight->width(), weight->height());
    // The weight grows with the window, by more than the layout's own scale.
    QVERIFY2(largeDigits >= 2 * smallDigits, qPrintable(QString::number(largeDigits)));
    // And still fits its box: the widest weight is not cut.
    QVERIFY(QFontMetrics(weight->font()).horizontalAdvance(QStringLiteral("-88888.8 kg")) <=
            weight->width());
    // Compared in the weighing area, which holds both panels.
    QWidget* area = child<QWidget>("frameWeighing");
    QVERIFY(weight->mapTo(area, QPoint(0, weight->height() - 1)).y() <=
            child<QWidget>("frameWeighing2")->geometry().top());
    // Back to the smallest size: the layout as designed.
    m_window->resize(smallest);
    QTRY_COMPARE(m_window->size(), smallest);
    QCOMPARE(QFontMetrics(weight->font()).tightBoundingRect("0123456789").height(), smallDigits);
}

void WeighingWindowTest::keysOfTheStation() {
    QVERIFY(makeWindow({}));
    child<QPushButton>("cmdConnect")->click();
    Pacer pacer(&m_line, 50);
    pacer.send("ST   42.5kg\r\n");
    QTRY_COMPARE(stateWord(), QStringLiteral("STABIL"));
    QLineEdit* weight = child<QLineEdit>("txtWeight");
    QComboBox* products = child<QComboBox>("cmbProducts");
    products->setEditText(QStringLiteral("Jagung"));
    // F5 takes the weight, Esc clears the entry, F9 saves.
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    QCOMPARE(weight->text(), QStringLiteral("42.5"));
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QCOMPARE(weight->text(), QString());
    QCOMPARE(products->currentText(), QString());
    products->setEditText(QStringLiteral("Jagung"));
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    QTest::keyClick(m_window.get(), Qt::Key_F9);
    QCOMPARE(storedCount(), 1);
    QCOMPARE(weight->text(), QString());
    // Enter presses the button that has the focus.
    QPushButton* cancel = child<QPushButton>("PushButton2");
    products->setEditText(QStringLiteral("Kedelai"));
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    QCOMPARE(products->currentText(), QString());
    pacer.stop();

    // With typed weights the weight box is a stop of the Tab key.
    m_window.reset();
    QVERIFY(makeWindow({{"WeighSource", "0"}}));
    QCOMPARE(child<QLineEdit>("txtWeight")->focusPolicy(), Qt::StrongFocus);
}

void WeighingWindowTest::returnToZeroBeforeTheNextTicket() {
    QVERIFY(makeWindow({}));
    child<QPushButton>("cmdConnect")->click();
    Pacer pacer(&m_line, 50);
    pacer.send("ST  123.5kg\r\n");
    QTRY_COMPARE(stateWord(), QStringLiteral("STABIL"));
    child<QComboBox>("cmbProducts")->setEditText(QStringLiteral("Beras"));
    child<QPushButton>("cmdDT")->click();
    child<QPushButton>("cmdSave")->click();
    QCOMPARE(storedCount(), 1);
    // The load is still on the scale: it cannot be taken again.
    MessageBox::clearShown();
    child<QComboBox>("cmbProducts")->setEditText(QStringLiteral("Beras"));
    child<QPushButton>("cmdDT")->click();
    QCOMPARE(child<QLineEdit>("txtWeight")->text(), QString());
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY2(MessageBox::shown().first().text.contains(QStringLiteral("belum diangkat")),
             qPrintable(MessageBox::shown().first().text));
    // Off the scale and a new load on: takeable again.
    pacer.send("ST    0.0kg\r\n");
    QTRY_VERIFY(!m_window->session()->waitsForZero());
    pacer.send("ST   77.0kg\r\n");
    QTRY_COMPARE(m_window->session()->link()->reading().weight, 77.f);
    QTRY_COMPARE(stateWord(), QStringLiteral("STABIL"));
    child<QPushButton>("cmdDT")->click();
    QCOMPARE(child<QLineEdit>("txtWeight")->text(), QStringLiteral("77"));
}

QTEST_MAIN(WeighingWindowTest)
#include "tst_weighingwindow.moc"
