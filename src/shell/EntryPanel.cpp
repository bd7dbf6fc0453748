#include "shell/EntryPanel.h"

#include "core/Clock.h"
#include "core/LocaleText.h"
#include "indicator/IndicatorLink.h"
#include "settings/AppSettings.h"
#include "shell/PictureButton.h"
#include "weighing/EntryRules.h"
#include "weighing/Products.h"
#include "weighing/SaveTransaction.h"
#include "weighing/TicketCounter.h"
#include "weighing/WeighingSession.h"
#include "widgets/Fonts.h"
#include "widgets/MessageBox.h"
#include "widgets/Twips.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>

namespace {
const QString TransactionTitle = QStringLiteral("Transaksi");
const QString DatabaseTitle = QStringLiteral("Database");

// Products are matched on their whole text, case and blanks included, so a
// typed text that differs from every entry in any way is a new product.
constexpr Qt::MatchFlags ProductMatch = Qt::MatchExactly | Qt::MatchCaseSensitive;

// The panel's size in twips, and where its rows lie: the left and top
// margins, the gap between a caption and its field, each row's height.
constexpr int PanelWidth = 5895;
constexpr int PanelHeight = 3495;
constexpr int LeftMargin = 120;
constexpr int TopMargin = 360;
constexpr int CaptionGap = 105;
constexpr int RowHeights[] = {480, 480, 615, 465, 855};

// Names a control and gives it its size in twips; the panel keeps its size
// whatever the window's.
template <typename T> T* sized(T* widget, const char* name, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setFixedSize(twips(width), twips(height));
    return widget;
}

QLabel* captionLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = sized(new QLabel(text, parent), name, 1935, 375);
    label->setFont(programFont(QStringLiteral("Tahoma"), 12, true));
    return label;
}

} // namespace

EntryPanel::EntryPanel(WeighingSession& session, Settings& settings, TicketPrinting printTicket,
                       QWidget* parent)
    : QGroupBox(QStringLiteral("Penimbangan"), parent), m_session(session), m_settings(settings),
      m_printTicket(std::move(printTicket)) {
    setObjectName(QStringLiteral("frameWeighing2"));
    // The rows are placed from the box's corner, its caption included.
    setAttribute(Qt::WA_LayoutOnEntireRect);
    setMinimumSize(twips(PanelWidth), twips(PanelHeight));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    CreateControls();
    CreateShortcuts();

    const bool fromIndicator = appSettings().WeighSource == WeighSourceCode::Indicator;
    txtWeight->setReadOnly(fromIndicator);
    lblUnit->setText(appSettings().Satuan);
    connect(&m_settings, &Settings::changed, this,
            [this] { lblUnit->setText(appSettings().Satuan); });
}

const AppSettingsRecord& EntryPanel::appSettings() const {
    return m_settings.record();
}

void EntryPanel::CreateControls() {
    const QFont entryFont = programFont(QStringLiteral("Tahoma"), 12);
    const QFont buttonFont = programFont(QStringLiteral("Tahoma"), 9.75);
    Label1 = captionLabel(this, "Label1", QStringLiteral("No. Urut : "));
    txtRecNo = sized(new QLineEdit(this), "txtRecNo", 2295, 375);
    txtRecNo->setReadOnly(true);
    txtRecNo->setFont(entryFont);
    Label2 = captionLabel(this, "Label2", QStringLiteral("Barang : "));
    cmbProducts = sized(new QComboBox(this), "cmbProducts", 3375, 420);
    cmbProducts->setEditable(true);
    cmbProducts->setInsertPolicy(QComboBox::NoInsert);
    cmbProducts->setFont(programFont(QStringLiteral("MS Sans Serif"), 12));
    Label3 = captionLabel(this, "Label3", QStringLiteral("Berat : "));
    txtWeight = sized(new QLineEdit(this), "txtWeight", 1215, 375);
    txtWeight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtWeight->setFont(entryFont);
    lblUnit = sized(new QLabel(this), "lblUnit", 855, 375);
    lblUnit->setFont(programFont(QStringLiteral("Tahoma"), 12, true));
    cmdDT = sized(new PictureButton(QStringLiteral("Ambil Berat"), this), "cmdDT", 1215, 615);
    cmdDT->setFont(buttonFont);
    cmdDT->setIcon(QIcon(QStringLiteral(":/icons/take-weight.svg")));
    Label4 = captionLabel(this, "Label4", QStringLiteral("Tanggal/Jam : "));
    lblDT = sized(new QLabel(this), "lblDT", 2895, 375);
    lblDT->setFont(programFont(QStringLiteral("Tahoma"), 12, true));
    PushButton2 = sized(new PictureButton(QStringLiteral("&Batal"), this), "PushButton2", 975, 855);
    PushButton2->setFont(buttonFont);
    PushButton2->setIcon(QIcon(QStringLiteral(":/icons/cancel.svg")));
    cmdSave = sized(new PictureButton(QStringLiteral("&Simpan"), this), "cmdSave", 975, 855);
    cmdSave->setFont(buttonFont);
    cmdSave->setIcon(QIcon(QStringLiteral(":/icons/save.svg")));
    for (QPushButton* button : {PushButton2, cmdSave})
        button->setIconSize(QSize(24, 24));
    cmdDT->setIconSize(QSize(18, 18));
    // Enter presses the button that has the focus.
    for (QPushButton* button : {cmdDT, PushButton2, cmdSave})
        button->setAutoDefault(true);

    // Captions in the first column, their fields after them in the second;
    // the weight's row is as high as "Ambil Berat", the others sit at the top
    // of theirs.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(twips(LeftMargin), twips(TopMargin), 0, 0);
    grid->setHorizontalSpacing(twips(CaptionGap));
    grid->setVerticalSpacing(0);
    // The weight's row centres its fields on "Ambil Berat".
    const auto fields = [](std::initializer_list<std::pair<QWidget*, int>> widgets,
                           Qt::Alignment align = Qt::AlignTop) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        for (const auto& [widget, gapBefore] : widgets) {
            row->addSpacing(twips(gapBefore));
            row->addWidget(widget, 0, align);
        }
        row->addStretch(1);
        return row;
    };
    const struct {
        QLabel* caption;
        QHBoxLayout* fields;
    } rows[] = {
        {Label1, fields({{txtRecNo, 0}})},
        {Label2, fields({{cmbProducts, 0}})},
        {Label3, fields({{txtWeight, 0}, {lblUnit, 30}, {cmdDT, 60}}, Qt::AlignVCenter)},
        {Label4, fields({{lblDT, 0}})},
        {nullptr, fields({{PushButton2, 0}, {cmdSave, 105}})},
    };
    for (int row = 0; row < int(std::size(rows)); ++row) {
        const Qt::Alignment align = row == 2 ? Qt::AlignVCenter : Qt::AlignTop;
        grid->setRowMinimumHeight(row, twips(RowHeights[row]));
        if (rows[row].caption)
            grid->addWidget(rows[row].caption, row, 0, Qt::AlignLeft | align);
        rows[row].fields->setAlignment(align);
        grid->addLayout(rows[row].fields, row, 1);
    }
    grid->setRowStretch(int(std::size(rows)), 1);
    grid->setColumnStretch(1, 1);

    // A screen reader names each field by its caption rather than by the
    // group's title: the caption is the field's buddy and gives its name.
    const struct {
        QLabel* caption;
        QWidget* field;
    } captioned[] = {
        {Label1, txtRecNo}, {Label2, cmbProducts}, {Label3, txtWeight}, {Label4, lblDT}};
    for (const auto& [caption, field] : captioned) {
        if (field->focusPolicy() != Qt::NoFocus)
            caption->setBuddy(field);
        field->setAccessibleName(caption->text().remove(QLatin1Char(':')).trimmed());
    }
    if (QLineEdit* typed = cmbProducts->lineEdit())
        typed->setAccessibleName(cmbProducts->accessibleName());

    connect(cmdDT, &QPushButton::clicked, this, &EntryPanel::cmdDT_Click);
    connect(PushButton2, &QPushButton::clicked, this, &EntryPanel::PushButton2_Click);
    connect(cmdSave, &QPushButton::clicked, this, &EntryPanel::cmdSave_Click);
    // A weight typed by the operator is the entry's weight from then on.
    connect(txtWeight, &QLineEdit::textEdited, &m_session, &WeighingSession::weightTyped);
    txtWeight->installEventFilter(this);
    cmbProducts->installEventFilter(this);
    if (cmbProducts->lineEdit())
        cmbProducts->lineEdit()->installEventFilter(this);
}

void EntryPanel::CreateShortcuts() {
    // The keys of a weighing station: F5 takes the weight, F9 saves, Esc
    // cancels the entry. They work anywhere in the window.
    const auto bind = [this](const QKeySequence& key, QPushButton* button) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isVisible() && button->isEnabled())
                button->click();
        });
    };
    bind(QKeySequence(Qt::Key_F5), cmdDT);
    bind(QKeySequence(Qt::Key_F9), cmdSave);
    bind(QKeySequence(Qt::Key_Escape), PushButton2);
    cmdDT->setToolTip(QStringLiteral("Ambil Berat (F5)"));
    cmdSave->setToolTip(QStringLiteral("Simpan (F9)"));
    PushButton2->setToolTip(QStringLiteral("Batal (Esc)"));
}

void EntryPanel::start() {
    ShowNextTicketNo();
    // The combo box completes nothing on its own: a typed text that begins
    // like an existing product must stay what the operator typed.
    cmbProducts->setCompleter(nullptr);
    // The weight box is a tab stop whenever the weight is typed.
    txtWeight->setFocusPolicy(
        appSettings().WeighSource == WeighSourceCode::Indicator ? Qt::ClickFocus : Qt::StrongFocus);
    LoadProducts();
    ResetEntry();
}

void EntryPanel::ShowNextTicketNo() {
    qint64 next = m_nextTicketHint;
    m_nextTicketHint = 0;
    if (next <= 0) {
        const Result<qint64> ticket = m_session.nextTicketNo();
        // At the limit a preview just shows no number; the save says why.
        if (!ticket && ticket.error().kind != Error::Kind::LimitReached)
            emit problemFound(ticket.error().message());
        next = ticket ? *ticket : 0;
    }
    txtRecNo->setText(next > 0 ? TicketText(next) : QString());
}

void EntryPanel::LoadProducts() {
    cmbProducts->clear();
    cmbProducts->clearEditText();
    const Result<QList<Product>> products = LoadProductList(m_session.database());
    if (!products) {
        emit problemFound(products.error().message());
        return;
    }
    for (const Product& product : *products)
        cmbProducts->addItem(product.Name, product.Code);
}

void EntryPanel::ResetEntry() {
    ShowNextTicketNo();
    cmbProducts->setCurrentIndex(-1);
    cmbProducts->clearEditText();
    txtWeight->setText(QString());
    m_session.clearTaken();
    lblDT->setText(QString());
}

void EntryPanel::cmdDT_Click() {
    const WeighSourceCode source = appSettings().WeighSource;
    if (!m_session.isConnected() || source == WeighSourceCode::HandTyped) {
        lblDT->setText(LocaleText::generalDateTime(Clock::now()));
        return;
    }
    if (source == WeighSourceCode::Indicator) {
        const Result<TakenWeight> taken = m_session.takeWeight();
        if (taken) {
            lblDT->setText(LocaleText::generalDateTime(Clock::now()));
            txtWeight->setText(taken->text);
            return;
        }
        emit weightRefused();
        MessageBox::show(window(), taken.error().message(), TransactionTitle,
                         MessageBox::Icon::Information);
        return;
    }
    // A typed weight while the indicator is connected: the moment is taken
    // once the reading has settled.
    m_session.link()->poll();
    const QString reason = m_session.notTakeableReason();
    if (reason.isEmpty()) {
        lblDT->setText(LocaleText::generalDateTime(Clock::now()));
        return;
    }
    emit weightRefused();
    MessageBox::show(window(), reason, TransactionTitle, MessageBox::Icon::Information);
}

void EntryPanel::PushButton2_Click() {
    ResetEntry();
}

int EntryPanel::AddNewProduct(bool add) {
    const QString text = cmbProducts->currentText();
    const int position = cmbProducts->findText(text, ProductMatch);
    if (position >= 0 || !add)
        return position;
    if (const Result<bool> added = AddProduct(m_session.database(), text); !added) {
        MessageBox::show(window(), added.error().message(), DatabaseTitle,
                         MessageBox::Icon::Critical);
        return position;
    }
    QCoreApplication::processEvents();
    LoadProducts();
    cmbProducts->setCurrentIndex(cmbProducts->findText(text, ProductMatch));
    return position;
}

void EntryPanel::cmdSave_Click() {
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
        m_session.save(productText, AddNewProduct(false) < 0, txtWeight->text());
    if (!result) {
        const Error& error = result.error();
        if (error.kind == Error::Kind::Invalid) {
            MessageBox::show(window(), error.message(), InvalidEntryTitle,
                             MessageBox::Icon::Exclamation);
            return;
        }
        if (error.kind == Error::Kind::Uncertain) {
            // Saving again might store the weighing twice; the entry stays
            // for the operator to check the list first.
            MessageBox::show(window(), error.message(), TransactionTitle,
                             MessageBox::Icon::Exclamation);
            return;
        }
        // Nothing was stored; the entry stays on the screen for another try.
        MessageBox::show(window(),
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
        m_printTicket(result->recNo);
    else
        m_nextTicketHint = result->nextTicketNo; // read a moment ago, after the commit
    ResetEntry();
}

bool EntryPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == txtWeight)
            return txtWeight_KeyPress(key);
        if (watched == cmbProducts || watched == cmbProducts->lineEdit())
            return cmbProducts_KeyPress(key);
    }
    return QGroupBox::eventFilter(watched, event);
}

bool EntryPanel::txtWeight_KeyPress(QKeyEvent* event) {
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

bool EntryPanel::cmbProducts_KeyPress(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        focusNextChild();
    return false;
}
