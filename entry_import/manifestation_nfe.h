#pragma once
// The recipient's confirmation sent through the NF-e event layer (nfe/recipient_event.h): the
// company's certificate from its folder by serial number, its password from the keyring or the
// person (asked once per run), the endpoint and trusted CA from nfeConfig.ini.
#include <memory>

#include "entry_import/manifestation.h"
#include "nfe/event_settings.h"
#include "nfe/recipient_event.h"
#include "portal/importacao_site_model.h"

namespace entry_import {

std::unique_ptr<ManifestationSender> nfeManifestationSender();

// The company's certificate of this serial, its password from the person (asked once per run;
// a refused one is asked again next time). Throws std::exception with the person's message.
nfe::ClientCertificate companyCertificate(const nfe::EventSettings& settings, const std::string& serial,
                                          ui::UiPort& ui);

// The company's certificate (SERIE_CERT of its settings) as the portal download presents it;
// nullopt when none is configured.
std::optional<portal::CertificadoCliente> portalCertificate(const std::filesystem::path& companyDirectory,
                                                           ui::UiPort& ui);

// The schema of the event batch, looked for in the schema folder (schemaFolder()).
inline constexpr const char* kEventSchemaFile = "envConfRecebto_v1.00.xsd";

inline constexpr std::string_view kMsgSenhaCertificado = "Senha do certificado digital (série ";
inline constexpr std::string_view kMsgSenhaNaoInformada =
    "Senha do certificado digital não informada: a confirmação da operação não foi enviada.";

}  // namespace entry_import
