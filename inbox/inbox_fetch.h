#pragma once
// The walk through the distribution service: from the last NSU read, page after page, until the
// service answers 137 (nothing more), keeping each page's documents and its last NSU as it
// comes, so a walk cut short (cancelled, failed) resumes where it stopped. The service is asked
// at most once an hour unless the clerk asks; a 656 answer (too many requests) stops the walk
// and no request leaves before the hour it asks for has passed.
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "inbox/inbox_services.h"
#include "inbox/inbox_store.h"

namespace ui {
class UiPort;
}

namespace inbox {

inline constexpr std::time_t kQuietSeconds = 3600;
// A walk stops after this many pages even if the service has more (50 documents a page).
inline constexpr int kMaxPages = 200;

struct FetchOutcome {
    int requests = 0;
    int filed = 0;
    std::vector<std::string> refused;
    int lastStatus = 0;
    std::string message;  // what the clerk is told ("" when nothing needs saying)
};

// base: the company's environment, state and CNPJ (the NSU is filled here). clerkAsked: the
// clerk pressed the button (else the hour between automatic requests holds).
FetchOutcome fetchNew(InboxStore& inbox, const InboxServices& services, const nfe::DistRequest& base,
                      bool clerkAsked, ui::UiPort& ui);

// One NF-e's whole XML by its key (after the awareness event); true when it was filed.
bool fetchWhole(InboxStore& inbox, const InboxServices& services, const nfe::DistRequest& base,
                std::string_view key, std::string& message);

// "dd/mm/yyyy hh:mm" in local time.
std::string localMinute(std::time_t at);

inline constexpr std::string_view kMsgAguarde =
    "O serviço de distribuição pediu que a empresa aguarde uma hora antes de consultar de novo (consumo "
    "indevido).\rTente novamente após ";
inline constexpr std::string_view kMsgNadaNovo = "Nenhum documento novo para a empresa.";
inline constexpr std::string_view kMsgRecebidos = " documento(s) recebido(s).";
inline constexpr std::string_view kMsgRecusados = "\rDocumentos recusados (não gravados):";
inline constexpr std::string_view kMsgServico = "Serviço de distribuição: ";
inline constexpr std::string_view kMsgBuscando = "Buscando documentos no serviço de distribuição";
inline constexpr std::string_view kMsgXmlIndisponivel =
    "O XML completo desta NF-e ainda não está disponível no serviço de distribuição; busque novamente mais tarde.";

}  // namespace inbox
