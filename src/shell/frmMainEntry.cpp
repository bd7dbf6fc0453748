#include "shell/frmMain.h"

#include "core/Clock.h"
#include "core/LocaleText.h"
#include "core/ProgramPaths.h"
#include "db/DataSource.h"
#include "db/DatabaseSetup.h"
#include "indicator/IndicatorLink.h"
#include "ledger/Ledger.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"
#include "weighing/EntryRules.h"
#include "weighing/Products.h"
#include "weighing/SaveTransaction.h"
#include "weighing/SettingsRecord.h"
#include "weighing/TicketCounter.h"
#include "weighing/WeighingSession.h"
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

void frmMain::ReportEntryProblem(const QString& text) {
    if (!m_firstDisplayDone) {
        if (!startupProblems.contains(text))
            startupProblems << text;
        return;
    }
    MessageBox::show(this, text, DatabaseTitle, MessageBox::Icon::Critical);
}

void frmMain::ShowNextTicketNo() {
    qint64 next = m_nextTicketHint;
    m_nextTicketHint = 0;
    if (next <= 0) {
        const Result<qint64> ticket = m_session->nextTicketNo();
        // At the limit a preview just shows no number; the save says why.
        if (!ticket && ticket.error().kind != Error::Kind::LimitReached)
            ReportEntryProblem(ticket.error().message());
        next = ticket ? *ticket : 0;
    }
    txtRecNo->setText(next > 0 ? TicketText(next) : QString());
}

void frmMain::LoadProducts() {
    cmbProducts->clear();
    cmbProducts->clearEditText();
    const Result<QList<Product>> products = LoadProductList(m_session->database());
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
    // The weight box is a tab stop whenever the weight is typed.
    txtWeight->setFocusPolicy(
        appSettings().WeighSource == WeighSourceCode::Indicator ? Qt::ClickFocus : Qt::StrongFocus);
    LoadProducts();
}

void frmMain::ResetEntry() {
    ShowNextTicketNo();
    cmbProducts->setCurrentIndex(-1);
    cmbProducts->clearEditText();
    txtWeight->setText(QString());
    m_session->clearTaken();
    lblDT->setText(QString());
}

void frmMain::cmdDT_Click() {
    const WeighSourceCode source = appSettings().WeighSource;
    if (!m_session->isConnected() || source == WeighSourceCode::HandTyped) {
        lblDT->setText(LocaleText::generalDateTime(Clock::now()));
        return;
    }
    if (source == WeighSourceCode::Indicator) {
        const Result<TakenWeight> taken = m_session->takeWeight();
        if (taken) {
            lblDT->setText(LocaleText::generalDateTime(Clock::now()));
            txtWeight->setText(taken->text);
            return;
        }
        StrikeOutWeight();
        MessageBox::show(this, taken.error().message(), TransactionTitle,
                         MessageBox::Icon::Information);
        return;
    }
    // A typed weight while the indicator is connected: the moment is taken
    // once the reading has settled.
    m_session->link()->poll();
    const QString reason = m_session->notTakeableReason();
    if (reason.isEmpty()) {
        lblDT->setText(LocaleText::generalDateTime(Clock::now()));
        return;
    }
    StrikeOutWeight();
    MessageBox::show(this, reason, TransactionTitle, MessageBox::Icon::Information);
}

void frmMain::StrikeOutWeight() {
    QFont font = lblWeight->font();
    font.setStrikeOut(true);
    lblWeight->setFont(font);
}

void frmMain::PushButton2_Click() {
    ResetEntry();
}

int frmMain::AddNewProduct(bool add) {
    const QString text = cmbProducts->currentText();
    const int position = cmbProducts->findText(text, ProductMatch);
    if (position >= 0 || !add)
        return position;
    if (const Result<bool> added = AddProduct(m_session->database(), text); !added) {
        MessageBox::show(this, added.error().message(), DatabaseTitle, MessageBox::Icon::Critical);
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
    // One save at a time: the button takes no second click until this ends.
    m_saving = true;
    cmdSave->setEnabled(false);
    const auto done = qScopeGuard([this] {
        m_saving = false;
        cmdSave->setEnabled(true);
    });

    const QString productText = cmbProducts->currentText();
    const Result<SavedWeighing> result =
        m_session->save(productText, AddNewProduct(false) < 0, txtWeight->text());
    if (!result) {
        const Error& error = result.error();
        if (error.kind == Error::Kind::Invalid) {
            MessageBox::show(this, error.message(), InvalidEntryTitle,
                             MessageBox::Icon::Exclamation);
            return;
        }
        if (error.kind == Error::Kind::Uncertain) {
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
                         error.kind == Error::Kind::LimitReached ? MessageBox::Icon::Exclamation
                                                                 : MessageBox::Icon::Critical);
        return;
    }

    if (cmbProducts->findText(productText, ProductMatch) < 0) {
        LoadProducts();
        cmbProducts->setCurrentIndex(cmbProducts->findText(productText, ProductMatch));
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
