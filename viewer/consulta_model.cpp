#include "viewer/consulta_model.h"

#include <exception>

#include "store/codepage.h"
#include "store/date.h"
#include "store/replace_file.h"
#include "store/text.h"

namespace viewer {

TfrmConsulta::TfrmConsulta(ui::UiPort& ui, ConsultaParametros parametros, std::string pastaPadrao,
                           std::filesystem::path drive)
    : FormModel(ui, "TfrmConsulta", std::string(kTitulo)),
      parametros_(std::move(parametros)),
      pastaPadrao_(std::move(pastaPadrao)),
      drive_(std::move(drive)),
      adsq_(adsConnection_) {
    auto& grade = addControl(std::string(kGrade), ui::ControlKind::Grid);
    grade.itemIndex = -1;
    onKeyDown(kGrade, [this](ui::Key& key) {
        if (key == ui::Key::Enter) {
            key = ui::Key::None;
            cxgConsultaEnter();
        }
    });
    setFocus(kGrade);
}

TfrmConsulta::~TfrmConsulta() = default;

void TfrmConsulta::FormCreate() {
    if (parametros_.tabela.empty()) {
        ui::information(ui(), kMsgTabelaNaoInformada, kTitulo);
        parametros_.pasta = pastaPadrao_;
        parametros_.tabela = std::string(kTabelaPadrao);
    }
    try {
        abreConsulta();
        posicionaNoCodigo();
    } catch (const std::exception&) {
        ui::information(ui(), kMsgErroExecucao, kTitulo);
    }
    changed(kGrade);
}

void TfrmConsulta::abreConsulta() {
    adsq_.close();
    adsq_.clear();
    sql_.clear();
    pasta_ = pastaLocal(parametros_.pasta, drive_);
    adsConnection_.setFolder(pasta_);
    // The table name comes from outside: it enters the SQL only as a quoted identifier of a
    // table that exists in the folder, never as SQL text.
    sql_ = "select * from " + adsConnection_.quotedTableName(parametros_.tabela);
    adsq_.add(sql_);
    adsq_.open();
    auto& grade = mutableControl(kGrade);
    grade.columns.clear();
    for (int i = 0; i < adsq_.fieldCount(); ++i) grade.columns.push_back({adsq_.fieldName(i), adsq_.fieldName(i), 0});
    grade.itemIndex = adsq_.moveTo(0) ? 0 : -1;
}

void TfrmConsulta::posicionaNoCodigo() {
    if (parametros_.sCodigo.empty() || adsq_.fieldCount() == 0) return;
    // The first row whose first field is the code, compared exactly; reading stops there.
    for (std::size_t linha = 0; adsq_.moveTo(linha); ++linha) {
        if (adsq_.textAt(0) == parametros_.sCodigo) {
            mutableControl(kGrade).itemIndex = static_cast<int>(linha);
            return;
        }
    }
}

std::string TfrmConsulta::sql() const { return sql_; }

int TfrmConsulta::colunas() const { return adsq_.isOpen() ? adsq_.fieldCount() : 0; }

std::string TfrmConsulta::campo(int coluna) const { return adsq_.fieldName(coluna); }

std::string TfrmConsulta::primeiraColuna(int linha) {
    if (linha < 0 || !adsq_.isOpen() || adsq_.fieldCount() == 0 || !adsq_.moveTo(static_cast<std::size_t>(linha)))
        return {};
    const std::string texto = adsq_.textAt(0);
    // Dates read as the connection shows them: dd/MM/yyyy.
    if (texto.size() == 10 && texto[4] == '-' && texto[7] == '-')
        if (const auto data = store::parseDate(texto)) return data->toDmy();
    return texto;
}

void TfrmConsulta::cxgConsultaEnter() {
    if (parametros_.sArquivo.empty()) {
        ui::information(ui(), kMsgArquivoNaoInformado, kTitulo);
        return;
    }
    const int linha = control(kGrade).itemIndex;
    std::string linhaDoArquivo;
    try {
        linhaDoArquivo = primeiraColuna(linha);
    } catch (const std::exception&) {
        ui::information(ui(), kMsgErroExecucao, kTitulo);
        return;
    }
    // One line for the ERP, a Windows program: the code in its ANSI code page, then CR LF.
    const std::filesystem::path arquivo = pastaLocal(parametros_.sArquivo, drive_);
    try {
        store::writeFileReplacing(arquivo, store::fromUtf8(linhaDoArquivo, store::CodePage::Cp1252) + "\r\n");
    } catch (const std::exception& e) {
        ui::error(ui(), std::string("Não foi possível gravar o arquivo ") + arquivo.string() + "\r\n" + e.what(),
                  kTitulo);
        return;
    }
    close();
}

void TfrmConsulta::formKeyDown(ui::Key& key) {
    if (key == ui::Key::Esc) {
        key = ui::Key::None;
        close();
    }
}

void TfrmConsulta::formClose() {
    adsq_.close();
    adsConnection_.closeTables();
}

}  // namespace viewer
