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
    // What became of one selected NF-e in a batch: the text said when it was the only one
    // selected, and its line in the list said for several.
    struct RowOutcome {
        std::string key;
        std::string alone;
        std::string line;
        ui::MessageKind kind = ui::MessageKind::Information;  // Warning: refused; Error: not sent
    };

    void addControls();
    void busca(bool clerkAsked);
    // The keys of the rows the clerk selected (the current row when only it), in the grid's
    // order; a message when there is none.
    std::vector<std::string> selectedKeys();
    // Runs one step per key under one progress bar; a step that throws is that row's failure
    // and the others go on. Stops early (the rest said as not sent) when the clerk cancels.
    std::vector<RowOutcome> runBatch(const std::string& title, const std::vector<std::string>& keys,
                                     const std::function<RowOutcome(const InboxEntry&)>& step);
    // One message for the batch: the row's own text when it was alone, else a heading and a
    // line per NF-e (as grave as the gravest row).
    void reportBatch(const std::string& heading, const std::vector<RowOutcome>& outcomes);
    // Sends one recipient event for the entry, logs and marks it; "" when registered, else the
    // authority's refusal.
    std::string sendEvent(const InboxEntry& entry, int eventType, const std::string& justification);
    // Ciência: sends 210210 for each selected summary and asks for its whole XML.
    void cienciaDasSelecionadas();
    // Desconhecer and Não realizada: the selected rows without this event yet, confirmed once.
    void sendConclusiveEvent(int eventType, const std::string& justification, std::string_view confirmAlone);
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
inline constexpr std::string_view kMsgEventoJaRegistrado = "Este evento já está registrado para esta NF-e.";
inline constexpr std::string_view kMsgImportarUma =
    "Importar abre uma NF-e por vez: selecione só a NF-e que deseja importar.";
// In the list of a batch, after the NF-e's number and issuer.
inline constexpr std::string_view kMsgLinhaJaCompleto = "ignorada, o XML completo já está na caixa.";
inline constexpr std::string_view kMsgLinhaJaRegistrado = "ignorada, o evento já está registrado.";
inline constexpr std::string_view kMsgLinhaRecusado = "não registrado pela SEFAZ: ";
inline constexpr std::string_view kMsgLinhaErro = "não enviado: ";
inline constexpr std::string_view kMsgLinhaInterrompido = "não enviado, envio interrompido.";
inline constexpr std::string_view kMsgLinhaRegistrado = "evento registrado.";
inline constexpr std::string_view kMsgLinhaXmlRecebido = "XML completo recebido.";

}  // namespace inbox
