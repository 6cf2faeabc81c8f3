/*
 * Shows the inbox model as a Qt dialog. A FormBinder links each widget to the model control of the
 * same name. After every sync, the grid is refreshed from the model's rows, which the grid reads
 * through a pointer. registerQtViews makes the port build this dialog for the "TfrmCaixaNFe" form.
 * runImportWindow shows the import screen as an application-modal window and blocks in a local
 * event loop until that window closes or hides.
 */
#include "inbox/inbox_view_qt.h"

#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "entry_import/import_screen_view_qt.h"

namespace inbox {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Ends a local event loop when the watched window closes.
class CloseWatcher : public QObject {
public:
    explicit CloseWatcher(QEventLoop& loop) : loop_(loop) {}

protected:
    // Returning the base result lets the close or hide event go on as usual; the watcher only ends
    // the loop.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide) loop_.quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& loop_;
};

}  // namespace

CaixaNFeView::CaixaNFeView(TfrmCaixaNFe& model, ui::QtUiPort& port, QWidget* parent)
    : QDialog(parent), model_(model) {
    binder_ = new ui::FormBinder(model, port, this);
    auto* root = new QVBoxLayout(this);

    auto* status = new QLabel(this);
    binder_->bind(TfrmCaixaNFe::kStatusLabel, status);
    root->addWidget(status);

    grid_ = new ui::FilterGrid(this);
    std::vector<ui::FilterGridColumn> columns;
    // Column captions come from the model; a width of 0 is passed for each column.
    for (const auto& c : model.control(TfrmCaixaNFe::kGrid).columns) columns.push_back({q(c.caption), 0});
    grid_->setColumns(std::move(columns));
    // The grid keeps a pointer to the model's rows, so the model must outlive this dialog.
    grid_->setRows(&model.gridRows(TfrmCaixaNFe::kGrid));
    grid_->setWholeResult(true);
    binder_->bind(TfrmCaixaNFe::kGrid, grid_->view());
    root->addWidget(grid_, 1);

    auto button = [&](const char* name) {
        auto* w = new QPushButton(this);
        binder_->bind(name, w);
        return w;
    };
    auto* justification = new QHBoxLayout();
    justification->addWidget(new QLabel(q(model.control(TfrmCaixaNFe::kEdtJustificativa).label), this));
    auto* edit = new QLineEdit(this);
    binder_->bind(TfrmCaixaNFe::kEdtJustificativa, edit);
    justification->addWidget(edit, 1);
    justification->addWidget(button(TfrmCaixaNFe::kBtnNaoRealizada));
    root->addLayout(justification);

    auto* bar = new QHBoxLayout();
    bar->addWidget(button(TfrmCaixaNFe::kBtnBuscarNovas));
    bar->addWidget(button(TfrmCaixaNFe::kBtnCiencia));
    bar->addWidget(button(TfrmCaixaNFe::kBtnDesconhecer));
    bar->addStretch(1);
    bar->addWidget(button(TfrmCaixaNFe::kBtnImportar));
    bar->addWidget(button(TfrmCaixaNFe::kBtnFechar));
    root->addLayout(bar);

    // Every sync redraws the grid, so rows reloaded by the model appear without a separate call.
    binder_->afterSync = [this] { refreshGrid(); };
    resize(1100, 600);
    binder_->sync();
    refreshGrid();
}

void CaixaNFeView::refreshGrid() {
    grid_->setEmptyText(q(model_.control(TfrmCaixaNFe::kGrid).emptyText));
    grid_->refresh();
    const int current = model_.control(TfrmCaixaNFe::kGrid).itemIndex;
    // The model's current row is applied only when it lies within the grid's rows and differs from
    // the row already current.
    if (current >= 0 && current < grid_->rowCount() && grid_->currentRow() != current) grid_->setCurrentRow(current);
}

void registerQtViews() {
    // The static_cast requires that a form registered under this name is a TfrmCaixaNFe.
    ui::QtUiPort::registerView("TfrmCaixaNFe", [](ui::FormModel& form, ui::QtUiPort& port, QWidget* parent) -> QDialog* {
        return new CaixaNFeView(static_cast<TfrmCaixaNFe&>(form), port, parent);
    });
}

void runImportWindow(entry_import::TfrmImportacaoXML& form, ui::QtUiPort& port) {
    entry_import::ImportScreenView view(form, port, port.parentWindow());
    view.setWindowFlag(Qt::Window, true);
    view.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    CloseWatcher watcher(loop);
    view.installEventFilter(&watcher);
    form.show();
    view.show();
    view.raise();
    view.activateWindow();
    // A form that closed during show sends no later Close event, so the loop is entered only while
    // the form is still open; otherwise exec would never return.
    if (!form.closed()) loop.exec();
}

}  // namespace inbox
