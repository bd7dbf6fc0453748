/*
 * Shows a laid-out report in its own window one page at a time, with page buttons, three zoom
 * levels, printing and saving as PDF. ReportPreview builds a toolbar above a scroll area that
 * holds a ReportPageView. The view keeps the page number and zoom and paints that page scaled to
 * its size. Page changes go through showPage, which ignores pages out of range and then refreshes
 * the controls. Printing goes through ReportOutput and saving through Report::writePdf, and each
 * failure is shown in a message box.
 */
#include "reports/ReportPreview.h"

#include "reports/ReportOutput.h"
#include "widgets/MessageBox.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The paper's top left sits this many pixels in from the view's corner, and minimum sizes add it
// on both sides.
constexpr int PageGap = 12; // pixels around the page
const QString PreviewTitle = QStringLiteral("Cetak Laporan");
} // namespace

ReportPageView::ReportPageView(const Report::Document& document, QWidget* parent)
    : QWidget(parent), m_document(document) {
    setObjectName(QStringLiteral("viewPage"));
    setAutoFillBackground(false);
}

void ReportPageView::setPage(int page) {
    m_page = page;
    update();
}

void ReportPageView::setZoom(Zoom zoom) {
    m_zoom = zoom;
    updateMinimumSize();
    update();
}

// ActualSize uses the logical DPI, so 96 dpi gives about 3.78 pixels per mm. PageWidth fits the
// page's width inside the gaps: an 818-pixel view and a 210 mm page give (818 − 24) / 210 ≈ 3.78.
// WholePage takes the smaller of that and the height fit. Neither fitted scale goes below 0.5.
double ReportPageView::pixelsPerMm() const {
    // A page size that is zero or negative falls back to 210 by 297 mm, so the fit never divides
    // by zero.
    const double width = m_document.pageSize.width() > 0 ? m_document.pageSize.width() : 210;
    const double height = m_document.pageSize.height() > 0 ? m_document.pageSize.height() : 297;
    const double toWidth = (this->width() - 2.0 * PageGap) / width;
    switch (m_zoom) {
    case Zoom::ActualSize:
        return logicalDpiX() / 25.4;
    case Zoom::WholePage: {
        // The view fills the scroll area's window in this zoom.
        const QWidget* area = parentWidget() ? parentWidget() : this;
        return std::max(0.5, std::min(toWidth, (area->height() - 2.0 * PageGap) / height));
    }
    case Zoom::PageWidth:
        break;
    }
    return std::max(0.5, toWidth);
}

// The minimum size decides what the scroll area scrolls. ActualSize needs the whole page in both
// directions, PageWidth needs only its height so scrolling is vertical, and WholePage needs none
// so the page shrinks with the window.
void ReportPageView::updateMinimumSize() {
    QSize minimum(0, 0);
    if (m_zoom == Zoom::ActualSize)
        minimum = QSize(qRound(m_document.pageSize.width() * pixelsPerMm()) + 2 * PageGap,
                        qRound(m_document.pageSize.height() * pixelsPerMm()) + 2 * PageGap);
    else if (m_zoom == Zoom::PageWidth)
        minimum.setHeight(qRound(m_document.pageSize.height() * pixelsPerMm()) + 2 * PageGap);
    // This also runs from resizeEvent, so the minimum is set only when it differs.
    if (minimumSize() != minimum)
        setMinimumSize(minimum);
}

QSize ReportPageView::sizeHint() const {
    // A4 at screen size with its gaps.
    const double scale = logicalDpiX() / 25.4;
    return QSize(qRound(m_document.pageSize.width() * scale) + 2 * PageGap,
                 qRound(m_document.pageSize.height() * scale) + 2 * PageGap);
}

void ReportPageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateMinimumSize();
}

// Draws a dark backdrop, a shadow 3 pixels down and right, and then the white paper. It moves the
// origin to the paper's corner because renderPage draws from the origin.
void ReportPageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    const double scale = pixelsPerMm();
    const QRectF paper(PageGap, PageGap, m_document.pageSize.width() * scale,
                       m_document.pageSize.height() * scale);
    painter.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 80));
    painter.fillRect(paper, Qt::white);
    painter.translate(paper.topLeft());
    Report::renderPage(painter, m_document, m_page, scale);
}

ReportPreview::ReportPreview(const Report::Document& document, QWidget* owner)
    : QWidget(owner, Qt::Window), m_document(document) {
    setObjectName(QStringLiteral("ReportPreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_document.title.isEmpty() ? PreviewTitle : m_document.title);
    if (QFile::exists(QStringLiteral(":/icons/brevan.svg")))
        setWindowIcon(QIcon(QStringLiteral(":/icons/brevan.svg")));

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout();
    auto button = [this, bar](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        bar->addWidget(b);
        return b;
    };
    cmdFirstPage = button(QStringLiteral("|<"), "cmdFirstPage");
    cmdPrevPage = button(QStringLiteral("<"), "cmdPrevPage");
    auto* lblPageWord = new QLabel(QStringLiteral("Halaman"), this);
    bar->addWidget(lblPageWord);
    txtPage = new QSpinBox(this);
    txtPage->setObjectName(QStringLiteral("txtPage"));
    txtPage->setRange(1, std::max(1, pageCount()));
    txtPage->setKeyboardTracking(false); // the page turns when the number is complete
    txtPage->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The spin box has no buttons, so it is made wide enough for the page count's digits plus four
    // more.
    txtPage->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QString::number(pageCount()) +
                                                                    QStringLiteral("0000")));
    bar->addWidget(txtPage);
    lblPage = new QLabel(this);
    lblPage->setObjectName(QStringLiteral("lblPage"));
    bar->addWidget(lblPage);
    cmdNextPage = button(QStringLiteral(">"), "cmdNextPage");
    cmdLastPage = button(QStringLiteral(">|"), "cmdLastPage");
    // Keeps the navigation buttons about as narrow as their symbols.
    for (QPushButton* b : {cmdFirstPage, cmdPrevPage, cmdNextPage, cmdLastPage})
        b->setMaximumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("M>|M")) + 12);
    cmbZoom = new QComboBox(this);
    cmbZoom->setObjectName(QStringLiteral("cmbZoom"));
    cmbZoom->addItems(
        {QStringLiteral("Lebar halaman"), QStringLiteral("Satu halaman"), QStringLiteral("100%")});
    bar->addWidget(cmbZoom);
    bar->addStretch(1);
    cmdPrintPreview = button(QStringLiteral("&Cetak"), "cmdPrintPreview");
    cmdSavePdf = button(QStringLiteral("Simpan &PDF"), "cmdSavePdf");
    cmdClosePreview = button(QStringLiteral("&Tutup"), "cmdClosePreview");
    layout->addLayout(bar);

    scrollPage = new QScrollArea(this);
    scrollPage->setObjectName(QStringLiteral("scrollPage"));
    // The view fills the viewport, which the fitted zooms rely on for their width and height.
    scrollPage->setWidgetResizable(true);
    viewPage = new ReportPageView(m_document, scrollPage);
    scrollPage->setWidget(viewPage);
    layout->addWidget(scrollPage, 1);

    connect(cmdFirstPage, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(cmdPrevPage, &QPushButton::clicked, this, [this] { showPage(currentPage() - 1); });
    connect(cmdNextPage, &QPushButton::clicked, this, [this] { showPage(currentPage() + 1); });
    connect(cmdLastPage, &QPushButton::clicked, this, [this] { showPage(pageCount() - 1); });
    // The spin box counts pages from 1, while showPage counts them from 0.
    connect(txtPage, &QSpinBox::valueChanged, this, [this](int page) { showPage(page - 1); });
    connect(cmbZoom, &QComboBox::currentIndexChanged, this,
            [this](int index) { viewPage->setZoom(ReportPageView::Zoom(index)); });
    connect(cmdPrintPreview, &QPushButton::clicked, this, [this] { printDocument(); });
    connect(cmdSavePdf, &QPushButton::clicked, this, &ReportPreview::askPdfPath);
    connect(cmdClosePreview, &QPushButton::clicked, this, &QWidget::close);

    // As tall as a page where the screen allows it, never taller than the screen.
    QSize size(760, 900);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(20, 40));
    resize(size);
    updatePageControls();
}

int ReportPreview::currentPage() const {
    return viewPage->page();
}

void ReportPreview::showPage(int page) {
    // Out-of-range pages are ignored, so pressing previous or next at either end does nothing.
    // Each new page starts scrolled to its top.
    if (page < 0 || page >= pageCount())
        return;
    viewPage->setPage(page);
    scrollPage->verticalScrollBar()->setValue(0);
    updatePageControls();
}

void ReportPreview::updatePageControls() {
    // Blocks valueChanged while the value is set; otherwise setting it would call showPage again.
    const QSignalBlocker quiet(txtPage);
    txtPage->setValue(currentPage() + 1);
    lblPage->setText(QStringLiteral("dari %1").arg(pageCount()));
    cmdFirstPage->setEnabled(currentPage() > 0);
    cmdPrevPage->setEnabled(currentPage() > 0);
    cmdNextPage->setEnabled(currentPage() + 1 < pageCount());
    cmdLastPage->setEnabled(currentPage() + 1 < pageCount());
}

// A cancelled dialog returns false with no message, and printed() is emitted only after a print
// succeeds.
bool ReportPreview::printDocument() {
    QString error;
    bool cancelled = false;
    if (!ReportOutput::printWithDialog(this, m_document, &error, &cancelled)) {
        if (!cancelled)
            MessageBox::show(this, error, PreviewTitle, MessageBox::Icon::Exclamation);
        return false;
    }
    emit printed();
    return true;
}

// Returns whether the file was written. On failure, the message adds advice to pick a writable
// folder.
bool ReportPreview::saveAsPdf(const QString& path) {
    if (const Result<> written = Report::writePdf(m_document, path); !written) {
        MessageBox::show(this,
                         written.error().message() +
                             QStringLiteral(" Pilih folder lain yang dapat ditulisi."),
                         PreviewTitle, MessageBox::Icon::Exclamation);
        return false;
    }
    return true;
}

void ReportPreview::askPdfPath() {
    QString name = m_document.title.isEmpty() ? QStringLiteral("laporan") : m_document.title;
    // Each run of characters other than word characters and hyphens becomes one hyphen, so
    // "Laporan Harian 1/2" becomes "Laporan-Harian-1-2".
    name.replace(QRegularExpression(QStringLiteral("[^\\w-]+")), QStringLiteral("-"));
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Simpan sebagai PDF"),
        QDir::home().filePath(name + QStringLiteral(".pdf")), QStringLiteral("PDF (*.pdf)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // The extension is added when the chosen name lacks it; the check ignores case.
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    saveAsPdf(path);
}
