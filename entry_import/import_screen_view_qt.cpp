#include "entry_import/import_screen_view_qt.h"

#include "entry_import/problem_list_view_qt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QFontMetrics>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "entry_import/import_screen_actions.h"
#include "startup/ini_file.h"
#include "store/sql_connection.h"
#include "store/text.h"

namespace entry_import {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Size and time of a table file: the grids reload only when it changed.
std::string fileStamp(startup::TableObject& table) {
    const auto file = store::findFileNoCase(table.folder(), table.fileName(), ".dbf");
    if (!file) return {};
    std::error_code ec;
    const auto size = std::filesystem::file_size(*file, ec);
    const auto time = std::filesystem::last_write_time(*file, ec).time_since_epoch().count();
    return std::to_string(size) + ":" + std::to_string(time);
}

std::string zeroFilledCode(std::string text, int digits) {
    const auto first = text.find_first_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first);
    if (!text.empty() && text.size() < static_cast<std::size_t>(digits))
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    return text;
}

// "R$ ,0.00;": thousands grouped, two decimals, Brazilian separators.
QString money(double value) {
    return QStringLiteral("R$ ") + QLocale(QLocale::Portuguese, QLocale::Brazil).toString(value, 'f', 2);
}

}  // namespace

ImportScreenView::ImportScreenView(TfrmImportacaoXML& model, ui::QtUiPort& port, QWidget* parent)
    : QWidget(parent), model_(model), port_(port) {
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
    auto label = [&](const char* name) { return new QLabel(q(model.control(name).label), this); };

    // Header zone, in tab order.
    auto* header = new QGridLayout();
    header->addWidget(button("btnXML"), 0, 0);
    header->addWidget(label("edtTipoMov"), 0, 1);
    header->addWidget(edit("edtTipoMov"), 0, 2);
    header->addWidget(label("btnFilial"), 0, 3);
    header->addWidget(edit("btnFilial"), 0, 4);
    header->addWidget(label("edtData"), 0, 5);
    header->addWidget(edit("edtData"), 0, 6);
    header->addWidget(label("btnCodFor"), 1, 1);
    header->addWidget(edit("btnCodFor"), 1, 2);
    auto* credit = new QGroupBox(this);
    credit->setLayout(new QHBoxLayout());
    binder_->bind("cxGroupBox1", credit);
    for (const char* box : {"cbICMS", "cbPIS", "cbCOFINS", "cbMovEst"}) {
        if (!model.hasControl(box)) continue;
        auto* check = new QCheckBox(credit);
        credit->layout()->addWidget(check);
        binder_->bind(box, check);
    }
    header->addWidget(credit, 1, 3, 1, 3);
    header->addWidget(button("btnRecalcular"), 1, 6);
    header->addWidget(label("edtDataEmi"), 2, 1);
    header->addWidget(edit("edtDataEmi"), 2, 2);
    header->addWidget(label("edtFor"), 2, 3);
    header->addWidget(edit("edtFor"), 2, 4, 1, 3);
    header->addWidget(label("edtCidade"), 3, 1);
    header->addWidget(edit("edtCidade"), 3, 2);
    header->addWidget(edit("edtEstado"), 3, 3);
    header->addWidget(label("edtDescTM"), 4, 1);
    header->addWidget(edit("edtDescTM"), 4, 2, 1, 2);
    header->addWidget(label("edtCFOPTM"), 4, 4);
    header->addWidget(edit("edtCFOPTM"), 4, 5);
    header->addWidget(button("btnAssociarCFOPTM"), 4, 6);
    header->addWidget(button("btnImpSITE"), 1, 0);
    header->addWidget(label("btnAliqFornecedor"), 3, 4);
    header->addWidget(edit("btnAliqFornecedor"), 3, 5);
    root->addLayout(header);
    auto* fileLabel = new QLabel(this);
    binder_->bind("cxLabel2", fileLabel);
    root->addWidget(fileLabel);

    // Page control.
    auto* pages = new QTabWidget(this);
    auto grid = [&](const char* name) {
        auto* table = new QTableWidget(this);
        const auto& columns = model.control(name).columns;
        table->setColumnCount(static_cast<int>(columns.size()));
        QStringList titles;
        for (const auto& c : columns) titles << q(c.caption);
        table->setHorizontalHeaderLabels(titles);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setAlternatingRowColors(true);
        table->verticalHeader()->setVisible(false);
        binder_->bind(name, table);
        return table;
    };
    itemGrid_ = grid(TfrmImportacaoXML::kItemGrid);
    headerGrid_ = grid(TfrmImportacaoXML::kHeaderGrid);
    pages->addTab(itemGrid_, QStringLiteral("Produtos"));
    pages->addTab(headerGrid_, QStringLiteral("Dados"));
    auto* values = new QWidget(this);
    // The page paints its own background: left to the pane, what the previous page drew
    // could show through between the amounts.
    values->setObjectName(QStringLiteral("cxTabSheet3"));
    values->setAutoFillBackground(true);
    values->setBackgroundRole(QPalette::Window);
    auto* valuesLayout = new QGridLayout(values);
    const std::pair<const char*, const char*> amounts[] = {
        {"Valor NF:", "VRTOTNOTA"},        {"Valor Produtos:", "VRPROD"},    {"Frete:", "VRFRETE"},
        {"Valor Desconto:", "VRDESC"},     {"Base Cal. ICMS:", "BCICMS"},    {"Valor ICMS:", "VRICMS"},
        {"Base Cal. ICMS ST:", "BCICMSST"}, {"Valor ICMS ST:", "VRICMSST"},  {"Valor IPI:", "VRIPI"},
        {"Valor PIS:", "VPIS"},            {"Valor COFINS:", "VCOFINS"},     {"Valor ICMS Simples:", "ICMSIMP"},
    };
    int row = 0;
    for (const auto& [caption, field] : amounts) {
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
    bar->addWidget(button("btnImportar"));
    bar->addWidget(button("btnConsumo"));
    bar->addWidget(button("btnAssociarNCM"));
    bar->addWidget(button("btnFechar"));
    root->addLayout(bar);

    binder_->afterSync = [this] { refreshTables(); };
    resize(1100, 680);
    binder_->sync();
    refreshTables(true);
}

ImportScreenView::~ImportScreenView() {
    saveColumnWidths();
    port_.popWindow(this);
}

std::filesystem::path ImportScreenView::columnWidthsIni() const {
    return model_.dm.locations.programFolder / kIniFileName;
}

namespace {

std::string widthsSection(const QTableWidget* grid) { return "COLUNAS_" + grid->objectName().toStdString(); }

// Characters a field's data takes on screen: numbers grow by their thousands separators; long
// texts are cut so one description does not push every other column out of sight.
int dataCharacters(const store::FieldDef& field) {
    constexpr int kLongestText = 60;
    if (field.type == 'N' || field.type == 'F') return field.width + field.width / 3;
    if (field.type == 'D') return 10;  // dd/MM/yyyy
    return std::min(field.width, kLongestText);
}

}  // namespace

void ImportScreenView::sizeColumns(QTableWidget* grid, const std::vector<ui::GridColumn>& columns,
                                   const std::vector<store::FieldDef>& fields) {
    if (std::find(sizedGrids_.begin(), sizedGrids_.end(), grid) != sizedGrids_.end()) return;
    sizedGrids_.push_back(grid);
    const QFontMetrics data(grid->font());
    const QFontMetrics caption(grid->horizontalHeader()->font());
    const int padding = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin) + 12;
    const startup::IniFile ini(columnWidthsIni());
    const std::string section = widthsSection(grid);
    sizingColumns_ = true;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        int characters = 0;
        if (columns[c].field == "DESCPROD") characters = 50;  // ITEM's DESCRICAO
        for (const auto& f : fields)
            if (store::upperCase(f.name) == store::upperCase(columns[c].field)) characters = dataCharacters(f);
        int width = std::max(caption.horizontalAdvance(q(columns[c].caption)),
                             data.horizontalAdvance(QString(characters, QLatin1Char('0')))) + padding;
        bool ok = false;
        const int kept = QString::fromStdString(ini.readString(section, columns[c].field)).toInt(&ok);
        if (ok && kept > 0) width = kept;
        grid->setColumnWidth(static_cast<int>(c), width);
    }
    sizingColumns_ = false;
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this, grid](int column, int, int) {
        const std::pair<QTableWidget*, int> key{grid, column};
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
            const auto& columns = model_.control(grid->objectName().toStdString()).columns;
            if (column < 0 || column >= static_cast<int>(columns.size())) continue;
            ini.writeString(widthsSection(grid), columns[static_cast<std::size_t>(column)].field,
                            std::to_string(grid->columnWidth(column)));
        }
    } catch (const std::exception&) {
        // A program folder the clerk may not write to: the widths are simply not kept.
    }
}

void ImportScreenView::showEmptyText(QTableWidget* grid, const char* control) {
    // The grid's text while it has no rows ("Aguarde, arquivo XML sendo importado..." during a read).
    if (!itemEmptyText_) {
        itemEmptyText_ = new QLabel(grid->viewport());
        itemEmptyText_->setAlignment(Qt::AlignCenter);
        itemEmptyText_->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(grid->viewport());  // keeps the text centred as the window resizes
        layout->addWidget(itemEmptyText_);
    }
    const std::string& text = model_.control(control).emptyText;
    itemEmptyText_->setText(q(text));
    itemEmptyText_->setVisible(grid->rowCount() == 0 && !text.empty());
}

void ImportScreenView::refreshTables(bool force) {
    const std::string itemStamp = fileStamp(model_.workTables.items());
    const std::string headerStamp = fileStamp(model_.workTables.header());
    if (force || itemStamp != itemStamp_) {
        itemStamp_ = itemStamp;
        loadGrid(itemGrid_, model_.workTables.items(), model_.control(TfrmImportacaoXML::kItemGrid).columns, true);
    }
    showEmptyText(itemGrid_, TfrmImportacaoXML::kItemGrid);
    if (force || headerStamp != headerStamp_) {
        headerStamp_ = headerStamp;
        loadGrid(headerGrid_, model_.workTables.header(), model_.control(TfrmImportacaoXML::kHeaderGrid).columns,
                 false);
        for (auto& [label, field] : amounts_) label->setText(QString());
        if (headerGrid_->rowCount() > 0) {
            const auto& columns = model_.control(TfrmImportacaoXML::kHeaderGrid).columns;
            for (auto& [label, field] : amounts_) {
                // Amounts not shown in the grid are read from the table again.
                for (std::size_t c = 0; c < columns.size(); ++c)
                    if (columns[c].field == field)
                        if (auto* item = headerGrid_->item(0, static_cast<int>(c)))
                            label->setText(money(item->text().toDouble()));
                if (label->text().isEmpty() && model_.workTables.header().exists()) {
                    try {
                        store::DbfTable t;
                        t.open(model_.workTables.header().folder(), model_.workTables.header().fileName());
                        t.first();
                        if (!t.eof()) label->setText(money(t.number(field)));
                    } catch (const std::exception&) {
                    }
                }
            }
        }
    }
}

void ImportScreenView::loadGrid(QTableWidget* grid, startup::TableObject& table,
                                const std::vector<ui::GridColumn>& columns, bool lookUpDescription) {
    grid->setRowCount(0);
    if (!table.exists()) return;
    try {
        store::DbfTable t;
        t.open(table.folder(), table.fileName(), store::OpenMode::Shared, table.codePage());
        sizeColumns(grid, columns, t.fields());
        std::unique_ptr<store::SqlQuery> description;
        if (lookUpDescription) {
            description = std::make_unique<store::SqlQuery>(model_.dm.DB());
            description->add("select descricao from item where coditem = :coditem");
        }
        int row = 0;
        for (t.first(); !t.eof(); t.next(), ++row) {
            grid->setRowCount(row + 1);
            for (std::size_t c = 0; c < columns.size(); ++c) {
                QString value;
                if (columns[c].field == "DESCPROD") {
                    try {
                        description->close();
                        description->setParam("coditem", t.text("CODITEM"));
                        description->open();
                        if (!description->eof()) value = q(description->text("descricao"));
                    } catch (const std::exception&) {
                    }
                } else if (t.hasField(columns[c].field)) {
                    std::string text = t.text(columns[c].field);
                    // A blank number field is no code at all (a Simples Nacional item without CST).
                    if (columns[c].codeDigits > 0 && t.isBlank(columns[c].field)) text.clear();
                    else if (columns[c].codeDigits > 0) text = zeroFilledCode(text, columns[c].codeDigits);
                    value = q(text);
                }
                grid->setItem(row, static_cast<int>(c), new QTableWidgetItem(value));
            }
        }
        const int current = model_.control(grid->objectName().toStdString()).itemIndex;
        if (current >= 0 && current < grid->rowCount()) grid->setCurrentCell(current, 0);
    } catch (const std::exception&) {
        // A table held exclusively for a moment (the reader emptying it) shows on the next change.
    }
}

void registerAssociationViews();

void registerQtViews() {
    registerProblemListView();
    registerAssociationViews();
}

}  // namespace entry_import
