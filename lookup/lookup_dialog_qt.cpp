#include "lookup/lookup_dialog_qt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/qt_ui_port_qt.h"

namespace lookup {

namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// The application's error box, shown once the event that failed has been handled.
void showError(const std::string& text) {
    QTimer::singleShot(0, qApp, [text] {
        QMessageBox::critical(QApplication::activeWindow(), q(ui::kAppTitle), q(text));
    });
}

}  // namespace

// The lookup model's fetched rows as the grid reads them.
class LookupGridSource : public ui::GridSource {
public:
    explicit LookupGridSource(TfrmPesquisaGeral& model) : model_(model) {}
    int rowsLoaded() const override { return static_cast<int>(model_.rowsFetched()); }
    bool canFetchMore() const override { return model_.canFetchMore(); }
    int fetchMore(int maxRows) override {
        // Rows are read from inside Qt's event handling, where an exception must not pass.
        try {
            return static_cast<int>(model_.fetchMore(static_cast<std::size_t>(maxRows)));
        } catch (const std::exception& e) {
            showError(e.what());
            return 0;
        }
    }
    std::string text(int row, int column) const override {
        return std::string(model_.cell(static_cast<std::size_t>(row), static_cast<std::size_t>(column)));
    }

private:
    TfrmPesquisaGeral& model_;
};

LookupDialog::LookupDialog(TfrmPesquisaGeral& model, QWidget* parent)
    : QDialog(parent), model_(model), source_(std::make_unique<LookupGridSource>(model)) {
    setObjectName(QStringLiteral("frmPesquisaGeral"));
    setWindowTitle(q(model_.caption()));
    setFixedSize(800, 500);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);

    grid_ = new ui::FilterGrid(this);
    std::vector<ui::FilterGridColumn> columns;
    for (const auto& column : model_.columns()) columns.push_back({q(column.caption), column.width});
    grid_->setColumns(std::move(columns));
    grid_->setColumnsFillWidth(model_.ajustaColunas());
    grid_->setCurrentColumn(model_.focusedColumn());
    if (model_.gridHeight() > 0) grid_->setFixedHeight(model_.gridHeight());
    layout->addWidget(grid_, 1);

    // Date range (service-invoice searches only).
    auto* dates = new QHBoxLayout;
    lbldtIni_ = new QLabel(QStringLiteral("Data Inicial:"), this);
    lbldtFim_ = new QLabel(QStringLiteral("Data Final:"), this);
    edtdtIni_ = new QLineEdit(this);
    edtdtFim_ = new QLineEdit(this);
    edtdtIni_->setObjectName(QStringLiteral("edtdtIni"));
    edtdtFim_->setObjectName(QStringLiteral("edtdtFim"));
    for (QLineEdit* box : {edtdtIni_, edtdtFim_}) {
        box->setInputMask(QStringLiteral("99/99/9999"));
        box->setFixedWidth(100);
    }
    edtdtIni_->setText(q(model_.edtdtIni));
    edtdtFim_->setText(q(model_.edtdtFim));
    dates->addWidget(lbldtIni_);
    dates->addWidget(edtdtIni_);
    dates->addSpacing(20);
    dates->addWidget(lbldtFim_);
    dates->addWidget(edtdtFim_);
    dates->addStretch(1);
    layout->addLayout(dates);
    for (QWidget* w : std::initializer_list<QWidget*>{lbldtIni_, lbldtFim_, edtdtIni_, edtdtFim_})
        w->setVisible(model_.periodoVisivel());

    auto* bar = new QHBoxLayout;
    chkRecursoAvancado_ = new QCheckBox(q(kAdvancedCaption), this);
    chkRecursoAvancado_->setObjectName(QStringLiteral("chkRecursoAvancado"));
    chkRecursoAvancado_->setChecked(model_.recursoAvancado());
    chkRecursoAvancado_->setEnabled(model_.recursoAvancadoHabilitado());
    btn1_ = new QPushButton(QStringLiteral("&Confirmar"), this);
    btn1_->setObjectName(QStringLiteral("btn1"));
    eBitBtn21_ = new QPushButton(QStringLiteral("&Fechar"), this);
    eBitBtn21_->setObjectName(QStringLiteral("eBitBtn21"));
    // Enter is the grid's: no button may take it as the dialog's default.
    for (QPushButton* button : {btn1_, eBitBtn21_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    bar->addWidget(chkRecursoAvancado_);
    bar->addStretch(1);
    bar->addWidget(btn1_);
    bar->addWidget(eBitBtn21_);
    layout->addLayout(bar);

    grid_->setWholeResult(model_.recursoAvancado());
    grid_->setSource(source_.get());

    connect(grid_, &ui::FilterGrid::rowChosen, this, [this](int row) { confirmRow(row); });
    connect(btn1_, &QPushButton::clicked, this, [this] { confirmRow(grid_->currentSourceRow()); });
    connect(eBitBtn21_, &QPushButton::clicked, this, [this] {
        model_.fechaLista();
        reject();
    });
    connect(chkRecursoAvancado_, &QCheckBox::toggled, this, [this](bool checked) {
        if (model_.setRecursoAvancado(checked)) grid_->setWholeResult(checked);
    });
    model_.onReload = [this] {
        grid_->reload();
        edtdtIni_->setText(q(model_.edtdtIni));
        edtdtFim_->setText(q(model_.edtdtFim));
    };

    model_.onFocusRequest = [this](std::string_view control) { focusControl(control); };

    installKeyFilter(this);
}

LookupDialog::~LookupDialog() {
    model_.onReload = nullptr;
    model_.onFocusRequest = nullptr;
}

void LookupDialog::installKeyFilter(QWidget* widget) {
    widget->installEventFilter(this);
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child)) installKeyFilter(w);
}

bool LookupDialog::focusControl(std::string_view name) {
    QWidget* target = nullptr;
    if (name == "edtdtIni") target = edtdtIni_;
    if (name == "edtdtFim") target = edtdtFim_;
    if (name == "cxGrid") target = grid_->view();
    if (!target) return false;
    // After the message box that asked for it has gone.
    QTimer::singleShot(0, target, [target] { target->setFocus(); });
    return true;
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

void LookupDialog::confirmRow(int sourceRow) {
    model_.confirm(sourceRow);
    accept();
}

void LookupDialog::dateLeft(QLineEdit* box) {
    if (leaving_) return;
    leaving_ = true;
    try {
        if (box == edtdtIni_) {
            model_.edtdtIni = edtdtIni_->text().toStdString();
            model_.edtdtIniExit();
        } else {
            model_.edtdtIni = edtdtIni_->text().toStdString();
            model_.edtdtFim = edtdtFim_->text().toStdString();
            model_.edtdtFimExit();
        }
    } catch (const std::exception& e) {
        showError(e.what());  // the reload failed: the grid keeps what it had
    }
    edtdtIni_->setText(q(model_.edtdtIni));
    edtdtFim_->setText(q(model_.edtdtFim));
    leaving_ = false;
}

bool LookupDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && (watched == edtdtIni_ || watched == edtdtFim_)) {
        auto* box = static_cast<QLineEdit*>(watched);
        // A focus that moves to the warning box is not the person leaving the field.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && isActiveWindow())
            QTimer::singleShot(0, this, [this, box] { dateLeft(box); });
        return false;
    }
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The form sees Esc before its controls do.
    if (key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (watched == grid_->view() && (key->modifiers() & Qt::KeypadModifier)) {
        if (key->key() == Qt::Key_Plus) {
            grid_->moveCurrentRow(1);
            return true;
        }
        if (key->key() == Qt::Key_Minus) {
            grid_->moveCurrentRow(-1);
            return true;
        }
    }
    if (watched == edtdtIni_ || watched == edtdtFim_) {
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint() && !TfrmPesquisaGeral::teclaDataAceita(text.at(0).unicode()))
            return true;  // only digits; "/" and letters do nothing
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

namespace {

// A plain grid for a lookup session that is not the lookup model (kept for other front ends).
class SessionGridSource : public ui::GridSource {
public:
    explicit SessionGridSource(ui::LookupSession& session) : session_(session), columns_(session.columns()) {}
    int rowsLoaded() const override { return rows_; }
    bool canFetchMore() const override { return !done_; }
    int fetchMore(int) override {
        rows_ = session_.rowCount();
        done_ = true;
        return rows_;
    }
    std::string text(int row, int column) const override {
        return session_.value(row, columns_[static_cast<std::size_t>(column)].field);
    }

private:
    ui::LookupSession& session_;
    std::vector<ui::LookupSession::Column> columns_;
    int rows_ = 0;
    bool done_ = false;
};

}  // namespace

bool runLookupDialog(ui::LookupSession& session, QWidget* parent) {
    if (!parent) parent = QApplication::activeWindow();
    if (auto* model = dynamic_cast<TfrmPesquisaGeral*>(&session)) {
        LookupDialog dialog(*model, parent);
        return dialog.exec() == QDialog::Accepted && model->Confirma;
    }
    QDialog dialog(parent);
    dialog.setWindowTitle(q(session.title()));
    dialog.resize(800, 500);
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new ui::FilterGrid(&dialog);
    std::vector<ui::FilterGridColumn> columns;
    for (const auto& column : session.columns()) columns.push_back({q(column.caption), column.width});
    grid->setColumns(std::move(columns));
    SessionGridSource source(session);
    grid->setSource(&source);
    layout->addWidget(grid);
    bool chosen = false;
    QObject::connect(grid, &ui::FilterGrid::rowChosen, &dialog, [&](int row) {
        session.confirm(row);
        chosen = true;
        dialog.accept();
    });
    dialog.exec();
    return chosen;
}

void installLookupDialog() {
    ui::QtUiPort::setLookupRunner([](ui::LookupSession& lookup, ui::QtUiPort&, QWidget* parent) {
        return runLookupDialog(lookup, parent);
    });
}

}  // namespace lookup
