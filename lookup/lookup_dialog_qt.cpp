#include "lookup/lookup_dialog_qt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/qt_ui_port_qt.h"

namespace lookup {

namespace {

using Model = TfrmPesquisaGeral;

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

}  // namespace

LookupDialog::LookupDialog(TfrmPesquisaGeral& model, ui::QtUiPort& port, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("frmPesquisaGeral"));
    setFixedSize(800, 500);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    binder_ = new ui::FormBinder(model, port, this);
    auto* layout = new QVBoxLayout(this);

    grid_ = new ui::FilterGrid(this);
    std::vector<ui::FilterGridColumn> columns;
    for (const auto& column : model_.columns()) columns.push_back({q(column.caption), column.width});
    grid_->setColumns(std::move(columns));
    grid_->setColumnsFillWidth(model_.ajustaColunas());
    grid_->setCurrentColumn(model_.focusedColumn());
    if (model_.gridHeight() > 0) grid_->setFixedHeight(model_.gridHeight());
    grid_->setRows(&model_.gridRows(Model::kGrid));
    layout->addWidget(grid_, 1);
    binder_->bind(Model::kGrid, grid_->view());

    // Date range (service-invoice searches only).
    auto* dates = new QHBoxLayout;
    for (auto [labelName, boxName, box] : {std::tuple{Model::kRotuloDataInicial, Model::kDataInicial, &edtdtIni_},
                                           std::tuple{Model::kRotuloDataFinal, Model::kDataFinal, &edtdtFim_}}) {
        auto* label = new QLabel(this);
        binder_->bind(labelName, label);
        *box = new QLineEdit(this);
        (*box)->setInputMask(QStringLiteral("99/99/9999"));
        (*box)->setFixedWidth(100);
        binder_->bind(boxName, *box);
        dates->addWidget(label);
        dates->addWidget(*box);
        dates->addSpacing(20);
    }
    dates->addStretch(1);
    layout->addLayout(dates);

    auto* bar = new QHBoxLayout;
    chkRecursoAvancado_ = new QCheckBox(this);
    binder_->bind(Model::kRecursoAvancado, chkRecursoAvancado_);
    btn1_ = new QPushButton(this);
    binder_->bind(Model::kConfirmar, btn1_);
    eBitBtn21_ = new QPushButton(this);
    binder_->bind(Model::kFechar, eBitBtn21_);
    // Enter is the grid's: no button may take it as the dialog's default.
    for (QPushButton* button : {btn1_, eBitBtn21_}) button->setDefault(false);
    bar->addWidget(chkRecursoAvancado_);
    bar->addStretch(1);
    bar->addWidget(btn1_);
    bar->addWidget(eBitBtn21_);
    layout->addLayout(bar);

    // The model acts on the row the clerk sees, whichever way it became current (keys, a
    // filter, a click, sorting).
    connect(grid_->view()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                model_.mutableControl(Model::kGrid).itemIndex = current.isValid() ? current.row() : -1;
            });
    // Enter in a filter box (the grid's own Enter and double-click reach the model directly).
    connect(grid_, &ui::FilterGrid::rowChosen, this, [this](int) {
        binder_->guard([this] {
            if (!model_.closed()) model_.press(Model::kGrid);
        });
    });
    // Rows are read while Qt paints, where an error cannot be thrown: shown once that is done.
    model_.onFetchError = [](const std::string& text) {
        QTimer::singleShot(0, qApp, [text] {
            QMessageBox::critical(QApplication::activeWindow(), q(ui::kAppTitle), q(text));
        });
    };
    // The date boxes follow the text as it is (the mask's separators included), typed or set.
    for (auto [name, box] : {std::pair{Model::kDataInicial, edtdtIni_}, std::pair{Model::kDataFinal, edtdtFim_}})
        connect(box, &QLineEdit::textChanged, this,
                [this, name](const QString& text) { model_.mutableControl(name).text = text.toStdString(); });

    binder_->afterSync = [this] { showRows(); };
    binder_->sync();
    installKeyFilter(this);
}

LookupDialog::~LookupDialog() { model_.onFetchError = nullptr; }

void LookupDialog::showRows() {
    grid_->refresh();
    if (!model_.gridRows(Model::kGrid).wholeResult()) grid_->header()->setSortIndicatorShown(false);
    const int row = model_.control(Model::kGrid).itemIndex;
    if (row >= 0 && row < grid_->rowCount() && grid_->currentRow() != row) grid_->setCurrentRow(row);
}

void LookupDialog::installKeyFilter(QWidget* widget) {
    widget->installEventFilter(this);
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child)) installKeyFilter(w);
}

void LookupDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the desktop (the screen the caller is on), not on the calling window.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QSize whole = frameGeometry().size();  // with the title bar, where there is one
        move(screen->availableGeometry().center() - QPoint(whole.width() / 2, whole.height() / 2));
    }
    grid_->view()->setFocus();
    grid_->setCurrentColumn(model_.focusedColumn());
    grid_->setCurrentRow(0);
}

void LookupDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Coming back to the dialog (another window was in front) puts the clerk in the grid again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible()) grid_->view()->setFocus();
}

bool LookupDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The form sees Esc before any control does, the filter row's boxes included.
    if (key->key() == Qt::Key_Escape) {
        binder_->guard([this] { model_.key(ui::Key::Esc); });
        if (!model_.closed()) reject();
        return true;
    }
    if (watched == edtdtIni_ || watched == edtdtFim_) {
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint() && !Model::teclaDataAceita(text.at(0).unicode()))
            return true;  // only digits; "/" and letters do nothing
    }
    return QDialog::eventFilter(watched, event);
}

bool runLookupDialog(TfrmPesquisaGeral& lookup, QWidget* parent, ui::QtUiPort* port) {
    if (!parent) parent = QApplication::activeWindow();
    ui::QtUiPort plainPort;
    ui::QtUiPort& shown = port ? *port : plainPort;
    LookupDialog dialog(lookup, shown, parent);
    // The model's boxes (a date warning) open over the dialog.
    shown.pushWindow(&dialog, &lookup);
    lookup.show();
    if (!lookup.closed()) dialog.exec();
    shown.popWindow(&dialog);
    return lookup.confirmedRow() >= 0;
}

void installLookupDialog() {
    ui::QtUiPort::setLookupRunner([](ui::LookupSession& session, ui::QtUiPort& port, QWidget* parent) {
        if (auto* lookup = dynamic_cast<TfrmPesquisaGeral*>(&session)) return runLookupDialog(*lookup, parent, &port);
        return ui::QtUiPort::runPlainLookup(session, parent);
    });
}

}  // namespace lookup
