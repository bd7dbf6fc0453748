#include "shell/frmMain.h"

#include "core/Clock.h"
#include "core/LocaleText.h"
#include "core/ProgramPaths.h"
#include "indicator/IndicatorLink.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"
#include "store/DataSource.h"
#include "store/DatabaseSetup.h"
#include "store/Ledger.h"
#include "weighing/EntryRules.h"
#include "weighing/Products.h"
#include "weighing/SaveTransaction.h"
#include "weighing/SettingsRecord.h"
#include "weighing/TicketCounter.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>

#include <optional>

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
    SetLedgerStation(StationName(appSettings()));
    const Result<QStringList> prepared = PrepareStationDatabase(m_programFolder, path, read);
    if (!prepared) {
        // Titled with the executable's name, as the registration always was.
        const QString title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        MessageBox::show(nullptr, prepared.error().message(),
                         title.isEmpty() ? QCoreApplication::applicationName() : title,
                         MessageBox::Icon::None);
        return;
    }
    for (const QString& problem : *prepared) {
        if (!startupProblems.contains(problem))
            startupProblems << problem;
    }
    // Setting.dat edited by hand since the last recorded save goes on record
    // now; a ledger that takes no entry has told its reason above.
    RecordSettingsHandEdit(appSettings(), appSettings().Operator);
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
    const Result<qint64> ticket = NextTicketNo(commit);
    if (ticket)
        return *ticket;
    // At the limit a preview just shows no number; the save says why.
    if (commit || ticket.error().kind != StoreError::Kind::LimitReached)
        ReportEntryProblem(ticket.error().message());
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
    const Result<QList<Product>> products = LoadProductList();
    if (!products) {
        ReportEntryProblem(products.error().message());
        return;
    }
    for (const Product& product : *products)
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
    m_weightFromIndicator.clear();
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
        if (appSettings().WeighSource == WeighSourceCode::Indicator) {
            txtWeight->setText(LocaleText::number(CurrentWeight));
            m_weightFromIndicator = txtWeight->text();
        }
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

bool frmMain::ValidateEntry(double* weight) {
    const Result<double> checked = CheckEntry(cmbProducts->currentText(), txtWeight->text());
    if (checked) {
        if (weight)
            *weight = *checked;
        return true;
    }
    MessageBox::show(this, checked.error().message(), InvalidEntryTitle,
                     MessageBox::Icon::Exclamation);
    return false;
}

int frmMain::AddNewProduct(bool add) {
    const QString text = cmbProducts->currentText();
    const int position = cmbProducts->findText(text, ProductMatch);
    if (position >= 0 || !add)
        return position;
    if (const Result<bool> added = AddProduct(text); !added) {
        MessageBox::show(this, added.error().message(), DatabaseTitle, MessageBox::Icon::Critical);
        return position;
    }
    QCoreApplication::processEvents();
    LoadProducts();
    cmbProducts->setCurrentIndex(cmbProducts->findText(text, ProductMatch));
    return position;
}

Result<SavedWeighing> frmMain::RunSave(const SaveRequest& request) {
    if (!RegisteredDataSource(DataSourceName).isServer()) {
        // On the file the only wait is for the write lock: it is asked for in
        // short tries, with the window's events run in between, and the save
        // uses the idle connection the window's thread keeps open.
        bool waiting = false;
        Result<SavedWeighing> result = SaveTransaction(request, [&waiting] {
            if (!waiting) {
                QApplication::setOverrideCursor(Qt::WaitCursor);
                waiting = true;
            }
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        });
        if (waiting)
            QApplication::restoreOverrideCursor();
        return result;
    }
    // A server may make any statement wait: the save runs on a thread of its
    // own (and its own connection) while the window waits for it.
    std::optional<Result<SavedWeighing>> outcome;
    QEventLoop loop;
    std::unique_ptr<QThread> worker(
        QThread::create([&outcome, &request] { outcome.emplace(SaveTransaction(request)); }));
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    QApplication::restoreOverrideCursor();
    return std::move(*outcome);
}

void frmMain::cmdSave_Click() {
    if (m_saving)
        return;
    double weight = 0;
    if (!ValidateEntry(&weight))
        return;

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
    request.weightShown = txtWeight->text();
    request.unit = appSettings().Satuan;
    request.source =
        !PortConnected ? WeightSource::Typed
        : !m_weightFromIndicator.isEmpty() && request.weightShown == m_weightFromIndicator
            ? WeightSource::Indicator
            : WeightSource::TypedWhileConnected;
    const Result<SavedWeighing> result = RunSave(request);
    if (!result) {
        // The next operation opens the database afresh, as it is by then.
        LetDataSourceGo();
        const StoreError& error = result.error();
        if (error.kind == StoreError::Kind::Uncertain) {
            // Saving again might store the weighing twice; the entry stays
            // for the operator to check the list first.
            MessageBox::show(this, error.message(), TransactionTitle,
                             MessageBox::Icon::Exclamation);
            return;
        }
        // Nothing was stored; the entry stays on the screen for another try.
        MessageBox::show(this,
                         QStringLiteral("Transaksi tidak disimpan. ") + error.message() +
                             QStringLiteral(" Isian tetap di layar; tekan \"Simpan\" lagi "
                                            "setelah masalahnya diatasi."),
                         TransactionTitle,
                         error.kind == StoreError::Kind::LimitReached
                             ? MessageBox::Icon::Exclamation
                             : MessageBox::Icon::Critical);
        return;
    }
    KeepDataSourceWarm(DataSourceName);

    if (request.productIsNew) {
        LoadProducts();
        cmbProducts->setCurrentIndex(cmbProducts->findText(request.productText, ProductMatch));
    }
    QCoreApplication::processEvents();
    if (appSettings().PrintTicketWhenSaved != 0)
        PrintTicket(result->recNo);
    else
        m_nextTicketHint = result->nextTicketNo; // read a moment ago, after the commit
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
