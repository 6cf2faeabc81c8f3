/*
 * Builds the CT-e screen as a Qt dialog in which every box, button, combo, group, grid and the tab
 * widget is created under a model control name and handed to a FormBinder, which mirrors the model
 * into the widgets and passes the person's input back. The layout runs top to bottom: the CT-e
 * group, the authenticity lines, three tabs, then the button bar. Whenever the model notifies, the
 * view asks the binder to sync, except during a folder import or while a sync is already running.
 * After each sync the binder's afterSync reloads both grids, restores the model's current NF-e row
 * and colours the status boxes. registerQtViews registers a factory under the form's class name so
 * the port can create this dialog.
 */
#include "freight_import/cte_screen_view_qt.h"

#include "entry_import/authenticity_lines_qt.h"
#include "ui/filter_grid_qt.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <array>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace freight_import {

namespace {

// QString::fromStdString reads the bytes as UTF-8, so the model's texts must be UTF-8 for accented
// captions and messages to show correctly.
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The binder must exist before any widget is made, because every helper binds through it. The
// final sync fills all widgets once the layout is complete.
CteScreenView::CteScreenView(TfrmImportacaoNFeCTe& model, ui::QtUiPort& port, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle(q(model.caption()));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    binder_ = new ui::FormBinder(model, port, this);

    // The edit, button and combo helpers each create the widget and bind it under the given name.
    // The name must be a control the model knows, since the binder and the label helper look it up
    // by that name.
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
    // Labels are not bound, so their text is taken from the model's control once, at construction,
    // and does not follow later changes.
    auto label = [&](const char* name, QWidget* parentWidget) { return new QLabel(q(model.control(name).label), parentWidget); };
    // A labelled box in a grid layout: label, then the box over `span` columns.
    auto put = [&](QGridLayout* g, QWidget* owner, const char* name, int row, int col, int span = 1) {
        g->addWidget(label(name, owner), row, col);
        g->addWidget(edit(name, owner), row, col + 1, 1, span);
    };

    auto* root = new QVBoxLayout(this);

    // CT-e group.
    auto* cte = new QGroupBox(this);
    binder_->bind(Cte::kGbDadosCTe, cte);
    auto* g = new QGridLayout(cte);
    g->addWidget(button(Cte::kBtnArquivoXML, cte), 0, 0);
    // The second button spans rows 1 and 2 of column 0, beside the seller and carrier lines.
    g->addWidget(button(Cte::kBtnImpSITE, cte), 1, 0, 2, 1);
    // put always makes a line edit, so the kBtn code controls placed with it are typed-in boxes
    // here. Each has its description edit beside it in columns 3 and 4.
    put(g, cte, Cte::kBtnTipoMov, 0, 1);
    g->addWidget(edit(Cte::kEdtDescTipoMov, cte), 0, 3, 1, 2);
    put(g, cte, Cte::kEdtCfopTipoMov, 0, 5);
    put(g, cte, Cte::kEdtEmissaoCTe, 0, 7);
    put(g, cte, Cte::kBtnVendedor, 1, 1);
    g->addWidget(edit(Cte::kEdtDescVendedor, cte), 1, 3, 1, 2);
    g->addWidget(label(Cte::kCbbFrete, cte), 1, 5);
    g->addWidget(combo(Cte::kCbbFrete, cte), 1, 6);
    g->addWidget(label(Cte::kCbbFaturar, cte), 1, 7);
    g->addWidget(combo(Cte::kCbbFaturar, cte), 1, 8);
    put(g, cte, Cte::kBtnCodTransp, 2, 1);
    g->addWidget(edit(Cte::kEdtDescTransportador, cte), 2, 3, 1, 2);
    put(g, cte, Cte::kEdtVlrFrete, 2, 5);
    put(g, cte, Cte::kEdtPlaca, 2, 7);
    g->addWidget(label(Cte::kCbbTipoTransp, cte), 3, 1);
    g->addWidget(combo(Cte::kCbbTipoTransp, cte), 3, 2, 1, 2);
    g->addWidget(label(Cte::kCbbCST, cte), 3, 4);
    g->addWidget(combo(Cte::kCbbCST, cte), 3, 5, 1, 2);
    put(g, cte, Cte::kEdtPrevEntrega, 3, 7);
    root->addWidget(cte);
    // The authenticity verdict of the NF-e last read.
    entry_import::addAuthenticityLabels(*binder_, *root, this);

    // Pages.
    auto* pages = new QTabWidget(this);
    // The lists in the program's grid: filter row, sorting by value, the model's rows.
    auto grid = [&](const char* name, QWidget* owner) {
        // Columns are built from the model's captions with width 0. setRows receives a pointer to
        // the model's own row list, so refresh() re-reads that list rather than a copy. The
        // binding is made on the inner view, not on the FilterGrid.
        auto* table = new ui::FilterGrid(owner);
        std::vector<ui::FilterGridColumn> columns;
        for (const auto& c : model.control(name).columns) columns.push_back({q(c.caption), 0});
        table->setColumns(std::move(columns));
        table->setRows(&model.gridRows(name));
        table->setWholeResult(true);
        table->view()->setToolTip(q(model.control(name).hint));
        binder_->bind(name, table->view());
        return table;
    };

    auto* dados = new QWidget(pages);
    auto* dadosLayout = new QVBoxLayout(dados);
    auto* clientes = new QGroupBox(dados);
    binder_->bind(Cte::kGbCliente, clientes);
    auto* c = new QGridLayout(clientes);
    int row = 0;
    // Two passes: the sender in row 0 and the recipient in row 1. Each array lists code, name,
    // city, state, rate and status in that order. The name box has no label and sits in column 2;
    // the other boxes are placed as label and box pairs at columns 3, 5, 7 and 9.
    for (const auto& side :
         {std::array<const char*, 6>{Cte::kBtnCodRemetente, Cte::kEdtNomeRemetente, Cte::kEdtCidadeRemetente,
                                     Cte::kEdtUFRemetente, Cte::kBtnEstRemetente, Cte::kEdtStatusRem},
          std::array<const char*, 6>{Cte::kBtnCodDest, Cte::kEdtNomeDest, Cte::kEdtCidadeDest, Cte::kEdtUFDest,
                                     Cte::kBtnEstDestinatario, Cte::kEdtStatusDest}}) {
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
    binder_->bind(Cte::kGbNotas, notasGroup);
    auto* n = new QGridLayout(notasGroup);
    const char* boxes[] = {Cte::kEdtEmissaoNFe, Cte::kEdtCfopNFe,  Cte::kEdtQtdeNFe,       Cte::kEdtModeloNFe,
                           Cte::kEdtNumeroNFe,  Cte::kEdtSerieNFe, Cte::kEdtNaturezaCarga, Cte::kEdtEspecie,
                           Cte::kEdtMarca,      Cte::kEdtChaveNFe, Cte::kEdtVlrTotalNFe,   Cte::kEdtVlrProdutos,
                           Cte::kEdtPesoBruto,  Cte::kEdtPesoLiq,  Cte::kEdtQtdeVolume};
    int at = 0;
    for (const char* box : boxes) {
        // The boxes are laid out three per row, each taking a label column and a box column. For
        // example, the fifth entry (at = 4) goes to row 1, with its label in column 2 and its box
        // in column 3. The fifteen boxes fill rows 0 to 4.
        put(n, notasGroup, box, at / 3, (at % 3) * 2);
        ++at;
    }
    dadosLayout->addWidget(notasGroup);
    pages->addTab(dados, QStringLiteral("Dados NF-e"));

    auto* notasPage = new QWidget(pages);
    auto* notasLayout = new QVBoxLayout(notasPage);
    auto* notasButtons = new QHBoxLayout();
    notasButtons->addWidget(button(Cte::kBtnVariosXML, notasPage));
    notasButtons->addWidget(button(Cte::kBtnExcluirXML, notasPage));
    notasButtons->addStretch(1);
    notasLayout->addLayout(notasButtons);
    notas_ = grid(Cte::kGridNotas, notasPage);
    notasLayout->addWidget(notas_, 1);
    auto* dir = new QHBoxLayout();
    dir->addWidget(label(Cte::kEdtDir, notasPage));
    dir->addWidget(edit(Cte::kEdtDir, notasPage), 1);
    dir->addWidget(button(Cte::kBtnVisualizaDir, notasPage));
    notasLayout->addLayout(dir);
    pages->addTab(notasPage, QStringLiteral("Notas Fiscais"));

    // The item grid is the third tab itself, with no page widget wrapped around it.
    produtos_ = grid(Cte::kGridProdutos, pages);
    pages->addTab(produtos_, QStringLiteral("Produtos NF-e"));
    // Binding the tab widget lets the model read and set which page is current; registration later
    // checks it for the first page.
    binder_->bind(Cte::kPageControl, pages);
    root->addWidget(pages, 1);

    auto* bar = new QHBoxLayout();
    bar->addStretch(1);
    bar->addWidget(button(Cte::kBtnImportar, this));
    bar->addWidget(button(Cte::kBtnFechar, this));
    root->addLayout(bar);

    // Every sync ends with the grids reloaded, so list changes in the model show even though the
    // grids are not mirrored box by box.
    binder_->afterSync = [this] { refreshGrids(); };
    // While a folder is read the window shows the progress dialog only: mirroring every box for
    // each of hundreds of files would cost more than reading them. The boxes and grids are
    // brought up to date when the import ends.
    model.setObserver([this](std::string_view) {
        // mirroring_ stops a notification raised during a sync from starting another sync inside
        // it.
        if (model_.ImportaDiretorio || mirroring_) return;
        mirroring_ = true;
        binder_->sync();
        mirroring_ = false;
    });
    resize(1100, 700);
    binder_->sync();
}

// Reloads both grids, then moves the NF-e grid to the model's item index. This happens only when
// the index lies within the rows shown and differs from the current row; a negative index leaves
// the selection as it is.
void CteScreenView::refreshGrids() {
    notas_->refresh();
    produtos_->refresh();
    const int current = model_.control(Cte::kGridNotas).itemIndex;
    if (current >= 0 && current < notas_->rowCount() && notas_->currentRow() != current) notas_->setCurrentRow(current);
    // Status words other than "Ativo" are shown in red.
    for (const char* box : {Cte::kEdtStatusRem, Cte::kEdtStatusDest})
        if (auto* w = qobject_cast<QLineEdit*>(binder_->widget(box))) {
            // An empty box and either form of the active status keep the normal colour. For
            // example, "Inativo" and "Bloqueado" turn red.
            const bool red =
                !w->text().isEmpty() && w->text() != QStringLiteral("Ativo") && w->text() != QStringLiteral("A");
            // An empty style sheet returns the box to its default colour, so a box that was red
            // for a previous client is cleared.
            w->setStyleSheet(red ? QStringLiteral("color: red;") : QString());
        }
}

void registerQtViews() {
    // The factory is keyed by the form's class name. The static_cast relies on the form registered
    // under that name being a TfrmImportacaoNFeCTe.
    ui::QtUiPort::registerView("TfrmImportacaoNFeCTe", [](ui::FormModel& form, ui::QtUiPort& port, QWidget* parent) -> QDialog* {
        return new CteScreenView(static_cast<TfrmImportacaoNFeCTe&>(form), port, parent);
    });
}

}  // namespace freight_import
