#pragma once
// The attach functions that hang each part of the import screen's handlers on its controls.
// Each lives in the file of the rules it attaches; attachHandlers() calls them all.
namespace entry_import {

class TfrmImportacaoXML;

// Window-level handlers (close button).
void attachWindowHandlers(TfrmImportacaoXML& form);
// File choice and reading, supplier, branch, state/rate and date boxes (import_screen_actions.cpp).
void attachScreenHandlers(TfrmImportacaoXML& form);
// Movement type, CFOP of the movement type (movement_type_rules.cpp).
void attachMovementTypeHandlers(TfrmImportacaoXML& form);
// Credit boxes, Recalcular, Uso Consumo, Associar NCM (credit_choices.cpp).
void attachCreditChoiceHandlers(TfrmImportacaoXML& form);
// Impor&tar: the import check and hand-off (import_check.cpp).
void attachImportCheckHandlers(TfrmImportacaoXML& form);
// The authenticity lines under the file label (authenticity_check.cpp).
void attachAuthenticityHandlers(TfrmImportacaoXML& form);

// "&Site Receita": the portal import (portal_import.cpp).
void attachPortalHandlers(TfrmImportacaoXML& form);

}  // namespace entry_import
