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
    binder_->bind(TfrmImportacaoNFeCTe::kGbDadosCTe, cte);
    auto* g = new QGridLayout(cte);
    g->addWidget(button(TfrmImportacaoNFeCTe::kBtnArquivoXML, cte), 0, 0);
    g->addWidget(button(TfrmImportacaoNFeCTe::kBtnImpSITE, cte), 1, 0, 2, 1);
    put(g, cte, TfrmImportacaoNFeCTe::kBtnTipoMov, 0, 1);
    g->addWidget(edit(TfrmImportacaoNFeCTe::kEdtDescTipoMov, cte), 0, 3, 1, 2);
    put(g, cte, TfrmImportacaoNFeCTe::kEdtCfopTipoMov, 0, 5);
    put(g, cte, TfrmImportacaoNFeCTe::kEdtEmissaoCTe, 0, 7);
    put(g, cte, TfrmImportacaoNFeCTe::kBtnVendedor, 1, 1);
    g->addWidget(edit(TfrmImportacaoNFeCTe::kEdtDescVendedor, cte), 1, 3, 1, 2);
    g->addWidget(label(TfrmImportacaoNFeCTe::kCbbFrete, cte), 1, 5);
    g->addWidget(combo(TfrmImportacaoNFeCTe::kCbbFrete, cte), 1, 6);
    g->addWidget(label(TfrmImportacaoNFeCTe::kCbbFaturar, cte), 1, 7);
    g->addWidget(combo(TfrmImportacaoNFeCTe::kCbbFaturar, cte), 1, 8);
    put(g, cte, TfrmImportacaoNFeCTe::kBtnCodTransp, 2, 1);
    g->addWidget(edit(TfrmImportacaoNFeCTe::kEdtDescTransportador, cte), 2, 3, 1, 2);
    put(g, cte, TfrmImportacaoNFeCTe::kEdtVlrFrete, 2, 5);
    put(g, cte, TfrmImportacaoNFeCTe::kEdtPlaca, 2, 7);
    g->addWidget(label(TfrmImportacaoNFeCTe::kCbbTipoTransp, cte), 3, 1);
    g->addWidget(combo(TfrmImportacaoNFeCTe::kCbbTipoTransp, cte), 3, 2, 1, 2);
    g->addWidget(label(TfrmImportacaoNFeCTe::kCbbCST, cte), 3, 4);
    g->addWidget(combo(TfrmImportacaoNFeCTe::kCbbCST, cte), 3, 5, 1, 2);
    put(g, cte, TfrmImportacaoNFeCTe::kEdtPrevEntrega, 3, 7);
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
    binder_->bind(TfrmImportacaoNFeCTe::kGbCliente, clientes);
    auto* c = new QGridLayout(clientes);
    int row = 0;
    for (const auto& side : {std::array<const char*, 6>{TfrmImportacaoNFeCTe::kBtnCodRemetente, TfrmImportacaoNFeCTe::kEdtNomeRemetente, TfrmImportacaoNFeCTe::kEdtCidadeRemetente,
                                                        TfrmImportacaoNFeCTe::kEdtUFRemetente, TfrmImportacaoNFeCTe::kBtnEstRemetente, TfrmImportacaoNFeCTe::kEdtStatusRem},
                             std::array<const char*, 6>{TfrmImportacaoNFeCTe::kBtnCodDest, TfrmImportacaoNFeCTe::kEdtNomeDest, TfrmImportacaoNFeCTe::kEdtCidadeDest, TfrmImportacaoNFeCTe::kEdtUFDest,
                                                        TfrmImportacaoNFeCTe::kBtnEstDestinatario, TfrmImportacaoNFeCTe::kEdtStatusDest}}) {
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
    binder_->bind(TfrmImportacaoNFeCTe::kGbNotas, notasGroup);
    auto* n = new QGridLayout(notasGroup);
    const char* boxes[] = {TfrmImportacaoNFeCTe::kEdtEmissaoNFe, TfrmImportacaoNFeCTe::kEdtCfopNFe,     TfrmImportacaoNFeCTe::kEdtQtdeNFe,   TfrmImportacaoNFeCTe::kEdtModeloNFe,  TfrmImportacaoNFeCTe::kEdtNumeroNFe,
                           TfrmImportacaoNFeCTe::kEdtSerieNFe,   TfrmImportacaoNFeCTe::kEdtNaturezaCarga, TfrmImportacaoNFeCTe::kEdtEspecie,  TfrmImportacaoNFeCTe::kEdtMarca,      TfrmImportacaoNFeCTe::kEdtChaveNFe,
                           TfrmImportacaoNFeCTe::kEdtVlrTotalNFe, TfrmImportacaoNFeCTe::kEdtVlrProdutos, TfrmImportacaoNFeCTe::kEdtPesoBruto, TfrmImportacaoNFeCTe::kEdtPesoLiq,   TfrmImportacaoNFeCTe::kEdtQtdeVolume};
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
    notasButtons->addWidget(button(TfrmImportacaoNFeCTe::kBtnVariosXML, notasPage));
    notasButtons->addWidget(button(TfrmImportacaoNFeCTe::kBtnExcluirXML, notasPage));
    notasButtons->addStretch(1);
    notasLayout->addLayout(notasButtons);
    notas_ = grid(TfrmImportacaoNFeCTe::kGridNotas, notasPage);
    notasLayout->addWidget(notas_, 1);
    auto* dir = new QHBoxLayout();
    dir->addWidget(label(TfrmImportacaoNFeCTe::kEdtDir, notasPage));
    dir->addWidget(edit(TfrmImportacaoNFeCTe::kEdtDir, notasPage), 1);
    dir->addWidget(button(TfrmImportacaoNFeCTe::kBtnVisualizaDir, notasPage));
    notasLayout->addLayout(dir);
    pages->addTab(notasPage, QStringLiteral("Notas Fiscais"));

    produtos_ = grid(TfrmImportacaoNFeCTe::kGridProdutos, pages);
    pages->addTab(produtos_, QStringLiteral("Produtos NF-e"));
    binder_->bind(TfrmImportacaoNFeCTe::kPageControl, pages);
    root->addWidget(pages, 1);

    auto* bar = new QHBoxLayout();
    bar->addStretch(1);
    bar->addWidget(button(TfrmImportacaoNFeCTe::kBtnImportar, this));
    bar->addWidget(button(TfrmImportacaoNFeCTe::kBtnFechar, this));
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
    for (const char* box : {TfrmImportacaoNFeCTe::kEdtStatusRem, TfrmImportacaoNFeCTe::kEdtStatusDest})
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
