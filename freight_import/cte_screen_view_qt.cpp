#include "freight_import/cte_screen_view_qt.h"

#include "entry_import/authenticity_lines_qt.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <array>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace freight_import {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

void fill(QTableWidget* grid, const std::vector<std::vector<std::string>>& rows, int current) {
    grid->setUpdatesEnabled(false);
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(rows[static_cast<std::size_t>(r)].size()); ++c)
            grid->setItem(r, c, new QTableWidgetItem(q(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])));
    if (current >= 0 && current < grid->rowCount()) grid->setCurrentCell(current, 0);
    grid->setUpdatesEnabled(true);
}

}  // namespace

CteScreenView::CteScreenView(TfrmImportacaoNFeCTe& model, ui::QtUiPort& port, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle(q(model.caption()));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    binder_ = new ui::FormBinder(model, port, this);

    auto edit = [&](const char* name, QWidget* parentWidget) {
        auto* w = new QLineEdit(parentWidget);
        binder_->bind(name, w);
        return w;
    };
    auto button = [&](const char* name, QWidget* parentWidget) {
        auto* w = new QPushButton(parentWidget);
        binder_->bind(name, w);
        return w;
    };
    auto combo = [&](const char* name, QWidget* parentWidget) {
        auto* w = new QComboBox(parentWidget);
        binder_->bind(name, w);
        return w;
    };
    auto label = [&](const char* name, QWidget* parentWidget) { return new QLabel(q(model.control(name).label), parentWidget); };
    // A labelled box in a grid layout: label, then the box over `span` columns.
    auto put = [&](QGridLayout* g, QWidget* owner, const char* name, int row, int col, int span = 1) {
        g->addWidget(label(name, owner), row, col);
        g->addWidget(edit(name, owner), row, col + 1, 1, span);
    };

    auto* root = new QVBoxLayout(this);

    // CT-e group.
    auto* cte = new QGroupBox(this);
    binder_->bind("gbDadosCTe", cte);
    auto* g = new QGridLayout(cte);
    g->addWidget(button("btnArquivoXML", cte), 0, 0);
    g->addWidget(button("btnImpSITE", cte), 1, 0, 2, 1);
    put(g, cte, "btnTipoMov", 0, 1);
    g->addWidget(edit("edtDescTipoMov", cte), 0, 3, 1, 2);
    put(g, cte, "edtCfopTipoMov", 0, 5);
    put(g, cte, "edtEmissaoCTe", 0, 7);
    put(g, cte, "btnVendedor", 1, 1);
    g->addWidget(edit("edtDescVendedor", cte), 1, 3, 1, 2);
    g->addWidget(label("cbbFrete", cte), 1, 5);
    g->addWidget(combo("cbbFrete", cte), 1, 6);
    g->addWidget(label("cbbFaturar", cte), 1, 7);
    g->addWidget(combo("cbbFaturar", cte), 1, 8);
    put(g, cte, "btnCodTransp", 2, 1);
    g->addWidget(edit("edtDescTransportador", cte), 2, 3, 1, 2);
    put(g, cte, "edtVlrFrete", 2, 5);
    put(g, cte, "edtPlaca", 2, 7);
    g->addWidget(label("cbbTipoTransp", cte), 3, 1);
    g->addWidget(combo("cbbTipoTransp", cte), 3, 2, 1, 2);
    g->addWidget(label("cbbCST", cte), 3, 4);
    g->addWidget(combo("cbbCST", cte), 3, 5, 1, 2);
    put(g, cte, "edtPrevEntrega", 3, 7);
    root->addWidget(cte);
    // The authenticity verdict of the NF-e last read.
    entry_import::addAuthenticityLabels(*binder_, *root, this);

    // Pages.
    auto* pages = new QTabWidget(this);
    auto grid = [&](const char* name, QWidget* owner) {
        auto* table = new QTableWidget(owner);
        const auto& columns = model.control(name).columns;
        table->setColumnCount(static_cast<int>(columns.size()));
        QStringList titles;
        for (const auto& c : columns) titles << q(c.caption);
        table->setHorizontalHeaderLabels(titles);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setAlternatingRowColors(true);
        table->verticalHeader()->setVisible(false);
        table->setToolTip(q(model.control(name).hint));
        binder_->bind(name, table);
        return table;
    };

    auto* dados = new QWidget(pages);
    auto* dadosLayout = new QVBoxLayout(dados);
    auto* clientes = new QGroupBox(dados);
    binder_->bind("gbCliente", clientes);
    auto* c = new QGridLayout(clientes);
    int row = 0;
    for (const auto& side : {std::array<const char*, 6>{"btnCodRemetente", "edtNomeRemetente", "edtCidadeRemetente",
                                                        "edtUFRemetente", "btnEstRemetente", "edtStatusRem"},
                             std::array<const char*, 6>{"btnCodDest", "edtNomeDest", "edtCidadeDest", "edtUFDest",
                                                        "btnEstDestinatario", "edtStatusDest"}}) {
        put(c, clientes, side[0], row, 0);
        c->addWidget(edit(side[1], clientes), row, 2);
        put(c, clientes, side[2], row, 3);
        put(c, clientes, side[3], row, 5);
        put(c, clientes, side[4], row, 7);
        put(c, clientes, side[5], row, 9);
        ++row;
    }
    dadosLayout->addWidget(clientes);
    auto* notasGroup = new QGroupBox(dados);
    binder_->bind("gbNotas", notasGroup);
    auto* n = new QGridLayout(notasGroup);
    const char* boxes[] = {"edtEmissaoNFe", "edtCfopNFe",     "edtQtdeNFe",   "edtModeloNFe",  "edtNumeroNFe",
                           "edtSerieNFe",   "edtNaturezaCarga", "edtEspecie",  "edtMarca",      "edtChaveNFe",
                           "edtVlrTotalNFe", "edtVlrProdutos", "edtPesoBruto", "edtPesoLiq",   "edtQtdeVolume"};
    int at = 0;
    for (const char* box : boxes) {
        put(n, notasGroup, box, at / 3, (at % 3) * 2);
        ++at;
    }
    dadosLayout->addWidget(notasGroup);
    pages->addTab(dados, QStringLiteral("Dados NF-e"));

    auto* notasPage = new QWidget(pages);
    auto* notasLayout = new QVBoxLayout(notasPage);
    auto* notasButtons = new QHBoxLayout();
    notasButtons->addWidget(button("btnVariosXML", notasPage));
    notasButtons->addWidget(button("btnExcluirXML", notasPage));
    notasButtons->addStretch(1);
    notasLayout->addLayout(notasButtons);
    notas_ = grid(TfrmImportacaoNFeCTe::kGridNotas, notasPage);
    notasLayout->addWidget(notas_, 1);
    auto* dir = new QHBoxLayout();
    dir->addWidget(label("edtDir", notasPage));
    dir->addWidget(edit("edtDir", notasPage), 1);
    dir->addWidget(button("btnVisualizaDir", notasPage));
    notasLayout->addLayout(dir);
    pages->addTab(notasPage, QStringLiteral("Notas Fiscais"));

    produtos_ = grid(TfrmImportacaoNFeCTe::kGridProdutos, pages);
    pages->addTab(produtos_, QStringLiteral("Produtos NF-e"));
    binder_->bind(TfrmImportacaoNFeCTe::kPageControl, pages);
    root->addWidget(pages, 1);

    auto* bar = new QHBoxLayout();
    bar->addStretch(1);
    bar->addWidget(button("btnImportar", this));
    bar->addWidget(button("btnFechar", this));
    root->addLayout(bar);

    binder_->afterSync = [this] { refreshGrids(); };
    // While a folder is read the window shows the progress dialog only: mirroring every box for
    // each of hundreds of files would cost more than reading them. The boxes and grids are
    // brought up to date when the import ends.
    model.setObserver([this](std::string_view) {
        if (model_.ImportaDiretorio || mirroring_) return;
        mirroring_ = true;
        binder_->sync();
        mirroring_ = false;
    });
    resize(1100, 700);
    binder_->sync();
}

void CteScreenView::refreshGrids() {
    if (model_.listsRevision != shownRevision_) {
        shownRevision_ = model_.listsRevision;
        fill(notas_, model_.notasRows(), model_.control(TfrmImportacaoNFeCTe::kGridNotas).itemIndex);
        fill(produtos_, model_.produtosRows(), -1);
    }
    // Status words other than "Ativo" are shown in red.
    for (const char* box : {"edtStatusRem", "edtStatusDest"})
        if (auto* w = qobject_cast<QLineEdit*>(binder_->widget(box))) {
            const bool red = !w->text().isEmpty() && w->text() != QStringLiteral("Ativo") && w->text() != QStringLiteral("A");
            w->setStyleSheet(red ? QStringLiteral("color: red;") : QString());
        }
}

void registerQtViews() {
    ui::QtUiPort::registerView("TfrmImportacaoNFeCTe", [](ui::FormModel& form, ui::QtUiPort& port, QWidget* parent) -> QDialog* {
        return new CteScreenView(static_cast<TfrmImportacaoNFeCTe&>(form), port, parent);
    });
}

}  // namespace freight_import
