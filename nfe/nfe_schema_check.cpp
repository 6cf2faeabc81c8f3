/*
 * Validates NF-e XML against an XSD with libxml2, choosing the schema file from the root element
 * name and version inside a schema folder. Both checkNfeSchema overloads call schemaFor, which
 * checks the folder, locates the file with nfeSchemaFile, and compiles it through a cache shared
 * by the whole process under a mutex. The text overload parses with network access off, then
 * validate routes libxml2's structured errors through collect into check.problems. When no schema
 * can be used, the result carries only a note, and validation is skipped.
 */
#include "nfe/nfe_schema_check.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <map>
#include <memory>
#include <mutex>

#include "nfe/crypto_setup.h"

namespace nfe {

namespace fs = std::filesystem;

namespace {

void collect(void* context, const xmlError* error) {
    auto* problems = static_cast<std::string*>(context);
    if (!error || !error->message || problems->size() > 4000) return;
    std::string line = error->message;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (error->line > 0) line = "linha " + std::to_string(error->line) + ": " + line;
    *problems += line + "\n";
}
// Adapter with the signature the libxml2 structured-error setters expect.
void collectStructured(void* context, xmlErrorPtr error) { collect(context, error); }

struct SchemaFree {
    // Lets shared_ptr release a compiled schema with xmlSchemaFree.
    void operator()(xmlSchema* schema) const { xmlSchemaFree(schema); }
};

// Compiled schemas by file, for the whole run. A schema that does not compile is kept as null
// so it is not compiled again and again.
std::shared_ptr<xmlSchema> compiledSchema(const fs::path& xsd, std::string& problems) {
    // The lock is held through compilation, so concurrent callers wait. problems is filled only by
    // the call that compiles; a cache hit leaves it untouched.
    static std::mutex guard;
    static std::map<fs::path, std::shared_ptr<xmlSchema>> compiled;
    std::lock_guard lock(guard);
    if (const auto found = compiled.find(xsd); found != compiled.end()) return found->second;
    std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser(
        xmlSchemaNewParserCtxt(xsd.string().c_str()), xmlSchemaFreeParserCtxt);
    std::shared_ptr<xmlSchema> schema;
    if (parser) {
        xmlSchemaSetParserStructuredErrors(parser.get(), collectStructured, &problems);
        schema.reset(xmlSchemaParse(parser.get()), SchemaFree{});
    }
    compiled.emplace(xsd, schema);
    return schema;
}

// nfeProc maps to procNFe and enviNFe to itself; any other root, NFe included, maps to nfe.
std::string schemaBaseName(std::string_view root) {
    if (root == "nfeProc") return "procNFe";
    if (root == "enviNFe") return "enviNFe";
    return "nfe";
}

}  // namespace

fs::path nfeSchemaFile(const fs::path& folder, std::string_view root, std::string_view version) {
    // A version containing a slash or backslash is rejected, so it cannot reach outside the
    // folder. For example, root nfeProc and version "4.00" name "procNFe_v4.00.xsd", looked for in
    // the folder and then in each immediate subfolder.
    if (version.empty() || version.find_first_of("/\\") != std::string_view::npos) return {};
    const std::string name = schemaBaseName(root) + "_v" + std::string(version) + ".xsd";
    std::error_code error;
    if (fs::is_regular_file(folder / name, error)) return folder / name;
    // The first subfolder holding the file wins, in directory iteration order; filesystem errors
    // count as not found.
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_directory(error) && fs::is_regular_file(entry.path() / name, error)) return entry.path() / name;
    return {};
}

namespace {

// The schema of the document's root and version, compiled; null with the note set when there is
// none to check against.
std::shared_ptr<xmlSchema> schemaFor(std::string_view root, std::string_view version, const fs::path& folder,
                                     NfeSchemaCheck& check) {
    std::error_code error;
    // An empty or missing folder sets the note and returns null, so the caller skips validation.
    if (folder.empty() || !fs::is_directory(folder, error)) {
        check.note = "esquema não verificado: pasta de esquemas não encontrada";
        return nullptr;
    }
    const fs::path xsd = nfeSchemaFile(folder, root, version);
    if (xsd.empty()) {
        check.note = "esquema não verificado: não há esquema da versão " + std::string(version) + " na pasta de esquemas";
        return nullptr;
    }
    ensureCryptoReady();
    check.schemaName = xsd.filename().string();
    std::string compileProblems;
    std::shared_ptr<xmlSchema> schema = compiledSchema(xsd, compileProblems);
    // A null schema from the cache gives the same note on every later call.
    if (!schema) check.note = "esquema não verificado: " + check.schemaName + " não pôde ser lido";
    return schema;
}

void validate(xmlSchema* schema, xmlDoc* doc, NfeSchemaCheck& check) {
    // checked is set before validation so that a failed run is still reported as checked.
    check.checked = true;
    std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> valid(xmlSchemaNewValidCtxt(schema),
                                                                                 xmlSchemaFreeValidCtxt);
    xmlSchemaSetValidStructuredErrors(valid.get(), collectStructured, &check.problems);
    // On success, messages collected during validation are dropped; on failure with no message, a
    // generic one naming the schema is used.
    if (xmlSchemaValidateDoc(valid.get(), doc) == 0) check.problems.clear();
    else if (check.problems.empty()) check.problems = "O documento não segue o esquema " + check.schemaName + ".\n";
}

}  // namespace

NfeSchemaCheck checkNfeSchema(std::string_view xml, std::string_view root, std::string_view version,
                              const fs::path& folder) {
    NfeSchemaCheck check;
    const std::shared_ptr<xmlSchema> schema = schemaFor(root, version, folder, check);
    if (!schema) return check;
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "nfe.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR),
        xmlFreeDoc);
    if (!doc) {
        check.checked = true;
        check.problems = "XML malformado.\n";
        return check;
    }
    validate(schema.get(), doc.get(), check);
    return check;
}

// The document belongs to the caller and is not freed here; without a schema, only the note is
// returned.
NfeSchemaCheck checkNfeSchema(_xmlDoc* doc, std::string_view root, std::string_view version, const fs::path& folder) {
    NfeSchemaCheck check;
    const std::shared_ptr<xmlSchema> schema = schemaFor(root, version, folder, check);
    if (schema) validate(schema.get(), doc, check);
    return check;
}

}  // namespace nfe
