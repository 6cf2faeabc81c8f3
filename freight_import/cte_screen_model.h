#pragma once
// The CT-e screen TfrmImportacaoNFeCTe as a model: the only window of the CT-e mode. It reads one
// NF-e, several, or a folder of them as the loads of one CT-e (the reader, freight_reader.h),
// lets the person complete the CT-e and hands XDADOSCT and XNOTASCT to the ERP on "&Importar".
// Closing it in any way ends the program.
//
// Controls are made in addControls() under the screen's names; the handlers live in
// cte_screen_actions.cpp (files, folder, deleting, checks, import) and freight_reader.cpp.
// Glossary: Remetente = sender (the NF-e's issuer), Destinatário = recipient, Natureza da
// Operação = movement type, Vendedor = salesman, Transportador = carrier, Faturar = who is billed.
#include <optional>
#include <string>
#include <vector>

#include "freight_import/cte_lists.h"
#include "startup/data_module.h"
#include "ui/form_model.h"

namespace freight_import {

class TfrmImportacaoNFeCTe : public ui::FormModel {
public:
    static constexpr const char* kCaption = "Importação XML NF-e/CT-e";
    // ---- control names ---------------------------------------------------------------------
    // Prefixes: btn... a button, or a code box with its search button (btnTipoMov, btnVendedor,
    // btnCodTransp, btnCodRemetente, btnCodDest, btnEstRemetente, btnEstDestinatario: F8
    // searches); edt... a text box; cbb... a list; gb... a group; page.../Tab... a page; cx... the
    // page control and the grids.
    static constexpr const char* kPageControl = "cxPageControl1";
    static constexpr const char* kPageDados = "pageDadosNFe";
    static constexpr const char* kPageNotas = "pageProdutosNFe";
    static constexpr const char* kPageProdutos = "TabOutrosXML";
    static constexpr const char* kGridNotas = "cxGridXML";
    static constexpr const char* kGridProdutos = "cxGridProdutos";
    static constexpr const char* kGbDadosCTe = "gbDadosCTe";
    static constexpr const char* kBtnArquivoXML = "btnArquivoXML";
    static constexpr const char* kBtnImpSITE = "btnImpSITE";
    static constexpr const char* kBtnTipoMov = "btnTipoMov";
    static constexpr const char* kEdtDescTipoMov = "edtDescTipoMov";
    static constexpr const char* kEdtCfopTipoMov = "edtCfopTipoMov";
    static constexpr const char* kEdtEmissaoCTe = "edtEmissaoCTe";
    static constexpr const char* kBtnVendedor = "btnVendedor";
    static constexpr const char* kEdtDescVendedor = "edtDescVendedor";
    static constexpr const char* kCbbFrete = "cbbFrete";
    static constexpr const char* kCbbFaturar = "cbbFaturar";
    static constexpr const char* kBtnCodTransp = "btnCodTransp";
    static constexpr const char* kEdtDescTransportador = "edtDescTransportador";
    static constexpr const char* kEdtVlrFrete = "edtVlrFrete";
    static constexpr const char* kEdtPlaca = "edtPlaca";
    static constexpr const char* kCbbTipoTransp = "cbbTipoTransp";
    static constexpr const char* kCbbCST = "cbbCST";
    static constexpr const char* kEdtPrevEntrega = "edtPrevEntrega";
    static constexpr const char* kGbCliente = "gbCliente";
    static constexpr const char* kBtnCodRemetente = "btnCodRemetente";
    static constexpr const char* kEdtNomeRemetente = "edtNomeRemetente";
    static constexpr const char* kEdtCidadeRemetente = "edtCidadeRemetente";
    static constexpr const char* kEdtUFRemetente = "edtUFRemetente";
    static constexpr const char* kBtnEstRemetente = "btnEstRemetente";
    static constexpr const char* kEdtStatusRem = "edtStatusRem";
    static constexpr const char* kBtnCodDest = "btnCodDest";
    static constexpr const char* kEdtNomeDest = "edtNomeDest";
    static constexpr const char* kEdtCidadeDest = "edtCidadeDest";
    static constexpr const char* kEdtUFDest = "edtUFDest";
    static constexpr const char* kBtnEstDestinatario = "btnEstDestinatario";
    static constexpr const char* kEdtStatusDest = "edtStatusDest";
    static constexpr const char* kGbNotas = "gbNotas";
    static constexpr const char* kEdtEmissaoNFe = "edtEmissaoNFe";
    static constexpr const char* kEdtCfopNFe = "edtCfopNFe";
    static constexpr const char* kEdtQtdeNFe = "edtQtdeNFe";
    static constexpr const char* kEdtModeloNFe = "edtModeloNFe";
    static constexpr const char* kEdtNumeroNFe = "edtNumeroNFe";
    static constexpr const char* kEdtSerieNFe = "edtSerieNFe";
    static constexpr const char* kEdtNaturezaCarga = "edtNaturezaCarga";
    static constexpr const char* kEdtEspecie = "edtEspecie";
    static constexpr const char* kEdtMarca = "edtMarca";
    static constexpr const char* kEdtChaveNFe = "edtChaveNFe";
    static constexpr const char* kEdtVlrTotalNFe = "edtVlrTotalNFe";
    static constexpr const char* kEdtVlrProdutos = "edtVlrProdutos";
    static constexpr const char* kEdtPesoBruto = "edtPesoBruto";
    static constexpr const char* kEdtPesoLiq = "edtPesoLiq";
    static constexpr const char* kEdtQtdeVolume = "edtQtdeVolume";
    static constexpr const char* kBtnVariosXML = "btnVariosXML";
    static constexpr const char* kBtnExcluirXML = "btnExcluirXML";
    static constexpr const char* kEdtDir = "edtDir";
    static constexpr const char* kBtnVisualizaDir = "btnVisualizaDir";
    static constexpr const char* kBtnImportar = "btnImportar";
    static constexpr const char* kBtnFechar = "btnFechar";

    TfrmImportacaoNFeCTe(startup::TDM1& dm, ui::UiPort& ui);

    startup::TDM1& dm;

    // ---- in-memory lists ------------------------------------------------------------------
    std::vector<NotaCte> cdsXML;
    std::vector<ProdutoCte> cdsProdutos;
    // Either list changed: the grids show them again (filter and order kept). currentNota: the
    // NF-e of cdsXML the NF-e grid's current row goes to (-1: the row stays where it is).
    void listsChanged(int currentNota = -1);

    // ---- reader state -----------------------------------------------------------------------
    double VlrProdutos = 0, VlrTotalNFe = 0, PesoBruto = 0, PesoLiq = 0, TotalVolume = 0;
    std::string CNPJRem, CNPJDest;                   // parties of the CT-e's first NF-e
    std::string cnpjRemetente, cnpjDestinatario;     // parties of the NF-e just read
    bool AvisoCNPJdiferente = false;                 // the carrier question was answered Yes
    bool ImportaDiretorio = false;                   // a folder import is running
    bool Importado = false;                          // the last file is on an issued CT-e
    std::string sArquivo;                            // a file handed in (folder, portal)
    std::string arquivoDialogo;                      // the file chosen in the open dialog
    // The fixed-recipient rule ([CTE] of ImportacaoXML.ini): this company's NF-es all go to
    // one client. Empty unless both keys are set.
    std::string cnpjEmpresaDestFixo, codigoDestFixo;
    bool empresaDestinoFixo() const;
    // The authenticity verdict of the NF-e last read (none before the first); each NF-e of
    // cdsXML keeps its own.
    std::optional<nfe::Authenticity> autenticidade;

    // ---- header values kept from the last NF-e accepted ------------------------------------
    std::string EmissaoNFe, CfopNFe, QtdeNFe, ModeloNFe, SerieNFe, Marca, ChaveNFe, NumeroNFe;

    // ---- window life ------------------------------------------------------------------------
    // Creation: work tables, INI defaults, company defaults, folder box.
    void FormCreate();
    void FormKeyDown(ui::Key& key);
    void btnFecharClick() { close(); }
    // Set by the import: the window closes with the tables handed to the ERP.
    bool importConfirmed = false;

    // The grids' columns; their rows are the lists (gridRows), so the scripted front end and
    // the Qt grids filter, sort and show the same cells.
    static const std::vector<ui::GridColumn>& notasColumns();
    static const std::vector<ui::GridColumn>& produtosColumns();

    // The lists under their names, for the scripted front end's dump.
    std::string listsJson() const { return freight_import::listsJson(cdsXML, cdsProdutos, autenticidade); }

protected:
    void formShow() override;
    void formKeyDown(ui::Key& key) override { FormKeyDown(key); }

private:
    void addControls();
    void attachGrids();

    ui::VectorGridSource notasSource_;     // cdsXML as raw cells
    ui::VectorGridSource produtosSource_;  // cdsProdutos as raw cells
};

// The screen's class under a short name, for its control names in the handlers and the view
// (Cte::kBtnTipoMov).
using Cte = TfrmImportacaoNFeCTe;

// Entries of the fixed lists, exact.
inline const std::vector<std::string> kFreteItems = {"1 - Pago", "2 - A pagar"};
inline const std::vector<std::string> kFaturarItems = {"D - Destinatário", "R - Remetente", "C - Consignatário",
                                                       "P - Receber/Redespacho"};
inline const std::vector<std::string> kTipoTranspItems = {"0 - Normal", "1 - Subcontratação", "2 - Redespacho",
                                                          "3 - Redespacho Intermediário"};
inline const std::vector<std::string> kCstItems = {
    "00 -  Tributada integralmente", "20 -  Com redução de base de cálculo", "40 -  Isenta", "41 -  Não Tributada",
    "51 - Diferida", "60 - ICMS cobrado anteriormente por ST", "90 -  Outras"};

}  // namespace freight_import
