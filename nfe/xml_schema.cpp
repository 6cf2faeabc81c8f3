/*
 * Validates an XML text against an XSD file with libxml2 and returns the problems as lines of
 * Portuguese text. The text is first scanned for DOCTYPE or ENTITY declarations. Then the schema
 * is parsed, and the document is read without network access. Errors from both the schema parse
 * and the validation reach collectError through structured handlers that append to one string.
 */
#include "nfe/xml_schema.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <memory>

#include "nfe/crypto_setup.h"
#include "nfe/markup_declarations.h"

namespace nfe {

namespace {

// Trailing line breaks are stripped so each message takes exactly one line. Appending stops once
// the text has reached 4000 characters, although the line that crosses that mark is kept whole.
void collectError(void* context, const xmlError* error) {
    auto* problems = static_cast<std::string*>(context);
    if (!error || !error->message) return;
    std::string line = error->message;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (problems->size() < 4000) *problems += line + "\n";
}

// Adapts collectError to the handler type the schema setters take, whose error pointer is not
// const.
void collectStructured(void* context, xmlErrorPtr error) { collectError(context, error); }

}  // namespace

std::string schemaProblems(std::string_view xml, const std::filesystem::path& xsd) {
    ensureCryptoReady();
    if (declaresDoctypeOrEntity(xml))
        return "O documento contém declarações DOCTYPE ou ENTITY, que não são aceitas.\n";
    std::string problems;
    std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parserCtxt(
        xmlSchemaNewParserCtxt(xsd.string().c_str()), xmlSchemaFreeParserCtxt);
    if (!parserCtxt) return "Esquema XSD não encontrado: " + xsd.string() + "\n";
    xmlSchemaSetParserStructuredErrors(parserCtxt.get(), collectStructured, &problems);
    std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)> schema(xmlSchemaParse(parserCtxt.get()), xmlSchemaFree);
    // The messages collected while parsing the XSD follow the line naming the file.
    if (!schema) return "Esquema XSD inválido ou não encontrado: " + xsd.string() + "\n" + problems;

    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "documento.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR),
        xmlFreeDoc);
    // Parser messages are silenced, so a malformed document yields this one line and no details.
    if (!doc) return "XML malformado.\n";
    std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> validCtxt(
        xmlSchemaNewValidCtxt(schema.get()), xmlSchemaFreeValidCtxt);
    xmlSchemaSetValidStructuredErrors(validCtxt.get(), collectStructured, &problems);
    const int result = xmlSchemaValidateDoc(validCtxt.get(), doc.get());
    // A failing validation that produced no message still yields a non-empty text, so an empty
    // answer means only a valid document; result is above 0 for an invalid document and below 0
    // for an internal failure.
    if (result != 0 && problems.empty()) problems = "O documento não segue o esquema " + xsd.filename().string() + ".\n";
    return result == 0 ? std::string() : problems;
}

}  // namespace nfe
