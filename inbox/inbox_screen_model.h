#pragma once
// The inbox screen TfrmCaixaNFe as a model: the NF-e issued to the company as the distribution
// service handed them (summaries until the company declares awareness, then the whole XML),
// what was manifested about each and whether the ERP already holds its entry; the clerk fetches
// new ones, sends the recipient events and hands a whole XML to the import screen.
//
// Glossary: Caixa = inbox; Buscar novas = fetch new ones; Ciência = awareness of the operation
// (210210); Desconhecer = unknown operation (210220); Não realizada = operation not carried out
// (210240, with its justification); já lançada = the entry is already posted (SINFENT2).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "inbox/inbox_services.h"
#include "inbox/inbox_store.h"
#include "startup/data_module.h"
#include "ui/form_model.h"

namespace inbox {

class TfrmCaixaNFe : public ui::FormModel {
public:
    static constexpr const char* kCaption = "Caixa de NF-e - Documentos emitidos para a empresa";
    // ---- control names ---------------------------------------------------------------------
    // Prefixes: cx... the grid, lbl... a label, edt... a text box, btn... a button.
    static constexpr const char* kGrid = "cxGridCaixa";
    static constexpr const char* kStatusLabel = "lblSituacao";
    static constexpr const char* kBtnBuscarNovas = "btnBuscarNovas";
    static constexpr const char* kBtnCiencia = "btnCiencia";
    static constexpr const char* kBtnDesconhecer = "btnDesconhecer";
    static constexpr const char* kEdtJustificativa = "edtJustificativa";
    static constexpr const char* kBtnNaoRealizada = "btnNaoRealizada";
    static constexpr const char* kBtnImportar = "btnImportar";
    static constexpr const char* kBtnFechar = "btnFechar";

    // xmlFolder: the company's XML folder (the inbox keeps its files in its own folder there).
    TfrmCaixaNFe(startup::TDM1& dm, ui::UiPort& ui, InboxServices services, std::filesystem::path xmlFolder);

    startup::TDM1& dm;
    InboxServices services;
    InboxStore caixa;

    // Set by "Importar": the whole XML the clerk chose, for the import screen.
    std::string arquivoImportar;
    // When set (the inbox opened on its own), "Importar" runs the import itself and the inbox
    // closes when it returns true (the import was handed to the ERP).
    std::function<bool(const std::string& file)> importa;

    // ---- handlers under the screen's names ---------------------------------------------------
    void FormCreate();  // reads the inbox and asks the service when the hour has passed
    void btnBuscarNovasClick() { busca(true); }
    void btnCienciaClick();
    void btnDesconhecerClick();
    void btnNaoRealizadaClick();
    void btnImportarClick();
    void FormKeyDown(ui::Key& key);

    // The grid's columns and its rows as the clerk sees them (raw cells, see ui/grid_rows.h).
    static const std::vector<ui::GridColumn>& columns();
    // Rows shown, newest NSU first; the entry of each in entryOfRow.
    void reloadRows();
    std::vector<std::size_t> entryOfRow;
    // The inbox rows under their fields, for the scripted front end's dump ("CAIXA").
    std::string dumpJson() const;

    void refreshGrids() override {}

protected:
    void formShow() override;
    void formKeyDown(ui::Key& key) override { FormKeyDown(key); }

private:
    void addControls();
    void busca(bool clerkAsked);
    // The entry of the grid's current row; a message when there is none.
    const InboxEntry* currentEntry();
    // Sends one recipient event for the entry, logs and marks it; true when registered.
    bool sendEvent(const InboxEntry& entry, int eventType, const std::string& justification);
    nfe::DistRequest baseRequest() const;
    void showStatus();
    void readPosted();

    ui::VectorGridSource source_;
    std::unordered_set<std::string> posted_;  // keys in SINFENT2
};

// The inbox folder inside the company's XML folder (DIRXMLENT of the company INI, under the
// company directory; the directory itself when empty).
std::filesystem::path inboxFolder(const startup::TDM1& dm);

inline constexpr std::string_view kMsgSelecione = "Selecione uma NF-e na lista.";
inline constexpr std::string_view kMsgJaCompleto = "O XML completo desta NF-e já está na caixa.";
inline constexpr std::string_view kMsgSoResumo =
    "Só o resumo desta NF-e está na caixa: dê Ciência da Operação para receber o XML completo.";
inline constexpr std::string_view kMsgJustificativaCurta =
    "Informe a justificativa da operação não realizada (de 15 a 255 caracteres).";
inline constexpr std::string_view kMsgEventoRecusado = "O evento não foi registrado pela SEFAZ: ";
inline constexpr std::string_view kMsgEventoRegistrado = "Evento registrado: ";
inline constexpr std::string_view kMsgConfirmaDesconhecer =
    "Registrar Desconhecimento da Operação para esta NF-e?\rO evento não pode ser desfeito.";
inline constexpr std::string_view kMsgConfirmaNaoRealizada =
    "Registrar Operação não Realizada para esta NF-e?\rO evento não pode ser desfeito.";
inline constexpr std::string_view kMsgSemCnpj = "CNPJ da empresa não informado em Dados da Empresa.";

}  // namespace inbox
