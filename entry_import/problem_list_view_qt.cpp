/*
 * Builds the Qt window for TfrmRetorno and prints its report. The constructor makes the widgets,
 * binds them by control name to the model through a FormBinder and installs the model's preview
 * callback, so the model's Visualizar button opens previewProblemReport. The preview and its PDF
 * action both prepare a printer with setUpReportPrinter and hand it to printProblemReport, which
 * paints the header on every page and slices one laid-out document across the pages.
 * registerProblemListView lets the UI port create this window for the form name TfrmRetorno.
 */
#include "entry_import/problem_list_view_qt.h"

#include <QAction>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

#include "ui/form_binder_qt.h"
#include "ui/qt_ui_port_qt.h"

namespace entry_import {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

ProblemListView::ProblemListView(TfrmRetorno& model, ui::QtUiPort& port, QWidget* parent) : QDialog(parent) {
    binder_ = new ui::FormBinder(model, port, this);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QPlainTextEdit(this);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    auto* preview = new QPushButton(this);
    auto* close = new QPushButton(this);
    buttons->addStretch();
    buttons->addWidget(preview);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    binder_->bind(TfrmRetorno::kText, text);
    binder_->bind(TfrmRetorno::kBtn1, preview);
    binder_->bind(TfrmRetorno::kEBitBtn21, close);
    // The preview dialog opens with this window as its parent.
    model.preview = [this](const ProblemReport& report) { previewProblemReport(report, this); };
    resize(640, 420);
    // Centred over the screen, as the ERP's lists open.
    if (QScreen* screen = parent ? parent->screen() : nullptr) move(screen->availableGeometry().center() - rect().center());
    // Sync runs after every bind so the widgets show the text and captions the model already
    // holds.
    binder_->sync();
}

void setUpReportPrinter(QPrinter& printer) {
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

int printProblemReport(const ProblemReport& report, QPrinter& printer) {
    QPainter painter(&printer);
    if (!painter.isActive()) return 0;
    // paintRectPixels is the printable area inside the margins, in device pixels; only its size is
    // kept, placed at 0,0, where the painter's coordinates begin on the page.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRectF area(0, 0, page.width(), page.height());

    QFont titleFont = painter.font();
    titleFont.setPointSizeF(12);
    titleFont.setBold(true);
    QFont bodyFont = painter.font();
    bodyFont.setPointSizeF(9);
    const QFontMetricsF titleMetrics(titleFont, &printer);
    const QFontMetricsF bodyMetrics(bodyFont, &printer);
    // The header takes the title line, the date line and one more body line of space before the
    // text starts.
    const qreal headerHeight = titleMetrics.lineSpacing() + bodyMetrics.lineSpacing() * 2;

    // The text laid out once in the width of the page, cut into pages below the header.
    QTextDocument document;
    document.setDefaultFont(bodyFont);
    document.documentLayout()->setPaintDevice(&printer);
    document.setDocumentMargin(0);
    QString text = q(report.text);
    // Line ends are reduced to a single newline so each ending gives exactly one paragraph break
    // in the plain-text document.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    document.setPlainText(text);
    const qreal bodyHeight = area.height() - headerHeight;
    // Giving the document a page size makes it paginate at bodyHeight; e.g. with a body 1000 px
    // high and text 2500 px tall, pageCount is 3.
    document.setPageSize(QSizeF(area.width(), bodyHeight));
    // An empty text still prints one page carrying the header.
    const int pages = std::max(1, document.pageCount());

    for (int i = 0; i < pages; ++i) {
        if (i > 0) printer.newPage();
        painter.setFont(titleFont);
        painter.drawText(QRectF(0, 0, area.width(), titleMetrics.lineSpacing()), Qt::AlignHCenter | Qt::AlignTop,
                         q(report.title));
        painter.setFont(bodyFont);
        painter.drawText(QRectF(0, titleMetrics.lineSpacing(), area.width(), bodyMetrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignTop, q(report.dateLine));
        painter.save();
        // Page i shows the document band starting at i*bodyHeight; this shift puts that band just
        // under the header. E.g. headerHeight 120, bodyHeight 1000, i = 1: band 1000..2000 is
        // drawn at y 120..1120.
        painter.translate(0, headerHeight - i * bodyHeight);
        document.drawContents(&painter, QRectF(0, i * bodyHeight, area.width(), bodyHeight));
        painter.restore();
    }
    return pages;
}

void previewProblemReport(const ProblemReport& report, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    setUpReportPrinter(printer);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(q(report.title));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                     [&report](QPrinter* p) { printProblemReport(report, *p); });
    // Saving the report as a PDF file, from the preview's own tool bar.
    if (auto* bar = dialog.findChild<QToolBar*>()) {
        QAction* save = bar->addAction(QStringLiteral("Salvar como PDF"));
        // report and dialog are captured by reference; both remain alive while exec below blocks
        // until the dialog closes.
        QObject::connect(save, &QAction::triggered, &dialog, [&dialog, &report] {
            const QString file = QFileDialog::getSaveFileName(&dialog, QStringLiteral("Salvar como PDF"), QString(),
                                                              QStringLiteral("Arquivos PDF (*.pdf)"));
            // Cancelling the file dialog gives an empty name and nothing is written.
            if (file.isEmpty()) return;
            // A separate printer in PDF mode, so the preview's own printer keeps its settings.
            QPrinter pdf(QPrinter::HighResolution);
            setUpReportPrinter(pdf);
            pdf.setOutputFormat(QPrinter::PdfFormat);
            pdf.setOutputFileName(file);
            printProblemReport(report, pdf);
        });
    }
    dialog.exec();
}

void registerProblemListView() {
    ui::QtUiPort::registerView("TfrmRetorno", [](ui::FormModel& form, ui::QtUiPort& port, QWidget* parent) -> QDialog* {
        // The cast relies on the form registered under the name TfrmRetorno being of that class.
        return new ProblemListView(static_cast<TfrmRetorno&>(form), port, parent);
    });
}

}  // namespace entry_import
