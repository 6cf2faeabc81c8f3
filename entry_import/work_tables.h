#pragma once
// The work tables through which the entry import hands its result to the ERP: the header table
// (XDADOS by convention, one row) and the item table (XITEM, one row per NF-e item), both in the
// company directory under the names of the command line, each with one tag "x" + its name.
// They are dropped and recreated empty once per run, at start-up, item table first.
#include <string>
#include <string_view>
#include <vector>

#include "startup/data_module.h"
#include "store/field.h"

namespace entry_import {

// The header table's fields in order; `filial` is as wide as the branch mask.
std::vector<store::FieldDef> headerLayout(int filialWidth);
// The item table's fields in order.
std::vector<store::FieldDef> itemLayout();

class WorkTables {
public:
    // headerName and itemName: parameters 2 and 3 of the command line (base names, at most 9
    // characters so that "x" + name fits a tag name).
    WorkTables(startup::TDM1& dm, std::string headerName, std::string itemName);

    startup::TDM1& dm() const { return dm_; }
    const std::string& headerName() const { return headerName_; }
    const std::string& itemName() const { return itemName_; }
    startup::TableObject& header() const { return dm_.ibdxDados; }  // ibdxDados
    startup::TableObject& items() const { return dm_.ibdProduto; }  // ibdProduto

    // Points the two table objects at their files and tags (start-up step 9).
    void assignNames();

    // Drops and recreates the item table, with its tag xITEMNAME on "coditem".
    void CriaTabelaTempProd();
    // Drops and recreates the header table, with its tag xHEADERNAME on "chave".
    void CriaTabelaTempDados();
    // Builds tag sIndice (key sChave) for sTabela.DBF in the company directory unless its file
    // exists, and leaves the table object pointing at that table (closed).
    void criaIndices(const std::string& sTabela, const std::string& sIndice, const std::string& sChave,
                     startup::TableObject& table);

    // Removes every record of both tables, keeping the structure (Esc, the close button).
    // The tables are left closed.
    void emptyAll();

    // The item code as the ERP reads and writes it: vgbTamItem characters (the field is 14 wide).
    std::string codItem();
    void setCodItem(std::string_view code);

private:
    void recreate(const std::string& name, const std::vector<store::FieldDef>& layout, const std::string& key,
                  startup::TableObject& table, bool reportOtherErrors);

    startup::TDM1& dm_;
    std::string headerName_;
    std::string itemName_;
};

}  // namespace entry_import
