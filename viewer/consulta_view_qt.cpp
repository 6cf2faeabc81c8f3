#include "viewer/consulta_view_qt.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStatusBar>

namespace viewer {

// The grid's rows straight from the query: the query keeps the rows it has read in a compact
// form, so the grid copies nothing and asks only for the rows it shows.
class ConsultaGridSource : public ui::GridSource {
public:
    explicit ConsultaGridSource(store::SqlQuery& query) : query_(query) {}

    // The query ran again (the filter row changed): its rows are new.
    void restart() {
        loaded_ = 0;
        failed_ = false;
    }

    int rowsLoaded() const override { return loaded_; }
    bool canFetchMore() const override {
        return !failed_ && query_.isOpen() && !(query_.allRead() && loaded_ >= static_cast<int>(query_.rowsRead()));
    }
    int fetchMore(int maxRows) override {
        if (!canFetchMore() || maxRows <= 0) return 0;
        try {
            const bool full = query_.moveTo(static_cast<std::size_t>(loaded_ + maxRows - 1));
            const int now = full ? loaded_ + maxRows : static_cast<int>(query_.rowsRead());
            const int added = now - loaded_;
            loaded_ = now;
            return added;
        } catch (const std::exception&) {
            failed_ = true;  // the table went away under the query: show what was read
            loaded_ = static_cast<int>(query_.rowsRead());
            return 0;
        }
    }
    std::string text(int row, int column) const override {
        if (row < 0 || row >= loaded_ || !query_.isOpen() || column < 0 || column >= query_.fieldCount()) return {};
        if (!query_.moveTo(static_cast<std::size_t>(row))) return {};
        return query_.textAt(column);
    }

private:
    store::SqlQuery& query_;
    int loaded_ = 0;
    bool failed_ = false;
};

QFont consultaFont(const QFont& base) {
    QFont font = base;
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive))
        font.setFamily(QStringLiteral("Tahoma"));
    font.setPixelSize(15);
    return font;
}

ConsultaWindow::ConsultaWindow(TfrmConsulta& model, ui::QtUiPort& port, QWidget* parent)
    : QMainWindow(parent), model_(model), port_(port), source_(std::make_unique<ConsultaGridSource>(model.adsq())) {
    setObjectName(QStringLiteral("frmConsulta"));
    setWindowTitle(QString::fromUtf8(kTitulo.data(), static_cast<int>(kTitulo.size())));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    resize(kLargura, kAltura);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("tbrFerramentas"));
    toolBar_->setMovable(false);
    addToolBar(Qt::TopToolBarArea, toolBar_);

    grid_ = new ui::FilterGrid(this);
    grid_->setObjectName(QString::fromUtf8(kGrade.data(), static_cast<int>(kGrade.size())));
    grid_->view()->setFont(consultaFont(grid_->view()->font()));
    grid_->view()->verticalHeader()->setDefaultSectionSize(grid_->view()->fontMetrics().height() + 6);
    setCentralWidget(grid_);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("stbStatus"));
    statusBar()->addWidget(status_, 1);

    std::vector<ui::FilterGridColumn> columns;
    for (const auto& column : model_.control(kGrade).columns)
        columns.push_back({QString::fromStdString(column.caption), 0});
    grid_->setColumns(std::move(columns));
    grid_->setSource(source_.get());
    const int row = model_.control(kGrade).itemIndex;
    if (row >= 0) grid_->setCurrentRow(row);

    connect(grid_, &ui::FilterGrid::rowChosen, this, [this](int sourceRow) {
        model_.mutableControl(kGrade).itemIndex = sourceRow;
        model_.key(ui::Key::Enter, kGrade);
        closeIfModelClosed();
    });
    connect(grid_->view()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { currentRowChanged(); });
    connect(grid_->model(), &QAbstractItemModel::rowsInserted, this, [this] { updateStatus(); });
    connect(grid_->model(), &QAbstractItemModel::modelReset, this, [this] { currentRowChanged(); });
    // The filter row narrows the query itself (the grid's own filter then finds every row it
    // is given passing), so a rare match is found by SQLite instead of by reading every row.
    connect(grid_->header(), &ui::FilterHeader::filterChanged, this,
            [this](int column, const QString& text) { filterChanged(column, text); });
    // Esc anywhere: the grid and its filter boxes keep their keys, so the window listens there too.
    grid_->view()->installEventFilter(this);
    for (int column = 0; column < grid_->header()->filterBoxCount(); ++column)
        grid_->filterBox(column)->installEventFilter(this);

    port_.pushWindow(this, &model_);
    grid_->setFocus();
    updateStatus();
}

ConsultaWindow::~ConsultaWindow() {
    port_.popWindow(this);
    grid_->setSource(nullptr);
}

QString ConsultaWindow::statusText() const {
    const int row = grid_->currentRow();
    std::size_t total = 0;
    try {
        total = model_.totalLinhas();
    } catch (const std::exception&) {
        total = static_cast<std::size_t>(grid_->rowCount());  // the table went away: what was read
    }
    return row >= 0 ? QStringLiteral("Registro %1 de %2").arg(row + 1).arg(qulonglong(total))
                    : QStringLiteral("Registros: %1").arg(qulonglong(total));
}

void ConsultaWindow::updateStatus() { status_->setText(statusText()); }

void ConsultaWindow::filterChanged(int column, const QString& text) {
    const auto& columns = model_.control(kGrade).columns;
    if (column < 0 || column >= static_cast<int>(columns.size())) return;
    model_.typeText(std::string(kFiltro) + columns[static_cast<std::size_t>(column)].field, text.toStdString());
    // The first rows of the new result are read now, so the grid shows them and stands on the
    // first at once; the rest come as they come into view.
    source_->restart();
    source_->fetchMore(grid_->model()->batchSize());
    grid_->reload();
    updateStatus();
}

void ConsultaWindow::currentRowChanged() {
    model_.mutableControl(kGrade).itemIndex = grid_->currentSourceRow();
    updateStatus();
}

void ConsultaWindow::closeIfModelClosed() {
    if (model_.closed()) {
        grid_->setSource(nullptr);
        close();
    }
}

bool ConsultaWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        model_.key(ui::Key::Esc);
        closeIfModelClosed();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void ConsultaWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        model_.key(ui::Key::Esc);
        closeIfModelClosed();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void ConsultaWindow::closeEvent(QCloseEvent* event) {
    if (!model_.closed() && !model_.close()) {
        event->ignore();
        return;
    }
    grid_->setSource(nullptr);
    event->accept();
}

}  // namespace viewer
