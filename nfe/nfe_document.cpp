/*
 * Parses an NF-e XML buffer in place with pugixml, finds the infNFe element, and copies every
 * field the import uses into the Invoice structures as Value objects that hold the text and a
 * shared section path. Reader wraps a node and its path. section() descends by local name, and
 * value() and attribute() record absence instead of throwing, so conversions on a Value throw
 * later and name the element. readInvoiceFile and readInvoiceText both end in parseBuffer, which
 * rejects unparsable XML. readInvoice then refuses a DOCTYPE, requires ide, emit, dest, total,
 * transp and versao, and requires at least one det whose prod has content.
 */
#include "nfe/nfe_document.h"

#include <pugixml.hpp>

#include <cctype>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

#include "nfe/nfe_error.h"
#include "nfe/nfe_values.h"

namespace nfe {

// ---- Value ---------------------------------------------------------------------------------

const std::string& Value::emptyText() {
    // A function-local static lets text() return a const reference for an absent value without a
    // dangling temporary.
    static const std::string empty;
    return empty;
}

// Joins the section path and the name with a slash. For example, section "det[2]/prod" and name
// "qCom" give "det[2]/prod/qCom". A null or empty section gives the name alone, and an empty name
// gives the section alone.
std::string Value::path() const {
    std::string out = section_ ? *section_ : std::string();
    if (!out.empty() && *name_) out += '/';
    out += name_;
    return out;
}

// Absent and present-but-empty throw with different messages, so the user can tell a missing
// element from a blank one.
const std::string& Value::required() const {
    if (!text_) throw NfeError("Elemento obrigatório não encontrado no XML: " + path());
    if (text_->empty()) throw NfeError("Elemento obrigatório vazio no XML: " + path());
    return *text_;
}

// Only absence short-circuits to 0; present text, even empty, goes to the parsers. When
// tryParseDecimal fails, parseDecimal is called only to raise the error carrying the path.
double Value::number() const {
    if (!text_) return 0;
    if (auto value = tryParseDecimal(*text_)) return *value;
    return parseDecimal(*text_, path());  // throws naming the element
}

// required() runs first, so absent or empty text throws the "obrigatório" message before any
// number parsing is tried.
double Value::requiredNumber() const {
    const std::string& t = required();
    if (auto value = tryParseDecimal(t)) return *value;
    return parseDecimal(t, path());
}

std::string Value::dmyDate() const { return isoDateToDmy(required(), path()); }

// dhEmi is used only when dEmi is absent and dhEmi is present. In every other case dEmi is used,
// so a present but empty dEmi throws even when dhEmi exists.
std::string Ide::emissionDate() const {
    if (!dEmi.present() && dhEmi.present()) return dhEmi.dmyDate();
    return dEmi.dmyDate();
}

// ---- reading the tree ----------------------------------------------------------------------

namespace {

// Drops a namespace prefix: "nfe:infNFe" becomes "infNFe", and a name without a colon is returned
// as is.
std::string_view localName(const pugi::xml_node& node) {
    std::string_view name = node.name();
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Returns the first element child with that local name; later duplicates are ignored. A null
// parent or no match gives a null node, so chained section() calls keep working and their values
// read as absent.
pugi::xml_node child(const pugi::xml_node& parent, std::string_view name) {
    if (!parent) return {};
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && localName(n) == name) return n;
    return {};
}

// On a null parent, first_child() is null, so this returns a null node.
pugi::xml_node firstElement(const pugi::xml_node& parent) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) return n;
    return {};
}

// An element "has content" when it has a child element or any text.
bool hasContent(const pugi::xml_node& node) {
    // Comments and processing instructions do not count; only an element child or a non-empty text
    // or CDATA node does.
    if (!node) return false;
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) return true;
        if ((n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) && *n.value()) return true;
    }
    return false;
}

// Text of an element: its character data (CDATA included), as written.
std::string elementText(const pugi::xml_node& node) {
    // The usual element holds one piece of text.
    pugi::xml_node first = node.first_child();
    // Fast path for a single text node. Otherwise text and CDATA pieces are concatenated in order,
    // skipping child elements and comments, so "a<!--x-->b" reads as "ab".
    if (first && !first.next_sibling() && first.type() == pugi::node_pcdata) return first.value();
    std::string out;
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
    return out;
}

// Pairs a node with the path used in errors. The path lives in a shared_ptr, so every Value read
// from one section shares one string and copies only the pointer.
class Reader {
public:
    Reader(pugi::xml_node node, std::string path)
        : node_(node), path_(std::make_shared<const std::string>(std::move(path))) {}

    bool exists() const { return static_cast<bool>(node_); }
    bool hasContent() const { return nfe::hasContent(node_); }
    pugi::xml_node node() const { return node_; }
    const std::string& path() const { return *path_; }

    // A missing child still gets a Reader, with a null node and the joined path, so later errors
    // name where the element was expected.
    Reader section(std::string_view name) const { return Reader(child(node_, name), join(name)); }
    // name must outlive the value: the element names here are literals.
    Value value(const char* name) const {
        pugi::xml_node n = child(node_, name);
        // Absence is kept as nullopt, distinct from an element that is present with empty text "".
        if (!n) return Value(path_, name, std::nullopt);
        return Value(path_, name, elementText(n));
    }
    // shownName goes into the error path instead of the raw attribute name, so "@Id" yields
    // "infNFe/@Id".
    Value attribute(const char* name, const char* shownName) const {
        pugi::xml_attribute a = node_ ? node_.attribute(name) : pugi::xml_attribute();
        if (!a) return Value(path_, shownName, std::nullopt);
        return Value(path_, shownName, std::string(a.value()));
    }

private:
    // A Reader with an empty path yields the child name without a leading slash.
    std::string join(std::string_view name) const {
        std::string out = *path_;
        if (!out.empty()) out += '/';
        out += name;
        return out;
    }
    pugi::xml_node node_;
    std::shared_ptr<const std::string> path_;
};

// Checks only that the element exists; an empty element passes, and its values read as empty.
void require(const Reader& section) {
    if (!section.exists())
        throw NfeError("Elemento obrigatório não encontrado no XML: " + section.path());
}

// When the address group is missing, r holds a null node and every field reads as absent.
Address readAddress(const Reader& r) {
    Address a;
    a.xLgr = r.value("xLgr");
    a.nro = r.value("nro");
    a.xCpl = r.value("xCpl");
    a.xBairro = r.value("xBairro");
    a.cMun = r.value("cMun");
    a.xMun = r.value("xMun");
    a.UF = r.value("UF");
    a.CEP = r.value("CEP");
    a.fone = r.value("fone");
    return a;
}

// A tax is written in one of several groups, one per situation: the first of candidates that
// has content, else the fallback group; with the group's name.
template <class Names>
std::pair<Reader, std::string> taxGroup(const Reader& tax, const Names& candidates, std::string_view fallback) {
    // Candidates are tried in array order, and the first with content wins. For example, with an
    // empty ICMS00 and a filled ICMS40, ICMS40 is chosen. If none has content, the fallback is
    // returned by name whether or not it exists.
    for (const auto& candidate : candidates) {
        Reader group = tax.section(candidate);
        if (group.hasContent()) return {group, std::string(candidate)};
    }
    return {tax.section(fallback), std::string(fallback)};
}

IcmsGroup readIcms(const Reader& icms) {
    // The array order is the precedence when several groups have content; ICMSSN900 is the
    // fallback.
    static constexpr const char* kGroups[] = {
        "ICMS00",    "ICMS10",    "ICMS20",    "ICMS30",    "ICMS40",    "ICMS50",    "ICMS51",
        "ICMS60",    "ICMS70",    "ICMS90",    "ICMSSN101", "ICMSSN102", "ICMSSN103", "ICMSSN201",
        "ICMSSN202", "ICMSSN203", "ICMSSN300", "ICMSSN400", "ICMSSN500",
        // Groups of shared operations, retained ST and single-phase fuel: read like the others,
        // so their origin, CST and whatever base, rate and value they carry are not lost.
        "ICMSPart",  "ICMSST",    "ICMS02",    "ICMS15",    "ICMS53",    "ICMS61"};
    auto [group, name] = taxGroup(icms, kGroups, "ICMSSN900");
    IcmsGroup out;
    out.name = std::move(name);
    // Every field is read from the chosen group, so fields that group does not carry stay absent.
    out.orig = group.value("orig");
    out.CST = group.value("CST");
    out.CSOSN = group.value("CSOSN");
    out.vCredICMSSN = group.value("vCredICMSSN");
    out.pCredSN = group.value("pCredSN");
    out.pICMS = group.value("pICMS");
    out.vICMS = group.value("vICMS");
    out.pRedBC = group.value("pRedBC");
    out.vBC = group.value("vBC");
    out.vICMSST = group.value("vICMSST");
    out.pICMSST = group.value("pICMSST");
    out.vBCST = group.value("vBCST");
    out.pRedBCST = group.value("pRedBCST");
    out.pMVAST = group.value("pMVAST");
    return out;
}

PisCofinsGroup readPisCofins(const Reader& parent, const char* prefix, const char* rate,
                             const char* amount) {
    // Candidate names are built from the prefix: "PIS" gives PISAliq, PISQtde and PISNT, with
    // PISOutr as fallback. The rate and amount element names differ per tax, so the caller passes
    // them in.
    const std::string p = prefix;
    const std::string names[] = {p + "Aliq", p + "Qtde", p + "NT"};
    auto [group, name] = taxGroup(parent, names, p + "Outr");
    PisCofinsGroup out;
    out.name = std::move(name);
    out.CST = group.value("CST");
    out.vBC = group.value("vBC");
    out.rate = group.value(rate);
    out.amount = group.value(amount);
    out.vAliqProd = group.value("vAliqProd");
    out.qBCProd = group.value("qBCProd");
    return out;
}

// position comes from the caller and counts every det element, including skipped ones, so it
// matches the det[n] in error paths.
Det readDet(const Reader& det, int position) {
    Det d;
    d.position = position;
    Reader prod = det.section("prod");
    d.prod.cProd = prod.value("cProd");
    d.prod.xProd = prod.value("xProd");
    d.prod.NCM = prod.value("NCM");
    d.prod.cEAN = prod.value("cEAN");
    d.prod.cEANTrib = prod.value("cEANTrib");
    d.prod.CFOP = prod.value("CFOP");
    d.prod.uCom = prod.value("uCom");
    d.prod.qCom = prod.value("qCom");
    d.prod.vUnCom = prod.value("vUnCom");
    d.prod.vProd = prod.value("vProd");
    d.prod.vFrete = prod.value("vFrete");
    d.prod.vSeg = prod.value("vSeg");
    d.prod.vDesc = prod.value("vDesc");
    d.prod.vOutro = prod.value("vOutro");
    // Read through prod/comb; absent when there is no comb group.
    d.prod.cProdANP = prod.section("comb").value("cProdANP");

    Reader imposto = det.section("imposto");
    d.icms = readIcms(imposto.section("ICMS"));
    d.cofins = readPisCofins(imposto.section("COFINS"), "COFINS", "pCOFINS", "vCOFINS");
    d.pis = readPisCofins(imposto.section("PIS"), "PIS", "pPIS", "vPIS");

    // IPITrib is chosen when it has content; otherwise IPINT is chosen, even if missing.
    static constexpr const char* kIpiGroups[] = {"IPITrib"};
    auto [ipiGroup, ipiName] = taxGroup(imposto.section("IPI"), kIpiGroups, "IPINT");
    d.ipi.name = std::move(ipiName);
    d.ipi.vIPI = ipiGroup.value("vIPI");
    d.ipi.pIPI = ipiGroup.value("pIPI");
    d.ipi.vBC = ipiGroup.value("vBC");
    d.ipi.CST = ipiGroup.value("CST");

    Reader issqn = imposto.section("ISSQN");
    // present reflects content, not mere existence, while the values are read either way.
    d.issqn.present = issqn.hasContent();
    d.issqn.vBC = issqn.value("vBC");
    d.issqn.vAliq = issqn.value("vAliq");
    d.issqn.vISSQN = issqn.value("vISSQN");
    d.issqn.cMunFG = issqn.value("cMunFG");
    d.issqn.cListServ = issqn.value("cListServ");
    d.issqn.cSitTrib = issqn.value("cSitTrib");
    return d;
}

// Where the invoice is, by the shape of the document.
pugi::xml_node locateInfNFe(const pugi::xml_node& root) {
    // For enviNFe, takes the first element inside its NFe child. Otherwise takes the root's first
    // element and, if that has an infNFe child (nfeProc/NFe/infNFe), uses that child; for an NFe
    // root, the first element itself is infNFe.
    pugi::xml_node found;
    if (localName(root) == "enviNFe") {
        found = firstElement(child(root, "NFe"));
    } else {
        pugi::xml_node first = firstElement(root);
        pugi::xml_node inner = child(first, "infNFe");
        found = inner ? inner : first;
    }
    // The final local-name check rejects any other shape; the message shows the root's name, or
    // "vazia" when there is no root.
    if (!found || localName(found) != "infNFe")
        throw NfeError("O arquivo não tem o formato de uma NF-e: elemento infNFe não encontrado "
                       "(raiz " + std::string(root ? root.name() : "vazia") + ")");
    return found;
}

Invoice readInvoice(const pugi::xml_document& doc) {
    // Only top-level nodes are scanned, which is where pugixml places a DOCTYPE kept by
    // parse_doctype.
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_doctype)
            throw NfeError("O arquivo XML traz uma declaração DOCTYPE (DTD ou entidades), "
                           "que uma NF-e não usa; arquivo recusado");
    pugi::xml_node root = doc.document_element();
    if (!root) throw NfeError("O arquivo XML não tem elemento raiz");
    // The path starts as "infNFe" whatever prefix the element carries.
    Reader inf(locateInfNFe(root), "infNFe");

    Invoice inv;
    inv.id = inf.attribute("Id", "@Id");
    inv.versao = inf.attribute("versao", "@versao");
    // Called only for its throw when versao is absent or empty; the text is not used here.
    inv.versao.required();

    Reader ide = inf.section("ide");
    require(ide);
    inv.ide.dEmi = ide.value("dEmi");
    inv.ide.dhEmi = ide.value("dhEmi");
    inv.ide.serie = ide.value("serie");
    inv.ide.nNF = ide.value("nNF");

    Reader emit = inf.section("emit");
    require(emit);
    inv.emit.CNPJ = emit.value("CNPJ");
    inv.emit.CPF = emit.value("CPF");
    inv.emit.xNome = emit.value("xNome");
    inv.emit.xFant = emit.value("xFant");
    inv.emit.IE = emit.value("IE");
    inv.emit.email = emit.value("email");
    inv.emit.ender = readAddress(emit.section("enderEmit"));

    Reader dest = inf.section("dest");
    require(dest);
    inv.dest.CNPJ = dest.value("CNPJ");
    inv.dest.CPF = dest.value("CPF");
    inv.dest.xNome = dest.value("xNome");
    inv.dest.xFant = dest.value("xFant");
    inv.dest.IE = dest.value("IE");
    inv.dest.email = dest.value("email");
    inv.dest.ender = readAddress(dest.section("enderDest"));

    Reader total = inf.section("total");
    require(total);
    // ICMSTot, ISSQNtot and retTrib are not required; when missing, their values read as absent.
    Reader icmsTot = total.section("ICMSTot");
    IcmsTotals& t = inv.total.icms;
    t.vBC = icmsTot.value("vBC");
    t.vICMS = icmsTot.value("vICMS");
    t.vBCST = icmsTot.value("vBCST");
    t.vST = icmsTot.value("vST");
    t.vProd = icmsTot.value("vProd");
    t.vFrete = icmsTot.value("vFrete");
    t.vSeg = icmsTot.value("vSeg");
    t.vDesc = icmsTot.value("vDesc");
    t.vII = icmsTot.value("vII");
    t.vIPI = icmsTot.value("vIPI");
    t.vPIS = icmsTot.value("vPIS");
    t.vCOFINS = icmsTot.value("vCOFINS");
    t.vOutro = icmsTot.value("vOutro");
    t.vNF = icmsTot.value("vNF");
    Reader issqnTot = total.section("ISSQNtot");
    IssqnTotals& s = inv.total.issqn;
    s.vServ = issqnTot.value("vServ");
    s.vBC = issqnTot.value("vBC");
    s.vISS = issqnTot.value("vISS");
    s.vPIS = issqnTot.value("vPIS");
    s.vCOFINS = issqnTot.value("vCOFINS");
    Reader retTrib = total.section("retTrib");
    WithheldTotals& w = inv.total.withheld;
    w.vRetPIS = retTrib.value("vRetPIS");
    w.vRetCOFINS = retTrib.value("vRetCOFINS");
    w.vRetCSLL = retTrib.value("vRetCSLL");
    w.vBCIRRF = retTrib.value("vBCIRRF");
    w.vIRRF = retTrib.value("vIRRF");
    w.vBCRetPrev = retTrib.value("vBCRetPrev");
    w.vRetPrev = retTrib.value("vRetPrev");

    Reader transp = inf.section("transp");
    require(transp);
    inv.transp.modFrete = transp.value("modFrete");
    Reader carrier = transp.section("transporta");
    Carrier& c = inv.transp.carrier;
    // Unlike ISSQN, present here means the element exists, even if it is empty.
    c.present = carrier.exists();
    c.xNome = carrier.value("xNome");
    c.CNPJ = carrier.value("CNPJ");
    c.CPF = carrier.value("CPF");
    c.xEnder = carrier.value("xEnder");
    c.xMun = carrier.value("xMun");
    c.IE = carrier.value("IE");
    c.UF = carrier.value("UF");
    // xUF is consulted only when UF is absent; an empty UF still wins.
    if (!c.UF.present()) c.UF = carrier.value("xUF");
    Reader vehicle = transp.section("veicTransp");
    Vehicle& v = inv.transp.vehicle;
    v.present = vehicle.exists();
    v.placa = vehicle.value("placa");
    v.UF = vehicle.value("UF");
    v.RNTC = vehicle.value("RNTC");
    // section() returns the first vol element only.
    Reader vol = transp.section("vol");
    Volumes& vo = inv.transp.volumes;
    vo.present = vol.exists();
    vo.qVol = vol.value("qVol");
    vo.esp = vol.value("esp");
    vo.marca = vol.value("marca");
    vo.nVol = vol.value("nVol");
    vo.pesoL = vol.value("pesoL");
    vo.pesoB = vol.value("pesoB");

    Reader infAdic = inf.section("infAdic");
    inv.infAdic.present = infAdic.exists();
    inv.infAdic.infAdFisco = infAdic.value("infAdFisco");
    inv.infAdic.infCpl = infAdic.value("infCpl");

    int position = 0;
    // Only direct children of infNFe named det (by local name) count. position advances before the
    // prod check, so skipped items still use up a number.
    for (pugi::xml_node n = inf.node().first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || localName(n) != "det") continue;
        ++position;
        Reader det(n, "det[" + std::to_string(position) + "]");
        if (!det.section("prod").hasContent()) continue;
        inv.items.push_back(readDet(det, position));
    }
    // Also reached when every det has an empty or missing prod.
    if (inv.items.empty()) throw NfeError("Elemento obrigatório não encontrado no XML: infNFe/det");
    return inv;
}

// What a clerk can act on comes first (an empty file, a file of another kind, a damaged XML);
// the parser's own words follow for whoever looks into it. The buffer is the parser's, so the
// caller keeps a copy of the beginning it inspects.
std::string unreadableXmlMessage(std::string_view start, const pugi::xml_parse_result& result) {
    std::size_t at = 0;
    // Skips a UTF-8 BOM and leading whitespace, then classifies the start: nothing left means
    // empty; a first character other than '<' means not XML; otherwise the XML is malformed.
    if (start.substr(0, 3) == "\xEF\xBB\xBF") at = 3;  // UTF-8 byte-order mark
    while (at < start.size() && std::isspace(static_cast<unsigned char>(start[at]))) ++at;
    std::string lead;
    if (at >= start.size()) {
        lead = "O arquivo está vazio.";
    } else if (start[at] != '<') {
        std::string first;
        // Quotes up to four printable ASCII characters from the start; for example, text "abcdef"
        // gives "(começa com abcd)". A non-printable first byte gives the message without a quote.
        for (std::size_t i = at; i < start.size() && first.size() < 4; ++i) {
            const unsigned char ch = static_cast<unsigned char>(start[i]);
            if (ch <= ' ' || ch > '~') break;
            first += static_cast<char>(ch);
        }
        lead = first.empty() ? std::string("O arquivo não é um XML.")
                             : "O arquivo não é um XML (começa com " + first + ").";
    } else {
        lead = "XML malformado: o arquivo está incompleto ou danificado.";
    }
    // The clerk's sentence and the parser's description with its byte offset are separated by
    // '\r'.
    return lead + "\r(" + result.description() + ", posição " + std::to_string(result.offset) + ")";
}

Invoice parseBuffer(std::string& buffer) {
    // Parsing happens in place; the first bytes are kept to tell what the file was.
    const std::string start = buffer.substr(0, 64);
    pugi::xml_document doc;
    // parse_doctype keeps a DOCTYPE as a node so it can be refused by name; pugixml never
    // fetches external entities and expands none but the five predefined ones.
    unsigned options = pugi::parse_default | pugi::parse_doctype;
    pugi::xml_parse_result result =
        doc.load_buffer_inplace(buffer.data(), buffer.size(), options, pugi::encoding_auto);
    // A failed parse throws; readInvoice runs only on a parsed document.
    if (!result) throw NfeError(unreadableXmlMessage(start, result));
    return readInvoice(doc);
}

}  // namespace

Invoice readInvoiceText(std::string_view xml) {
    // Copies the text because in-place parsing needs a writable buffer that outlives the document.
    std::string buffer(xml);
    return parseBuffer(buffer);
}

Invoice readInvoiceFile(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    std::error_code ec;
    // With the error_code overload, a stat failure also counts as "not found" instead of throwing.
    if (!std::filesystem::is_regular_file(file, ec))
        throw NfeError("Arquivo XML não encontrado: " + file.string());
    std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) throw NfeError("Não foi possível ler o arquivo XML " + file.string() + ": " + ec.message());
    // Checked before anything is read, so an oversized file is never loaded.
    if (size > maxBytes)
        throw NfeError("Arquivo XML grande demais para uma NF-e: " + std::to_string(size) +
                       " bytes (limite de " + std::to_string(maxBytes) + " bytes)");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw NfeError("Não foi possível abrir o arquivo XML " + file.string());
    // Reads at most the measured size; if the file grew, the extra bytes are not read.
    std::string buffer(static_cast<std::size_t>(size), '\0');
    in.read(buffer.data(), static_cast<std::streamsize>(size));
    // The file may have changed size since it was measured; keep only what was read.
    buffer.resize(static_cast<std::size_t>(in.gcount()));
    // Only bad() is an error; the fail and eof bits from a short read are accepted, and the buffer
    // has already been cut to the bytes read.
    if (in.bad()) throw NfeError("Erro de leitura no arquivo XML " + file.string());
    return parseBuffer(buffer);
}

}  // namespace nfe
