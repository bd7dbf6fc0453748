#pragma once

#include "ReportDocument.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;

// The page of a report shown in the preview, scaled to the view's width.
class ReportPageView : public QWidget {
    Q_OBJECT
public:
    explicit ReportPageView(const Report::Document& document, QWidget* parent = nullptr);
    void setPage(int page);
    int page() const { return m_page; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double pixelsPerMm() const;
    const Report::Document& m_document;
    int m_page = 0;
};

// The preview window of a report (destination "screen"): the pages one at a
// time, with buttons to turn pages, print to the default printer and save as
// PDF. It is not modal and belongs to the report printer that made it.
class ReportPreview : public QWidget {
    Q_OBJECT
public:
    ReportPreview(const Report::Document& document, QWidget* owner);

    const Report::Document& document() const { return m_document; }
    int pageCount() const { return int(m_document.pages.size()); }
    int currentPage() const;
    void showPage(int page);

    // Prints to the default printer; false after telling the operator why.
    bool printDocument();
    // Writes the report to a PDF file; false after telling the operator why.
    bool saveAsPdf(const QString& path);

    QPushButton* cmdPrevPage = nullptr;
    QPushButton* cmdNextPage = nullptr;
    QLabel* lblPage = nullptr;
    QPushButton* cmdPrintPreview = nullptr;
    QPushButton* cmdSavePdf = nullptr;
    QPushButton* cmdClosePreview = nullptr;
    QScrollArea* scrollPage = nullptr;
    ReportPageView* viewPage = nullptr;

private:
    void askPdfPath();
    void updatePageControls();
    Report::Document m_document;
};
