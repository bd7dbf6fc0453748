#include "frmMain.h"

#include "AppSettings.h"
#include "Clock.h"
#include "DataSource.h"
#include "DatabaseSetup.h"
#include "EntryRules.h"
#include "IndicatorLink.h"
#include "IniFile.h"
#include "LocaleText.h"
#include "MessageBox.h"
#include "Products.h"
#include "ProgramPaths.h"
#include "SaveTransaction.h"
#include "TicketCounter.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace {
const QString TransactionTitle = QStringLiteral("Transaksi");
const QString DatabaseTitle = QStringLiteral("Database");

// Products are matched on their whole text, case and blanks included, so a
// typed text that differs from every entry in any way is a new product.
constexpr Qt::MatchFlags ProductMatch = Qt::MatchExactly | Qt::MatchCaseSensitive;
} // namespace

void frmMain::PrepareDataSource() {
    // The station's [Database] section, when it has one, points the data
    // source at a server; otherwise the file beside the program is used.
    const QString settingsFile = appSettings().SettingsFile;
    const auto read = [&settingsFile](const QString& key) {
        const QString value = ReadINI(DatabaseSectionName, key, settingsFile);
        return value == QLatin1String("Error") ? QString() : value;
    };
    const QString path = joinPath(m_programFolder, QString::fromLatin1(ProgramFiles::DatabaseFile));
    for (const QString& problem : PrepareStationDatabase(m_programFolder, path, read)) {
        if (!startupProblems.contains(problem))
            startupProblems << problem;
    }
}

void frmMain::ReportEntryProblem(const QString& text) {
    if (!m_firstDisplayDone) {
        if (!startupProblems.contains(text))
            startupProblems << text;
        return;
    }
    MessageBox::show(this, text, DatabaseTitle, MessageBox::Icon::Critical);
}

qint64 frmMain::GetNextTicketNo(bool commit) {
    const TicketNumber ticket = NextTicketNo(commit);
    if (ticket.ok())
        return ticket.number;
    // At the limit a preview just shows no number; the save says why.
    if (commit || ticket.status != TicketNumber::Status::LimitReached)
        ReportEntryProblem(ticket.error);
    return 0;
}

void frmMain::ShowNextTicketNo() {
    const qint64 next = m_nextTicketHint > 0 ? m_nextTicketHint : GetNextTicketNo(false);
    m_nextTicketHint = 0;
    txtRecNo->setText(next > 0 ? TicketText(next) : QString());
}

void frmMain::LoadProducts() {
    cmbProducts->clear();
    cmbProducts->clearEditText();
    QList<Product> products;
    QString error;
    if (!LoadProductList(&products, &error)) {
        ReportEntryProblem(error);
        return;
    }
    for (const Product& product : products)
        cmbProducts->addItem(product.Name, product.Code);
}

void frmMain::InitEntry() {
    ShowNextTicketNo();
    // The combo box completes nothing on its own: a typed text that begins
    // like an existing product must stay what the operator typed.
    cmbProducts->setCompleter(nullptr);
    // The weight box is a tab stop only when the weight is always typed.
    txtWeight->setFocusPolicy(
        appSettings().WeighSource == WeighSourceCode::HandTyped ? Qt::StrongFocus : Qt::ClickFocus);
    LoadProducts();
}

void frmMain::ResetEntry() {
    ShowNextTicketNo();
    cmbProducts->setCurrentIndex(-1);
    cmbProducts->clearEditText();
    txtWeight->setText(QString());
    lblDT->setText(QString());
}

void frmMain::cmdDT_Click() {
    if (!PortConnected) {
        lblDT->setText(LocaleText::generalDateTime(Clock::now()));
        return;
    }
    // A weight that settled since the last timer turn counts too.
    Indicator->poll();
    if (appSettings().WeighSource == WeighSourceCode::HandTyped || WeightStable) {
        lblDT->setText(LocaleText::generalDateTime(Clock::now()));
        if (appSettings().WeighSource == WeighSourceCode::Indicator)
            txtWeight->setText(LocaleText::number(CurrentWeight));
        return;
    }
    QFont font = lblWeight->font();
    font.setStrikeOut(true);
    lblWeight->setFont(font);
    MessageBox::show(this, WeightNotTakeableReason(), TransactionTitle,
                     MessageBox::Icon::Information);
}

void frmMain::PushButton2_Click() {
    ResetEntry();
}

bool frmMain::ValidateEntry() {
    const QString problem = EntryProblem(cmbProducts->currentText(), txtWeight->text());
    if (problem.isEmpty())
        return true;
    MessageBox::show(this, problem, InvalidEntryTitle, MessageBox::Icon::Exclamation);
    return false;
}

int frmMain::AddNewProduct(bool add) {
    const QString text = cmbProducts->currentText();
    const int position = cmbProducts->findText(text, ProductMatch);
    if (position >= 0 || !add)
        return position;
    QString error;
    if (!AddProduct(text, &error)) {
        MessageBox::show(this, error, DatabaseTitle, MessageBox::Icon::Critical);
        return position;
    }
    QCoreApplication::processEvents();
    LoadProducts();
    cmbProducts->setCurrentIndex(cmbProducts->findText(text, ProductMatch));
    return position;
}

void frmMain::cmdSave_Click() {
    if (m_saving)
        return;
    if (!ValidateEntry())
        return;
    const QString weightText = txtWeight->text();
    double weight = 0;
    if (!ParseWeight(weightText, &weight) || weight <= 0) {
        MessageBox::show(this,
                         QStringLiteral("Berat \"%1\" tidak dapat dibaca sebagai angka. Tulis "
                                        "berat dengan \"%2\" sebagai pemisah desimal, tanpa "
                                        "pemisah ribuan.")
                             .arg(weightText.trimmed(), LocaleText::decimalSeparator()),
                         InvalidEntryTitle, MessageBox::Icon::Exclamation);
        return;
    }

    // One save at a time: the button takes no second click until this ends.
    m_saving = true;
    cmdSave->setEnabled(false);
    const auto done = qScopeGuard([this] {
        m_saving = false;
        cmdSave->setEnabled(true);
    });

    SaveRequest request;
    request.productText = cmbProducts->currentText();
    request.productIsNew = AddNewProduct(false) < 0;
    request.weight = weight;
    request.moment = Clock::now();
    request.operatorName = appSettings().Operator;
    const SaveResult result = SaveTransaction(request);
    if (result.status == SaveResult::Status::Uncertain) {
        // Saving again might store the weighing twice; the entry stays for
        // the operator to check the list first.
        MessageBox::show(this, result.error, TransactionTitle, MessageBox::Icon::Exclamation);
        return;
    }
    if (!result.saved()) {
        // Nothing was stored; the entry stays on the screen for another try.
        MessageBox::show(this,
                         QStringLiteral("Transaksi tidak disimpan. ") + result.error +
                             QStringLiteral(" Isian tetap di layar; tekan \"Simpan\" lagi "
                                            "setelah masalahnya diatasi."),
                         TransactionTitle,
                         result.status == SaveResult::Status::LimitReached
                             ? MessageBox::Icon::Exclamation
                             : MessageBox::Icon::Critical);
        return;
    }

    if (request.productIsNew) {
        LoadProducts();
        cmbProducts->setCurrentIndex(cmbProducts->findText(request.productText, ProductMatch));
    }
    QCoreApplication::processEvents();
    if (appSettings().PrintTicketWhenSaved != 0)
        PrintTicket(result.recNo);
    else
        m_nextTicketHint = result.nextTicketNo; // read a moment ago, after the commit
    ResetEntry();
}

bool frmMain::txtWeight_KeyPress(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Backspace:
        return false;
    // Tab still moves the focus on; the box never takes a tab character.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        break;
    }
    // Control characters (copy, paste, cut, undo, select all) are dropped.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if ((modifiers & (Qt::ControlModifier | Qt::MetaModifier)) && !(modifiers & Qt::AltModifier))
        return true;
    const QString text = event->text();
    // Keys without a character (arrows, Home, End, Delete) keep working.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!WeightCharacterPasses(c))
            return true;
    }
    return false;
}

bool frmMain::cmbProducts_KeyPress(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        focusNextChild();
    return false;
}
