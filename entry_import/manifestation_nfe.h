#pragma once
// The recipient's confirmation sent through the NF-e event layer (nfe/recipient_event.h): the
// company's certificate from its folder by serial number, its password from the keyring or the
// person (asked once per run), the endpoint and trusted CA from nfeConfig.ini.
#include <memory>

#include "entry_import/manifestation.h"

namespace entry_import {

std::unique_ptr<ManifestationSender> nfeManifestationSender();

// The schema of the event batch, looked for in the schema folder (schemaFolder()).
inline constexpr const char* kEventSchemaFile = "envConfRecebto_v1.00.xsd";

inline constexpr std::string_view kMsgSenhaCertificado = "Senha do certificado digital (série ";
inline constexpr std::string_view kMsgSenhaNaoInformada =
    "Senha do certificado digital não informada: a confirmação da operação não foi enviada.";

}  // namespace entry_import
