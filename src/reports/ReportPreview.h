#pragma once

#include "reportengine/ReportDocument.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;

// The page of a report shown in the preview, scaled as the zoom says.
class ReportPageView : public QWidget {
    Q_OBJECT
public:
    enum class Zoom { PageWidth, WholePage, ActualSize };

    explicit ReportPageView(const Report::Document& document, QWidget* parent = nullptr);
    void setPage(int page);
    int page() const { return m_page; }
    void setZoom(Zoom zoom);
    Zoom zoom() const { return m_zoom; }
    // Screen pixels per millimetre of paper at the present zoom.
    double pixelsPerMm() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMinimumSize();
    const Report::Document& m_document;
    int m_page = 0;
    Zoom m_zoom = Zoom::PageWidth;
};

// The preview window of a report (destination "screen"): the pages one at a
// time, with buttons to the first, previous, next and last page, a box to
// type a page number, a zoom, printing through the print dialog and saving as
// PDF. It is not modal and belongs to the report printer that made it.
class ReportPreview : public QWidget {
    Q_OBJECT
public:
    ReportPreview(const Report::Document& document, QWidget* owner);

    const Report::Document& document() const { return m_document; }
    int pageCount() const { return m_document.pageCount(); }
    int currentPage() const;
    void showPage(int page);

    // Opens the print dialog (printer, pages, copies; the default printer
    // chosen) and prints. False when the operator cancels, or after telling
    // the operator why it failed.
    bool printDocument();
    // Writes the report to a PDF file; false after telling the operator why.
    bool saveAsPdf(const QString& path);

signals:
    // The report reached a printer from this preview.
    void printed();

private:
    // Controls, named as their objectName.
    QPushButton* cmdFirstPage = nullptr;
    QPushButton* cmdPrevPage = nullptr;
    QSpinBox* txtPage = nullptr;
    QLabel* lblPage = nullptr;
    QPushButton* cmdNextPage = nullptr;
    QPushButton* cmdLastPage = nullptr;
    QComboBox* cmbZoom = nullptr;
    QPushButton* cmdPrintPreview = nullptr;
    QPushButton* cmdSavePdf = nullptr;
    QPushButton* cmdClosePreview = nullptr;
    QScrollArea* scrollPage = nullptr;
    ReportPageView* viewPage = nullptr;

    void askPdfPath();
    void updatePageControls();
    Report::Document m_document;
};
