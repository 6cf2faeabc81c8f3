/*
 * Lays out a Qt window over the import screen model. Each input, button, group, label and grid is
 * bound to its model control by name through a FormBinder, which mirrors the model's state and
 * forwards events back to it. The constructor registers the window and its model with the port;
 * the destructor saves column widths and unregisters it. After every sync the binder calls
 * refreshTables, which reloads the grids, sizes each grid's columns once, follows the model's
 * current row and rewrites the Valores amounts. Column widths the clerk drags are saved to the
 * tool INI and win over computed widths next time.
 */
#include "entry_import/import_screen_view_qt.h"

#include "entry_import/authenticity_lines_qt.h"
#include "entry_import/problem_list_view_qt.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QStyle>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "entry_import/import_screen_actions.h"
#include "startup/ini_file.h"
#include "startup/tool_ini.h"
#include "store/sql_connection.h"
#include "store/text.h"

namespace entry_import {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

ImportScreenView::ImportScreenView(TfrmImportacaoXML& model, ui::QtUiPort& port, QWidget* parent)
    : QWidget(parent), model_(model), port_(port) {
    // binder_ must exist before the lambdas below bind widgets. The port is told of this window
    // and its model here and told to forget it in the destructor.
    binder_ = new ui::FormBinder(model, port, this);
    port_.pushWindow(this, &model);

    auto* root = new QVBoxLayout(this);
    auto edit = [&](const char* name) {
        auto* w = new QLineEdit(this);
        binder_->bind(name, w);
        return w;
    };
    auto button = [&](const char* name) {
        auto* w = new QPushButton(this);
        binder_->bind(name, w);
        return w;
    };
    // Labels copy the control's label once and are not bound, so a label later changed in the
    // model does not show here.
    auto label = [&](const char* name) { return new QLabel(q(model.control(name).label), this); };

    // Header zone, in tab order.
    auto* header = new QGridLayout();
    header->addWidget(button(TfrmImportacaoXML::kBtnXML), 0, 0);
    header->addWidget(label(TfrmImportacaoXML::kEdtTipoMov), 0, 1);
    header->addWidget(edit(TfrmImportacaoXML::kEdtTipoMov), 0, 2);
    header->addWidget(label(TfrmImportacaoXML::kBtnFilial), 0, 3);
    header->addWidget(edit(TfrmImportacaoXML::kBtnFilial), 0, 4);
    header->addWidget(label(TfrmImportacaoXML::kEdtData), 0, 5);
    header->addWidget(edit(TfrmImportacaoXML::kEdtData), 0, 6);
    header->addWidget(label(TfrmImportacaoXML::kBtnCodFor), 1, 1);
    header->addWidget(edit(TfrmImportacaoXML::kBtnCodFor), 1, 2);
    auto* credit = new QGroupBox(this);
    credit->setLayout(new QHBoxLayout());
    binder_->bind(TfrmImportacaoXML::kCxGroupBox1, credit);
    for (const char* box : {TfrmImportacaoXML::kCbICMS, TfrmImportacaoXML::kCbPIS, TfrmImportacaoXML::kCbCOFINS,
                            TfrmImportacaoXML::kCbMovEst}) {
        // Check boxes are children of the credit group, laid out in one row; a name the model has
        // no control for gets no widget.
        if (!model.hasControl(box)) continue;
        auto* check = new QCheckBox(credit);
        credit->layout()->addWidget(check);
        binder_->bind(box, check);
    }
    header->addWidget(credit, 1, 3, 1, 3);
    header->addWidget(button(TfrmImportacaoXML::kBtnRecalcular), 1, 6);
    header->addWidget(label(TfrmImportacaoXML::kEdtDataEmi), 2, 1);
    header->addWidget(edit(TfrmImportacaoXML::kEdtDataEmi), 2, 2);
    header->addWidget(label(TfrmImportacaoXML::kEdtFor), 2, 3);
    header->addWidget(edit(TfrmImportacaoXML::kEdtFor), 2, 4, 1, 3);
    header->addWidget(label(TfrmImportacaoXML::kEdtCidade), 3, 1);
    header->addWidget(edit(TfrmImportacaoXML::kEdtCidade), 3, 2);
    // The state box shares the city row without a label of its own, since its model label is
    // empty.
    header->addWidget(edit(TfrmImportacaoXML::kEdtEstado), 3, 3);
    header->addWidget(label(TfrmImportacaoXML::kEdtDescTM), 4, 1);
    header->addWidget(edit(TfrmImportacaoXML::kEdtDescTM), 4, 2, 1, 2);
    header->addWidget(label(TfrmImportacaoXML::kEdtCFOPTM), 4, 4);
    header->addWidget(edit(TfrmImportacaoXML::kEdtCFOPTM), 4, 5);
    header->addWidget(button(TfrmImportacaoXML::kBtnAssociarCFOPTM), 4, 6);
    header->addWidget(button(TfrmImportacaoXML::kBtnImpSITE), 1, 0);
    header->addWidget(button(TfrmImportacaoXML::kInboxButton), 2, 0);
    header->addWidget(label(TfrmImportacaoXML::kBtnAliqFornecedor), 3, 4);
    header->addWidget(edit(TfrmImportacaoXML::kBtnAliqFornecedor), 3, 5);
    root->addLayout(header);
    auto* fileLabel = new QLabel(this);
    binder_->bind(TfrmImportacaoXML::kCxLabel2, fileLabel);
    root->addWidget(fileLabel);
    // The authenticity verdict under the file label.
    addAuthenticityLabels(*binder_, *root, this);

    // Page control.
    auto* pages = new QTabWidget(this);
    // Each grid takes its column captions, in order, from the model control and its rows from the
    // model's gridRows for that name. Real widths are set later by sizeColumns, once data has been
    // loaded.
    auto grid = [&](const char* name) {
        auto* table = new ui::FilterGrid(this);
        std::vector<ui::FilterGridColumn> columns;
        for (const auto& c : model.control(name).columns) columns.push_back({q(c.caption), 0});
        table->setColumns(std::move(columns));
        table->setRows(&model.gridRows(name));
        binder_->bind(name, table->view());
        return table;
    };
    itemGrid_ = grid(TfrmImportacaoXML::kItemGrid);
    headerGrid_ = grid(TfrmImportacaoXML::kHeaderGrid);
    pages->addTab(itemGrid_, QStringLiteral("Produtos"));
    pages->addTab(headerGrid_, QStringLiteral("Dados"));
    auto* values = new QWidget(this);
    // The page paints its own background: left to the pane, what the previous page drew
    // could show through between the amounts.
    values->setObjectName(QString::fromLatin1(TfrmImportacaoXML::kCxTabSheet3));
    values->setAutoFillBackground(true);
    values->setBackgroundRole(QPalette::Window);
    auto* valuesLayout = new QGridLayout(values);
    int row = 0;
    // One caption and one right-aligned value label per amount. amounts_ pairs each value label
    // with its field so refreshTables can fill it. The stretch after the last row keeps the
    // amounts at the top.
    for (const auto& [caption, field] : TfrmImportacaoXML::amounts()) {
        valuesLayout->addWidget(new QLabel(QString::fromUtf8(caption), values), row, 0);
        auto* value = new QLabel(values);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        valuesLayout->addWidget(value, row, 1);
        amounts_.emplace_back(value, field);
        ++row;
    }
    valuesLayout->setRowStretch(row, 1);
    pages->addTab(values, QStringLiteral("Valores"));
    binder_->bind(TfrmImportacaoXML::kPageControl, pages);
    root->addWidget(pages, 1);

    // Button bar.
    auto* bar = new QHBoxLayout();
    bar->addStretch(1);
    bar->addWidget(button(TfrmImportacaoXML::kBtnImportar));
    bar->addWidget(button(TfrmImportacaoXML::kBtnConsumo));
    bar->addWidget(button(TfrmImportacaoXML::kBtnAssociarNCM));
    bar->addWidget(button(TfrmImportacaoXML::kBtnFechar));
    root->addLayout(bar);

    // Every sync ends in refreshTables, so the grids and amounts follow the model; refreshTables
    // is also called once directly after the first sync.
    binder_->afterSync = [this] { refreshTables(); };
    resize(1100, 680);
    binder_->sync();
    refreshTables();
}

ImportScreenView::~ImportScreenView() {
    // Widths are saved before the window leaves the port, while the grids and the model are still
    // reachable.
    saveColumnWidths();
    port_.popWindow(this);
}

std::filesystem::path ImportScreenView::columnWidthsIni() const {
    // Widths live in the tool INI in the program folder, not in the company INI, so they are
    // shared by every company run from that folder.
    return model_.dm.locations.programFolder / startup::kToolIniFileName;
}

namespace {

// One section per grid, for example COLUNAS_cxGrid1 for the item grid. Keys are field names, so a
// saved width follows its field even if the column order changes.
std::string widthsSection(const char* control) { return std::string("COLUNAS_") + control; }

// Characters a field's data takes on screen: numbers grow by their thousands separators; long
// texts are cut so one description does not push every other column out of sight.
int dataCharacters(const store::FieldDef& field) {
    // For example, a numeric field 12 wide counts as 16 characters (12 + 12/3), and a text field
    // 100 wide counts as 60.
    constexpr int kLongestText = 60;
    if (field.type == 'N' || field.type == 'F') return field.width + field.width / 3;
    if (field.type == 'D') return 10;  // dd/MM/yyyy
    return std::min(field.width, kLongestText);
}

}  // namespace

void ImportScreenView::sizeColumns(ui::FilterGrid* grid, const char* control,
                                   const std::vector<store::FieldDef>& fields) {
    // A grid is sized only once, and only after its row source has fields. An empty field list
    // leaves the grid unsized, so the next refresh tries again.
    if (fields.empty() || std::find(sizedGrids_.begin(), sizedGrids_.end(), grid) != sizedGrids_.end()) return;
    sizedGrids_.push_back(grid);
    QTableView* view = grid->view();
    const auto& columns = model_.control(control).columns;
    const QFontMetrics data(view->font());
    const QFontMetrics caption(view->horizontalHeader()->font());
    const int padding = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin) + 12;
    const startup::IniFile ini(columnWidthsIni());
    const std::string section = widthsSection(control);
    // While sizingColumns_ is set, the sectionResized handler does not record resizes, so widths
    // set by the program are not taken for the clerk's.
    sizingColumns_ = true;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        int characters = 0;
        // DESCPROD defaults to 50 characters. A work-table field of the same name overrides that
        // in the loop below. A column whose field is absent keeps 0 and is sized by its caption
        // alone.
        if (columns[c].field == "DESCPROD") characters = 50;  // ITEM's DESCRICAO
        for (const auto& f : fields)
            if (store::equalsNoCase(f.name, columns[c].field)) characters = dataCharacters(f);
        // The width is the wider of the caption and a run of zeros as long as the data, plus twice
        // the header margin and 12 pixels.
        int width = std::max(caption.horizontalAdvance(q(columns[c].caption)),
                             data.horizontalAdvance(QString(characters, QLatin1Char('0')))) + padding;
        bool ok = false;
        const int kept = QString::fromStdString(ini.readString(section, columns[c].field)).toInt(&ok);
        // A positive width saved earlier wins. A missing or non-numeric entry fails toInt and
        // keeps the computed width.
        if (ok && kept > 0) width = kept;
        view->setColumnWidth(static_cast<int>(c), width);
    }
    sizingColumns_ = false;
    // Connected once per grid, because the guard above prevents a second sizing. Each column the
    // clerk resizes is recorded once, as a grid and column pair.
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this, grid](int column, int, int) {
        const std::pair<ui::FilterGrid*, int> key{grid, column};
        if (!sizingColumns_ && std::find(resizedByClerk_.begin(), resizedByClerk_.end(), key) == resizedByClerk_.end())
            resizedByClerk_.push_back(key);
    });
}

void ImportScreenView::saveColumnWidths() {
    try {
        // Only what the clerk resized is kept: the other columns follow their captions and data.
        if (resizedByClerk_.empty()) return;
        const startup::IniFile ini(columnWidthsIni());
        for (const auto& [grid, column] : resizedByClerk_) {
            // Only the two grids are ever recorded, so any grid that is not the item grid is the
            // header grid.
            const char* control = grid == itemGrid_ ? TfrmImportacaoXML::kItemGrid : TfrmImportacaoXML::kHeaderGrid;
            const auto& columns = model_.control(control).columns;
            // The column index must fall within the model's column list, which supplies the INI
            // key.
            if (column < 0 || column >= static_cast<int>(columns.size())) continue;
            ini.writeString(widthsSection(control), columns[static_cast<std::size_t>(column)].field,
                            std::to_string(grid->view()->columnWidth(column)));
        }
    } catch (const std::exception&) {
        // A program folder the clerk may not write to: the widths are simply not kept.
    }
}

ui::FilterGrid* ImportScreenView::grid(const char* control) const {
    // Maps a grid control name to its widget; any other name gives nullptr.
    return std::string_view(control) == TfrmImportacaoXML::kItemGrid     ? itemGrid_
           : std::string_view(control) == TfrmImportacaoXML::kHeaderGrid ? headerGrid_
                                                                           : nullptr;
}

void ImportScreenView::refreshTables() {
    // The model reloads any changed row source first, so the refresh and sizing below see the new
    // rows and fields.
    model_.refreshGrids();
    for (const char* name : {TfrmImportacaoXML::kItemGrid, TfrmImportacaoXML::kHeaderGrid}) {
        ui::FilterGrid* table = grid(name);
        // The grid's text while it has no rows ("Aguarde, arquivo XML sendo importado..." during a read).
        table->setEmptyText(q(model_.control(name).emptyText));
        table->refresh();
        sizeColumns(table, name, (table == itemGrid_ ? model_.itemRows : model_.headerRows).fields());
        // The model's itemIndex for the grid control picks the current row. A negative index or
        // one past the last row leaves the grid's row as it is.
        const int current = model_.control(name).itemIndex;
        if (current >= 0 && current < table->rowCount() && table->currentRow() != current)
            table->setCurrentRow(current);
    }
    // Amount labels are rewritten on every refresh; with no header row they show empty text.
    for (auto& [label, field] : amounts_) label->setText(q(model_.amountText(field)));
}

void registerAssociationViews();

// Registers the Qt views for the problem list and the association dialogs.
void registerQtViews() {
    registerProblemListView();
    registerAssociationViews();
}

}  // namespace entry_import
