// Reading NF-e files: the three shapes, the newer layouts, what a file must carry, and files
// that must be refused without harm.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "nfe/nfe_document.h"
#include "nfe/nfe_error.h"
#include "tests/support/nfe_fixture.h"

namespace {

using nfe_fixture::Invoice;
using nfe_fixture::Item;
using nfe_fixture::replaced;

// Returns the NfeError message from reading xml, or "(no error)" when it reads; other exception
// types escape.
std::string errorOf(const std::string& xml) {
    try {
        nfe::readInvoiceText(xml);
    } catch (const nfe::NfeError& e) {
        return e.what();
    }
    return "(no error)";
}

// What the reader takes from an invoice, flattened to compare shapes.
std::string summary(const nfe::Invoice& inv) {
    // Fields joined with | so one string comparison covers every shape; emissionDate() throws when
    // the date is missing, so the summary also requires it.
    std::string s = inv.id.text() + "|" + inv.versao.text() + "|" + inv.ide.emissionDate() + "|" +
                    inv.ide.serie.text() + "|" + inv.ide.nNF.text() + "|" + inv.emit.CNPJ.text() + "|" +
                    inv.emit.ender.xMun.text() + "|" + inv.dest.CNPJ.text() + "|" + inv.total.icms.vNF.text() +
                    "|" + inv.transp.modFrete.text() + "|" + inv.infAdic.infCpl.text();
    // One segment per item: code, quantity, ICMS group name and CST.
    for (const auto& d : inv.items)
        s += "|" + d.prod.cProd.text() + ":" + d.prod.qCom.text() + ":" + d.icms.name + ":" + d.icms.CST.text();
    return s;
}

// The same invoice under a nfeProc, a bare NFe and an enviNFe root must flatten to the same
// summary, with both items kept.
TEST(NfeDocument, TheThreeShapesReadAlike) {
    Invoice base;
    base.items.push_back(Item{});
    base.items[1].cProd = "B200";
    std::string expected;
    for (const char* root : {"nfeProc", "NFe", "enviNFe"}) {
        Invoice inv = base;
        inv.root = root;
        nfe::Invoice read = nfe::readInvoiceText(inv.xml());
        // The first root's summary becomes the reference for the others.
        if (expected.empty()) expected = summary(read);
        EXPECT_EQ(summary(read), expected) << root;
        EXPECT_EQ(read.items.size(), 2u) << root;
    }
    // Without a namespace, and with a prefix, the elements are the same.
    std::string plain = replaced(base.xml(), " xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "");
    EXPECT_EQ(summary(nfe::readInvoiceText(plain)), expected);
    // Every < becomes <n:, then closing tags are set right ("</ide>" becomes "<n:/ide>", then
    // "</n:ide>") and the XML declaration is restored; the next step binds n to the namespace.
    std::string prefixed = replaced(replaced(replaced(base.xml(), "<", "<n:"), "<n:/", "</n:"), "<n:?xml", "<?xml");
    prefixed = replaced(prefixed, "xmlns=", "xmlns:n=");
    EXPECT_EQ(summary(nfe::readInvoiceText(prefixed)), expected);
}

TEST(NfeDocument, ValuesAsWritten) {
    Invoice inv;
    inv.items[0].qCom = "1.2345";
    inv.items[0].vUnCom = "10.123456";
    nfe::Invoice read = nfe::readInvoiceText(inv.xml());
    // The fixture's dEmi 2010-04-15 comes back as day/month/year.
    EXPECT_EQ(read.ide.emissionDate(), "15/04/2010");
    EXPECT_EQ(read.emit.xNome.text(), "Ferragens São João Ltda");
    EXPECT_EQ(read.emit.document(), "12345678000195");
    EXPECT_EQ(read.transp.carrier.UF.text(), "SP");
    EXPECT_EQ(read.transp.vehicle.placa.text(), "ABC1234");
    EXPECT_EQ(read.transp.volumes.pesoB.text(), "12.345");
    // Numbers keep all written decimals: four places for the quantity and six for the unit value.
    EXPECT_DOUBLE_EQ(read.items[0].prod.qCom.number(), 1.2345);
    EXPECT_DOUBLE_EQ(read.items[0].prod.vUnCom.number(), 10.123456);
    EXPECT_EQ(read.items[0].ipi.name, "IPITrib");
    EXPECT_EQ(read.items[0].pis.name, "PISAliq");
    EXPECT_FALSE(read.items[0].issqn.present);
    // An absent optional value reports not present and reads as 0.
    EXPECT_FALSE(read.items[0].prod.vOutro.present());
    EXPECT_EQ(read.items[0].prod.vOutro.number(), 0);
}

// A 4.00 invoice has no dEmi; the date is the date part of dhEmi, 2019-08-20.
TEST(NfeDocument, Layout400TakesTheDateOfDhEmi) {
    Invoice inv;
    inv.toLayout400();
    nfe::Invoice read = nfe::readInvoiceText(inv.xml());
    EXPECT_FALSE(read.ide.dEmi.present());
    EXPECT_EQ(read.ide.emissionDate(), "20/08/2019");
    // A 2.00 file keeps dEmi even when a dhEmi is there too.
    Invoice both;
    // Adding dhEmi to a 2.00 invoice leaves the date taken from dEmi.
    both.ide += "<dhEmi>2019-08-20T10:15:00-03:00</dhEmi>";
    EXPECT_EQ(nfe::readInvoiceText(both.xml()).ide.emissionDate(), "15/04/2010");
}

TEST(NfeDocument, CarrierStateFromUfOrXuf) {
    Invoice inv;
    EXPECT_EQ(nfe::readInvoiceText(inv.xml()).transp.carrier.UF.text(), "SP");
    // The carrier's state may come as xUF instead of UF; both land in carrier.UF.
    inv.transp = replaced(inv.transp, "<UF>SP</UF></transporta>", "<xUF>RJ</xUF></transporta>");
    EXPECT_EQ(nfe::readInvoiceText(inv.xml()).transp.carrier.UF.text(), "RJ");
}

TEST(NfeDocument, TaxGroupChoice) {
    struct Case {
        std::string icms, ipi, pis;
        std::string icmsGroup, ipiGroup, pisGroup, cst;
    };
    const Case cases[] = {
        // An empty group before the real one is passed over; the list order wins over the file's.
        {"<ICMS00/><ICMS60><orig>0</orig><CST>60</CST></ICMS60>", "", "", "ICMS60", "IPITrib", "PISAliq", "60"},
        {"<ICMSSN101><orig>0</orig><CSOSN>101</CSOSN></ICMSSN101>", "", "", "ICMSSN101", "IPITrib", "PISAliq", ""},
        // Groups of shared operations, retained ST and single-phase fuel are read like the others.
        {"<ICMS61><orig>0</orig><CST>61</CST></ICMS61>", "", "", "ICMS61", "IPITrib", "PISAliq", "61"},
        {"<ICMSST><orig>0</orig><CST>60</CST></ICMSST>", "", "", "ICMSST", "IPITrib", "PISAliq", "60"},
        {"<ICMSPart><orig>0</orig><CST>90</CST></ICMSPart>", "", "", "ICMSPart", "IPITrib", "PISAliq", "90"},
        {"<ICMS02><orig>0</orig><CST>02</CST></ICMS02>", "", "", "ICMS02", "IPITrib", "PISAliq", "02"},
        {"<ICMS15><orig>0</orig><CST>15</CST></ICMS15>", "", "", "ICMS15", "IPITrib", "PISAliq", "15"},
        {"", "<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>",
         "<PIS><PISNT><CST>07</CST></PISNT></PIS>", "ICMSSN900", "IPINT", "PISNT", ""},
        {"", "", "<PIS><PISOutr><CST>99</CST><vBC>0</vBC><pPIS>0</pPIS><vPIS>0</vPIS></PISOutr></PIS>",
         "ICMSSN900", "IPITrib", "PISOutr", ""},
    };
    // Empty ipi or pis keep the fixture's groups, read as IPITrib and PISAliq.
    for (const auto& c : cases) {
        Invoice inv;
        inv.items[0].icms = c.icms;
        if (!c.ipi.empty()) inv.items[0].ipi = c.ipi;
        if (!c.pis.empty()) inv.items[0].pis = c.pis;
        nfe::Det d = nfe::readInvoiceText(inv.xml()).items.at(0);
        EXPECT_EQ(d.icms.name, c.icmsGroup) << c.icms;
        // Simples groups carry CSOSN instead of CST, so their CST text is empty.
        EXPECT_EQ(d.icms.CST.text(), c.cst) << c.icms;
        EXPECT_EQ(d.ipi.name, c.ipiGroup) << c.ipi;
        EXPECT_EQ(d.pis.name, c.pisGroup) << c.pis;
    }
}

TEST(NfeDocument, ItemsWithoutProdContentAreSkipped) {
    Invoice inv;
    inv.items.push_back(Item{});
    // A third det with an empty prod is dropped, leaving the fixture item and the pushed one.
    std::string xml = replaced(inv.xml(), "</det><total>", "</det><det nItem=\"3\"><prod/></det><total>");
    EXPECT_EQ(nfe::readInvoiceText(xml).items.size(), 2u);
}

TEST(NfeDocument, MissingRequiredPartsAreNamed) {
    Invoice inv;
    const std::string good = inv.xml();
    struct Case {
        std::string xml;
        std::string named;
    };
    // Each case removes or renames one required part, and the message must name its path; renaming
    // keeps the XML well formed, and wrapping infNFe in a lote element hides it from the reader.
    const Case cases[] = {
        {replaced(good, " versao=\"2.00\" Id=", " Id="), "infNFe/@versao"},
        {replaced(good, "<ide>" + inv.ide + "</ide>", ""), "infNFe/ide"},
        {replaced(good, "<emit>" + inv.issuer + "</emit>", ""), "infNFe/emit"},
        {replaced(replaced(good, "<dest>", "<x>"), "</dest>", "</x>"), "infNFe/dest"},
        {replaced(replaced(good, "<transp>", "<x>"), "</transp>", "</x>"), "infNFe/transp"},
        {replaced(replaced(good, "<total>", "<x>"), "</total>", "</x>"), "infNFe/total"},
        {replaced(good, inv.items[0].xml(1), ""), "infNFe/det"},
        {replaced(replaced(good, "<NFe>", "<NFe><lote>"), "</NFe>", "</lote></NFe>"), "infNFe não encontrado"},
    };
    for (const auto& c : cases) {
        std::string error = errorOf(c.xml);
        EXPECT_NE(error.find(c.named), std::string::npos) << c.named << " -> " << error;
    }
    // Required values fail when used, naming their element.
    nfe::Invoice read = nfe::readInvoiceText(replaced(good, "<dEmi>2010-04-15</dEmi>", ""));
    try {
        read.ide.emissionDate();
        ADD_FAILURE() << "no error";
    } catch (const nfe::NfeError& e) {
        EXPECT_NE(std::string(e.what()).find("ide/dEmi"), std::string::npos) << e.what();
    }
    // A quantity that is not a number still reads, and fails only through requiredNumber, naming
    // the item's path.
    read = nfe::readInvoiceText(replaced(good, "<qCom>10.0000</qCom>", "<qCom>dez</qCom>"));
    try {
        read.items[0].prod.qCom.requiredNumber();
        ADD_FAILURE() << "no error";
    } catch (const nfe::NfeError& e) {
        EXPECT_NE(std::string(e.what()).find("det[1]/prod/qCom"), std::string::npos) << e.what();
    }
}

TEST(NfeDocument, HostileAndBrokenFilesAreRefused) {
    const std::string good = Invoice{}.xml();
    // The text after the XML declaration, so a DOCTYPE can be put between the declaration and the
    // root.
    const std::string body = good.substr(good.find("?>") + 2);
    struct Case {
        std::string name, xml, says;
    };
    // Both entity cases, one of them referring to &x; inside xNome, must be refused for their
    // DOCTYPE; some expected texts also pin the carriage return and parenthesis after the reason.
    const Case cases[] = {
        {"malformed", good.substr(0, good.size() / 2), "XML malformado"},
        {"not xml", "isto não é XML", "O arquivo não é um XML (começa com isto)."},
        {"a PDF", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", "O arquivo não é um XML (começa com %PDF).\r("},
        {"empty", "", "O arquivo está vazio.\r(No document element found"},
        {"blanks only", "\xEF\xBB\xBF  \r\n", "O arquivo está vazio."},
        {"doctype", "<?xml version=\"1.0\"?><!DOCTYPE nfeProc>" + body, "DOCTYPE"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE nfeProc [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
             replaced(body, "<xNome>Ferragens", "<xNome>&x;Ferragens"),
         "DOCTYPE"},
        {"entity expansion",
         "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>" + body,
         "DOCTYPE"},
    };
    for (const auto& c : cases) {
        std::string error = errorOf(c.xml);
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << " -> " << error;
    }
}

TEST(NfeDocument, FilesTooLargeOrMissingFailCleanly) {
    // A folder per process keeps runs side by side apart; it is removed at the end.
    auto folder = std::filesystem::temp_directory_path() / ("nfe_doc_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // 50 MB: an NF-e padded with a comment, refused by size before it is parsed.
    auto big = folder / "grande.xml";
    {
        std::ofstream out(big, std::ios::binary);
        std::string good = Invoice{}.xml();
        // The comment opens after the XML declaration and wraps 50 × 1 MiB = 52428800 bytes of x,
        // leaving the invoice intact.
        out << good.substr(0, good.find("<nfeProc")) << "<!--";
        std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 50; ++i) out << chunk;
        out << "-->" << good.substr(good.find("<nfeProc"));
    }
    // The default cap refuses this file; passing 60u << 20, 62914560 bytes, in the next check lets
    // the same file read.
    try {
        nfe::readInvoiceFile(big);
        ADD_FAILURE() << "50 MB file read";
    } catch (const nfe::NfeError& e) {
        EXPECT_NE(std::string(e.what()).find("grande demais"), std::string::npos) << e.what();
    }
    // The same file reads when the caller allows its size: the cap is a choice, not a limit
    // of the parser.
    EXPECT_EQ(nfe::readInvoiceFile(big, 60u << 20).items.size(), 1u);
    // A missing path and a directory both throw NfeError.
    EXPECT_THROW(nfe::readInvoiceFile(folder / "nao_existe.xml"), nfe::NfeError);
    EXPECT_THROW(nfe::readInvoiceFile(folder), nfe::NfeError);
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// Two encodings other than UTF-8, each named in the XML declaration, must yield the same name as
// UTF-8 text.
TEST(NfeDocument, EncodingsOtherThanUtf8ReadAsText) {
    const std::string utf8 = Invoice{}.xml();
    // ISO-8859-1, as some older issuing programs write it.
    std::string latin1;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // UTF-8 pairs led by 0xC3 become one Latin-1 byte, the second byte plus 0x40, so ã, C3 A3,
        // becomes E3.
        if (c == 0xC3 && i + 1 < utf8.size()) {
            latin1 += static_cast<char>(static_cast<unsigned char>(utf8[++i]) + 0x40);
        } else {
            latin1 += static_cast<char>(c);
        }
    }
    latin1 = replaced(latin1, "encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
    EXPECT_EQ(nfe::readInvoiceText(latin1).emit.xNome.text(), "Ferragens São João Ltda");
    // UTF-16 with its byte-order mark (ASCII text widened; the accents are not needed here).
    std::string ascii = replaced(replaced(utf8, "ã", "a"), "São", "Sao");
    ascii = replaced(ascii, "encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
    // FF FE marks little-endian UTF-16; each ASCII byte followed by a zero byte is its UTF-16LE
    // form.
    std::string utf16 = "\xFF\xFE";
    for (char c : ascii) {
        utf16 += c;
        utf16 += '\0';
    }
    EXPECT_EQ(nfe::readInvoiceText(utf16).emit.xNome.text(), "Ferragens Sao Joao Ltda");
}

}  // namespace
