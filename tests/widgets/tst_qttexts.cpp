// Qt's own boxes and dialogs speak Indonesian: the buttons of the list's
// delete question (a real box), the file dialog, the print dialog and the
// line edit's menu show none of Qt's English captions.

#include "core/Translations.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

namespace {

// Qt's English captions that must not be seen (compared without '&').
const QStringList English =
    QStringLiteral("Yes|No|Cancel|Save|Open|Print|Close|Apply|Help|Look in:|File name:|"
                   "Files of type:|Back|Forward|Parent Directory|Create New Folder|List View|"
                   "Detail View|Name|Size|Type|Date Modified|Properties|Location:|Type:|"
                   "Output file:|Options >>|Print range|Print all|Pages from|to|Pages|Current Page|"
                   "Selection|Copies|Copies:|Collate|Reverse|Options|Color Mode|Color|Grayscale|"
                   "Double Sided Printing|Portrait|Landscape|Orientation|Margins|Page size:|Paper|"
                   "Undo|Redo|Cut|Copy|Paste|Delete|Select All")
        .split(QLatin1Char('|'));

// Removes every '&' wherever it stands, then trims, so " &Cancel" and "Can&cel" both become
// "Cancel".
QString plain(QString text) {
    return text.remove(QLatin1Char('&')).trimmed();
}

// Every caption a dialog holds: buttons, labels, group and tab titles, tool
// tips, combo box entries and column headers, shown or not.
QStringList captions(const QWidget* root) {
    QStringList texts;
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // Every descendant is visited, hidden ones included; a widget adds its tool tip if it has one,
    // plus at most one other kind of text, because the casts are tried in order and the first that
    // matches wins.
    for (const QWidget* widget : widgets) {
        if (!widget->toolTip().isEmpty())
            texts << widget->toolTip();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts << button->text();
        else if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts << label->text();
        else if (const auto* group = qobject_cast<const QGroupBox*>(widget))
            texts << group->title();
        else if (const auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i);
        } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        } else if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
            // An item view adds only its model's horizontal header texts, such as a file dialog's
            // detail columns, never cell texts; a view without a model adds nothing.
            if (const QAbstractItemModel* model = view->model()) {
                for (int i = 0; i < model->columnCount(); ++i)
                    texts << model->headerData(i, Qt::Horizontal).toString();
            }
        }
    }
    return texts;
}

QStringList englishIn(const QStringList& texts) {
    QStringList found;
    // A caption counts as English only when its whole plain form equals an entry, so "Print" is
    // caught but "Printer" is not; it is returned as it stood, with any '&', for the failure
    // message.
    for (const QString& text : texts) {
        if (English.contains(plain(text)))
            found << text;
    }
    return found;
}

QStringList plainAll(const QStringList& texts) {
    QStringList result;
    for (const QString& text : texts)
        result << plain(text);
    return result;
}

} // namespace

class TestQtTexts : public QObject {
    Q_OBJECT

private slots:
    // If installing fails, initTestCase fails and no test in this class runs.
    void initTestCase() { QVERIFY(installProgramTranslations(*qApp)); }

    // The list's delete question, as the operator sees it (the real box with
    // its reason field), answered "Tidak".
    void deleteQuestion() {
        // With test mode off, MessageBox::ask shows a real modal box; nothing turns the mode back
        // on afterwards.
        MessageBox::setTestMode(false);
        QStringList seen;
        // The zero-delay timer fires once the box's own event loop is running, so the active modal
        // widget is then the box; its captions are read before the buttons with NoRole are
        // clicked, which must make ask return Answer::No.
        QTimer::singleShot(0, this, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen = captions(box);
            for (QAbstractButton* button : box->buttons()) {
                if (box->buttonRole(button) == QMessageBox::NoRole)
                    button->click();
            }
        });
        QString reason;
        const MessageBox::Answer answer =
            MessageBox::ask(nullptr, QStringLiteral("Anda yakin ingin menghapus transaksi ini ?"),
                            QStringLiteral("Hapus Transaksi"), MessageBox::Icon::Question,
                            QStringLiteral("Alasan (boleh kosong) :"), &reason);
        QCOMPARE(answer, MessageBox::Answer::No);
        const QStringList texts = plainAll(seen);
        QVERIFY2(texts.contains(QStringLiteral("Ya")) && texts.contains(QStringLiteral("Tidak")),
                 qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(englishIn(seen).isEmpty(), qPrintable(englishIn(seen).join(QLatin1Char('|'))));
    }

    void dialogs_data() {
        QTest::addColumn<QString>("dialog");
        // Indonesian captions the dialog must show.
        QTest::addColumn<QStringList>("expected");
        // Each row names the dialog to build and captions that must appear exactly, once '&' is
        // stripped.
        QTest::newRow("save file")
            << "save" << QStringList{"Simpan",        "Batal",          "Lihat di:", "Nama berkas:",
                                     "Jenis berkas:", "Tampilan Rinci", "Nama",      "Ukuran"};
        QTest::newRow("open file") << "open" << QStringList{"Buka", "Batal", "Folder Induk"};
        QTest::newRow("print") << "print"
                               << QStringList{"Cetak",         "Batal",        "Properti",
                                              "Lokasi:",       "Salinan:",     "Susun",
                                              "Rentang cetak", "Halaman dari", "Opsi"};
        // The page part of the printer's properties.
        QTest::newRow("page setup")
            << "page" << QStringList{"Orientasi",      "Tegak", "Mendatar", "Margin",
                                     "Ukuran kertas:", "OK",    "Batal"};
    }
    void dialogs() {
        QFETCH(QString, dialog);
        QFETCH(QStringList, expected);
        // The dialogs get a pointer to printer; shown is declared after it, so the dialog is
        // destroyed first.
        QPrinter printer;
        std::unique_ptr<QDialog> shown;
        if (dialog == QLatin1String("print")) {
            shown = std::make_unique<QPrintDialog>(&printer);
        } else if (dialog == QLatin1String("page")) {
            shown = std::make_unique<QPageSetupDialog>(&printer);
        } else {
            auto files = std::make_unique<QFileDialog>(
                nullptr, QStringLiteral("Ekspor"), QDir::tempPath(), QStringLiteral("CSV (*.csv)"));
            // A native dialog would have no Qt child widgets for captions to read.
            files->setOption(QFileDialog::DontUseNativeDialog);
            files->setAcceptMode(dialog == QLatin1String("save") ? QFileDialog::AcceptSave
                                                                 : QFileDialog::AcceptOpen);
            // The detail view supplies the column headers Nama and Ukuran that the save row
            // expects.
            files->setViewMode(QFileDialog::Detail);
            shown = std::move(files);
        }
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        // The print dialog fills its page setup when asked for the properties.
        if (auto* print = qobject_cast<QPrintDialog*>(shown.get())) {
            // Found by object name; if no such button exists, the captions are read as the dialog
            // stands.
            if (auto* more = print->findChild<QAbstractButton*>(QStringLiteral("options")))
                more->click();
        }
        const QStringList seen = captions(shown.get());
        const QStringList texts = plainAll(seen);
        for (const QString& caption : expected)
            QVERIFY2(texts.contains(caption), qPrintable(caption + QStringLiteral(" not in ") +
                                                         texts.join(QLatin1Char('|'))));
        QVERIFY2(englishIn(seen).isEmpty(), qPrintable(englishIn(seen).join(QLatin1Char('|'))));
    }

    // The context menu of every text field.
    void lineEditMenu() {
        QLineEdit edit(QStringLiteral("123"));
        // createStandardContextMenu returns a new menu owned by the caller, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text().section(QLatin1Char('\t'), 0, 0);
        }
        QVERIFY2(plainAll(texts).contains(QStringLiteral("Salin")) &&
                     plainAll(texts).contains(QStringLiteral("Tempel")),
                 qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(englishIn(texts).isEmpty(), qPrintable(englishIn(texts).join(QLatin1Char('|'))));
    }
};

// QTEST_MAIN creates a QApplication, which the dialogs and menus here need, unlike the GUI-less
// main of the ticket counter test.
QTEST_MAIN(TestQtTexts)
#include "tst_qttexts.moc"
