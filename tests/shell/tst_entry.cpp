/*
 * Tests the weighing entry panel of the main window against a real SQLite database in a temporary
 * program folder: accessible names, the weight box's key filter, focus on Enter, entry validation,
 * taking the weight from the indicator, and saves end to end. Failed saves, caused by a used
 * ticket number, triggers that abort, a counter at its limit, a missing table, a lock held by
 * another connection or a deleted file, must store nothing, use up no ticket number and leave the
 * entry on screen. EntryStation builds the folder and window. rows, scalar and exec read and write
 * the same database on connections of their own. init pins Clock to SaveMoment, so stamps and
 * stored DT values are fixed. MessageBox in test mode records every box, which tests read through
 * shown().
 */
#include "IndicatorLine.h"
#include "TestStation.h"
#include "TestWindow.h"
#include "core/Clock.h"
#include "core/LocaleText.h"
#include "db/DataSource.h"
#include "schema/StationSetup.h"
#include "settings/AppSettings.h"
#include "shell/frmMain.h"
#include "station/StationStartup.h"
#include "weighing/WeighingSession.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Rows of a query on a connection of the test's own.
QList<QVariantList> rows(const QString& statement) {
    // Each call takes a connection of its own from OpenTestConnection, apart from the window's.
    const Connection connection = OpenTestConnection();
    QSqlQuery query(connection.database());
    QList<QVariantList> result;
    // A failing statement yields one row holding "failed: " and the statement, so a comparison
    // against expected rows fails and prints the statement instead of passing on an empty list.
    if (!query.exec(statement))
        return {{QStringLiteral("failed: ") + statement}};
    while (query.next()) {
        QVariantList row;
        // Every column of the row is kept, in select order.
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
        result << row;
    }
    return result;
}

QVariant scalar(const QString& statement) {
    const QList<QVariantList> result = rows(statement);
    // Gives the first column of the first row, or an invalid QVariant when there are no rows; on
    // failure it is the "failed: " text from rows.
    return result.isEmpty() ? QVariant() : result.first().value(0);
}

// Returns whether the statement ran; tests wrap it in QVERIFY2, while the constructor ignores the
// result.
bool exec(const QString& statement) {
    const Connection connection = OpenTestConnection();
    QSqlQuery query(connection.database());
    return query.exec(statement);
}

// A program folder with its window. Statements given run on the database
// before the window loads.
struct EntryStation {
    QTemporaryDir dir;
    // Held as frmMain but built as TestWindow.
    std::unique_ptr<frmMain> window;

    // busyTimeout: how long a save waits for another connection's lock.
    explicit EntryStation(const QStringList& before = {}, int busyTimeout = 200) {
        // Only when statements are given is the database created and prepared before the window,
        // so the statements have tables to run on; otherwise the window's own start creates it, as
        // newDatabaseAndCancel checks.
        if (!before.isEmpty()) {
            (void)UseTestDatabase(dir.filePath("dBaseBrevan.db"));
            (void)PrepareDatabase(TestDatabase());
            for (const QString& statement : before)
                exec(statement);
        }
        window = std::make_unique<TestWindow>(dir.path());
        // The start's ledger check runs beside the window: it ends before a
        // test changes the database behind the ledger's back.
        if (auto* check = window->findChild<StartLedgerCheck*>(QStringLiteral("startLedgerCheck")))
            (void)QTest::qWaitFor([check] { return !check->busy(); }, 10000);
        // The default 200 ms busy timeout lets the lock tests fail quickly.
        // saveWaitsWithBusyCursor passes 5000 ms so its save outlasts the other connection's hold
        // of about 10 ticks of 20 ms.
        window->session()->setDatabase(window->stationDatabase().withBusyTimeout(busyTimeout));
        // No ticket print on save, and operator "Ani", which every stored row then carries.
        window->settings()->update([](AppSettingsRecord& s) {
            s.PrintTicketWhenSaved = 0;
            s.Operator = QStringLiteral("Ani");
        });
        // Drops the boxes shown during start, such as the new-database notice, so tests count only
        // boxes of their own.
        MessageBox::clearShown();
    }
    // Aborts the run with qFatal when the widget is missing, so callers never get a null pointer.
    template <typename T> T* child(const char* name) const {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }
    QComboBox* products() const { return child<QComboBox>("cmbProducts"); }
    QLineEdit* weight() const { return child<QLineEdit>("txtWeight"); }
    QLineEdit* recNo() const { return child<QLineEdit>("txtRecNo"); }
    QLabel* dateTime() const { return child<QLabel>("lblDT"); }
    // Sets the texts directly, without key events, so the weight key filter plays no part.
    void enter(const QString& product, const QString& weightText) const {
        products()->setEditText(product);
        weight()->setText(weightText);
    }
    void save() const { child<QPushButton>("cmdSave")->click(); }
};

// Every save stamps this moment, stored as "2009-12-11 14:05:33".
const QDateTime SaveMoment(QDate(2009, 12, 11), QTime(14, 5, 33));

} // namespace

class EntryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fieldsNamedByTheirCaptions_data();
    void fieldsNamedByTheirCaptions();
    void weightKeyFilter_data();
    void weightKeyFilter();
    void enterInProductBoxMovesOn();
    void validateEntry_data();
    void validateEntry();
    void takeWeight_data();
    void takeWeight();

    void newDatabaseAndCancel();
    void saveEndToEnd();
    void awkwardProductText_data();
    void awkwardProductText();
    void weightUnderRegionalSeparator_data();
    void weightUnderRegionalSeparator();
    void saveWaitsWithBusyCursor();
    void productAddedElsewhereIsStoredOnce();
    void failedSaveStoresNothing_data();
    void failedSaveStoresNothing();
    void lockedDatabaseKeepsTheEntry();
    void missingDatabaseFileKeepsTheEntry();
    void secondClickDuringSaveIsIgnored();
};

void EntryTest::initTestCase() {
    Q_INIT_RESOURCE(resources);
    MessageBox::setTestMode(true);
}

void EntryTest::init() {
    // Reset before each test, because takeWeight and weightUnderRegionalSeparator change the
    // default locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Clock::set(SaveMoment);
    MessageBox::clearShown();
}

void EntryTest::cleanup() {
    // Undoes the Clock::set of init and of saveEndToEnd.
    Clock::reset();
}

// A screen reader names each entry field by its caption, not by the group's
// title "Penimbangan".
void EntryTest::fieldsNamedByTheirCaptions_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    QTest::newRow("ticket") << "txtRecNo"
                            << "Label1"
                            << "No. Urut";
    QTest::newRow("product") << "cmbProducts"
                             << "Label2"
                             << "Barang";
    QTest::newRow("weight") << "txtWeight"
                            << "Label3"
                            << "Berat";
    QTest::newRow("moment") << "lblDT"
                            << "Label4"
                            << "Tanggal/Jam";
}

void EntryTest::fieldsNamedByTheirCaptions() {
    QFETCH(QString, field);
    QFETCH(QString, caption);
    QFETCH(QString, name);
    EntryStation station;
    QWidget* widget = station.child<QWidget>(qPrintable(field));
    QCOMPARE(widget->accessibleName(), name);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    // Only fields that can take focus are checked for a caption buddy.
    if (widget->focusPolicy() != Qt::NoFocus)
        QCOMPARE(station.child<QLabel>(qPrintable(caption))->buddy(), widget);
}

void EntryTest::weightKeyFilter_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expected");
    const int none = Qt::NoModifier;
    QTest::newRow("digit") << "1" << int(Qt::Key_2) << none << "12";
    QTest::newRow("keypad digit") << "" << int(Qt::Key_5) << int(Qt::KeypadModifier) << "5";
    QTest::newRow("comma") << "1" << int(Qt::Key_Comma) << none << "1,";
    QTest::newRow("point") << "1" << int(Qt::Key_Period) << none << "1.";
    QTest::newRow("minus") << "" << int(Qt::Key_Minus) << none << "-";
    QTest::newRow("backspace") << "12" << int(Qt::Key_Backspace) << none << "1";
    QTest::newRow("letter") << "1" << int(Qt::Key_A) << none << "1";
    QTest::newRow("plus") << "1" << int(Qt::Key_Plus) << none << "1";
    QTest::newRow("blank") << "1" << int(Qt::Key_Space) << none << "1";
    QTest::newRow("enter") << "1" << int(Qt::Key_Return) << none << "1";
    QTest::newRow("paste") << "1" << int(Qt::Key_V) << int(Qt::ControlModifier) << "1";
    QTest::newRow("cut") << "12" << int(Qt::Key_X) << int(Qt::ControlModifier) << "12";
}

void EntryTest::weightKeyFilter() {
    QFETCH(QString, start);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, expected);
    EntryStation station;
    QLineEdit* box = station.weight();
    // The box is made writable so that the key filter, not read-only mode, decides what each key
    // does.
    box->setReadOnly(false);
    box->setText(start);
    box->selectAll();
    // Cursor at the end with nothing selected, so an accepted key appends: "1" plus Key_2 gives
    // "12".
    box->end(false);
    // For the cut row everything is selected, so an accepted Ctrl+X would empty the box; the
    // expected "12" shows it is refused.
    if (key == Qt::Key_X)
        box->selectAll();
    // An accepted Ctrl+V would paste "99" and give "199"; the expected "1" shows paste is blocked.
    QGuiApplication::clipboard()->setText("99");
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(box->text(), expected);
}

void EntryTest::enterInProductBoxMovesOn() {
    EntryStation station;
    station.window->show();
    // Focus moves only within an active window.
    QVERIFY(QTest::qWaitForWindowActive(station.window.get()));
    QComboBox* products = station.products();
    products->setFocus();
    QTRY_VERIFY(products->hasFocus());
    products->setEditText("Gula");
    // Return goes to whatever holds focus inside the combo box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The weight box is no tab stop with the indicator as weight source, so
    // the focus goes on to the take-weight button.
    QCOMPARE(QApplication::focusWidget(), station.child<QWidget>("cmdDT"));
    QCOMPARE(products->currentText(), QString("Gula"));
}

void EntryTest::validateEntry_data() {
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QString>("message"); // empty: the entry passes
    const QString product = "Barang tidak boleh kosong";
    const QString weight = "Berat tidak boleh kosong";
    // The product is checked first: with both fields empty, only the product message is shown.
    QTest::newRow("both empty") << ""
                                << "" << product;
    QTest::newRow("no product") << ""
                                << "10" << product;
    QTest::newRow("no weight") << "Gula"
                               << "" << weight;
    QTest::newRow("zero") << "Gula"
                          << "0" << weight;
    QTest::newRow("negative") << "Gula"
                              << "-5" << weight;
    QTest::newRow("separator only") << "Gula"
                                    << "," << weight;
    QTest::newRow("not a number") << "Gula"
                                  << "abc" << weight;
    QTest::newRow("point decimal") << "Gula"
                                   << "12.5"
                                   << "";
    QTest::newRow("blanks around") << "Gula"
                                   << "  7.5 "
                                   << "";
    // A product of blanks only counts as empty; a weight with blanks around it passes.
    QTest::newRow("product of blanks") << "   "
                                       << "10" << product;
}

void EntryTest::validateEntry() {
    QFETCH(QString, product);
    QFETCH(QString, weight);
    QFETCH(QString, message);
    EntryStation station;
    station.enter(product, weight);
    station.save();
    if (message.isEmpty()) {
        QVERIFY(MessageBox::shown().isEmpty());
        return;
    }
    // Exactly one box, and the entry stays as typed for correction.
    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Shown box = MessageBox::shown().first();
    QCOMPARE(box.text, message);
    QCOMPARE(box.title, QString("Invalid Entry"));
    QCOMPARE(box.icon, MessageBox::Icon::Exclamation);
    QCOMPARE(station.products()->currentText(), product);
    QCOMPARE(station.weight()->text(), weight);
}

void EntryTest::takeWeight_data() {
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("weighSource");
    QTest::addColumn<bool>("stable");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("stamped");
    QTest::addColumn<QString>("weightText");
    const QByteArray heavy = "ST   1500kg\r\n";
    // Only a connected port with WeighSource 1 and a stable reading copies the indicator's weight.
    // Keyboard source 0 and source 2 keep the typed "7" but still stamp the time; unstable under
    // source 1 is refused.
    QTest::newRow("port closed") << false << 1 << true << heavy << "en_US" << true << "7";
    QTest::newRow("stable") << true << 1 << true << heavy << "en_US" << true << "1500";
    // Under id_ID the indicator's 12.5 is shown with the locale's comma, as "12,5".
    QTest::newRow("stable, comma locale")
        << true << 1 << true << QByteArray("ST   12.5kg\r\n") << "id_ID" << true << "12,5";
    QTest::newRow("stable, keyboard source")
        << true << 0 << true << heavy << "en_US" << true << "7";
    QTest::newRow("unstable, source 2") << true << 2 << false << heavy << "en_US" << true << "7";
    QTest::newRow("unstable") << true << 1 << false << heavy << "en_US" << false << "7";
}

void EntryTest::takeWeight() {
    QFETCH(bool, connected);
    QFETCH(int, weighSource);
    QFETCH(bool, stable);
    QFETCH(QByteArray, frame);
    QFETCH(QString, locale);
    QFETCH(bool, stamped);
    QFETCH(QString, weightText);
    QLocale::setDefault(QLocale(locale));
    EntryStation station;
    IndicatorLine line;
    station.window->settings()->update([&](AppSettingsRecord& s) {
        s.WeighSource = WeighSourceCode(weighSource);
        s.CommPort = 1;
        s.CommDevice = line.path();
        s.CommMode = false;
    });
    // The reading, on a clock the test moves: settled a second after the frame.
    IndicatorLink* link = station.window->session()->link();
    // Milliseconds on the link's clock; the test sets it instead of waiting.
    qint64 now = 0;
    link->setClock([&now] { return now; });
    if (connected)
        station.child<QPushButton>("cmdConnect")->click();
    QCOMPARE(station.window->session()->isConnected(), connected);
    link->receive(frame);
    // A reading 1000 ms after the frame counts as settled, one 500 ms after it does not.
    now = stable ? 1000 : 500;
    // The typed "7" is what stays in the box in the rows that take no indicator weight.
    station.weight()->setText("7");
    QLabel* live = station.child<QLabel>("lblWeight");
    QFont font = live->font();
    // Strike-out is cleared so the test sees whether the take sets it; only the refused, unstable
    // take does.
    font.setStrikeOut(false);
    live->setFont(font);

    station.child<QPushButton>("cmdDT")->click();
    QCOMPARE(station.weight()->text(), weightText);
    if (stamped) {
        QCOMPARE(station.dateTime()->text(), LocaleText::generalDateTime(SaveMoment));
        QVERIFY(MessageBox::shown().isEmpty());
        QVERIFY(!live->font().strikeOut());
    } else {
        QCOMPARE(station.dateTime()->text(), QString());
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().first().text, QString("Penimbangan tidak stabil"));
        QCOMPARE(MessageBox::shown().first().title, QString("Transaksi"));
        QCOMPARE(MessageBox::shown().first().icon, MessageBox::Icon::Information);
        QVERIFY(live->font().strikeOut());
    }
}

void EntryTest::newDatabaseAndCancel() {
    EntryStation station;
    // With no statements given, the window made the database itself at start.
    QVERIFY(QFileInfo::exists(station.dir.filePath("dBaseBrevan.db")));
    // The operator is told where the new database was made.
    QVERIFY(station.window->pendingStartupProblems().join('\n').contains("dBaseBrevan.db"));
    // A new database holds counter 0, and the ticket shown is the counter plus one, padded to four
    // digits: "0001".
    QCOMPARE(station.recNo()->text(), QString("0001"));
    QCOMPARE(rows("SELECT No FROM tblTicketNo"), QList<QVariantList>{{0}});

    station.enter("Gula", "12");
    // A text in the date label, so the test sees whether Batal clears it.
    station.dateTime()->setText("stamp");
    station.child<QPushButton>("PushButton2")->click();
    QCOMPARE(station.products()->currentText(), QString());
    QCOMPARE(station.weight()->text(), QString());
    QCOMPARE(station.dateTime()->text(), QString());
    // Batal uses up no ticket number and stores nothing.
    QCOMPARE(station.recNo()->text(), QString("0001"));
    QCOMPARE(scalar("SELECT COUNT(*) FROM tblTransactions").toInt(), 0);
}

void EntryTest::saveEndToEnd() {
    EntryStation station({"INSERT INTO tblProducts (Code, Name) VALUES ('K1', 'Kopi')",
                          "INSERT INTO tblProducts (Code, Name) VALUES ('A1', 'Apel')"});
    QComboBox* products = station.products();
    // The list is sorted by name: Apel (code A1) comes first though it was inserted second.
    QCOMPARE(products->count(), 2);
    QCOMPARE(products->itemText(0), QString("Apel"));
    QCOMPARE(products->itemData(0).toString(), QString("A1"));

    // A new product typed with blanks around it.
    station.enter("  Beras Merah  ", "12.5");
    station.save();
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
    // The transaction stores the product trimmed, "Beras Merah", while tblProducts gets the text
    // as typed, blanks included, as both code and name.
    QCOMPARE(rows("SELECT RecNo, ProdCode, Weight, DT, Operator FROM tblTransactions"),
             (QList<QVariantList>{{"0001", "Beras Merah", 12.5, "2009-12-11 14:05:33", "Ani"}}));
    QCOMPARE(rows("SELECT Code, Name FROM tblProducts WHERE Code LIKE '%Beras%'"),
             (QList<QVariantList>{{"  Beras Merah  ", "  Beras Merah  "}}));
    // One save: counter 1, next ticket 0002, entry cleared, list grown to three.
    QCOMPARE(scalar("SELECT No FROM tblTicketNo").toInt(), 1);
    QCOMPARE(station.recNo()->text(), QString("0002"));
    QCOMPARE(products->currentText(), QString());
    QCOMPARE(station.weight()->text(), QString());
    QCOMPARE(products->count(), 3);

    // A product chosen from the list is not added again.
    products->setCurrentIndex(products->findText("  Beras Merah  "));
    station.weight()->setText("3");
    // The clock moves a minute on, so the second row's DT reads 14:06:33.
    Clock::set(SaveMoment.addSecs(60));
    station.save();
    QCOMPARE(scalar("SELECT COUNT(*) FROM tblProducts").toInt(), 3);
    QCOMPARE(rows("SELECT RecNo, ProdCode, DT FROM tblTransactions WHERE RecNo = '0002'"),
             (QList<QVariantList>{{"0002", "Beras Merah", "2009-12-11 14:06:33"}}));
    QCOMPARE(station.recNo()->text(), QString("0003"));
}

void EntryTest::awkwardProductText_data() {
    QTest::addColumn<QString>("product");
    // Quotes, a semicolon and statement-like text must be stored exactly as typed, with
    // tblProducts left intact.
    QTest::newRow("quote") << "Kopi 'Toraja'";
    QTest::newRow("semicolon") << "Gula; Pasir";
    QTest::newRow("statement") << "x'); DROP TABLE tblProducts; --";
    QTest::newRow("double quote") << "Teh \"Melati\"";
}

void EntryTest::awkwardProductText() {
    QFETCH(QString, product);
    EntryStation station;
    station.enter(product, "4");
    station.save();
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
    QCOMPARE(rows("SELECT Code, Name FROM tblProducts"), (QList<QVariantList>{{product, product}}));
    QCOMPARE(scalar("SELECT ProdCode FROM tblTransactions").toString(), product);
    QCOMPARE(station.products()->itemText(0), product);
    // Saved again, the same text is found in the list and not added twice.
    station.enter(product, "5");
    station.save();
    // The second save finds the product and adds no second row.
    QCOMPARE(scalar("SELECT COUNT(*) FROM tblProducts").toInt(), 1);
    QCOMPARE(scalar("SELECT COUNT(*) FROM tblTransactions").toInt(), 2);
}

void EntryTest::weightUnderRegionalSeparator_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("stored");   // 0: refused
    QTest::addColumn<QString>("refusal"); // part of the message when refused
    const QString missing = "Berat tidak boleh kosong";
    const QString unreadable = "tidak dapat dibaca sebagai angka";
    struct Case {
        const char* text;
        double underPoint;
        double underComma;
    };
    // 0 refused as missing, -1 refused as unreadable.
    const Case cases[] = {
        {"0,5", -1, 0.5}, {"0.5", 0.5, -1}, {",5", -1, 0.5},        {".5", 0.5, -1},
        {"+5", -1, -1},   {"-1", 0, 0},     {"12,5", -1, 12.5},     {"12.5", 12.5, -1},
        {"1e5", -1, -1},  {"   ", 0, 0},    {" 1500 ", 1500, 1500}, {"1.234,5", -1, -1},
        {"5-3", -1, -1},  {"0", 0, 0},
    };
    for (const Case& c : cases) {
        for (const auto& [locale, value] :
             {std::pair{"en_US", c.underPoint}, std::pair{"id_ID", c.underComma}}) {
            // Rows are named like "0,5 under en_US"; a refused case carries a stored value of 0.
            QTest::addRow("%s under %s", c.text, locale)
                << QString(locale) << QString(c.text) << (value > 0 ? value : 0.0)
                << (value > 0    ? QString()
                    : value == 0 ? missing
                                 : unreadable);
        }
    }
}

// The weight is read one way by the check and the save: what passes the
// check is stored as the operator sees it, what does not is refused with one
// message and nothing stored.
void EntryTest::weightUnderRegionalSeparator() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(double, stored);
    QFETCH(QString, refusal);
    QLocale::setDefault(QLocale(locale));
    EntryStation station;
    station.enter("Gula", text);
    station.save();
    if (stored > 0) {
        QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
        QCOMPARE(scalar("SELECT Weight FROM tblTransactions").toDouble(), stored);
        return;
    }
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY2(MessageBox::shown().first().text.contains(refusal),
             qPrintable(MessageBox::shown().first().text));
    QCOMPARE(MessageBox::shown().first().title, QString("Invalid Entry"));
    QCOMPARE(scalar("SELECT COUNT(*) FROM tblTransactions").toInt(), 0);
    // A refusal uses no ticket number: the counter stays 0.
    QCOMPARE(scalar("SELECT No FROM tblTicketNo").toInt(), 0);
    QCOMPARE(station.weight()->text(), text);
}

// A save that waits for another station's lock: the cursor shows it is busy,
// timers (and so painting and the indicator's events) go on, and once the lock
// is let go within the wait the weighing is stored.
void EntryTest::saveWaitsWithBusyCursor() {
    EntryStation station({}, 5000);
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "waiting");
    other.setDatabaseName(station.dir.filePath("dBaseBrevan.db"));
    QVERIFY(other.open());
    QSqlQuery hold(other);
    // BEGIN IMMEDIATE takes the file's write lock on the second connection, so the save has to
    // wait for it.
    QVERIFY(hold.exec("BEGIN IMMEDIATE"));

    int ticks = 0;
    Qt::CursorShape seen = Qt::ArrowCursor;
    QTimer ticker;
    // These ticks run only if the save lets events run while it waits. They record the override
    // cursor and roll back at tick 10, about 200 ms, well inside the 5000 ms wait.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (QApplication::overrideCursor())
            seen = QApplication::overrideCursor()->shape();
        if (ticks == 10)
            hold.exec("ROLLBACK");
    });
    ticker.start(20);
    station.enter("Gula", "2");
    station.save();
    ticker.stop();
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
    // save() returns only after the rollback, so at least 10 ticks prove events ran during the
    // wait.
    QVERIFY(ticks >= 10);
    QCOMPARE(seen, Qt::WaitCursor);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(scalar("SELECT COUNT(*) FROM tblTransactions").toInt(), 1);
    hold.finish();
    other.close();
    // The handle is emptied before removeDatabase, since Qt warns when a connection is removed
    // while a QSqlDatabase still refers to it.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase("waiting");
}

// Another station, or this one's stale list, added the product already: the
// save finds it in the table and stores it once.
void EntryTest::productAddedElsewhereIsStoredOnce() {
    EntryStation station;
    // Inserted behind the window's back, so its list does not know the product.
    QVERIFY(exec("INSERT INTO tblProducts (Code, Name) VALUES ('Jagung', 'Jagung')"));
    QCOMPARE(station.products()->findText("Jagung"), -1); // not in this station's list
    station.enter("Jagung", "3");
    station.save();
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
    QCOMPARE(scalar("SELECT COUNT(*) FROM tblProducts WHERE Name = 'Jagung'").toInt(), 1);
    // After the save the list shows the product, so it was read again from the table.
    QVERIFY(station.products()->findText("Jagung") >= 0); // the list is read again
}

void EntryTest::failedSaveStoresNothing_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("messageMentions");
    QTest::addColumn<QStringList>("fix");
    // Each row gives statements that make the save fail, a text the message must contain, and
    // statements that undo the cause. Here the existing '0001' collides with the next ticket.
    QTest::newRow("ticket number already used")
        << QStringList{"INSERT INTO tblTransactions (RecNo, ProdCode) VALUES ('0001', 'Lama')"}
        << "0001 sudah dipakai" << QStringList{"DELETE FROM tblTransactions"};
    QTest::newRow("row refused")
        << QStringList{"CREATE TRIGGER refuse BEFORE INSERT ON tblTransactions BEGIN SELECT "
                       "RAISE(ABORT, 'ditolak'); END"}
        << "ditolak" << QStringList{"DROP TRIGGER refuse"};
    QTest::newRow("product refused")
        << QStringList{"CREATE TRIGGER refuse BEFORE INSERT ON tblProducts BEGIN SELECT "
                       "RAISE(ABORT, 'ditolak'); END"}
        << "ditolak" << QStringList{"DROP TRIGGER refuse"};
    // 2147483647 is the largest signed 32-bit value, and the message must name it.
    QTest::newRow("counter at its limit")
        << QStringList{"UPDATE tblTicketNo SET No = 2147483647"} << "2147483647"
        << QStringList{"UPDATE tblTicketNo SET No = 0"};
    QTest::newRow("table missing") << QStringList{"DROP TABLE tblTransactions"} << "tblTransactions"
                                   << QStringList{"CREATE TABLE tblTransactions (RecNo TEXT "
                                                  "UNIQUE, ProdCode TEXT, Weight DOUBLE "
                                                  "PRECISION, DT TEXT, Operator TEXT)"};
}

void EntryTest::failedSaveStoresNothing() {
    QFETCH(QStringList, before);
    QFETCH(QString, messageMentions);
    QFETCH(QStringList, fix);
    EntryStation station;
    for (const QString& statement : before)
        QVERIFY2(exec(statement), qPrintable(statement));
    // Batal is clicked first, and the ticket shown afterwards is what the failed save must leave
    // in place.
    station.child<QPushButton>("PushButton2")->click();
    const QString shownRecNo = station.recNo()->text();
    const QVariant counter = scalar("SELECT MAX(No) FROM tblTicketNo");
    const QVariant transactions = scalar("SELECT COUNT(*) FROM tblTransactions");

    station.enter(" Garam ", "3.5");
    station.dateTime()->setText("stamp");
    MessageBox::clearShown();
    station.save();
    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Shown box = MessageBox::shown().first();
    QCOMPARE(box.title, QString("Transaksi"));
    QVERIFY2(box.text.contains(messageMentions), qPrintable(box.text));
    QVERIFY(box.text.contains("tidak disimpan"));
    // Nothing stored, nothing used up, the entry still on the screen.
    QCOMPARE(scalar("SELECT MAX(No) FROM tblTicketNo"), counter);
    // No product row even when only the transaction insert fails, so the product insert is undone
    // with it.
    QCOMPARE(scalar("SELECT COUNT(*) FROM tblProducts").toInt(), 0);
    QCOMPARE(scalar("SELECT COUNT(*) FROM tblTransactions"), transactions);
    QCOMPARE(station.products()->currentText(), QString(" Garam "));
    QCOMPARE(station.weight()->text(), QString("3.5"));
    QCOMPARE(station.dateTime()->text(), QString("stamp"));
    QCOMPARE(station.recNo()->text(), shownRecNo);
    // The save button is enabled again for another try.
    QVERIFY(station.child<QPushButton>("cmdSave")->isEnabled());

    // Once the cause is gone the same entry saves under the next number.
    for (const QString& statement : fix)
        QVERIFY2(exec(statement), qPrintable(statement));
    MessageBox::clearShown();
    station.save();
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
    // After the fix the entry saves as 0001, with the blanks around " Garam " trimmed.
    QCOMPARE(scalar("SELECT ProdCode FROM tblTransactions WHERE RecNo = '0001'").toString(),
             QString("Garam"));
}

void EntryTest::lockedDatabaseKeepsTheEntry() {
    EntryStation station;
    {
        // Another station in the middle of its own save.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(station.dir.filePath("dBaseBrevan.db"));
        QVERIFY(other.open());
        QSqlQuery hold(other);
        QVERIFY(hold.exec("BEGIN IMMEDIATE"));
        // The update holds the write lock mid-transaction; the save's 200 ms busy timeout runs out
        // and it reports "terkunci".
        QVERIFY(hold.exec("UPDATE tblTicketNo SET No = No"));

        station.enter("Gula", "2");
        station.save();
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().first().title, QString("Transaksi"));
        QVERIFY2(MessageBox::shown().first().text.contains("terkunci"),
                 qPrintable(MessageBox::shown().first().text));
        QCOMPARE(station.products()->currentText(), QString("Gula"));
        QCOMPARE(station.weight()->text(), QString("2"));
        // Rollback and close free the lock; the scope ends so no handle remains when the
        // connection is removed.
        QVERIFY(hold.exec("ROLLBACK"));
        hold.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase("other");

    MessageBox::clearShown();
    // The same entry, still on screen, now saves as ticket 0001.
    station.save();
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(rows("SELECT RecNo FROM tblTransactions"), QList<QVariantList>{{"0001"}});
}

void EntryTest::missingDatabaseFileKeepsTheEntry() {
    EntryStation station;
    const QString path = station.dir.filePath("dBaseBrevan.db");
    // The file is removed after the window started, so the save meets a missing file.
    QVERIFY(QFile::remove(path));
    station.enter("Gula", "2");
    station.save();
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY2(MessageBox::shown().first().text.contains("tidak ditemukan"),
             qPrintable(MessageBox::shown().first().text));
    QCOMPARE(station.products()->currentText(), QString("Gula"));
    QCOMPARE(station.weight()->text(), QString("2"));
    // No empty database is slipped in under the old name.
    QVERIFY(!QFileInfo::exists(path));
}

void EntryTest::secondClickDuringSaveIsIgnored() {
    EntryStation station;
    station.enter("Gula", "2");
    // Clicks that wait in the queue while the save lets events run.
    QPushButton* save = station.child<QPushButton>("cmdSave");
    // Two clicks wait in the queue; the direct click starts the save, which lets events run, so
    // the queued clicks are delivered while it runs.
    QMetaObject::invokeMethod(save, &QPushButton::click, Qt::QueuedConnection);
    QMetaObject::invokeMethod(save, &QPushButton::click, Qt::QueuedConnection);
    save->click();
    // Delivers anything still queued. Clicks run after the save would meet the cleared entry and
    // show "Barang tidak boleh kosong", so no box, one row and counter 1 show they were ignored
    // during it.
    QCoreApplication::processEvents();
    // They ran during the save (not after it, on the cleared entry) and did nothing.
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(scalar("SELECT COUNT(*) FROM tblTransactions").toInt(), 1);
    QCOMPARE(scalar("SELECT No FROM tblTicketNo").toInt(), 1);
    QVERIFY(save->isEnabled());
}

QTEST_MAIN(EntryTest)
#include "tst_entry.moc"
