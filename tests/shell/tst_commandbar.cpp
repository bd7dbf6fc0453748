/*
 * Tests the main window's command bar: its four actions in order with their properties, the first
 * three each opening a modal child window centred over the main window, the indicator's weight
 * still updating behind that window, the exit action, ids outside 1 to 4, and the banner that
 * Timer1 paints once. Triggering an action runs the child window modally and returns only once it
 * closes, so each test first arms closeModalWhenShown, whose timer ticks inside that modal loop to
 * inspect and then close the window. Most tests build a TestWindow on the shared m_dir folder; the
 * weight test writes its own settings into a folder of its own.
 */
#include "IndicatorLine.h"
#include "TestWindow.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"
#include "shell/PictureBox.h"
#include "shell/frmMain.h"
#include "weighing/WeighingSession.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <functional>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Waits for the next modal window to appear, hands it to the check, then
// closes it by its "&Tutup" button.
void closeModalWhenShown(std::function<void(QWidget*)> check) {
    // Created on the heap before the trigger. Once the modal window is up, the test's code is
    // blocked inside the trigger, and only this timer's ticks, served by the modal loop, can reach
    // the window.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, check] {
        QWidget* modal = QApplication::activeModalWidget();
        // Until the modal window exists and is shown, a tick finds null or a hidden widget and
        // waits for the next tick 5 ms later.
        if (!modal || !modal->isVisible())
            return;
        // Stopped before the check runs, because a check that waits itself (qWaitFor) spins the
        // event loop and would otherwise let this timer fire again on the same window.
        poll->stop();
        poll->deleteLater();
        check(modal);
        // Without a cmdClose button the window is closed directly; either way its modal loop ends
        // and the blocked trigger returns.
        if (auto* close = modal->findChild<QPushButton*>(QStringLiteral("cmdClose")))
            close->click();
        else
            modal->close();
    });
    poll->start(5);
}

} // namespace

class CommandBarTest : public QObject {
    Q_OBJECT
private:
    // A temporary folder shared by the tests that need no settings of their own; each test builds
    // its own window on it.
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { MessageBox::setTestMode(true); }
    void init() { MessageBox::clearShown(); }

    void buttonsInOrder() {
        TestWindow window(m_dir.path());
        const QList<QAction*> controls =
            window.findChild<QToolBar*>(QStringLiteral("CommandBars"))->actions();
        QCOMPARE(controls.size(), 4);
        const QStringList captions = {"Daftar Transaksi", "Laporan", "Setting", "Keluar Windows"};
        const QStringList names = {"barTransList", "barReports", "barSetting", "barExit"};
        // Position i holds id i + 1, so "Setting" is third with id 3, and CommandBars_Execute(3)
        // below opens the same window as the third action.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(controls[i]->text(), captions[i]);
            QCOMPARE(controls[i]->objectName(), names[i]);
            QCOMPARE(controls[i]->property("id").toInt(), i + 1);
            QCOMPARE(controls[i]->property("text").toString(), captions[i]);
            QCOMPARE(controls[i]->property("secondText").toString(), QStringLiteral("Controls"));
            QCOMPARE(controls[i]->property("number").toInt(), 1);
            QCOMPARE(controls[i]->property("flag").toBool(), false);
        }
    }

    void childWindowIsModalAndFreshAfterClosed_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("caption");
        QTest::newRow("transaction list") << 1 << "Daftar Transaksi";
        QTest::newRow("reports") << 2 << "Laporan";
        QTest::newRow("settings") << 3 << "Setting";
    }
    void childWindowIsModalAndFreshAfterClosed() {
        QFETCH(int, id);
        QFETCH(QString, caption);
        TestWindow window(m_dir.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QPointer<QWidget> first;
        bool shown = false;
        closeModalWhenShown([&](QWidget* modal) {
            first = modal;
            shown = true;
            QCOMPARE(modal->windowTitle(), caption);
            // The main window must be the parent, so the child is centred over it and belongs to
            // it.
            QCOMPARE(modal->parentWidget(), &window);
            QVERIFY(modal->isModal());
            // Centred over the main window, up to the platform's window frame
            // (2 pixels a side offscreen), which is not known when it is placed.
            const QPoint off = modal->geometry().center() - window.geometry().center();
            // Allows 2 pixels of difference on each axis, e.g. an offset of (2, -1) passes and (3,
            // 0) fails.
            QVERIFY2(qAbs(off.x()) <= 2 && qAbs(off.y()) <= 2,
                     qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
        });
        // Clicking the bar button runs the window and returns once it is closed.
        window.findChild<QToolBar*>(QStringLiteral("CommandBars"))->actions()[id - 1]->trigger();
        QVERIFY(shown);
        QVERIFY(!first || !first->isVisible());
        // After closing, childWindow(1) to childWindow(3) are all null, so the main window keeps
        // no pointer to a closed instance.
        QVERIFY(!window.childWindow(1) && !window.childWindow(2) && !window.childWindow(3));
        // No event loop runs here to process deferred deletes, so they are flushed by hand; only
        // then does the QPointer turn null, showing the closed window was deleted and not merely
        // hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first); // the closed instance is gone

        bool shownAgain = false;
        closeModalWhenShown([&](QWidget* modal) { shownAgain = modal->windowTitle() == caption; });
        // Calling CommandBars_Execute with the same id must build and show a new window with the
        // same caption.
        window.CommandBars_Execute(id);
        QVERIFY(shownAgain);
        QVERIFY(window.isVisible());
    }

    // Reuses the rows of ids 1 to 3 so the weight is checked behind each child window.
    void weightShowsBehindAChildWindow_data() { childWindowIsModalAndFreshAfterClosed_data(); }
    void weightShowsBehindAChildWindow() {
        QFETCH(int, id);
        QTemporaryDir dir;
        IndicatorLine line;
        QVERIFY(!line.path().isEmpty());
        const QString file = dir.filePath(QStringLiteral("Setting.dat"));
        QVERIFY(WriteDefaultSettings(file));
        // CommPort 1 with CommDevice set to the line's path makes cmdConnect open that line, so
        // what the test sends arrives at the window's session.
        QVERIFY(WriteINI(SettingSection, QStringLiteral("CommPort"), QStringLiteral("1"), file));
        QVERIFY(WriteINI(SettingSection, QStringLiteral("CommDevice"), line.path(), file));
        TestWindow window(dir.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
        QVERIFY(window.session()->isConnected());

        bool weightShown = false;
        bool stable = false;
        closeModalWhenShown([&](QWidget*) {
            // Two frames are sent and the label must end on the second one, 123.5 kg, which can
            // only happen if the window reads the line while the modal loop runs.
            line.send("ST  122.0kg\r\nST  123.5kg\r\n");
            weightShown = QTest::qWaitFor(
                [&] {
                    return window.findChild<QLabel*>(QStringLiteral("lblWeight"))->text() ==
                           QStringLiteral("123.5 kg");
                },
                5000);
            // The stability timer ticks on as well.
            stable = QTest::qWaitFor([&] { return window.session()->link()->isStable(); }, 5000);
        });
        // Returns only after the check above has finished its waits and the child window is
        // closed.
        window.CommandBars_Execute(id);
        QVERIFY(weightShown);
        QVERIFY(stable);
    }

    void exitClosesTheMainWindowWithoutAQuestion() {
        TestWindow window(m_dir.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The fourth action, barExit, hides the main window with no confirmation box.
        window.findChild<QToolBar*>(QStringLiteral("CommandBars"))->actions()[3]->trigger();
        QVERIFY(!window.isVisible());
        QVERIFY(MessageBox::shown().isEmpty());
    }

    void unknownIdDoesNothing() {
        TestWindow window(m_dir.path());
        window.show();
        // Ids 5 and 0 lie outside 1 to 4: nothing opens and the window stays shown.
        window.CommandBars_Execute(5);
        window.CommandBars_Execute(0);
        QVERIFY(window.isVisible());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void bannerIsPaintedOnce() {
        TestWindow window(m_dir.path());
        // A reference into the PictureBox's image, so the test can both read the painted pixels
        // and overwrite them.
        QImage& banner = window.findChild<PictureBox*>(QStringLiteral("Picture1"))->image();
        // The timer runs from the load of the window and paints at its first tick.
        QTRY_VERIFY(window.bannerPainted());
        // After its first paint the timer is stopped.
        QVERIFY(!window.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
        QCOMPARE(banner.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(banner.pixel(banner.width() - 1, banner.height() - 1), qRgb(191, 219, 255));
        // The first display starts the timer once more; it paints nothing again.
        banner.fill(Qt::black);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!window.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
        // A short wait after the timer stops, so a late paint would have time to land before the
        // pixel is checked.
        QTest::qWait(30);
        QCOMPARE(banner.pixel(banner.width() - 1, 0), qRgb(0, 0, 0));
    }
};

QTEST_MAIN(CommandBarTest)
#include "tst_commandbar.moc"
