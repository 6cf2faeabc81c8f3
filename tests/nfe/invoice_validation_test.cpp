// What an NF-e may hold: identifiers with their check digits, the access key against the
// document, references resolved without cutting the text, and values shown safely in messages.
#include <gtest/gtest.h>

#include "nfe/invoice_validation.h"
#include "nfe/nfe_document.h"
#include "nfe/nfe_error.h"
#include "tests/support/nfe_fixture.h"

namespace {

using nfe_fixture::Invoice;
using nfe_fixture::replaced;

std::string refusalOf(const Invoice& inv, const std::string& portalKey = "") {
    try {
        nfe::validateInvoice(nfe::readInvoiceText(inv.xml()), portalKey);
    } catch (const nfe::NfeError& e) {
        return e.what();
    }
    return "(aceita)";
}

TEST(InvoiceValidation, CheckDigitsOfCnpjAndCpf) {
    EXPECT_TRUE(nfe::isValidCnpj("12345678000195"));
    EXPECT_TRUE(nfe::isValidCnpj("11222333000181"));
    EXPECT_TRUE(nfe::isValidCnpj(nfe_fixture::kCompanyCnpj));
    EXPECT_FALSE(nfe::isValidCnpj("12345678000196"));
    EXPECT_FALSE(nfe::isValidCnpj("11111111111111"));  // right digits, but no one's
    EXPECT_FALSE(nfe::isValidCnpj("1234567800019"));
    EXPECT_TRUE(nfe::isValidCpf("12345678909"));
    EXPECT_FALSE(nfe::isValidCpf("12345678900"));
    EXPECT_FALSE(nfe::isValidCpf("00000000000"));
}

TEST(InvoiceValidation, TheDefaultInvoiceIsAccepted) {
    EXPECT_EQ(refusalOf(Invoice{}), "(aceita)");
    Invoice layout400;
    layout400.toLayout400();
    EXPECT_EQ(refusalOf(layout400), "(aceita)");
}

TEST(InvoiceValidation, TheKeyAndWhatItRepeats) {
    Invoice otherSeries;
    otherSeries.id = std::string("NFe") + nfe_fixture::kKey;
    otherSeries.ide = replaced(otherSeries.ide, "<serie>1</serie>", "<serie>2</serie>");
    EXPECT_EQ(refusalOf(otherSeries),
              "A chave de acesso (35100412345678000195550010000001231000001234) não confere com infNFe/ide/serie: \"2\"");
    // The portal's key replaces the Id, which is then not looked at; the portal's key must be one.
    Invoice badId;
    badId.id = "NFe123";
    EXPECT_EQ(refusalOf(badId, nfe_fixture::kKey), "(aceita)");
    EXPECT_NE(refusalOf(Invoice{}, "../../etc/passwd").find("Chave de acesso do portal inválida"), std::string::npos);
    // An issuer known by CPF: the key carries the CPF zero-filled to 14 digits.
    Invoice byCpf;
    byCpf.id = std::string("NFe") + nfe_fixture::kKey;
    byCpf.issuer = replaced(byCpf.issuer, "<CNPJ>12345678000195</CNPJ>", "<CPF>12345678909</CPF>");
    EXPECT_NE(refusalOf(byCpf).find("não confere com infNFe/emit/CPF"), std::string::npos);
}

TEST(InvoiceValidation, ReferencesAreResolvedAndANulIsKept) {
    Invoice inv;
    inv.issuer = replaced(inv.issuer, "<xNome>Ferragens São João Ltda</xNome>",
                          "<xNome>A &amp; B &lt;C&gt; &quot;D&apos; &#233;&#xE9; &foo; &#xZZ;</xNome>");
    nfe::Invoice read = nfe::readInvoiceText(inv.xml());
    EXPECT_EQ(read.emit.xNome.text(), "A & B <C> \"D' éé &foo; &#xZZ;");
    inv.issuer = replaced(inv.issuer, "&#233;", "x&#0;y");
    read = nfe::readInvoiceText(inv.xml());
    EXPECT_NE(read.emit.xNome.text().find(std::string("x\0y", 3)), std::string::npos);
}

TEST(InvoiceValidation, ValuesAreShownCutAndVisible) {
    EXPECT_EQ(nfe::displayValue("abc"), "abc");
    EXPECT_EQ(nfe::displayValue(std::string(41, 'x')), std::string(40, 'x') + "...");
    EXPECT_EQ(nfe::displayValue(std::string("a\0b\x01\xFF", 5)), "a&#0;b&#1;\\xFF");
    EXPECT_EQ(nfe::displayValue("São"), "São");
}

TEST(InvoiceValidation, NumbersWithinTheLayout) {
    auto withQuantity = [](const std::string& q) {
        Invoice inv;
        inv.items[0].qCom = q;
        return refusalOf(inv);
    };
    EXPECT_EQ(withQuantity("0.0001"), "(aceita)");
    EXPECT_EQ(withQuantity("00012"), "(aceita)");  // leading zeros are not digits of the value
    EXPECT_NE(withQuantity("1.23456").find("det[1]/prod/qCom"), std::string::npos);
    EXPECT_NE(withQuantity("123456789012").find("det[1]/prod/qCom"), std::string::npos);
    EXPECT_NE(withQuantity("-0.5").find("Valor negativo"), std::string::npos);
}

}  // namespace
